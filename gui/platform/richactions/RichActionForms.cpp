/*
 * Runs the property dialogs of the rich text actions and applies their outcome to the document.
 * The dialog actions build a form, fill it from the state at the caret, pass it to the panel's
 * PrepareForm and then to RunDialog, and change nothing when that returns false. The text and
 * paragraph actions save the form into a copy of the style they loaded and write the properties
 * that differ over the selection, so Load has to come before Save. Table and symbol actions make
 * their edits inside Change. Several combo boxes hold an enum as their index, which ties the order
 * of their entries to that enum.
 */
#include "gui/platform/richactions/RichActionForms.h"

#include "gui/platform/forms/TMlrColorDialog.h"
#include "gui/platform/richactions/RichActionOps.h"
#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichTables.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QVBoxLayout>
#include <algorithm>

using namespace mlr::richtext;

namespace mlr::richactions {

namespace {

// Called after the other rows are in, because addRow appends and the buttons belong at the bottom.
// OK ends in accept and Cancel in reject.
void AddButtons(QDialog* dialog, QFormLayout* form)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    form->addRow(box);
}

// QSpinBox clamps whatever is set later to this range, so the range has to cover the values a
// document can hold: with 50 to 500, a loaded 600 would show, and be saved, as 500.
QSpinBox* Spin(QWidget* parent, int low, int high)
{
    auto* s = new QSpinBox(parent);
    s->setRange(low, high);
    return s;
}

// A check box "none" gives way to a colour: the row of a background that may be absent.
QWidget* OptionalColor(QWidget* parent, QCheckBox*& check, TrvColorButton*& button, TMlrRichActionPanel& panel, const QString& text)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    check = new QCheckBox(text, row);
    button = new TrvColorButton(panel, row);
    h->addWidget(check);
    h->addWidget(button, 1);
    // The signal fires on changes alone, and the box starts unchecked, so the button's first state
    // is set by hand on the next line.
    QObject::connect(check, &QCheckBox::toggled, button, &QWidget::setEnabled);
    button->setEnabled(false);
    return row;
}

// An absent colour clears the box and leaves white in the button, so ticking the box later has a
// colour to offer at once. The button is enabled explicitly because setChecked sends no signal
// when the state stays the same.
void LoadOptional(QCheckBox* check, TrvColorButton* button, RichColor c)
{
    check->setChecked(c.has_value());
    button->setEnabled(c.has_value());
    button->SetColor(c ? c : RichColor(0xFFFFFF));
}

// The check box decides: unchecked gives an empty colour whatever the button still shows.
RichColor SavedOptional(const QCheckBox* check, const TrvColorButton* button)
{
    return check->isChecked() ? button->Color() : RichColor();
}

// The panel's colour dialog (a private one without), starting at a colour.
bool PickColor(TMlrRichActionPanel& panel, QWidget* parent, RichColor start, RichColor& picked)
{
    // Declared out here and not in the branch that needs it, since the reference below may point
    // to it until the function returns.
    forms::TMlrColorDialog own;
    forms::TMlrColorDialog& dialog = panel.ColorDialog ? *panel.ColorDialog : own;
    dialog.Color = start ? QColor::fromRgb(*start) : QColor(Qt::white);
    if (!dialog.Execute(parent))
        return false;
    // QColor::rgb() sets the top byte to full alpha; the mask drops it, so pure red 0xFFFF0000
    // becomes 0xFF0000. On Cancel picked keeps what the caller put there.
    picked = dialog.Color.rgb() & 0xFFFFFF;
    return true;
}

// Text with numbers in it, the numbers by value ("fig9" before "fig10"), the rest without
// regard to case.
int NaturalCompare(const QString& a, const QString& b)
{
    // Both strings are walked together, i in a and j in b. The two indexes can drift apart,
    // because runs of digits of different length may still be the same number, as in "a01x" and
    // "a1x".
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            QStringView na = QStringView(a).mid(i, ei - i), nb = QStringView(b).mid(j, ej - j);
            // Leading zeros go, but one digit stays, so that "000" still counts as 0 and doesn't
            // become empty.
            while (na.size() > 1 && na.front() == QLatin1Char('0'))
                na = na.mid(1);
            while (nb.size() > 1 && nb.front() == QLatin1Char('0'))
                nb = nb.mid(1);
            // Without leading zeros the longer run is the larger number, so 9 comes before 10 by
            // length alone. Runs of equal length compare digit by digit. Nothing is converted to
            // an integer, so long runs of digits can't overflow.
            if (na.size() != nb.size())
                return na.size() < nb.size() ? -1 : 1;
            if (const int c = na.compare(nb))
                return c;
            i = ei;
            j = ej;
            continue;
        }
        const int c = QString::compare(QString(a[i]), QString(b[j]), Qt::CaseInsensitive);
        if (c)
            return c;
        ++i;
        ++j;
    }
    // One string ran out with no difference found: the one with text left over comes later ("fig"
    // before "fig1"). When both are used up the result is 0, so "a01" and "a1" count as equal.
    return (a.size() - i > 0) - (b.size() - j > 0);
}

} // namespace

