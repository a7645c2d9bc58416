/*
 * Implements a colour box and the window that edits highlighter styles with two of them. Choices
 * flow one way at a time: a row picked in the language or attribute list goes to the model, and
 * ShowAttributes or ShowStyle then refills the widgets from it; a user's edit goes back through
 * StyleChanged as a complete set of values. FShowing mutes the widgets' signals during a refill,
 * so filling is not taken for editing. Closing passes through done() and CanClose(), where
 * FClosingWith tells the model whether it was an OK.
 */
#include "gui/editor/TwinSyntaxHighlighterEdit.h"

#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceSyntaxHighlighter.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/forms/TMlrColorDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TwinSyntaxHighlighterEdit", aText); }

QColor QtColor(int aColor) { return SyntaxColorFromValue(aColor); }

// The listed colours of the boxes, as Windows colour values.
const int kListedColors[] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

QIcon SwatchIcon(int aColor)
{
    QPixmap swatch(16, 16);
    swatch.fill(QtColor(aColor));
    QPainter p(&swatch);
    p.setPen(QColor(128, 128, 128));
    // A one-pixel outline reaches one pixel past the given width and height, so 15 frames the
    // whole 16 pixel swatch.
    p.drawRect(0, 0, 15, 15);
    return QIcon(swatch);
}

} // namespace

// ---- the colour box

TMlrSyntaxColorBox::TMlrSyntaxColorBox(const QString& anEmptyText, const QIcon& aClearGlyph, QWidget* aParent) : QWidget(aParent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    FCombo = new QComboBox(this);
    FCombo->setPlaceholderText(anEmptyText);
    FCombo->setMinimumWidth(150);
    // FCustomIndex is still -1 here, so AddColor appends. The 16 listed colours take rows 0 to 15
    // and "Custom..." lands on row 16.
    for (int c : kListedColors)
        AddColor(c);
    FCombo->addItem(Tr("Custom..."));
    FCustomIndex = FCombo->count() - 1;
    FCombo->setCurrentIndex(-1);
    FClear = new QToolButton(this);
    FClear->setIcon(aClearGlyph);
    FClear->setAutoRaise(true);
    FClear->setToolTip(anEmptyText);
    row->addWidget(FCombo, 1);
    row->addWidget(FClear);
    // The activated signal comes from the user's choice, not from setCurrentIndex, and also when
    // the same row is picked again. That lets "Custom..." be chosen repeatedly.
    connect(FCombo, &QComboBox::activated, this, &TMlrSyntaxColorBox::Chosen);
    connect(FClear, &QToolButton::clicked, this, [this] {
        Clear();
        emit ColorChanged();
    });
}

int TMlrSyntaxColorBox::Color() const
{
    // With no current row the data is invalid, which stands for no colour. "Custom..." carries no
    // data either, so it never reads as black (0).
    const QVariant v = FCombo->currentData();
    return v.isValid() ? v.toInt() : kSyntaxColorNone;
}

int TMlrSyntaxColorBox::IndexOf(int aColor) const
{
    // The search stops before "Custom...", as the rows below FCustomIndex are the ones that hold
    // colours.
    for (int i = 0; i < FCustomIndex; ++i)
        if (FCombo->itemData(i).toInt() == aColor)
            return i;
    return -1;
}

int TMlrSyntaxColorBox::AddColor(int aColor)
{
    // Custom colours go before "Custom...".
    const int at = FCustomIndex < 0 ? FCombo->count() : FCustomIndex++;
    FCombo->insertItem(at, SwatchIcon(aColor), TwinSyntaxHighlighterEditModel::ColorName(aColor), aColor);
    return at;
}

