/*
 * Edits a set of style templates in a dialog, applies the result to a control, and shows the
 * styles at the caret in a small tool pane. The dialog works on its own copy of the set: each
 * change replaces that copy, most of them then rebuild the list, and the caller reads the copy
 * back with Set() once the dialog is accepted. The style action takes the starting set from the
 * project when there is one, otherwise from the control, and hands the accepted set to both. The
 * inspector action creates its pane on first use, and the caret's movements refresh it while it is
 * visible.
 */
#include "gui/platform/richactions/RichStyleActions.h"

#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/platform/richactions/RichActionForms.h"
#include "gui/platform/richactions/RichActionOps.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace mlr::richtext;

namespace mlr::richactions {

// The comparison is exact and case-sensitive, so "footer" is translated while "Footer" comes back
// as it is. The result is for display; lookups in the set go by the stored name.
QString RichStyleTemplateDisplayName(const QString& aName)
{
    // QT_TRANSLATE_NOOP only marks the names for the translation files. The lookup itself happens
    // in translate() on each call, so a static table doesn't freeze the language.
    static const struct {
        const char* stored;
        const char* shown;
    } kStandard[] = {
        {"caption", QT_TRANSLATE_NOOP("StyleTemplateNames", "Caption")},
        {"endnote reference", QT_TRANSLATE_NOOP("StyleTemplateNames", "Endnote Reference")},
        {"endnote text", QT_TRANSLATE_NOOP("StyleTemplateNames", "Endnote Text")},
        {"footer", QT_TRANSLATE_NOOP("StyleTemplateNames", "Footer")},
        {"footnote reference", QT_TRANSLATE_NOOP("StyleTemplateNames", "Footnote Reference")},
        {"footnote text", QT_TRANSLATE_NOOP("StyleTemplateNames", "Footnote Text")},
        {"header", QT_TRANSLATE_NOOP("StyleTemplateNames", "Header")},
        {"page number", QT_TRANSLATE_NOOP("StyleTemplateNames", "Page Number")},
    };
    for (const auto& n : kStandard)
        if (aName == QLatin1String(n.stored))
            return QCoreApplication::translate("StyleTemplateNames", n.shown);
    // "heading 1" to "heading 9".
    static const QRegularExpression heading(QStringLiteral("^heading ([1-9])$"));
    // "heading 3" captures "3" and shows as "Heading 3". "heading 10" or "heading 0" doesn't match
    // the single digit 1 to 9 and falls through unchanged.
    if (const auto m = heading.match(aName); m.hasMatch())
        return QCoreApplication::translate("StyleTemplateNames", "Heading %1").arg(m.captured(1));
    return aName;
}

// ------------------------------------------------------------------ styles dialog

TrvStylesForm::TrvStylesForm(TMlrRichActionPanel& panel, const StyleTemplateSet& set, QWidget* parent)
    : QDialog(parent), m_panel(panel), m_set(set)
{
    setWindowTitle(tr("Styles"));
    auto* grid = new QGridLayout(this);
    lstStyles = new QListWidget(this);
    txtName = new QLineEdit(this);
    btnAddPara = new QPushButton(tr("Add &Paragraph Style"), this);
    btnAddChar = new QPushButton(tr("Add &Character Style"), this);
    btnDelete = new QPushButton(tr("&Delete"), this);
    btnRename = new QPushButton(tr("Re&name"), this);
    btnFont = new QPushButton(tr("&Font..."), this);
    btnParagraph = new QPushButton(tr("P&aragraph..."), this);
    btnLoad = new QPushButton(tr("&Load..."), this);
    btnSave = new QPushButton(tr("&Save..."), this);
    chkQuickAccess = new QCheckBox(tr("Show in the st&yles gallery"), this);
    auto* nameLabel = new QLabel(tr("Style &name:"), this);
    nameLabel->setBuddy(txtName);
    // The list covers rows 0 to 9 of the left column. On the right the label, the name and the
    // check box take rows 0 to 2 and the eight buttons rows 3 to 10, which leaves row 11 for OK
    // and Cancel; another button means moving that row down.
    grid->addWidget(lstStyles, 0, 0, 10, 1);
    grid->addWidget(nameLabel, 0, 1);
    grid->addWidget(txtName, 1, 1);
    int row = 2;
    grid->addWidget(chkQuickAccess, row++, 1);
    for (QPushButton* b : {btnAddPara, btnAddChar, btnRename, btnDelete, btnFont, btnParagraph, btnLoad, btnSave})
        grid->addWidget(b, row++, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(box, 11, 0, 1, 2);
    lstStyles->setMinimumSize(220, 260);

    // Every control that depends on the selection is brought up to date here. With no current row
    // CurrentId() gives -1, and a template that isn't found clears the name and disables the
    // buttons that need one.
    connect(lstStyles, &QListWidget::currentRowChanged, this, [this] {
        const StyleTemplate* t = m_set.FindById(CurrentId());
        txtName->setText(t ? t->name : QString());
        const bool text = t && t->kind == TemplateKind::Text;
        btnParagraph->setEnabled(t && !text);
        // Without the blocker, setChecked would emit toggled and run SetQuickAccess just because
        // another row was selected. That would also replace m_set while t still points into it.
        const QSignalBlocker quiet(chkQuickAccess);
        chkQuickAccess->setChecked(t && t->quickAccess);
        chkQuickAccess->setEnabled(t != nullptr);
        for (QPushButton* b : {btnDelete, btnRename, btnFont})
            b->setEnabled(t != nullptr);
    });
    // A word processor's paragraph style carries a font too: its Font... reaches the text.
    connect(btnAddPara, &QPushButton::clicked, this, [this] { AddStyle(txtName->text().trimmed(), TemplateKind::Both); });
    connect(btnAddChar, &QPushButton::clicked, this, [this] { AddStyle(txtName->text().trimmed(), TemplateKind::Text); });
    connect(chkQuickAccess, &QCheckBox::toggled, this, [this](bool on) { SetQuickAccess(CurrentId(), on); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteStyle(CurrentId()); });
    connect(btnRename, &QPushButton::clicked, this, [this] { RenameStyle(CurrentId(), txtName->text().trimmed()); });
    connect(btnFont, &QPushButton::clicked, this, [this] {
        const StyleTemplate* t = m_set.FindById(CurrentId());
        if (!t)
            return;
        TrvFontForm form(m_panel, this);
        form.Load(t->text);
        m_panel.PrepareForm(form, QStringLiteral("Font"));
        // Starts as a copy of the template's own text style, so what the form leaves alone
        // compares equal in EditText and doesn't become a defined property.
        TextStyle wanted = t->text;
        if (m_panel.RunDialog(form)) {
            form.Save(wanted);
            EditText(t->id, wanted);
        }
    });
    connect(btnParagraph, &QPushButton::clicked, this, [this] {
        const StyleTemplate* t = m_set.FindById(CurrentId());
        if (!t)
            return;
        TrvParagraphForm form(this);
        form.Load(t->para);
        m_panel.PrepareForm(form, QStringLiteral("Paragraph"));
        ParaStyle wanted = t->para;
        if (m_panel.RunDialog(form)) {
            form.Save(wanted);
            EditPara(t->id, wanted);
        }
    });
    // Gives an empty path when the user cancels, which both callers take as nothing to do. It
    // captures only this, so the two connections below can keep copies of it after the constructor
    // returns.
    const auto styleFile = [this](forms::TMlrFileDialog::Kind kind) {
        forms::TMlrFileDialog dialog(kind);
        dialog.Filter = m_panel.StyleFilter;
        dialog.DefaultExt = m_panel.StyleFileExt;
        return dialog.Execute(this) ? dialog.FileName : QString();
    };
    connect(btnLoad, &QPushButton::clicked, this, [this, styleFile] {
        const QString path = styleFile(forms::TMlrFileDialog::Kind::Open);
        if (!path.isEmpty())
            LoadFrom(path);
    });
    connect(btnSave, &QPushButton::clicked, this, [this, styleFile] {
        const QString path = styleFile(forms::TMlrFileDialog::Kind::Save);
        if (!path.isEmpty())
            SaveTo(path);
    });
    // Comes after the connections: selecting the first row fires currentRowChanged, which sets the
    // name, the check box and the buttons for the first time.
    Fill();
}

// The id travels in the item's UserRole data, since the row's text holds the translated name and
// the kind and can't be looked up. -1 means that no row is current.
int TrvStylesForm::CurrentId() const
{
    const QListWidgetItem* item = lstStyles->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// Rebuilds the list from m_set and selects the row of selectId. When no template has that id, as
// with the default -1, the first row is taken, so a set that isn't empty has a selection
// afterwards.
void TrvStylesForm::Fill(int selectId)
{
    lstStyles->clear();
    for (const StyleTemplate& t : m_set.Items()) {
        const QString kind = t.kind == TemplateKind::Text ? tr("character") : t.kind == TemplateKind::Paragraph ? tr("paragraph") : tr("paragraph and character");
        auto* item = new QListWidgetItem(QStringLiteral("%1  (%2)").arg(RichStyleTemplateDisplayName(t.name), kind), lstStyles);
        item->setData(Qt::UserRole, t.id);
        if (t.id == selectId)
            lstStyles->setCurrentItem(item);
    }
    if (!lstStyles->currentItem() && lstStyles->count() > 0)
        lstStyles->setCurrentRow(0);
}

namespace {

// The set with one template changed (or dropped, when change answers false).
StyleTemplateSet Changed(const StyleTemplateSet& set, int id, const std::function<bool(StyleTemplate&)>& change)
{
    // Builds a new set by value instead of editing in place. The callback sees a copy of the one
    // template with this id, the others are added as they are and in the same order.
    StyleTemplateSet out;
    for (StyleTemplate t : set.Items()) {
        if (t.id == id && !change(t))
            continue;
        out.Add(t);
    }
    return out;
}

} // namespace

int TrvStylesForm::AddStyle(const QString& name, TemplateKind kind)
{
    QString free = name;
    // A usable name passes the test at once and is kept. With "Note" already taken the loop tries
    // "Style1", then "Style2", and stops at the first name the set doesn't know.
    for (int n = 1; free.isEmpty() || m_set.FindByName(free); ++n)
        free = tr("Style%1").arg(n);
    StyleTemplate t;
    t.name = free;
    t.kind = kind;
    t.quickAccess = true;
    // A style that can format paragraphs gets Normal as its parent and its next style, but only if
    // the set has a template of that name, so the new style doesn't refer to a missing one.
    // Character styles get neither.
    if (kind != TemplateKind::Text && m_set.FindByName(QStringLiteral("Normal")))
        t.parentName = t.nextName = QStringLiteral("Normal");
    const int id = m_set.Add(t);
    Fill(id);
    return id;
}

bool TrvStylesForm::SetQuickAccess(int id, bool quick)
{
    if (!m_set.FindById(id))
        return false;
    // The list isn't refilled, since its rows don't show this flag; the selection stays where it
    // is.
    m_set = Changed(m_set, id, [quick](StyleTemplate& t) {
        t.quickAccess = quick;
        return true;
    });
    return true;
}

bool TrvStylesForm::DeleteStyle(int id)
{
    if (!m_set.FindById(id))
        return false;
    // Answering false makes Changed drop the template. The refill then has no id to look for and
    // selects the first row.
    m_set = Changed(m_set, id, [](StyleTemplate&) { return false; });
    Fill();
    return true;
}

bool TrvStylesForm::RenameStyle(int id, const QString& name)
{
    const StyleTemplate* t = m_set.FindById(id);
    // Finding the name on the same id is no conflict, so renaming a style to its present name
    // succeeds. An empty name, or one that another template has, is refused and the set stays as
    // it was.
    if (!t || name.isEmpty() || (m_set.FindByName(name) && m_set.FindByName(name)->id != id))
        return false;
    const QString old = t->name;
    // Templates that name it as parent or next follow the new name.
    StyleTemplateSet out;
    for (StyleTemplate s : m_set.Items()) {
        // The renamed template goes through the two tests below as well. One that names itself as
        // its next style therefore still points to itself: "Body" with next "Body", renamed to
        // "Text", ends with next "Text".
        if (s.id == id)
            s.name = name;
        if (s.parentName == old)
            s.parentName = name;
        if (s.nextName == old)
            s.nextName = name;
        out.Add(s);
    }
    m_set = out;
    Fill(id);
    return true;
}

bool TrvStylesForm::EditText(int id, const TextStyle& wanted)
{
    if (!m_set.FindById(id))
        return false;
    m_set = Changed(m_set, id, [&](StyleTemplate& t) {
        // Only properties that differ become defined; the rest stay as they were. If the template
        // gives 10 pt and the form answers 12 pt with nothing else changed, just the size is
        // copied and marked. Marks set earlier are kept by the OR, so setting a value back doesn't
        // make it undefined again.
        const RichProps changed = DifferingProps(t.text, wanted) & kTextProps;
        CopyProps(t.text, wanted, changed);
        t.definedProps |= changed;
        return true;
    });
    Fill(id);
    return true;
}

bool TrvStylesForm::EditPara(int id, const ParaStyle& wanted)
{
    const StyleTemplate* t = m_set.FindById(id);
    // A character style has no paragraph part to edit. The dialog disables its Paragraph button
    // for this case, but callers of this public method rely on the check here.
    if (!t || t->kind == TemplateKind::Text)
        return false;
    m_set = Changed(m_set, id, [&](StyleTemplate& s) {
        const RichProps changed = DifferingProps(s.para, wanted) & kParaProps;
        CopyProps(s.para, wanted, changed);
        s.definedProps |= changed;
        return true;
    });
    Fill(id);
    return true;
}

bool TrvStylesForm::LoadFrom(const QString& path)
{
    // Reads into a separate set first, so an exception part way leaves the working copy untouched.
    // On success the file's set replaces the whole working copy; the two aren't merged.
    try {
        StyleTemplateSet read;
        read.LoadFromFile(path);
        m_set = read;
    } catch (const std::exception& e) {
        m_panel.ReportError(tr("The style file \"%1\" can't be read: %2").arg(path, QString::fromUtf8(e.what())));
        return false;
    }
    Fill();
    return true;
}

bool TrvStylesForm::SaveTo(const QString& path)
{
    // Writes the working copy as it stands in the dialog, including changes that haven't been
    // accepted yet.
    try {
        m_set.SaveToFile(path);
    } catch (const std::exception& e) {
        m_panel.ReportError(tr("The style file \"%1\" can't be written: %2").arg(path, QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

void TrvActionStyleTemplates::Run(MlrRichView& control)
{
    const StyleTemplateSet& current = Panel().ProjectStyles ? Panel().ProjectStyles->StyleTemplates() : control.Style().StyleTemplates();
    TrvStylesForm form(Panel(), current, &control);
    Panel().PrepareForm(form, QStringLiteral("StyleTemplates"));
    // Cancelling ends here: the edits were made on the form's own copy, so neither the control nor
    // the project has changed.
    if (!Panel().RunDialog(form))
        return;
    const StyleTemplateSet set = form.Set();
    // The project's style object can be the very one the control uses. The pointers are compared
    // so that it is changed once, inside the Change call below, and not a second time out here.
    if (Panel().ProjectStyles && Panel().ProjectStyles != &control.Style())
        Panel().ProjectStyles->ChangeStyleTemplates(set);
    RichStyle& style = control.Style();
    // The templates must be changed before RefreshFormats, which brings the document's formats in
    // line with the style it is given.
    Change(control, [&](QTextCursor&) {
        style.ChangeStyleTemplates(set);
        RefreshFormats(style, control.Document());
    });
}

// ------------------------------------------------------------------ inspector

TrvStyleInspector::TrvStyleInspector(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle(tr("Style Inspector"));
    auto* layout = new QVBoxLayout(this);
    lblParagraph = new QLabel(this);
    lblText = new QLabel(this);
    for (QLabel* l : {lblParagraph, lblText}) {
        // Style and font names go into these labels. Left to detect the format itself, a label
        // could take a name containing tags for rich text.
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        layout->addWidget(l);
    }
    layout->addStretch();
    setMinimumWidth(240);
}

void TrvStyleInspector::ShowFor(MlrRichView* control)
{
    if (!control) {
        lblParagraph->setText(tr("No editor"));
        lblText->clear();
        return;
    }
    const StyleTemplateSet& set = control->Style().StyleTemplates();
    const auto name = [&set, this](int id) {
        const StyleTemplate* t = set.FindById(id);
        return t ? t->name : tr("(none)");
    };
    const ParaStyle& p = ParaAtCaret(*control);
    const TextStyle& t = TextAtCaret(*control);
    // Indexed with the number of the paragraph's alignment, so the order of these words must
    // follow the order of that enumeration.
    const char* alignments[] = {"left", "right", "center", "justify"};
    lblParagraph->setText(tr("Paragraph style: %1\nAlignment: %2, left indent %3 px, line spacing %4 %")
                              .arg(name(p.styleTemplateId), QString::fromLatin1(alignments[static_cast<int>(p.alignment)]))
                              .arg(p.leftIndent)
                              .arg(p.lineSpacingPercent));
    QStringList looks;
    if (t.bold)
        looks << tr("bold");
    if (t.italic)
        looks << tr("italic");
    if (t.underline)
        looks << tr("underlined");
    // The size is stored in half points: 21 is shown as 10.5 pt.
    lblText->setText(tr("Character style: %1\nFont: %2, %3 pt %4")
                         .arg(name(t.styleTemplateId), t.fontFamily)
                         .arg(t.sizeHalfPoints / 2.0)
                         .arg(looks.join(QStringLiteral(", "))));
}

bool TrvActionStyleInspector::IsEnabledOn(MlrRichView&) const { return true; }

// Taken from the pane's real visibility, not from a flag, so closing the pane by its own title bar
// also unchecks the action.
bool TrvActionStyleInspector::IsCheckedOn(MlrRichView&) const { return m_inspector && m_inspector->isVisible(); }

void TrvActionStyleInspector::Run(MlrRichView& control)
{
    // A second run hides the pane but keeps it, so showing it again reuses the same window.
    if (m_inspector && m_inspector->isVisible()) {
        m_inspector->hide();
        return;
    }
    // The pane belongs to the control's window. When that window deletes it the QPointer becomes
    // null, and the next run creates a new pane.
    if (!m_inspector) {
        m_inspector = new TrvStyleInspector(control.window());
        m_inspector->setFont(Panel().DialogFont());
    }
    // The caret's styles as it moves.
    connect(&control, &QTextEdit::cursorPositionChanged, this, &TrvActionStyleInspector::Refresh, Qt::UniqueConnection);
    // The pane has to be visible before Refresh, which does nothing for a hidden one. The caret
    // signal is connected uniquely, so repeated runs don't add up to several refreshes per
    // movement.
    m_inspector->show();
    Refresh();
}

void TrvActionStyleInspector::Refresh()
{
    // Asks for the action's current control and not for the sender of the signal, since
    // connections made to controls used earlier stay in place.
    if (m_inspector && m_inspector->isVisible())
        m_inspector->ShowFor(Control());
}

void TrvActionStyleTemplates::LocalizeTexts() { SetTexts(tr("Styles"), tr("Styles|Adds, changes and deletes the styles")); }
void TrvActionStyleInspector::LocalizeTexts() { SetTexts(tr("Style Inspector"), tr("Style Inspector|Shows or hides the styles at the caret")); }

} // namespace mlr::richactions