// ------------------------------------------------------------------ colour button

TrvColorButton::TrvColorButton(TMlrRichActionPanel& panel, QWidget* parent) : QPushButton(parent), m_panel(panel)
{
    setMinimumWidth(80);
    SetColor(0x000000);
    connect(this, &QPushButton::clicked, this, &TrvColorButton::Pick);
}

// Redraws the whole face of the button from the colour: a framed swatch and the name in #rrggbb
// form. An empty colour gives a transparent swatch without text.
void TrvColorButton::SetColor(RichColor color)
{
    m_color = color;
    QPixmap swatch(40, 14);
    swatch.fill(color ? QColor::fromRgb(*color) : QColor(Qt::transparent));
    QPainter p(&swatch);
    p.setPen(Qt::gray);
    // The pen adds one pixel to the right and below, so 39 by 13 puts the frame just inside the 40
    // by 14 pixmap.
    p.drawRect(0, 0, 39, 13);
    // The painter has to finish before the pixmap it draws on is used for the icon.
    p.end();
    setIcon(swatch);
    setIconSize(swatch.size());
    setText(color ? QColor::fromRgb(*color).name() : QString());
}

// The dialog opens at the button's present colour, or at white when there is none. Only an
// accepted choice reaches SetColor.
void TrvColorButton::Pick()
{
    RichColor picked;
    if (PickColor(m_panel, this, m_color, picked))
        SetColor(picked);
}

// ------------------------------------------------------------------ font

TrvFontForm::TrvFontForm(TMlrRichActionPanel& panel, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Font"));
    auto* form = new QFormLayout(this);
    cmbFont = new QFontComboBox(this);
    seSize = new QDoubleSpinBox(this);
    seSize->setRange(1, 1638);
    seSize->setDecimals(1);
    // Styles keep their size in half points, hence the step of 0.5.
    seSize->setSingleStep(0.5);
    form->addRow(tr("&Font:"), cmbFont);
    form->addRow(tr("&Size:"), seSize);
    auto* styles = new QWidget(this);
    auto* h = new QHBoxLayout(styles);
    h->setContentsMargins(0, 0, 0, 0);
    cbBold = new QCheckBox(tr("&Bold"), styles);
    cbItalic = new QCheckBox(tr("&Italic"), styles);
    cbUnderline = new QCheckBox(tr("&Underline"), styles);
    cbStrike = new QCheckBox(tr("S&trike out"), styles);
    for (QCheckBox* c : {cbBold, cbItalic, cbUnderline, cbStrike})
        h->addWidget(c);
    form->addRow(tr("Style:"), styles);
    cmbVShift = new QComboBox(this);
    // Load and Save cast between this index and VShift, so the entries must keep the order of the
    // enum's values.
    cmbVShift->addItems({tr("Normal"), tr("Subscript"), tr("Superscript")});
    form->addRow(tr("&Position:"), cmbVShift);
    btnColor = new TrvColorButton(panel, this);
    form->addRow(tr("&Color:"), btnColor);
    form->addRow(tr("Bac&kground:"), OptionalColor(this, cbBack, btnBack, panel, tr("Fill")));
    AddButtons(this, form);
}

void TrvFontForm::Load(const TextStyle& s)
{
    cmbFont->setCurrentFont(QFont(s.fontFamily));
    // Both names are kept: the family the style asks for and the one the combo box settled on,
    // which may differ. The second has to be read after setCurrentFont, for Save compares against
    // it to see whether another font was chosen.
    m_family = s.fontFamily;
    m_shownFamily = cmbFont->currentFont().family();
    seSize->setValue(s.sizeHalfPoints / 2.0);
    cbBold->setChecked(s.bold);
    cbItalic->setChecked(s.italic);
    cbUnderline->setChecked(s.underline);
    cbStrike->setChecked(s.strike);
    cmbVShift->setCurrentIndex(static_cast<int>(s.vshift));
    btnColor->SetColor(s.textColor ? s.textColor : RichColor(0x000000));
    LoadOptional(cbBack, btnBack, s.backColor);
}

void TrvFontForm::Save(TextStyle& s) const
{
    // A family the machine lacks shows as its substitute; unchanged, it stays itself.
    if (cmbFont->currentFont().family() != m_shownFamily)
        s.fontFamily = cmbFont->currentFont().family();
    else
        s.fontFamily = m_family;
    // Rounded, as the box takes tenths: 10.3 gives 20.6, which is stored as 21 half points, or
    // 10.5 points.
    s.sizeHalfPoints = static_cast<int>(std::lround(seSize->value() * 2));
    s.bold = cbBold->isChecked();
    s.italic = cbItalic->isChecked();
    s.underline = cbUnderline->isChecked();
    s.strike = cbStrike->isChecked();
    s.vshift = static_cast<VShift>(cmbVShift->currentIndex());
    s.textColor = btnColor->Color();
    s.backColor = SavedOptional(cbBack, btnBack);
}