void TMlrSyntaxColorBox::SetColor(int aColor)
{
    const QSignalBlocker block(FCombo);
    // A value that gives no valid QColor empties the box just as kSyntaxColorNone does.
    if (aColor == kSyntaxColorNone || !QtColor(aColor).isValid()) {
        FCombo->setCurrentIndex(-1);
    } else {
        int i = IndexOf(aColor);
        if (i < 0)
            i = AddColor(aColor);
        FCombo->setCurrentIndex(i);
    }
    // Chosen returns to this row when the colour dialog is cancelled, so it must follow each
    // selection made here.
    FLastIndex = FCombo->currentIndex();
}

void TMlrSyntaxColorBox::Clear()
{
    const QSignalBlocker block(FCombo);
    FCombo->setCurrentIndex(-1);
    FLastIndex = -1;
}

void TMlrSyntaxColorBox::Chosen(int anIndex)
{
    // The combo already shows "Custom..." when this runs, so both outcomes have to move it to a
    // colour row or back to empty.
    if (anIndex == FCustomIndex) {
        std::unique_ptr<mlr::forms::TMlrColorDialog> temporary;
        mlr::forms::TMlrColorDialog* dialog = ColorDialog;
        if (!dialog) {
            temporary = std::make_unique<mlr::forms::TMlrColorDialog>();
            dialog = temporary.get();
        }
        // The dialog opens on the colour shown before. From an empty box its Color is left as it
        // stands.
        const int before = FLastIndex >= 0 ? FCombo->itemData(FLastIndex).toInt() : kSyntaxColorNone;
        if (before != kSyntaxColorNone)
            dialog->Color = QtColor(before);
        if (!dialog->Execute(this)) {
            const QSignalBlocker block(FCombo);
            // Cancelling undoes the combo's own move: with row 3 shown before, picking row 16 and
            // cancelling goes back to 3, or to empty for -1. ColorChanged is not emitted.
            FCombo->setCurrentIndex(FLastIndex);
            return;
        }
        // A colour that is already in the list selects its existing row, so custom colours are not
        // added twice.
        SetColor(SyntaxColorValue(dialog->Color));
    } else {
        FLastIndex = anIndex;
    }
    emit ColorChanged();
}

// ---- the window

