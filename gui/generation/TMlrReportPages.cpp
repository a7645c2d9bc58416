/*
 * Builds the pages on which a report template is edited and keeps their controls in step with the
 * presenter, which holds the values. A user's change goes from the control's signal through Run to
 * a presenter setter or editor; Fill carries values the other way, with FFilling set so that the
 * signals it causes are dropped. The constructor creates the controls but doesn't load the
 * template's values, so Fill has to run before the pages show them. UpdateStates follows each of
 * these paths and decides what can be used.
 */
#include "gui/generation/TMlrReportPages.h"

#include "gui/generation/TMlrReportLevelPreview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace {

const char* const kLevelsHint = "Click on a level to edit its font and paragraph settings.";

// Makes a page with its explanatory text on top. The layout comes back through aLayout so the
// caller can add its controls below; the page has no parent until something takes it in.
QWidget* NewPage(const char* aName, const QString& aText, QVBoxLayout*& aLayout)
{
    auto* page = new QWidget();
    page->setObjectName(QLatin1String(aName));
    aLayout = new QVBoxLayout(page);
    auto* text = new QLabel(aText, page);
    text->setWordWrap(true);
    aLayout->addWidget(text);
    return page;
}

QPushButton* Button(QWidget* aParent, const QString& aCaption, const QString& aName)
{
    auto* b = new QPushButton(aCaption, aParent);
    b->setObjectName(aName);
    return b;
}

} // namespace

// The pages are built eagerly, so the control members that Fill and UpdateStates use without a
// null check are set from here on. BuildLevels sets the preview member it is given by reference.
TMlrReportPages::TMlrReportPages(TMlrReportPagesPresenter& aPresenter, QObject* aParent) : QObject(aParent), FPresenter(aPresenter)
{
    FPages[TMlrTemplatePageId::tpPageSettings] = BuildPageSettings();
    FPages[TMlrTemplatePageId::tpCoverPage] = BuildCoverPage();
    FPages[TMlrTemplatePageId::tpHeadersFooters] = BuildHeadersFooters();
    FPages[TMlrTemplatePageId::tpTocLevels] = BuildLevels(TTextLayoutMode::tlmToc, pbTocPreview, "tsTocLevels");
    FPages[TMlrTemplatePageId::tpTitleLevels] = BuildLevels(TTextLayoutMode::tlmTitle, pbTitlePreview, "tsTitleLevels");
}

// Uses find because operator[] would add an empty entry for an unknown id; such an id gives
// nullptr.
QWidget* TMlrReportPages::Page(TMlrTemplatePageId anId) const
{
    const auto it = FPages.find(anId);
    return it != FPages.end() ? it->second : nullptr;
}

// The gate for changes made by the user. While Fill sets controls it does nothing, so values just
// read aren't written back. Otherwise the work goes to Guard with its title, or runs directly when
// no Guard is set, and the enabled states are then worked out again, since the change may have
// altered them.
void TMlrReportPages::Run(const char* aTitle, const std::function<void()>& aWork)
{
    if (FFilling)
        return;
    if (Guard)
        Guard(QLatin1String(aTitle), aWork);
    else
        aWork();
    UpdateStates();
}