void TrvActionFontEx::Run(MlrRichView& control)
{
    TrvFontForm form(Panel(), &control);
    const TextStyle before = TextAtCaret(control);
    form.Load(before);
    Panel().PrepareForm(form, QStringLiteral("Font"));
    if (!Panel().RunDialog(form))
        return;
    // Starting from a copy makes the fields that have no control in the form compare equal below,
    // so they don't count as changed.
    TextStyle wanted = before;
    form.Save(wanted);
    // Only what the dialog changed, so that a selection of mixed looks keeps the rest.
    const RichProps changed = DifferingProps(before, wanted);
    ConvertText(control, [&](TextStyle& s, int) { CopyProps(s, wanted, changed); });
}

// The way in for callers that already know the values: valid names the properties to copy and the
// others in values are ignored. As no dialog or Run stands in front, it checks for itself that
// there is a control and that the action is enabled there.
void TrvActionFontEx::ApplyWithoutDialog(const TextStyle& values, RichProps valid)
{
    MlrRichView* control = Control();
    if (!control || !IsEnabledOn(*control))
        return;
    ConvertText(*control, [&](TextStyle& s, int) { CopyProps(s, values, valid); });
}

// The dialog starts at the colour at the caret, but the choice goes to all the text that
// ConvertText covers, without comparing it to the old one as the font dialog does.
void TrvActionFontColor::Run(MlrRichView& control)
{
    RichColor c;
    if (PickColor(Panel(), &control, TextAtCaret(control).textColor, c))
        ConvertText(control, [c](TextStyle& s, int) { s.textColor = c; });
}

// This can set a background but not take one away, since an accepted dialog gives a colour each
// time. Removing it is done with the "Fill" box of TrvFontForm.
void TrvActionFontBackColor::Run(MlrRichView& control)
{
    RichColor c;
    if (PickColor(Panel(), &control, TextAtCaret(control).backColor, c))
        ConvertText(control, [c](TextStyle& s, int) { s.backColor = c; });
}

// ------------------------------------------------------------------ paragraph

TrvParagraphForm::TrvParagraphForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Paragraph"));
    auto* form = new QFormLayout(this);
    cmbAlignment = new QComboBox(this);
    // The index is cast to and from ParaAlignment, so this order must follow the enum.
    cmbAlignment->addItems({tr("Left"), tr("Right"), tr("Center"), tr("Justify")});
    form->addRow(tr("&Alignment:"), cmbAlignment);
    seLeft = Spin(this, 0, 2000);
    seRight = Spin(this, 0, 2000);
    // The one indent that may be negative, for a first line that starts to the left of the others.
    seFirst = Spin(this, -2000, 2000);
    seBefore = Spin(this, 0, 2000);
    seAfter = Spin(this, 0, 2000);
    seLineSpacing = Spin(this, 50, 500);
    seLineSpacing->setSuffix(QStringLiteral(" %"));
    form->addRow(tr("&Left indent (px):"), seLeft);
    form->addRow(tr("&Right indent (px):"), seRight);
    form->addRow(tr("&First line (px):"), seFirst);
    form->addRow(tr("Space &before (px):"), seBefore);
    form->addRow(tr("Space &after (px):"), seAfter);
    form->addRow(tr("Line &spacing:"), seLineSpacing);
    AddButtons(this, form);
}

void TrvParagraphForm::Load(const ParaStyle& s)
{
    cmbAlignment->setCurrentIndex(static_cast<int>(s.alignment));
    seLeft->setValue(s.leftIndent);
    seRight->setValue(s.rightIndent);
    seFirst->setValue(s.firstIndent);
    seBefore->setValue(s.spaceBefore);
    seAfter->setValue(s.spaceAfter);
    seLineSpacing->setValue(s.lineSpacingPercent);
}

void TrvParagraphForm::Save(ParaStyle& s) const
{
    s.alignment = static_cast<ParaAlignment>(cmbAlignment->currentIndex());
    s.leftIndent = seLeft->value();
    s.rightIndent = seRight->value();
    s.firstIndent = seFirst->value();
    s.spaceBefore = seBefore->value();
    s.spaceAfter = seAfter->value();
    s.lineSpacingPercent = seLineSpacing->value();
}

namespace {

// A paragraph dialog of any kind: loaded from the caret's paragraph, what it changed goes
// to every paragraph of the selection.
template <class Form>
void RunParaForm(TrvAction& action, MlrRichView& control, Form& form, const QString& kind)
{
    // Form needs a Load that takes a ParaStyle and a const Save that writes one. Load comes before
    // PrepareForm, so the panel gets a form that is already filled.
    const ParaStyle before = ParaAtCaret(control);
    form.Load(before);
    action.Panel().PrepareForm(form, kind);
    if (!action.Panel().RunDialog(form))
        return;
    ParaStyle wanted = before;
    form.Save(wanted);
    // Save may write all the fields it knows, because only the differences travel on. If the left
    // indent went from 0 to 40 and nothing else changed, the selected paragraphs get that indent
    // and keep their own spacing and alignment.
    const RichProps changed = DifferingProps(before, wanted);
    ConvertParas(control, [&](ParaStyle& s, int) { CopyProps(s, wanted, changed); });
}

} // namespace