TwinSyntaxHighlighterEdit::TwinSyntaxHighlighterEdit(QWidget* anOwner, std::shared_ptr<IMlrCliServiceSyntaxHighlighter> aHighlighters,
                                                     TwinSyntaxHighlighterEditModel::TFolder aUserFolder,
                                                     TwinSyntaxHighlighterEditModel::TFolder aSystemFolder,
                                                     TwinSyntaxHighlighterEditModel::TNotify aNotify, const QIcon& aClearGlyph,
                                                     mlr::forms::TMlrColorDialog* aColorDialog)
    : TMlrForm(anOwner, QStringLiteral("winSyntaxHighlighterEdit")), FSvcSyntaxHighlighter(std::move(aHighlighters)),
      model(*FSvcSyntaxHighlighter, std::move(aUserFolder), std::move(aSystemFolder), std::move(aNotify))
{
    // aHighlighters must not be null, because the initialiser list dereferences it to build the
    // model. It reads the member, not the moved-from parameter, which relies on
    // FSvcSyntaxHighlighter being declared before model.
    setWindowTitle(Tr("Syntax highlighting editor"));
    SetHeader(Tr("Customize syntax highlighters"), Tr("Customize the style of available syntax highlighters"));

    auto* lists = new QHBoxLayout;
    auto column = [&](const char* aCaption, QListWidget*& aList, const char* aName, int aWidth) {
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(Tr(aCaption), this));
        aList = new QListWidget(this);
        aList->setObjectName(QLatin1String(aName));
        aList->setMinimumWidth(aWidth);
        box->addWidget(aList, 1);
        // The width doubles as the stretch factor, so the languages, attributes and style group
        // share spare width as 190 : 140 : 300.
        lists->addLayout(box, aWidth);
    };
    column("Language :", lbLanguages, "lbLanguages", 190);
    column("Attribute :", lbAttributes, "lbAttributes", 140);

    grpStyle = new QGroupBox(Tr("Style :"), this);
    auto* style = new QGridLayout(grpStyle);
    cmbColorForeground = new TMlrSyntaxColorBox(Tr("Default color"), aClearGlyph, grpStyle);
    cmbColorForeground->setObjectName(QStringLiteral("cmbColorForeground"));
    cmbColorBackground = new TMlrSyntaxColorBox(Tr("Transparent"), aClearGlyph, grpStyle);
    cmbColorBackground->setObjectName(QStringLiteral("cmbColorBackground"));
    for (TMlrSyntaxColorBox* box : {cmbColorForeground, cmbColorBackground})
        box->ColorDialog = aColorDialog;
    style->addWidget(new QLabel(Tr("Foreground color :"), grpStyle), 0, 0);
    style->addWidget(cmbColorForeground, 1, 0);
    style->addWidget(new QLabel(Tr("Background color :"), grpStyle), 2, 0);
    style->addWidget(cmbColorBackground, 3, 0);
    auto* fontStyle = new QGroupBox(Tr("Font style"), grpStyle);
    auto* flags = new QVBoxLayout(fontStyle);
    cbBold = new QCheckBox(Tr("Bold"), fontStyle);
    cbItalic = new QCheckBox(Tr("Italic"), fontStyle);
    cbUnderline = new QCheckBox(Tr("Underline"), fontStyle);
    cbStrikethrough = new QCheckBox(Tr("Strikethrough"), fontStyle);
    for (QCheckBox* c : {cbBold, cbItalic, cbUnderline, cbStrikethrough})
        flags->addWidget(c);
    flags->addStretch();
    // The font styles span rows 0 to 4. Row 4 is otherwise empty and takes the spare height, which
    // keeps the colour rows together at the top.
    style->addWidget(fontStyle, 0, 1, 5, 1);
    style->setRowStretch(4, 1);
    lists->addWidget(grpStyle, 300);
    Body()->addLayout(lists, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(Tr("OK"), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(Tr("Cancel"), this);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    Body()->addLayout(buttons);
    resize(760, 420);

    // accept and reject both end in the virtual done(), which records the result that CanClose
    // later reads.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbLanguages, &QListWidget::currentRowChanged, this, [this](int aRow) {
        if (FShowing)
            return;
        model.SelectLanguage(aRow);
        ShowAttributes();
    });
    connect(lbAttributes, &QListWidget::currentRowChanged, this, [this](int aRow) {
        if (FShowing)
            return;
        model.SelectAttribute(aRow);
        ShowStyle();
    });
    for (TMlrSyntaxColorBox* box : {cmbColorForeground, cmbColorBackground})
        connect(box, &TMlrSyntaxColorBox::ColorChanged, this, &TwinSyntaxHighlighterEdit::StyleChanged);
    for (QCheckBox* c : {cbBold, cbItalic, cbUnderline, cbStrikethrough})
        connect(c, &QCheckBox::toggled, this, &TwinSyntaxHighlighterEdit::StyleChanged);
    // The lists are still empty here, since the languages are loaded on showing; this brings the
    // style group in line with the model until then.
    ShowStyle();
}

void TwinSyntaxHighlighterEdit::Execute(QWidget* anOwner, TwinSyntaxHighlighterEditModel::TNotify aNotify, const QIcon& aClearGlyph,
                                        mlr::forms::TMlrColorDialog* aColorDialog)
{
    auto& c = mlr::di::GlobalContainer();
    const std::shared_ptr<IMlrCliOptionsSettings> settings = c.TryResolve<IMlrCliOptionsSettings>();
    const std::shared_ptr<IMlrCliServiceSyntaxHighlighter> highlighters = c.TryResolve<IMlrCliServiceSyntaxHighlighter>();
    // Without either service the call returns quietly and no window appears.
    if (!settings || !highlighters)
        return;
    // The folders are passed as functions, so each path is read from the settings when the model
    // calls for it. The lambdas share ownership of the settings.
    TwinSyntaxHighlighterEdit window(
        anOwner, highlighters, [settings] { return settings->GetSyntaxHighlightersUserPath(); },
        [settings] { return settings->GetSyntaxHighlightersSystemPath(); }, std::move(aNotify), aClearGlyph, aColorDialog);
    window.exec();
}

