/*
 * Edits the font, paragraph, page number and border settings of one report text style, with a live
 * preview. EditFontInfo loads the caller's settings into the model, runs the dialog and copies the
 * model back only on OK. In between, each control writes its change to the model and UpdatePreview
 * redraws the sample from it, so the model holds the working state and the controls only mirror
 * it. FLoading cuts that path while Load fills the controls. The colour picker is a tool button
 * that reports the user's choices, but not SetColor calls, through ColorChanged.
 */
#include "gui/generation/TwinReportTemplateTextLayout.h"

#include "libs/core/IMlrCliServiceUserNotification.h"
#include "gui/generation/TMlrReportLevelPreview.h"
#include "gui/platform/forms/TMlrColorDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

// --- The colour picker -------------------------------------------------------------------------

TMlrReportColorPicker::TMlrReportColorPicker(bool anAllowNone, QWidget* aParent) : QToolButton(aParent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setMinimumWidth(120);
    if (anAllowNone) {
        auto* menu = new QMenu(this);
        connect(menu->addAction(QStringLiteral("Choose...")), &QAction::triggered, this, [this] { Choose(); });
        // SetColor is silent, so the menu entry has to emit the signal itself.
        connect(menu->addAction(QStringLiteral("No color")), &QAction::triggered, this, [this] {
            SetColor(std::nullopt);
            emit ColorChanged(FColor);
        });
        setMenu(menu);
        // Splits the button: the arrow opens the menu, while the main part still emits clicked and
        // goes straight to the colour dialog.
        setPopupMode(QToolButton::MenuButtonPopup);
    }
    connect(this, &QToolButton::clicked, this, [this] { Choose(); });
    Show();
}

void TMlrReportColorPicker::SetColor(const TMlrReportColor& aColor)
{
    // Keeps the low 24 bits, so 0xFF336699 is stored as 0x336699 and an alpha byte never reaches
    // the text or the signal. No signal is sent, which lets Load set colours without looking like
    // a user edit.
    FColor = aColor ? TMlrReportColor(*aColor & 0xFFFFFF) : std::nullopt;
    Show();
}

void TMlrReportColorPicker::Show()
{
    QPixmap swatch(16, 12);
    swatch.fill(FColor ? QColor::fromRgb(*FColor) : QColor(Qt::transparent));
    QPainter painter(&swatch);
    painter.setPen(Qt::darkGray);
    painter.drawRect(0, 0, 15, 11);
    // The diagonal tells "no color" apart from a light colour.
    if (!FColor)
        painter.drawLine(0, 11, 15, 0);
    // The painter has to finish before the pixmap is copied into the icon.
    painter.end();
    setIcon(QIcon(swatch));
    // Pads to six hex digits, so 0x00FF80 reads "#00FF80" and not "#FF80".
    setText(FColor ? QStringLiteral("#%1").arg(*FColor, 6, 16, QLatin1Char('0')).toUpper() : QStringLiteral("No color"));
}

// Starts from white when no colour is set. Cancelling leaves FColor as it was and emits nothing;
// accepting emits even if the same colour was picked again.
void TMlrReportColorPicker::Choose()
{
    mlr::forms::TMlrColorDialog dialog;
    dialog.Color = FColor ? QColor::fromRgb(*FColor) : QColor(Qt::white);
    if (!dialog.Execute(this))
        return;
    SetColor(dialog.Color.rgb() & 0xFFFFFF);
    emit ColorChanged(FColor);
}

// --- The dialog -------------------------------------------------------------------------------

namespace {

// Hands back two objects: the box as the result and its form layout through aForm. The box owns
// the layout.
QGroupBox* Group(const QString& aTitle, QWidget* aParent, QFormLayout*& aForm)
{
    auto* box = new QGroupBox(aTitle, aParent);
    aForm = new QFormLayout(box);
    return box;
}

// Moves the widgets from their former parent into a new row widget and packs them to the left.
// Having one widget for the row lets Load hide a whole group of buttons at once.
QWidget* Row(QWidget* aParent, std::initializer_list<QWidget*> aWidgets)
{
    auto* row = new QWidget(aParent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : aWidgets) {
        w->setParent(row);
        layout->addWidget(w);
    }
    layout->addStretch(1);
    return row;
}

} // namespace