void TrvActionParagraph::Run(MlrRichView& control)
{
    TrvParagraphForm form(&control);
    RunParaForm(*this, control, form, QStringLiteral("Paragraph"));
}

TrvParaBorderForm::TrvParaBorderForm(TMlrRichActionPanel& panel, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Borders and Background"));
    auto* form = new QFormLayout(this);
    cmbStyle = new QComboBox(this);
    // The index is cast to and from BorderStyle, so this order must follow the enum.
    cmbStyle->addItems({tr("None"), tr("Single"), tr("Double"), tr("Dotted"), tr("Dashed")});
    form->addRow(tr("&Border:"), cmbStyle);
    // The width starts at 1 because having no border is said by the style "None" and not by a
    // width of 0.
    seWidth = Spin(this, 1, 20);
    form->addRow(tr("&Width (px):"), seWidth);
    btnColor = new TrvColorButton(panel, this);
    form->addRow(tr("&Color:"), btnColor);
    auto* sides = new QWidget(this);
    auto* h = new QHBoxLayout(sides);
    h->setContentsMargins(0, 0, 0, 0);
    cbLeft = new QCheckBox(tr("&Left"), sides);
    cbTop = new QCheckBox(tr("&Top"), sides);
    cbRight = new QCheckBox(tr("&Right"), sides);
    cbBottom = new QCheckBox(tr("B&ottom"), sides);
    for (QCheckBox* c : {cbLeft, cbTop, cbRight, cbBottom})
        h->addWidget(c);
    form->addRow(tr("Sides:"), sides);
    sePadding = Spin(this, 0, 200);
    form->addRow(tr("&Padding (px):"), sePadding);
    form->addRow(tr("Bac&kground:"), OptionalColor(this, cbBack, btnBack, panel, tr("Fill")));
    AddButtons(this, form);
}

void TrvParaBorderForm::Load(const ParaStyle& s)
{
    cmbStyle->setCurrentIndex(static_cast<int>(s.border.style));
    seWidth->setValue(s.border.width);
    btnColor->SetColor(s.border.color ? s.border.color : RichColor(0x000000));
    cbLeft->setChecked(s.border.left);
    cbTop->setChecked(s.border.top);
    cbRight->setChecked(s.border.right);
    cbBottom->setChecked(s.border.bottom);
    // One field stands for four offsets: the left one is shown here, and Save writes the field to
    // all four sides.
    sePadding->setValue(s.border.offsetLeft);
    LoadOptional(cbBack, btnBack, s.backColor);
}

void TrvParaBorderForm::Save(ParaStyle& s) const
{
    s.border.style = static_cast<BorderStyle>(cmbStyle->currentIndex());
    s.border.width = seWidth->value();
    s.border.color = btnColor->Color();
    s.border.left = cbLeft->isChecked();
    s.border.top = cbTop->isChecked();
    s.border.right = cbRight->isChecked();
    s.border.bottom = cbBottom->isChecked();
    s.border.offsetLeft = s.border.offsetTop = s.border.offsetRight = s.border.offsetBottom = sePadding->value();
    s.backColor = SavedOptional(cbBack, btnBack);
}

void TrvActionParaBorder::Run(MlrRichView& control)
{
    TrvParaBorderForm form(Panel(), &control);
    RunParaForm(*this, control, form, QStringLiteral("ParaBorder"));
}

// ------------------------------------------------------------------ lists

TrvListForm::TrvListForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Bullets and Numbering"));
    auto* form = new QFormLayout(this);
    cmbStyle = new QComboBox(this);
    // Entry 0 means no list. The others follow ListType moved up by one, so ShowLevel adds 1 to
    // the type and the action's Run subtracts it again; a new kind has to take the same place in
    // both.
    cmbStyle->addItems({tr("None"), tr("Bullets"), tr("1, 2, 3"), tr("a, b, c"), tr("A, B, C"), tr("i, ii, iii"), tr("I, II, III")});
    form->addRow(tr("&Style:"), cmbStyle);
    // Shown counting from 1 while the levels themselves count from 0, hence the +1 here and in
    // SetList and the -1 where the value is read.
    seLevel = Spin(this, 1, kMaxListLevel + 1);
    form->addRow(tr("&Level:"), seLevel);
    seStart = Spin(this, 0, 32767);
    seStart->setValue(1);
    form->addRow(tr("Start &from:"), seStart);
    cbRestart = new QCheckBox(tr("&Restart numbering here"), this);
    form->addRow(QString(), cbRestart);
    seIndent = Spin(this, 0, 1000);
    seIndent->setValue(DefaultListTextIndent(0));
    form->addRow(tr("&Indent (px):"), seIndent);
    AddButtons(this, form);
    // Moving to another level replaces what the controls show with the values held for that level
    // in m_list.
    connect(seLevel, qOverload<int>(&QSpinBox::valueChanged), this, [this](int) { ShowLevel(); });
    ShowLevel();
}