void TwinSyntaxHighlighterEdit::showEvent(QShowEvent* event)
{
    FCloseAllowed = false;
    FClosingWith = Rejected;
    LoadHighlighters();
    TMlrForm::showEvent(event);
}

void TwinSyntaxHighlighterEdit::closeEvent(QCloseEvent* event)
{
    // The window's close button is a Cancel, also after a refused OK.
    FClosingWith = Rejected;
    // FClosingWith must be set before this call, since CanClose reads it while the close is
    // handled.
    TMlrForm::closeEvent(event);
}

void TwinSyntaxHighlighterEdit::LoadHighlighters()
{
    model.Load();
    {
        // Clearing and filling the list can move its current row, and the handler would then
        // select a language nobody picked.
        FShowing = true;
        lbLanguages->clear();
        lbLanguages->addItems(model.Languages());
        lbLanguages->setCurrentRow(-1);
        FShowing = false;
    }
    // FShowing is a plain flag, not a counter, and ShowAttributes leaves it false. It is therefore
    // called after the guarded part, not inside it.
    ShowAttributes();
}

void TwinSyntaxHighlighterEdit::ShowAttributes()
{
    FShowing = true;
    lbAttributes->clear();
    lbAttributes->addItems(model.Attributes());
    lbAttributes->setCurrentRow(-1);
    FShowing = false;
    // The row handler was muted during the refill, so the model is told directly that no attribute
    // is selected. ShowStyle then empties and disables the style group.
    model.SelectAttribute(-1);
    ShowStyle();
}

void TwinSyntaxHighlighterEdit::ShowStyle()
{
    // Showing values is no change.
    FShowing = true;
    // Without an attribute the model's values are ignored: the boxes are emptied and the checks
    // cleared.
    const bool on = model.HasAttribute();
    const TMlrSyntaxAttributeValues v = model.Values();
    grpStyle->setEnabled(on);
    cmbColorForeground->SetColor(on ? v.Foreground : kSyntaxColorNone);
    cmbColorBackground->SetColor(on ? v.Background : kSyntaxColorNone);
    cbBold->setChecked(on && v.Bold);
    cbItalic->setChecked(on && v.Italic);
    cbUnderline->setChecked(on && v.Underline);
    cbStrikethrough->setChecked(on && v.StrikeOut);
    FShowing = false;
}

void TwinSyntaxHighlighterEdit::StyleChanged()
{
    if (FShowing)
        return;
    // One edit sends all six values. They are matched by position, and the four booleans could be
    // swapped without a compile error, so keep the order: foreground, background, bold, italic,
    // underline, strikethrough.
    model.Change({cmbColorForeground->Color(), cmbColorBackground->Color(), cbBold->isChecked(), cbItalic->isChecked(),
                  cbUnderline->isChecked(), cbStrikethrough->isChecked()});
}

void TwinSyntaxHighlighterEdit::done(int r)
{
    // The result is stored before the base class acts on it, so that CanClose can tell an OK from
    // a Cancel.
    FClosingWith = r;
    TMlrForm::done(r);
}

// A granted close is remembered until the next showEvent, so a second call during the same close
// does not ask again. A refusal is not remembered, and the next attempt asks the model anew with
// the current FClosingWith.
bool TwinSyntaxHighlighterEdit::CanClose()
{
    // The window's close button asks here and then closes through done(): one question.
    if (!FCloseAllowed)
        FCloseAllowed = model.CloseQuery(FClosingWith == Accepted);
    return FCloseAllowed;
}