TwinReportTemplateTextLayout::TwinReportTemplateTextLayout(QWidget* anOwner)
    : TMlrForm(anOwner, QStringLiteral("winReportTemplateTextLayout"))
{
    setWindowTitle(QStringLiteral("Text layout"));
    SetHeader(QStringLiteral("Specify the text layout"), QStringLiteral("Adjust font, paragraph and border settings."));
    using M = TwinReportTemplateTextLayoutModel;

    // Font.
    QFormLayout* font = nullptr;
    QGroupBox* grpFont = Group(QStringLiteral("Font"), this, font);
    cmbFont = new QFontComboBox(grpFont);
    cmbFont->setObjectName(QStringLiteral("cmbFont"));
    cmbSize = new QComboBox(grpFont);
    cmbSize->setObjectName(QStringLiteral("cmbSize"));
    // Editable, so a size that isn't in the list can be typed; the model gets the text as entered.
    cmbSize->setEditable(true);
    cmbSize->addItems(M::FontSizes());
    btnBold = Toggle("btnBold", QStringLiteral("Bold"), &M::SetBold);
    btnItalic = Toggle("btnItalic", QStringLiteral("Italic"), &M::SetItalic);
    btnUnderline = Toggle("btnUnderline", QStringLiteral("Underline"), &M::SetUnderline);
    FAlignGroup = new QButtonGroup(this);
    FAlignGroup->setExclusive(true);
    auto align = [this](const char* aName, const QString& aCaption, TMlrHorizontalAlignment aValue) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(aName));
        b->setText(aCaption);
        b->setToolTip(aCaption);
        b->setCheckable(true);
        // The enum value serves as the button's id. The idClicked handler casts it back, and Load
        // uses it to find the button to check.
        FAlignGroup->addButton(b, static_cast<int>(aValue));
        return b;
    };
    btnAlignLeft = align("btnAlignLeft", QStringLiteral("Align Left"), TMlrHorizontalAlignment::hhaLeft);
    btnAlignCenter = align("btnAlignCenter", QStringLiteral("Align Center"), TMlrHorizontalAlignment::hhaCenter);
    btnAlignRight = align("btnAlignRight", QStringLiteral("Align Right"), TMlrHorizontalAlignment::hhaRight);
    btnAlignJustify = align("btnAlignJustify", QStringLiteral("Align Justify"), TMlrHorizontalAlignment::hhaJustify);
    // The text colour can't be "none", so this picker has no menu; the background and border
    // pickers allow it.
    btnColor = new TMlrReportColorPicker(false, grpFont);
    btnColor->setObjectName(QStringLiteral("btnColor"));
    btnBackgroundColor = new TMlrReportColorPicker(true, grpFont);
    btnBackgroundColor->setObjectName(QStringLiteral("btnBackgroundColor"));
    font->addRow(QStringLiteral("Font :"), cmbFont);
    font->addRow(QStringLiteral("Size :"), cmbSize);
    font->addRow(QStringLiteral("Formatting :"), Row(grpFont, {btnBold, btnItalic, btnUnderline}));
    lblAlignment = new QLabel(QStringLiteral("Alignment :"), grpFont);
    // Kept as members together with the label, because Load shows or hides both depending on the
    // mode.
    pnlAlignment = Row(grpFont, {btnAlignLeft, btnAlignCenter, btnAlignRight, btnAlignJustify});
    font->addRow(lblAlignment, pnlAlignment);
    font->addRow(QStringLiteral("Color :"), btnColor);
    font->addRow(QStringLiteral("Background color :"), btnBackgroundColor);

    // Paragraph.
    QFormLayout* para = nullptr;
    QGroupBox* grpParagraph = Group(QStringLiteral("Paragraph"), this, para);
    // PixelBox creates the box, connects it and registers it for Load; the assignment inside the
    // call keeps the pointer as a member as well.
    para->addRow(QStringLiteral("Left indent :"), edIndentLeft = PixelBox("edIndentLeft", TMlrReportPixelField::IndentLeft));
    para->addRow(QStringLiteral("Right indent :"), edIndentRight = PixelBox("edIndentRight", TMlrReportPixelField::IndentRight));
    para->addRow(QStringLiteral("Space before :"), edSpaceBefore = PixelBox("edSpaceBefore", TMlrReportPixelField::SpaceBefore));
    para->addRow(QStringLiteral("Space after :"), edSpaceAfter = PixelBox("edSpaceAfter", TMlrReportPixelField::SpaceAfter));
    cmbNumberingFormat = new QComboBox(grpParagraph);
    cmbNumberingFormat->setObjectName(QStringLiteral("cmbNumberingFormat"));
    cmbNumberingFormat->setEditable(true);
    cmbNumberingFormat->addItems(M::NumberingFormats());
    para->addRow(QStringLiteral("Numbering format :"), cmbNumberingFormat);
    chkPageBreakBefore = new QCheckBox(QStringLiteral("Page break before"), grpParagraph);
    chkPageBreakBefore->setObjectName(QStringLiteral("chkPageBreakBefore"));
    para->addRow(chkPageBreakBefore);

    // Page number (table of contents).
    QFormLayout* number = nullptr;
    grpPageNumber = Group(QStringLiteral("Page number"), this, number);
    grpPageNumber->setObjectName(QStringLiteral("grpPageNumber"));
    chkShowPageNumber = new QCheckBox(QStringLiteral("Show page number"), grpPageNumber);
    chkShowPageNumber->setObjectName(QStringLiteral("chkShowPageNumber"));
    edLeaderChar = new QLineEdit(grpPageNumber);
    edLeaderChar->setObjectName(QStringLiteral("edLeaderChar"));
    edLeaderChar->setMaxLength(1);
    edLeaderChar->setMaximumWidth(60);
    number->addRow(chkShowPageNumber);
    number->addRow(QStringLiteral("Leader character :"), edLeaderChar);

    // Borders.
    QFormLayout* borders = nullptr;
    QGroupBox* grpBorders = Group(QStringLiteral("Borders"), this, borders);
    btnBorderTop = Toggle("btnBorderTop", QStringLiteral("Top"), &M::SetBorderTop);
    btnBorderBottom = Toggle("btnBorderBottom", QStringLiteral("Bottom"), &M::SetBorderBottom);
    btnBorderLeft = Toggle("btnBorderLeft", QStringLiteral("Left"), &M::SetBorderLeft);
    btnBorderRight = Toggle("btnBorderRight", QStringLiteral("Right"), &M::SetBorderRight);
    borders->addRow(QStringLiteral("Visible borders :"), Row(grpBorders, {btnBorderTop, btnBorderBottom, btnBorderLeft, btnBorderRight}));
    btnBorderColor = new TMlrReportColorPicker(true, grpBorders);
    btnBorderColor->setObjectName(QStringLiteral("btnBorderColor"));
    borders->addRow(QStringLiteral("Border color :"), btnBorderColor);
    borders->addRow(QStringLiteral("Border size :"), edBorderSize = PixelBox("edBorderSize", TMlrReportPixelField::BorderSize));
    borders->addRow(QStringLiteral("Offset top :"), edBorderOffsetTop = PixelBox("edBorderOffsetTop", TMlrReportPixelField::BorderOffsetTop));
    borders->addRow(QStringLiteral("Offset bottom :"),
                    edBorderOffsetBottom = PixelBox("edBorderOffsetBottom", TMlrReportPixelField::BorderOffsetBottom));
    borders->addRow(QStringLiteral("Offset left :"), edBorderOffsetLeft = PixelBox("edBorderOffsetLeft", TMlrReportPixelField::BorderOffsetLeft));
    borders->addRow(QStringLiteral("Offset right :"),
                    edBorderOffsetRight = PixelBox("edBorderOffsetRight", TMlrReportPixelField::BorderOffsetRight));

    // Preview.
    auto* grpPreview = new QGroupBox(QStringLiteral("Preview"), this);
    auto* previewLayout = new QVBoxLayout(grpPreview);
    pbPreview = new TMlrReportLevelPreview(grpPreview);
    pbPreview->setObjectName(QStringLiteral("pbPreview"));
    previewLayout->addWidget(pbPreview);

    auto* grid = new QGridLayout();
    auto* left = new QVBoxLayout();
    left->addWidget(grpFont);
    left->addWidget(grpParagraph);
    left->addStretch(1);
    auto* right = new QVBoxLayout();
    right->addWidget(grpBorders);
    right->addWidget(grpPageNumber);
    right->addStretch(1);
    grid->addLayout(left, 0, 0);
    grid->addLayout(right, 0, 1);
    // The preview takes the second row across both columns.
    grid->addWidget(grpPreview, 1, 0, 1, 2);
    Body()->addLayout(grid, 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    footer->addWidget(btnOk);
    footer->addWidget(btnCancel);
    Body()->addLayout(footer);

    // Common path for edits made by the user: ignored during Load, otherwise the model is changed
    // first and the preview drawn from it. aWork runs before this returns, so the handlers below
    // may capture their arguments by reference.
    auto changed = [this](const std::function<void()>& aWork) {
        if (FLoading)
            return;
        aWork();
        UpdatePreview();
    };
    // These connections come after the lists were filled, because addItems on an editable combo
    // box changes its text and would otherwise write to the model. A blank font name, as while
    // retyping it, is ignored and the last one stays.
    connect(cmbFont, &QComboBox::currentTextChanged, this, [this, changed](const QString& aText) {
        if (!aText.trimmed().isEmpty())
            changed([&] { model.SetFont(aText.trimmed()); });
    });
    connect(cmbSize, &QComboBox::editTextChanged, this, [changed, this](const QString& aText) { changed([&] { model.SetSizeText(aText); }); });
    connect(cmbNumberingFormat, &QComboBox::editTextChanged, this,
            [changed, this](const QString& aText) { changed([&] { model.SetNumberingFormat(aText); }); });
    // idClicked comes from user clicks only, not from the setChecked call in Load.
    connect(FAlignGroup, &QButtonGroup::idClicked, this,
            [changed, this](int anId) { changed([&] { model.SetAlign(static_cast<TMlrHorizontalAlignment>(anId)); }); });
    connect(btnColor, &TMlrReportColorPicker::ColorChanged, this, [changed, this](const TMlrReportColor& c) { changed([&] { model.SetColor(c); }); });
    connect(btnBackgroundColor, &TMlrReportColorPicker::ColorChanged, this,
            [changed, this](const TMlrReportColor& c) { changed([&] { model.SetBackgroundColor(c); }); });
    connect(btnBorderColor, &TMlrReportColorPicker::ColorChanged, this,
            [changed, this](const TMlrReportColor& c) { changed([&] { model.SetBorderColor(c); }); });
    connect(chkPageBreakBefore, &QCheckBox::toggled, this, [changed, this](bool on) { changed([&] { model.SetPageBreakBefore(on); }); });
    connect(chkShowPageNumber, &QCheckBox::toggled, this, [changed, this](bool on) { changed([&] { model.SetShowPageNumber(on); }); });
    connect(edLeaderChar, &QLineEdit::textChanged, this, [changed, this](const QString& aText) { changed([&] { model.SetLeaderChar(aText); }); });
    // EditFontInfo copies the model back for mrOk only, so the cancel button needs no undo.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    resize(760, 640);
}