// Takes a copy of the list, so the caller's own stays as it was; level counts from 0 and is
// clamped to the valid range.
void TrvListForm::SetList(const ListStyle& list, int level)
{
    m_list = list;
    seLevel->setValue(std::clamp(level, 0, kMaxListLevel) + 1);
    // Needed even though setValue can trigger the same call: a spin box already at that number
    // sends no signal, and the controls would go on showing the previous list.
    ShowLevel();
}

void TrvListForm::ShowLevel()
{
    const size_t at = static_cast<size_t>(seLevel->value() - 1);
    // Before SetList, m_list may lack this level; the controls then keep the defaults given in the
    // constructor.
    if (at >= m_list.levels.size())
        return;
    const ListLevel& level = m_list.levels[at];
    cmbStyle->setCurrentIndex(static_cast<int>(level.type) + 1);
    seStart->setValue(level.start);
    seIndent->setValue(level.leftIndent);
}

QSize TrvListForm::sizeHint() const
{
    // Wide enough for its whole title on any frame, which a form layout alone isn't.
    const QSize content = QDialog::sizeHint();
    return {std::max(content.width(), fontMetrics().horizontalAdvance(windowTitle()) * 2 + 120), content.height()};
}

void TrvActionParaList::Run(MlrRichView& control)
{
    TrvListForm form(&control);
    RichStyle& style = control.Style();
    const RichListMark current = ListMarkOf(control.textCursor().block());
    // A mark whose number has no entry in the style's table is treated as no list, which keeps the
    // lookup below within range.
    const bool inList = current.InList() && current.listNo < static_cast<int>(style.ListStyles().size());
    // The form edits a level of the caret's list (nine levels, as the buttons make them).
    ListStyle base = DefaultListStyle(false);
    if (inList) {
        const ListStyle& list = style.ListStyles()[static_cast<size_t>(current.listNo)];
        // Stops at the shorter of the two. A list with a single level fills level 0 of base and
        // leaves the default levels after it, so each level the form offers has an entry.
        for (size_t i = 0; i < list.levels.size() && i < base.levels.size(); ++i)
            base.levels[i] = list.levels[i];
        base.numbered = list.numbered;
    }
    form.SetList(base, inList ? current.level : 0);
    Panel().PrepareForm(form, QStringLiteral("ParaList"));
    // Set after PrepareForm because sizeHint measures the title with the form's font, which the
    // panel may have changed by then.
    form.setMinimumWidth(form.sizeHint().width());
    if (!Panel().RunDialog(form))
        return;
    // Covers "None" as well as a combo box with no current entry (-1). The selected paragraphs
    // lose their marks and the others get theirs back unchanged.
    if (form.cmbStyle->currentIndex() <= 0) {
        control.ChangeListMarks([](const RichListMark& mark, bool selected) { return selected ? RichListMark{} : mark; });
        return;
    }
    const int levelNo = form.seLevel->value() - 1;
    const ListType type = static_cast<ListType>(form.cmbStyle->currentIndex() - 1);
    // A new list is numbered or bulleted as its level is.
    ListStyle list = inList ? base : DefaultListStyle(type != ListType::Bullet);
    ListLevel& level = list.levels[static_cast<size_t>(levelNo)];
    // The format is replaced only when the kind changes, since a format made for bullets doesn't
    // suit numbers. A list that keeps its kind keeps its own format too.
    if (type != level.type) {
        const ListStyle defaults = DefaultListStyle(type != ListType::Bullet);
        level.format = defaults.levels[static_cast<size_t>(levelNo)].format;
    }
    level.type = type;
    level.start = form.seStart->value();
    // The marker keeps its room before the text when the text moves.
    const int room = std::max(0, level.leftIndent - level.markerIndent);
    level.leftIndent = form.seIndent->value();
    level.markerIndent = std::max(0, level.leftIndent - room);
    // Level 0 decides for the whole list, even when the level edited is a deeper one.
    list.numbered = list.levels.front().type != ListType::Bullet;
    const int listNo = style.FindOrAddList(list);
    const int oldNo = inList ? current.listNo : -1;
    // Shared by the calls of the lambda below, so that a restart falls on one paragraph and the
    // rest count on from it.
    bool first = true;
    const bool restart = form.cbRestart->isChecked();
    // The whole list changes with its level, as in a word processor, and so keeps counting
    // as one; the selected paragraphs take the level.
    control.ChangeListMarks(
        [&](const RichListMark& mark, bool selected) {
            if (selected) {
                // With restart ticked and a start of 5, the first selected paragraph gets 5 and
                // the following ones -1, which here stands for no start of their own.
                RichListMark wanted{listNo, levelNo, restart && first ? level.start : -1};
                first = false;
                return wanted;
            }
            // Paragraphs of the same list outside the selection move to the new number but keep
            // their level and the rest of their mark. Those of other lists fall through unchanged.
            if (oldNo >= 0 && mark.listNo == oldNo) {
                RichListMark moved = mark;
                moved.listNo = listNo;
                return moved;
            }
            return mark;
        },
        oldNo >= 0);
}