QWidget* TMlrReportPages::BuildPageSettings()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage("tsPageSettings", QStringLiteral("Page sizes and orientation"), layout);

    auto* paper = new QGroupBox(QStringLiteral("Paper size"), page);
    auto* paperForm = new QFormLayout(paper);
    cmbPaperSize = new QComboBox(paper);
    cmbPaperSize->setObjectName(QStringLiteral("cmbPaperSize"));
    cmbPaperSize->addItems(TMlrReportPagesPresenter::PaperSizeNames());
    cmbPaperSize->setMaxVisibleItems(20);
    paperForm->addRow(QStringLiteral("Paper size :"), cmbPaperSize);
    pnlCustomSize = new QWidget(paper);
    pnlCustomSize->setObjectName(QStringLiteral("pnlCustomSize"));
    auto* custom = new QFormLayout(pnlCustomSize);
    custom->setContentsMargins(0, 0, 0, 0);
    // Makes one size box in inches that writes to aValue. It keeps four decimals, so a stored
    // 8.26772 shows as 8.2677; FFilling stops that rounded value from replacing the stored one
    // during Fill.
    auto inches = [this](const char* aName, TMlrReportPageValue aValue) {
        auto* box = new QDoubleSpinBox(pnlCustomSize);
        box->setObjectName(QLatin1String(aName));
        box->setDecimals(4);
        box->setRange(0, 200);
        box->setSingleStep(0.1);
        box->setSuffix(QStringLiteral(" in"));
        // Connected after the range and decimals are set, so that setting up the box can't send a
        // value to the presenter.
        connect(box, &QDoubleSpinBox::valueChanged, this,
                [this, aValue](double v) { Run("TMlrReportPages.CustomSize", [this, aValue, v] { FPresenter.SetPageValue(aValue, v); }); });
        return box;
    };
    edCustomWidth = inches("edCustomWidth", TMlrReportPageValue::PaperWidth);
    edCustomHeight = inches("edCustomHeight", TMlrReportPageValue::PaperHeight);
    custom->addRow(QStringLiteral("Custom width :"), edCustomWidth);
    custom->addRow(QStringLiteral("Custom height :"), edCustomHeight);
    paperForm->addRow(pnlCustomSize);
    layout->addWidget(paper);

    auto* orientation = new QGroupBox(QStringLiteral("Orientation"), page);
    auto* orientationLayout = new QHBoxLayout(orientation);
    rbPortrait = new QRadioButton(QStringLiteral("Portrait"), orientation);
    rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
    rbLandscape = new QRadioButton(QStringLiteral("Landscape"), orientation);
    rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
    orientationLayout->addWidget(rbPortrait);
    orientationLayout->addWidget(rbLandscape);
    orientationLayout->addStretch(1);
    layout->addWidget(orientation);

    auto* margins = new QGroupBox(QStringLiteral("Margins"), page);
    auto* grid = new QGridLayout(margins);
    const std::pair<TMlrReportPageValue, const char*> boxes[] = {
        {TMlrReportPageValue::MarginTop, "Top :"},          {TMlrReportPageValue::MarginBottom, "Bottom :"},
        {TMlrReportPageValue::MarginLeft, "Left :"},        {TMlrReportPageValue::MarginRight, "Right :"},
        {TMlrReportPageValue::HeaderFromTop, "Header from Top :"}, {TMlrReportPageValue::FooterFromBottom, "Footer from Bottom :"}};
    // Runs parallel to boxes: names[i] is the object name of the control for boxes[i], so both
    // lists must keep one order.
    const char* const names[] = {"edMarginTop", "edMarginBottom", "edMarginLeft", "edMarginRight", "edHeaderFromTop", "edFooterFromBottom"};
    for (int i = 0; i < 6; ++i) {
        const auto [value, caption] = boxes[i];
        auto* box = new QSpinBox(margins);
        box->setObjectName(QLatin1String(names[i]));
        box->setRange(0, 10000);
        // The init capture copies value because a lambda can't capture a structured binding
        // directly before C++20.
        connect(box, &QSpinBox::valueChanged, this,
                [this, v = value](int n) { Run("TMlrReportPages.Margin", [this, v, n] { FPresenter.SetPageValue(v, n); }); });
        // Keyed by the value it edits, which lets Fill load the margin boxes in a loop.
        edMargins[value] = box;
        // Two label and box pairs share a row: i = 3 gives row 1, with the label in column 2 and
        // the box in column 3.
        grid->addWidget(new QLabel(QLatin1String(caption), margins), i / 2, (i % 2) * 2);
        grid->addWidget(box, i / 2, (i % 2) * 2 + 1);
    }
    grid->setColumnStretch(4, 1);
    layout->addWidget(margins);
    layout->addStretch(1);

    // Connected only after addItems, because the first entry added to an empty combo box becomes
    // current and emits this signal, which would set paper size 0.
    connect(cmbPaperSize, &QComboBox::currentIndexChanged, this,
            [this](int i) { Run("TMlrReportPages.cmbPaperSize", [this, i] { FPresenter.SetPaperSizeIndex(i); }); });
    // Switching orientation toggles both radio buttons, one off and one on. Reacting only to the
    // one that goes on gives a single call per switch.
    connect(rbPortrait, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Run("TMlrReportPages.rbPortrait", [this] { FPresenter.SetLandscape(false); });
    });
    connect(rbLandscape, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Run("TMlrReportPages.rbLandscape", [this] { FPresenter.SetLandscape(true); });
    });
    return page;
}