// Builds a checkable button bound to one bool setter of the model; the member pointer is called on
// this dialog's own model. The connection is live at once, though pbPreview is created later in
// the constructor, so the button must not be toggled before that.
QToolButton* TwinReportTemplateTextLayout::Toggle(const char* aName, const QString& aCaption,
                                                  void (TwinReportTemplateTextLayoutModel::*aSetter)(bool))
{
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(aName));
    b->setText(aCaption);
    b->setToolTip(aCaption);
    b->setCheckable(true);
    connect(b, &QToolButton::toggled, this, [this, aSetter](bool on) {
        if (FLoading)
            return;
        (model.*aSetter)(on);
        UpdatePreview();
    });
    return b;
}

// Builds a number box for one pixel field. The raw text goes to the model on each change,
// including half-typed input, so what counts as a number is decided there. As with Toggle, the
// text must not change until pbPreview exists.
QLineEdit* TwinReportTemplateTextLayout::PixelBox(const char* aName, TMlrReportPixelField aField)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(aName));
    e->setMaximumWidth(80);
    connect(e, &QLineEdit::textChanged, this, [this, aField](const QString& aText) {
        if (FLoading)
            return;
        model.SetPixelText(aField, aText);
        UpdatePreview();
    });
    // Load fills the pixel boxes from this list, so a box missing from it would never show its
    // stored value.
    FPixelBoxes.emplace_back(e, aField);
    return e;
}