// ------------------------------------------------------------------ tables

TrvTablePropsForm::TrvTablePropsForm(TMlrRichActionPanel& panel, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Table Properties"));
    auto* form = new QFormLayout(this);
    // One number holds three cases: 300 is 300 pixels, -50 is 50 % and 0 is automatic. The lower
    // limit of -100 therefore caps the width at 100 %.
    seWidth = Spin(this, -100, 5000);
    form->addRow(tr("&Width (px, negative: %, 0: auto):"), seWidth);
    seBorder = Spin(this, 0, 20);
    seCellBorder = Spin(this, 0, 20);
    sePadding = Spin(this, 0, 100);
    seSpacing = Spin(this, 0, 100);
    form->addRow(tr("Table &border (px):"), seBorder);
    form->addRow(tr("&Cell border (px):"), seCellBorder);
    form->addRow(tr("Cell &padding (px):"), sePadding);
    form->addRow(tr("Cell &spacing (px):"), seSpacing);
    form->addRow(tr("Bac&kground:"), OptionalColor(this, cbBack, btnBack, panel, tr("Fill")));
    AddButtons(this, form);
}

void TrvTablePropsForm::Load(const RichTableProps& t)
{
    seWidth->setValue(t.bestWidth);
    seBorder->setValue(t.borderWidth);
    seCellBorder->setValue(t.cellBorderWidth);
    sePadding->setValue(t.cellPadding);
    seSpacing->setValue(t.cellSpacing);
    LoadOptional(cbBack, btnBack, t.backColor);
}

// Writes only the properties of the table as a whole. The rows and cells that t already carries
// stay as they were loaded, which matters because the caller hands the same object back to
// SetTableProps.
void TrvTablePropsForm::Save(RichTableProps& t) const
{
    t.bestWidth = seWidth->value();
    t.borderWidth = seBorder->value();
    t.cellBorderWidth = seCellBorder->value();
    t.cellPadding = sePadding->value();
    t.cellSpacing = seSpacing->value();
    t.backColor = SavedOptional(cbBack, btnBack);
}

void TrvActionTableProperties::Run(MlrRichView& control)
{
    // The caret has to be inside a table here, as currentTable() gives null elsewhere.
    QTextTable* table = control.textCursor().currentTable();
    RichTableProps props = TablePropsOf(table);
    TrvTablePropsForm form(Panel(), &control);
    form.Load(props);
    Panel().PrepareForm(form, QStringLiteral("TableProperties"));
    if (!Panel().RunDialog(form))
        return;
    form.Save(props);
    Change(control, [&](QTextCursor&) { SetTableProps(table, props); });
}

TrvSortForm::TrvSortForm(int columns, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Sort Table"));
    auto* form = new QFormLayout(this);
    cmbColumn = new QComboBox(this);
    // Labels count from 1, while the index that Run reads back is the table's own column number,
    // from 0.
    for (int i = 1; i <= columns; ++i)
        cmbColumn->addItem(tr("Column %1").arg(i));
    cmbOrder = new QComboBox(this);
    cmbOrder->addItems({tr("Ascending"), tr("Descending")});
    cbHeader = new QCheckBox(tr("The first row is a &header"), this);
    form->addRow(tr("Sort &by:"), cmbColumn);
    form->addRow(tr("&Order:"), cmbOrder);
    form->addRow(cbHeader);
    AddButtons(this, form);
}

bool TrvActionTableSort::IsEnabledOn(MlrRichView& control) const
{
    // The base class's test goes first, for the table is used below without a null check.
    if (!TrvActionTableBase::IsEnabledOn(control))
        return false;
    QTextTable* table = control.textCursor().currentTable();
    for (int r = 0; r < table->rows(); ++r)
        for (int c = 0; c < table->columns(); ++c) {
            // Sorting moves contents cell by cell, one per row and column. A merged cell answers
            // cellAt at several positions and would be copied and cleared more than once, so one
            // such cell disables the action.
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                return false;
        }
    return table->rows() > 1;
}