QWidget* TMlrReportPages::BuildCoverPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage("tsCoverPage", QStringLiteral("Layout and content of the cover page"), layout);
    btnEditCover = Button(page, QStringLiteral("Edit cover page..."), QStringLiteral("btnEditCover"));
    auto* row = new QHBoxLayout();
    row->addWidget(btnEditCover);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(btnEditCover, &QPushButton::clicked, this, [this] { Run("TMlrReportPages.btnEditCover", [this] { FPresenter.EditCover(); }); });
    return page;
}

// Builds the same three rows for headers and for footers. The lambdas capture part and case by
// value, as the loop variables are gone by the time a button is clicked.
QWidget* TMlrReportPages::BuildHeadersFooters()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage("tsHeadersFooters", QStringLiteral("Headers and footers settings"), layout);
    for (TMlrReportPart part : {TMlrReportPart::Header, TMlrReportPart::Footer}) {
        const bool header = part == TMlrReportPart::Header;
        const QString word = header ? QStringLiteral("header") : QStringLiteral("footer");
        auto* box = new QGroupBox(header ? QStringLiteral("Headers") : QStringLiteral("Footers"), page);
        auto* grid = new QGridLayout(box);
        const std::pair<TMlrReportPartCase, QString> cases[] = {{TMlrReportPartCase::Default, QStringLiteral("Default ") + word},
                                                                {TMlrReportPartCase::FirstPage, QStringLiteral("Specific first page ") + word},
                                                                {TMlrReportPartCase::EvenPages, QStringLiteral("Specific even pages ") + word}};
        const QString prefix = header ? QStringLiteral("Header") : QStringLiteral("Footer");
        const char* const suffixes[] = {"Default", "First", "Even"};
        int row = 0;
        for (const auto& [partCase, caption] : cases) {
            PartControls c;
            // row also indexes suffixes, so cases and suffixes must keep the same order. The
            // second header row gives chkHeaderFirst, btnEditHeaderFirst and btnClearHeaderFirst.
            const QString suffix = prefix + QLatin1String(suffixes[row]);
            // The default part can't be switched off, so it gets a label instead of a check box.
            // Fill and UpdateStates recognise it by its null chkSpecific.
            if (partCase == TMlrReportPartCase::Default)
                grid->addWidget(new QLabel(caption, box), row, 0);
            else {
                c.chkSpecific = new QCheckBox(caption, box);
                c.chkSpecific->setObjectName(QStringLiteral("chk") + suffix);
                grid->addWidget(c.chkSpecific, row, 0);
                const auto pc = partCase;
                connect(c.chkSpecific, &QCheckBox::toggled, this, [this, part, pc](bool on) {
                    Run("TMlrReportPages.chkSpecific", [this, part, pc, on] { FPresenter.SetSpecific(part, pc, on); });
                });
            }
            c.btnEdit = Button(box, QStringLiteral("Edit..."), QStringLiteral("btnEdit") + suffix);
            c.btnClear = Button(box, QStringLiteral("Clear"), QStringLiteral("btnClear") + suffix);
            grid->addWidget(c.btnEdit, row, 1);
            grid->addWidget(c.btnClear, row, 2);
            const auto pc = partCase;
            connect(c.btnEdit, &QPushButton::clicked, this,
                    [this, part, pc] { Run("TMlrReportPages.btnEdit", [this, part, pc] { FPresenter.EditPart(part, pc); }); });
            connect(c.btnClear, &QPushButton::clicked, this,
                    [this, part, pc] { Run("TMlrReportPages.btnClear", [this, part, pc] { FPresenter.ClearPart(part, pc); }); });
            // Stores only the pointers; the group box owns the widgets. The key leads Fill and
            // UpdateStates back to the part and case.
            Parts[{part, partCase}] = c;
            ++row;
        }
        // Both groups' buttons in one column.
        grid->setColumnMinimumWidth(0, box->fontMetrics().horizontalAdvance(QStringLiteral("Specific first page header")) + 40);
        grid->setColumnStretch(3, 1);
        layout->addWidget(box);
    }
    layout->addStretch(1);
    return page;
}