void TwinReportTemplateTextLayout::Load(const TMlrReportTemplateFontInfo& aFontInfo, TTextLayoutMode aTextLayoutMode)
{
    model.Begin(aFontInfo, aTextLayoutMode);
    // The controls are filled from the model's copy, not from the argument, so they show what will
    // be edited. This is a reference into the model, which is one more reason why no handler may
    // write to it during loading.
    const TMlrReportTemplateFontInfo& f = model.FontInfo();
    // Must be set before the first control changes. Otherwise each setter below would send its
    // signal back into the model and redraw the preview.
    FLoading = true;
    cmbFont->setCurrentFont(QFont(f.Font));
    // Puts the stored name into the field as it is, whatever entry the line above selected, for
    // instance when that font isn't installed.
    cmbFont->setEditText(f.Font);
    cmbSize->setEditText(QString::number(f.Size));
    btnBold->setChecked(f.Bold);
    btnItalic->setChecked(f.Italic);
    btnUnderline->setChecked(f.Underline);
    // button() gives null for an id that isn't in the group, and the earlier selection then stays.
    if (QAbstractButton* b = FAlignGroup->button(static_cast<int>(f.Align)))
        b->setChecked(true);
    // A missing text colour is shown as black, "#000000". The model isn't told, as SetColor emits
    // nothing. The other two pickers can show "No color" and take the value unchanged.
    btnColor->SetColor(f.Color.value_or(0x000000));
    btnBackgroundColor->SetColor(f.BackgroundColor);
    btnBorderColor->SetColor(f.BorderColor);
    for (const auto& [edit, field] : FPixelBoxes)
        edit->setText(QString::number(model.Pixels(field)));
    chkPageBreakBefore->setChecked(f.PageBreakBefore);
    cmbNumberingFormat->setEditText(f.NumberingFormat);
    chkShowPageNumber->setChecked(f.ShowPageNumber);
    edLeaderChar->setText(f.LeaderChar);
    btnBorderTop->setChecked(f.BorderTop);
    btnBorderBottom->setChecked(f.BorderBottom);
    btnBorderLeft->setChecked(f.BorderLeft);
    btnBorderRight->setChecked(f.BorderRight);
    // The mode decides which controls are visible. Hidden ones were filled above too, so they hold
    // no values from an earlier load.
    const bool title = model.ShowsTitleControls();
    lblAlignment->setVisible(title);
    pnlAlignment->setVisible(title);
    chkPageBreakBefore->setVisible(title);
    grpPageNumber->setVisible(model.ShowsPageNumberGroup());
    // Cleared only after the last control is set; the one redraw that follows replaces those held
    // back.
    FLoading = false;
    UpdatePreview();
}

// aFontInfo is both input and output, but is written only when the result is mrOk. After any other
// result the caller's settings are untouched, as the edits were made in the model.
int TwinReportTemplateTextLayout::EditFontInfo(TMlrReportTemplateFontInfo& aFontInfo, TTextLayoutMode aTextLayoutMode)
{
    Load(aFontInfo, aTextLayoutMode);
    const int result = exec();
    if (result == mrOk)
        model.AssignTo(aFontInfo);
    return result;
}

// Replaces the preview's content with the single sample line the model builds from its current
// state.
void TwinReportTemplateTextLayout::UpdatePreview() { pbPreview->SetLines({model.PreviewLine()}); }