// Sorts in three steps: copy out all the rows with their contents and properties, order the
// copies, then write them back into the same cells. The table keeps its structure throughout, and
// nothing is changed until all has been read.
void TrvActionTableSort::Run(MlrRichView& control)
{
    QTextTable* table = control.textCursor().currentTable();
    TrvSortForm form(table->columns(), &control);
    form.cmbColumn->setCurrentIndex(table->cellAt(control.textCursor()).column());
    Panel().PrepareForm(form, QStringLiteral("TableSort"));
    if (!Panel().RunDialog(form))
        return;
    const int column = form.cmbColumn->currentIndex();
    const bool descending = form.cmbOrder->currentIndex() == 1;
    // A header row is left out of both the reading and the writing, so it stays in place.
    const int first = form.cbHeader->isChecked() ? 1 : 0;
    const int rows = table->rows(), columns = table->columns();
    // Selects the contents of one cell, for reading and later for replacing. It asks the table
    // anew on each call because positions shift as cells are rewritten.
    const auto cellRange = [table](int r, int c) {
        const QTextTableCell cell = table->cellAt(r, c);
        QTextCursor cc(cell.firstCursorPosition());
        cc.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
        return cc;
    };
    struct Row {
        QString key;
        // Fragments hold their own copy of the formatted contents, so they outlast the clearing of
        // the cells they came from.
        std::vector<QTextDocumentFragment> cells;
        RichRowProps props;
        std::vector<RichCellProps> cellProps;
    };
    RichTableProps props = TablePropsOf(table);
    std::vector<Row> sorted;
    for (int r = first; r < rows; ++r) {
        Row row;
        row.key = cellRange(r, column).selectedText();
        for (int c = 0; c < columns; ++c)
            row.cells.push_back(cellRange(r, c).selection());
        row.props = props.rows[static_cast<size_t>(r)];
        // The cells' properties lie row after row in one array. With 3 columns, row 2 takes the
        // entries 6 to 8.
        row.cellProps.assign(props.cells.begin() + r * columns, props.cells.begin() + (r + 1) * columns);
        sorted.push_back(std::move(row));
    }
    // Stable, so rows with equal keys keep their order. Descending turns the comparison round
    // instead of reversing the result, which keeps that true in both directions.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Row& a, const Row& b) {
        const int cmp = NaturalCompare(a.key, b.key);
        return descending ? cmp > 0 : cmp < 0;
    });
    Change(control, [&](QTextCursor& c) {
        for (int r = first; r < rows; ++r) {
            // With a header, table row 1 takes sorted[0], hence the subtraction.
            const Row& row = sorted[static_cast<size_t>(r - first)];
            for (int col = 0; col < columns; ++col) {
                QTextCursor cc = cellRange(r, col);
                cc.removeSelectedText();
                cc.insertFragment(row.cells[static_cast<size_t>(col)]);
            }
            // Heights, colours and whatever else belongs to a row or cell travel with its text.
            // They are gathered in props and set once, after all the contents are in place.
            props.rows[static_cast<size_t>(r)] = row.props;
            std::copy(row.cellProps.begin(), row.cellProps.end(), props.cells.begin() + r * columns);
        }
        SetTableProps(table, props);
        // Puts the caret in the sort column of the first sorted row, since the cell it stood in
        // may now hold something else.
        c = table->cellAt(first, column).firstCursorPosition();
    });
}

// ------------------------------------------------------------------ symbols

namespace {

// Both ends are included.
struct UnicodeBlock {
    const char* name;
    char32_t first, last;
};

// The position here is also the index in cmbBlock. Every range stays below 0x10000 because Fill
// and SelectChar handle a symbol as a single QChar; a higher one would need two.
const UnicodeBlock kBlocks[] = {
    {"Basic Latin", 0x20, 0x7E},
    {"Latin-1 Supplement", 0xA0, 0xFF},
    {"Latin Extended-A", 0x100, 0x17F},
    {"Greek and Coptic", 0x370, 0x3FF},
    {"Cyrillic", 0x400, 0x4FF},
    {"General Punctuation", 0x2000, 0x206F},
    {"Currency Symbols", 0x20A0, 0x20CF},
    {"Letterlike Symbols", 0x2100, 0x214F},
    {"Arrows", 0x2190, 0x21FF},
    {"Mathematical Operators", 0x2200, 0x22FF},
    {"Box Drawing", 0x2500, 0x257F},
    {"Geometric Shapes", 0x25A0, 0x25FF},
    {"Miscellaneous Symbols", 0x2600, 0x26FF},
    {"Dingbats", 0x2700, 0x27BF},
};

// As every block above starts at a multiple of 16, the column is the last hexadecimal digit of the
// character's code.
constexpr int kGridColumns = 16;

} // namespace

TrvSymbolForm::TrvSymbolForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Symbol"));
    auto* form = new QFormLayout(this);
    cmbFont = new QFontComboBox(this);
    cmbBlock = new QComboBox(this);
    for (const UnicodeBlock& b : kBlocks)
        cmbBlock->addItem(tr(b.name));
    form->addRow(tr("&Font:"), cmbFont);
    form->addRow(tr("&Subset:"), cmbBlock);
    grid = new QTableWidget(this);
    grid->setColumnCount(kGridColumns);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setDefaultSectionSize(26);
    grid->verticalHeader()->setDefaultSectionSize(26);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setMinimumSize(kGridColumns * 26 + 24, 8 * 26);
    form->addRow(grid);
    AddButtons(this, form);
    // Connected once the combo boxes and the grid exist, so filling cmbBlock above doesn't call
    // Fill on a missing grid. The call at the end makes the first page.
    connect(cmbBlock, &QComboBox::currentIndexChanged, this, &TrvSymbolForm::Fill);
    connect(cmbFont, &QFontComboBox::currentFontChanged, this, &TrvSymbolForm::Fill);
    connect(grid, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    Fill();
}