// Builds the page for one kind of levels; aMode decides which lines are shown and which levels a
// click edits.
QWidget* TMlrReportPages::BuildLevels(TTextLayoutMode aMode, TMlrReportLevelPreview*& aPreview, const char* aName)
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(aName, QString::fromUtf8(kLevelsHint), layout);
    auto* scroll = new QScrollArea(page);
    // The preview takes the width of the scroll area and wraps its text to it, so no horizontal
    // bar is needed. Its minimum height, set by its own layout, is what makes the area scroll
    // vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    aPreview = new TMlrReportLevelPreview();
    aPreview->setObjectName(aMode == TTextLayoutMode::tlmToc ? QStringLiteral("pbTocPreview") : QStringLiteral("pbTitlePreview"));
    scroll->setWidget(aPreview);
    layout->addWidget(scroll, 1);
    TMlrReportLevelPreview* preview = aPreview;
    // Only a true result from EditLevel draws the preview again, and only the one for this mode;
    // after false it keeps its lines.
    connect(preview, &TMlrReportLevelPreview::LevelClicked, this, [this, aMode, preview](int aLevel) {
        Run("TMlrReportPages.LevelClicked", [this, aMode, preview, aLevel] {
            if (FPresenter.EditLevel(aMode, aLevel))
                preview->SetLines(FPresenter.PreviewLines(aMode));
        });
    });
    return page;
}

// Loads the presenter's values into the controls. Setting a control emits the same signals as a
// user's change, so FFilling must be on before the first setter and off only after the last.
void TMlrReportPages::Fill()
{
    FFilling = true;
    cmbPaperSize->setCurrentIndex(FPresenter.PaperSizeIndex());
    edCustomWidth->setValue(FPresenter.PageValue(TMlrReportPageValue::PaperWidth));
    edCustomHeight->setValue(FPresenter.PageValue(TMlrReportPageValue::PaperHeight));
    (FPresenter.Landscape() ? rbLandscape : rbPortrait)->setChecked(true);
    // The boxes hold whole numbers while the presenter works with doubles. Rounding turns 70.6
    // into 71, where a plain cast would give 70.
    for (const auto& [value, box] : edMargins)
        box->setValue(static_cast<int>(std::lround(FPresenter.PageValue(value))));
    for (const auto& [key, c] : Parts)
        if (c.chkSpecific)
            c.chkSpecific->setChecked(FPresenter.Specific(key.first, key.second));
    FFilling = false;
    // Both calls are needed because Run returned early for every signal above. UpdateStates reads
    // the check boxes, so it has to come after they are set.
    RedrawPreviews();
    UpdateStates();
}

void TMlrReportPages::RedrawPreviews()
{
    pbTocPreview->SetLines(FPresenter.PreviewLines(TTextLayoutMode::tlmToc));
    pbTitlePreview->SetLines(FPresenter.PreviewLines(TTextLayoutMode::tlmTitle));
}

// Remembers the flag, since Run calls UpdateStates after later changes and must not enable
// controls again while editing is off.
void TMlrReportPages::UpdateEnabled(bool anEditable)
{
    FEditable = anEditable;
    UpdateStates();
}

void TMlrReportPages::UpdateStates()
{
    // Disabling the panel disables both size boxes and their labels with it.
    pnlCustomSize->setEnabled(FEditable && FPresenter.CustomSizeEnabled());
    for (const auto& [key, c] : Parts) {
        // Example: with an unticked check box for even pages, Edit and Clear of that row are off,
        // while those of the default row depend on FEditable alone. The state comes from the check
        // box, not from the presenter.
        const bool on = FEditable && (!c.chkSpecific || c.chkSpecific->isChecked());
        c.btnEdit->setEnabled(on);
        c.btnClear->setEnabled(on);
    }
}