// Rebuilds the grid for the present subset and font, and puts the choice back on the first
// character.
void TrvSymbolForm::Fill()
{
    const UnicodeBlock& b = kBlocks[std::max(0, cmbBlock->currentIndex())];
    const int count = static_cast<int>(b.last - b.first + 1);
    grid->clearContents();
    // Rounded up to whole rows: Basic Latin has 95 characters, so 110 / 16 gives 6 rows, the last
    // with one cell that gets no item.
    grid->setRowCount((count + kGridColumns - 1) / kGridColumns);
    QFont f = cmbFont->currentFont();
    f.setPointSize(12);
    for (int i = 0; i < count; ++i) {
        auto* item = new QTableWidgetItem(QString(QChar(static_cast<char16_t>(b.first + static_cast<char32_t>(i)))));
        item->setTextAlignment(Qt::AlignCenter);
        item->setFont(f);
        grid->setItem(i / kGridColumns, i % kGridColumns, item);
    }
    grid->setCurrentCell(0, 0);
}

// An unfilled cell at the end of the grid gives a null QChar, which the action treats like Cancel.
QChar TrvSymbolForm::Selected() const
{
    const QTableWidgetItem* item = grid->currentItem();
    return item && !item->text().isEmpty() ? item->text().front() : QChar();
}

// A character outside the blocks leaves the choice as it is.
void TrvSymbolForm::SelectChar(QChar c)
{
    for (int i = 0; i < static_cast<int>(std::size(kBlocks)); ++i)
        if (c.unicode() >= kBlocks[i].first && c.unicode() <= kBlocks[i].last) {
            // The subset has to change before the cell is chosen, because the change runs Fill,
            // which goes back to the first cell. For U+03A9 the offset from 0x370 is 57, so row 3,
            // column 9.
            cmbBlock->setCurrentIndex(i);
            const int at = static_cast<int>(c.unicode() - kBlocks[i].first);
            grid->setCurrentCell(at / kGridColumns, at % kGridColumns);
            return;
        }
}

void TrvActionInsertSymbol::Run(MlrRichView& control)
{
    TrvSymbolForm form(&control);
    form.cmbFont->setCurrentFont(QFont(TextAtCaret(control).fontFamily));
    Panel().PrepareForm(form, QStringLiteral("Symbol"));
    if (!Panel().RunDialog(form) || form.Selected().isNull())
        return;
    const QString symbol(form.Selected());
    const QString family = form.cmbFont->currentFont().family();
    RichStyle& style = control.Style();
    Change(control, [&](QTextCursor& c) {
        if (c.hasSelection())
            c.removeSelectedText();
        // Taken after the selection is removed, since that moves the cursor to where the symbol
        // will begin.
        const int at = c.position();
        InsertTypedText(c, symbol);
        // The symbol in the font it was chosen from.
        if (family != TextAtCaret(control).fontFamily) {
            // Selects backwards from behind the symbol to its start, so that the font goes to the
            // symbol alone. The cursor then stands in front of it, and the last step takes it to
            // the end again.
            c.setPosition(at, QTextCursor::KeepAnchor);
            ApplyStyleConversion(style, c, [&family](TextStyle& s, int) { s.fontFamily = family; }, 0);
            c.setPosition(c.selectionEnd());
        }
    });
}

// ------------------------------------------------------------------ texts

void TrvActionFontEx::LocalizeTexts() { SetTexts(tr("Font properties..."), tr("Font|Changes the font of the selected text")); }
// The texts are looked up with tr() on each call, so calling these again after a change of
// language renews them.
void TrvActionFontColor::LocalizeTexts() { SetTexts(tr("Text Color..."), tr("Text Color|Changes the color of the selected text")); }
void TrvActionFontBackColor::LocalizeTexts() { SetTexts(tr("Text Bac&kground Color..."), tr("Text Background Color|Changes the background color of the selected text")); }
void TrvActionParagraph::LocalizeTexts() { SetTexts(tr("Paragraph properties..."), tr("Paragraph|Changes the paragraph attributes")); }
void TrvActionParaBorder::LocalizeTexts() { SetTexts(tr("Paragraph borders and background..."), tr("Paragraph Borders and Background|Changes the borders and the background of the paragraphs")); }
void TrvActionParaList::LocalizeTexts() { SetTexts(tr("&Bullets and Numbering..."), tr("Bullets and Numbering|Applies or changes bullets and numbering")); }
void TrvActionTableProperties::LocalizeTexts() { SetTexts(tr("Properties"), tr("Table Properties|Changes the properties of the table")); }
void TrvActionTableSort::LocalizeTexts() { SetTexts(tr("Sort"), tr("Sort|Sorts the rows of the table")); }
void TrvActionInsertSymbol::LocalizeTexts() { SetTexts(tr("Insert symbol"), tr("Insert Symbol|Inserts a special character")); }

} // namespace mlr::richactions
