/*
 * Builds the main window's ribbon, with its tabs, groups, drop-down menus and backstage sheets,
 * and switches parts of it as the program's state changes. Construction works with action names
 * alone: buttons get a caption from the action table, and ActionMenu notes in FActionMenus which
 * actions a menu is to hold. BindActions later looks the names up in modGeneral and fills those
 * menus. LoadBars has to run before it, because the stored quick access names are applied there,
 * and AttachContexts ties the Format and Layout tabs to the picture and table contexts. Controls
 * are found again by object name, so the names given here are part of the contract.
 */
#include "gui/shell/TMlrMainRibbon.h"
#include "gui/editor/TMlrColorPicker.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/MlrStrings.h"
#include "libs/common/MlrRegistry.h"
#include "gui/shell/IMlrTopicEditorHost.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/ribbon/TMlrBackstage.h"
#include "gui/platform/ribbon/TMlrRibbonGallery.h"
#include "gui/platform/ribbon/TMlrRibbonMenu.h"
#include "gui/shell/MlrActionTable.h"
#include "gui/shell/MlrErrorDisplay.h"
#include "gui/shell/MlrHelp.h"
#include "gui/shell/MlrShellPictures.h"
#include "gui/shell/TMlrItemGallery.h"
#include "gui/shell/TmodGeneral.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>

using namespace mlr::ribbon;
using Kind = TMlrRibbonButtonKind;

namespace {

// The section and value under which LoadBars and SaveBars keep the quick access bar. With another
// name here, bars already stored would no longer be found.
const QString kBars = QStringLiteral("Bars");
const QString kQuickAccess = QStringLiteral("QuickAccess");

// Finds the caption by a linear search and removes the mnemonic marks, so "&Open" gives "Open". A
// name the table doesn't know comes back unchanged, which leaves the button or menu entry with a
// visible text in any case.
QString TableCaption(const QString& anAction)
{
    for (const auto& def : MlrActionTable())
        if (anAction == QLatin1String(def.name))
            return QString::fromUtf8(def.caption).remove(QLatin1Char('&'));
    return anAction;
}

void Open(const QString& anAddress) { QDesktopServices::openUrl(QUrl(anAddress)); }

} // namespace

// Built at the first call and shared from then on. The names are those of buttons made in
// BuildInsert and, for barBtnChangePicture, in BuildFormat, so a button renamed there has to be
// renamed here too. The list in the middle can hold more than one number, as {4, 5} does for
// barBtnInsertVariable.
const std::vector<TMlrLibraryItemsMenu>& MlrLibraryItemsMenus()
{
    static const std::vector<TMlrLibraryItemsMenu> menus = {
        {"barBtnInsertPicture", {1}, 1},    {"barBtnChangePicture", {1}, 1}, {"barBtnInsertMovie", {2}, 1},
        {"barBtnInsertDocument", {3}, 2},   {"barBtnInsertVariable", {4, 5}, 1}, {"barBtnInsertHtmlCode", {6}, 1},
        {"barBtnInsertSnippet", {7}, 1},    {"barBtnInsertImageMap", {9}, 1},
    };
    return menus;
}

TMlrMainRibbon::TMlrMainRibbon(QMainWindow* aWindow) : QObject(aWindow), FWindow(aWindow)
{
    // Beep and SpellChecker are replaceable functions, set here to their defaults. SpellChecker
    // asks the factories at each call, so a Dictionaries factory registered after the ribbon was
    // made is still found; without one the result is null.
    Beep = [] { QApplication::beep(); };
    SpellChecker = [] { return TopicEditorFactories().Dictionaries ? TopicEditorFactories().Dictionaries() : nullptr; };
    barRibbon = new TMlrRibbon(aWindow);
    // The ribbon takes the place of the window's menu bar, and the window owns it from here on.
    aWindow->setMenuWidget(barRibbon);
    // ConnectControls runs last, so the controls that the build steps store in members exist by
    // then.
    BuildTabs();
    BuildBackstage();
    BuildPopupMenus();
    ConnectControls();
}

TMlrMainRibbon::~TMlrMainRibbon()
{
    // The module is told only when it still refers to this ribbon; if another one has registered
    // meanwhile, that registration stays.
    if (modGeneral && modGeneral->RibbonState() == this)
        modGeneral->SetRibbonState(nullptr);
}

// The name serves both as object name and as key in FMenusByName. It must be unique: a second menu
// of the same name would take over the key, and BindActions could no longer reach the first one.
// The ribbon is the parent and deletes the menu.
TMlrRibbonMenu* TMlrMainRibbon::NewMenu(const QString& aName)
{
    auto* m = new TMlrRibbonMenu(QString(), barRibbon);
    m->setObjectName(aName);
    FMenusByName.insert(aName, m);
    return m;
}

// The menu stays empty here; only the names are noted. BindActions adds the entries in the order
// of the list, where "-" stands for a separator.
TMlrRibbonMenu* TMlrMainRibbon::ActionMenu(const QString& aName, const QStringList& anActions)
{
    TMlrRibbonMenu* m = NewMenu(aName);
    FActionMenus.insert(aName, anActions);
    return m;
}

TMlrRibbonButton* TMlrMainRibbon::Large(TMlrRibbonGroup* aGroup, const QString& aName, const QString& anAction, Kind aKind, TMlrRibbonMenu* aMenu)
{
    // The button receives the action's name, not a QAction, so it can be made while modGeneral is
    // still missing. Its caption comes from the action table until then.
    TMlrRibbonButton* b = aGroup->AddLargeButton(aName, anAction, aKind, aMenu);
    b->SetPlaceholderCaption(TableCaption(anAction));
    return b;
}

TMlrRibbonButton* TMlrMainRibbon::Small(TMlrRibbonGroup* aGroup, const QString& aName, const QString& anAction, Kind aKind, TMlrRibbonMenu* aMenu)
{
    TMlrRibbonButton* b = aGroup->AddSmallButton(aName, anAction, aKind, aMenu);
    b->SetPlaceholderCaption(TableCaption(anAction));
    return b;
}

void TMlrMainRibbon::BuildTabs()
{
    tabHome = barRibbon->AddTab(QStringLiteral("tabHome"), QStringLiteral("Home"));
    tabWrite = barRibbon->AddTab(QStringLiteral("tabWrite"), QStringLiteral("Write"));
    tabInsert = barRibbon->AddTab(QStringLiteral("tabInsert"), QStringLiteral("Insert"));
    tabTools = barRibbon->AddTab(QStringLiteral("tabTools"), QStringLiteral("Tools"));
    tabFormat = barRibbon->AddTab(QStringLiteral("tabFormat"), QStringLiteral("Format"));
    tabLayout = barRibbon->AddTab(QStringLiteral("tabLayout"), QStringLiteral("Layout"));
    // The order of these two calls matters: AttachContexts treats the first context as the one for
    // pictures and the second as the one for tables.
    barRibbon->AddContext(QStringLiteral("Picture Tools"), QColor(0xB0, 0x3A, 0x9E));
    barRibbon->AddContext(QStringLiteral("Table Tools"), QColor(0x2E, 0x8B, 0x57));
    // The group builders add to the tab members set above, so they can't run before the tabs
    // exist.
    BuildHome();
    BuildWrite();
    BuildInsert();
    BuildTools();
    BuildFormat();
    BuildLayout();
}

void TMlrMainRibbon::BuildHome()
{
    TMlrRibbonGroup* g = tabHome->AddGroup(QStringLiteral("barClipboard"), QStringLiteral("Clipboard"));
    // A split button gets its own action and a menu with variants of it: here actnPaste on the
    // button, and pasting as text or paste special in the menu.
    Large(g, QStringLiteral("barBtnPaste"), QStringLiteral("actnPaste"), Kind::Split,
          ActionMenu(QStringLiteral("mnuPaste"), {QStringLiteral("actnPasteAsText"), QStringLiteral("actnPasteSpecial")}));
    Small(g, QStringLiteral("barBtnCut"), QStringLiteral("actnCut"));
    Small(g, QStringLiteral("barBtnCopy"), QStringLiteral("actnCopy"));
    Small(g, QStringLiteral("barBtnSelectAll"), QStringLiteral("actnSelectAll"));

    g = tabHome->AddGroup(QStringLiteral("barProject"), QStringLiteral("Project"));
    Large(g, QStringLiteral("barBtnNewProject"), QStringLiteral("actnNewProject"));
    Large(g, QStringLiteral("barBtnOpen"), QStringLiteral("actnOpen"));
    Large(g, QStringLiteral("barBtnSave"), QStringLiteral("actnSave"));
    Small(g, QStringLiteral("barBtnSaveAs"), QStringLiteral("actnSaveAs"));
    Small(g, QStringLiteral("barBtnClose"), QStringLiteral("actnClose"));
    Small(g, QStringLiteral("barBtnProjectOptions"), QStringLiteral("actnProjectOptions"));
    // Made with NewMenu, not ActionMenu, so it has no entry in FActionMenus and BindActions puts
    // nothing into it. The member is what gives other code access to fill it.
    mnuGenerateHelp = NewMenu(QStringLiteral("mnuGenerateHelp"));
    Large(g, QStringLiteral("barBtnGenerate"), QStringLiteral("actnGenerate"), Kind::Split, mnuGenerateHelp);
    // Both server buttons are made, but they aren't meant to show together: ActivateStart hides
    // the two of them and ServerConnectionChanged then shows the one that fits.
    Large(g, QStringLiteral("barBtnServerConnect"), QStringLiteral("actnServerConnect"));
    Large(g, QStringLiteral("barBtnServerDisconnect"), QStringLiteral("actnServerDisconnect"));

    g = tabHome->AddGroup(QStringLiteral("barToc"), QStringLiteral("Table of contents"));
    Large(g, QStringLiteral("barBtnTocAdd"), QStringLiteral("actnTocAdd"), Kind::Split,
          ActionMenu(QStringLiteral("mnuTocAdd"),
                     {QStringLiteral("actnTocAddChild"), QStringLiteral("actnTocAddBefore"), QStringLiteral("actnTocAddAfter")}));
    Small(g, QStringLiteral("barBtnTocDelete"), QStringLiteral("actnTocDelete"));
    Small(g, QStringLiteral("barBtnTocRename"), QStringLiteral("actnTocRename"));
    Small(g, QStringLiteral("barBtnTocExtendedView"), QStringLiteral("actnTocExtendedView"));
    Small(g, QStringLiteral("barBtnMoveUp"), QStringLiteral("actnMoveUp"));
    Small(g, QStringLiteral("barBtnMoveDown"), QStringLiteral("actnMoveDown"));
    Small(g, QStringLiteral("barBtnTocSetDefaultIcon"), QStringLiteral("actnTocSetDefaultIcon"));
    Small(g, QStringLiteral("barBtnMoveLeft"), QStringLiteral("actnMoveLeft"));
    Small(g, QStringLiteral("barBtnMoveRight"), QStringLiteral("actnMoveRight"));
    Small(g, QStringLiteral("barBtnHistoryPrevious"), QStringLiteral("actnHistoryPrevious"));

    g = tabHome->AddGroup(QStringLiteral("barTopicStats"), QStringLiteral("Topic stats"));
    Small(g, QStringLiteral("barBtnTopicStats"), QStringLiteral("actnTopicStats"));
    Small(g, QStringLiteral("barBtnWordStats"), QStringLiteral("actnWordStats"));
    Small(g, QStringLiteral("barBtnHistoryNext"), QStringLiteral("actnHistoryNext"));
}

void TMlrMainRibbon::BuildWrite()
{
    TMlrRibbonGroup* g = tabWrite->AddGroup(QStringLiteral("barFont"), QStringLiteral("Font"));
    // Qt's own font box is used instead of AddCombo, so its name and width are set by hand before
    // AddWidget puts it into the group.
    barComboFontName = new QFontComboBox(g);
    barComboFontName->setObjectName(QStringLiteral("barComboFontName"));
    barComboFontName->setFixedWidth(150);
    // This changes the text in the edit field only and selects no font in the list.
    barComboFontName->setEditText(QStringLiteral("Arial"));
    g->AddWidget(barComboFontName);
    barComboFontSize = g->AddCombo(QStringLiteral("barComboFontSize"), 56);
    for (const char* s : {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"})
        barComboFontSize->addItem(QString::fromLatin1(s));
    // Index 2 is the third entry of the list above, size 10. An entry added in front of it would
    // shift the default.
    barComboFontSize->setCurrentIndex(2);
    Small(g, QStringLiteral("barBtnCharCase"), QStringLiteral("rvActionCharCase"));
    g->NewColumn();
    // The formatting buttons show their pictures alone (their captions are their hints).
    for (const char* a : {"rvActionFontBold", "rvActionFontItalic", "rvActionFontUnderline", "rvActionFontStrikeout", "rvActionSubscript",
                          "rvActionSuperscript"})
        Small(g, QStringLiteral("barBtn") + QString::fromLatin1(a).mid(8), QString::fromLatin1(a))->setToolButtonStyle(Qt::ToolButtonIconOnly);
    Small(g, QStringLiteral("barBtnFontGrow"), QStringLiteral("rvActionFontGrowOnePoint"))->setToolButtonStyle(Qt::ToolButtonIconOnly);
    Small(g, QStringLiteral("barBtnFontShrink"), QStringLiteral("rvActionFontShrinkOnePoint"))->setToolButtonStyle(Qt::ToolButtonIconOnly);
    galFontColor = ColorGallery(g, QStringLiteral("barBtnTextColor"), QStringLiteral("actnFontColor"), QStringLiteral("Font Color"), 0);
    galFontHighlight =
        ColorGallery(g, QStringLiteral("barBtnTextHighlight"), QStringLiteral("actnFontHighlight"), QStringLiteral("Font Highlight Color"), 1);
    // The action is looked up at the click, not now, because the module may not exist while the
    // ribbon is being built. Without the module or the action the click does nothing.
    connect(g->CaptionButton(), &QToolButton::clicked, this, [] {
        if (QAction* a = modGeneral ? modGeneral->FindAction(QStringLiteral("rvActionFontEx")) : nullptr)
            a->trigger();
    });

    g = tabWrite->AddGroup(QStringLiteral("barParagraph"), QStringLiteral("Paragraph"));
    // The button names are derived from the action names: mid(8) cuts off "rvAction", so
    // rvActionAlignLeft gives barBtnAlignLeft. An action with another prefix can't go into this
    // list, as its button would get a mangled name.
    for (const char* a : {"rvActionAlignLeft", "rvActionAlignCenter", "rvActionAlignRight", "rvActionAlignJustify", "rvActionIndentDec",
                          "rvActionIndentInc", "rvActionParaBullets", "rvActionParaNumbering", "rvActionParaList"})
        Small(g, QStringLiteral("barBtn") + QString::fromLatin1(a).mid(8), QString::fromLatin1(a))->setToolButtonStyle(Qt::ToolButtonIconOnly);
    g->NewColumn();
    // A drop-down button, in contrast to a split one, has its choices in the menu alone: here
    // three fixed line spacings that BindActions adds.
    Small(g, QStringLiteral("barBtnLineSpacing"), QStringLiteral("actnLineSpacing"), Kind::DropDown,
          ActionMenu(QStringLiteral("mnuLineSpacing"), {QStringLiteral("rvActionLineSpacing100"), QStringLiteral("rvActionLineSpacing150"),
                                                        QStringLiteral("rvActionLineSpacing200")}));
    Small(g, QStringLiteral("barBtnTextFlow"), QStringLiteral("actnTextFlow"), Kind::DropDown,
          ActionMenu(QStringLiteral("mnuTextFlow"), {QStringLiteral("rvActionClearLeft"), QStringLiteral("rvActionClearRight"),
                                                     QStringLiteral("rvActionClearBoth"), QStringLiteral("rvActionClearNone")}));
    galParaColor =
        ColorGallery(g, QStringLiteral("barBtnParagraphColor"), QStringLiteral("actnParaBackColor"), QStringLiteral("Paragraph background color"), 2);
    Small(g, QStringLiteral("barBtnParaBorder"), QStringLiteral("rvActionParaBorder"));
    connect(g->CaptionButton(), &QToolButton::clicked, this, [] {
        if (QAction* a = modGeneral ? modGeneral->FindAction(QStringLiteral("rvActionParagraph")) : nullptr)
            a->trigger();
    });

    g = tabWrite->AddGroup(QStringLiteral("barStyles"), QStringLiteral("Styles"));
    // The gallery belongs to this object, not to the group that displays it. Four columns of items
    // 64 pixels wide take at least 256 pixels of the group, which is worth knowing before raising
    // either number.
    barGroupGalleryStyles = new TMlrRibbonGallery(QStringLiteral("Styles"), this);
    barGroupGalleryStyles->setObjectName(QStringLiteral("barGroupGalleryStyles"));
    barGroupGalleryStyles->ItemSize = QSize(64, 30);
    barGroupGalleryStyles->ShowItemText = true;
    barGroupGalleryStyles->InRibbonColumnCount = 4;
    barGroupGalleryStyles->DropDownColumnCount = 4;
    g->AddGallery(barGroupGalleryStyles);
    Small(g, QStringLiteral("barBtnChangeStyles"), QStringLiteral("actnChangeStyles"));
    Small(g, QStringLiteral("barBtnStyleInspector"), QStringLiteral("rvActionStyleInspector"));
    Small(g, QStringLiteral("barBtnClearFormat"), QStringLiteral("rvActionStyleClearFormat"));
    // The font and paragraph groups trigger an action from their caption button; this one calls
    // OpenStylesDialog directly, so it wraps the call in MlrGuarded itself.
    connect(g->CaptionButton(), &QToolButton::clicked, this, [this] { MlrGuarded(QStringLiteral("TwinMain.barGroupStylesCaptionButtonClick"), [this] { OpenStylesDialog(); }); });

    g = tabWrite->AddGroup(QStringLiteral("barEditing"), QStringLiteral("Editing"));
    Large(g, QStringLiteral("barBtnFindAndReplace"), QStringLiteral("actnSearchFindAndReplace"));
    Small(g, QStringLiteral("barBtnUndo"), QStringLiteral("rvActionUndo"));
    Small(g, QStringLiteral("barBtnRedo"), QStringLiteral("rvActionRedo"));
    Small(g, QStringLiteral("barBtnShowSpecialChars"), QStringLiteral("actnShowSpecialChars"));

    g = tabWrite->AddGroup(QStringLiteral("barSpellCheck"), QStringLiteral("Spell check options"));
    // The list gives only the fixed entries of the menu, the two that don't depend on which
    // languages there are.
    TMlrRibbonMenu* languages = ActionMenu(QStringLiteral("mnuLanguages"),
                                           {QStringLiteral("actnManageDictionaries"), QStringLiteral("actnSpellOptions")});
    Large(g, QStringLiteral("barBtnLanguages"), QStringLiteral("actnSpellLanguage"), Kind::DropDown, languages);

    g = tabWrite->AddGroup(QStringLiteral("barText"), QStringLiteral("Text"));
    Small(g, QStringLiteral("barBtnTextTransform"), QStringLiteral("actnTextTransform"));
    TMlrRibbonMenu* highlighters = ActionMenu(QStringLiteral("mnuSyntaxHighlighter"), {QStringLiteral("actnTextSyntaxHighlightCustomize")});
    Small(g, QStringLiteral("barBtnSyntaxHighlighter"), QStringLiteral("actnTextSyntaxHighlight"), Kind::DropDown, highlighters);
    Small(g, QStringLiteral("barBtnParagraphToLineBreaks"), QStringLiteral("actnConvertParagraphToLineBreaks"));
}

void TMlrMainRibbon::BuildInsert()
{
    TMlrRibbonGroup* g = tabInsert->AddGroup(QStringLiteral("barLibraryItems"), QStringLiteral("Library Items"));
    // The menu's name comes from the button's: mid(6) cuts off "barBtn", so barBtnInsertPicture
    // gets mnuInsertPicture. The lambda holds g by reference and adds to the group g points to at
    // the time of the call, so its calls must stay above the next AddGroup.
    const auto sub = [&](const char* aButton, const char* anAction, QStringList aFixed, bool aLarge) {
        TMlrRibbonMenu* m = ActionMenu(QStringLiteral("mnu") + QString::fromLatin1(aButton).mid(6), aFixed);
        return aLarge ? Large(g, QString::fromLatin1(aButton), QString::fromLatin1(anAction), Kind::DropDown, m)
                      : Small(g, QString::fromLatin1(aButton), QString::fromLatin1(anAction), Kind::DropDown, m);
    };
    sub("barBtnInsertPicture", "actnInsertPicture", {QStringLiteral("actnInsertPictureOther")}, true);
    sub("barBtnInsertImageMap", "actnInsertImageMap", {QStringLiteral("actnInsertImageMapOther")}, true);
    sub("barBtnInsertSnippet", "actnInsertSnippet", {QStringLiteral("actnInsertSnippetOther")}, true);
    sub("barBtnInsertVariable", "actnInsertVariable", {QStringLiteral("actnInsertVariableOther")}, false);
    sub("barBtnInsertHtmlCode", "actnInsertHtmlCode", {QStringLiteral("actnInsertHtmlCodeOther")}, false);
    sub("barBtnInsertMovie", "actnInsertMovie", {QStringLiteral("actnInsertMovieOther")}, false);
    // This menu has two fixed entries, where the other library buttons have one.
    sub("barBtnInsertDocument", "actnInsertDocument",
        {QStringLiteral("actnInsertDocumentOther"), QStringLiteral("actnInsertDocumentInTopic")}, false);

    g = tabInsert->AddGroup(QStringLiteral("barItems"), QStringLiteral("Items"));
    barGalTable = new TMlrRibbonGallery(QStringLiteral("Insert table"), this);
    barGalTable->setObjectName(QStringLiteral("barGalTable"));
    barGalTable->ItemSize = QSize(16, 16);
    // The button opens the gallery's own menu. It isn't registered in FMenusByName or
    // FActionMenus, so BindActions leaves it alone; Menu() still finds it through the button.
    Large(g, QStringLiteral("barBtnInsertTable"), QStringLiteral("actnInsertTable"), Kind::DropDown, barGalTable->DropDownMenu());
    Small(g, QStringLiteral("barBtnInsertHLine"), QStringLiteral("rvActionInsertHLine"));
    Small(g, QStringLiteral("barBtnInsertSymbol"), QStringLiteral("rvActionInsertSymbol"));
    Small(g, QStringLiteral("barBtnInsertEquation"), QStringLiteral("rvActionInsertEquation"));
    Small(g, QStringLiteral("barBtnInsertFile"), QStringLiteral("rvActionInsertFile"));
    Small(g, QStringLiteral("barBtnInsertPictureStandard"), QStringLiteral("rvActionInsertPictureStandard"));

    g = tabInsert->AddGroup(QStringLiteral("barLinks"), QStringLiteral("Links"));
    Large(g, QStringLiteral("barBtnInsertHyperlink"), QStringLiteral("rvActionInsertHyperlink"));
    Small(g, QStringLiteral("barBtnBookmarks"), QStringLiteral("rvActionBookmarks"));
    Small(g, QStringLiteral("barBtnInsertCondition"), QStringLiteral("actnInsertCondition"));

    g = tabInsert->AddGroup(QStringLiteral("barLowLevel"), QStringLiteral("Low level"));
    Small(g, QStringLiteral("barBtnInsertPageBreak"), QStringLiteral("rvActionInsertPageBreak"));
    Small(g, QStringLiteral("barBtnRemovePageBreak"), QStringLiteral("rvActionRemovePageBreak"));
    Small(g, QStringLiteral("barBtnTopicAddToKeywords"), QStringLiteral("actnTopicAddToKeywords"));
}

void TMlrMainRibbon::BuildTools()
{
    TMlrRibbonGroup* g = tabTools->AddGroup(QStringLiteral("barData"), QStringLiteral("Data"));
    edBarTopicId = g->AddEdit(QStringLiteral("edBarTopicId"), QStringLiteral("Help Id"), 90);
    edBarHelpContext = g->AddEdit(QStringLiteral("edBarHelpContext"), QStringLiteral("Help Context"), 90);
    // As with the table gallery, the drop-down comes from the gallery itself and not from a list
    // of actions. Ten columns of 16 pixel icons keep it about 160 pixels wide, plus any spacing.
    barGalTopicIcon = new TMlrRibbonGallery(QStringLiteral("Topic icon"), this);
    barGalTopicIcon->setObjectName(QStringLiteral("barGalTopicIcon"));
    barGalTopicIcon->ItemSize = QSize(16, 16);
    barGalTopicIcon->DropDownColumnCount = 10;
    Small(g, QStringLiteral("barBtnTopicIcon"), QStringLiteral("actnTocTopicIcon"), Kind::DropDown, barGalTopicIcon->DropDownMenu());
    g->NewColumn();
    // The menus for topic kind, header and footer are kept in members as well as by name, so they
    // can be reached without a search.
    mnuChangeTopicKind = ActionMenu(QStringLiteral("mnuChangeTopicKind"), {QStringLiteral("actnTopicNormal"), QStringLiteral("actnTopicEmpty"),
                                                                          QStringLiteral("actnTopicLinkUrl"), QStringLiteral("actnTopicLinkFile")});
    Small(g, QStringLiteral("barBtnTopicKind"), QStringLiteral("actnTopicKind"), Kind::DropDown, mnuChangeTopicKind);
    mnuTopicHeader = ActionMenu(QStringLiteral("mnuTopicHeader"), {QStringLiteral("actnTopicHeaderDefault"), QStringLiteral("actnTopicHeaderCustom"),
                                                                  QStringLiteral("actnTopicHeaderHidden")});
    Small(g, QStringLiteral("barBtnTopicHeader"), QStringLiteral("actnTopicHeaderOptions"), Kind::DropDown, mnuTopicHeader);
    mnuTopicFooter = ActionMenu(QStringLiteral("mnuTopicFooter"), {QStringLiteral("actnTopicFooterDefault"), QStringLiteral("actnTopicFooterCustom"),
                                                                  QStringLiteral("actnTopicFooterHidden")});
    Small(g, QStringLiteral("barBtnTopicFooter"), QStringLiteral("actnTopicFooterOptions"), Kind::DropDown, mnuTopicFooter);
    edBarTopicHeaderCustomText = g->AddEdit(QStringLiteral("edBarTopicHeaderCustomText"), QStringLiteral("Custom text"), 90);
    edBarTopicFooterCustomText = g->AddEdit(QStringLiteral("edBarTopicFooterCustomText"), QStringLiteral("Custom text"), 90);
    Small(g, QStringLiteral("barBtnTopicVisibility"), QStringLiteral("actnTopicVisibility"), Kind::DropDown,
          ActionMenu(QStringLiteral("mnuTopicVisibility"),
                     {QStringLiteral("actnTopicVisible"), QStringLiteral("actnTopicHiddenInToc"), QStringLiteral("actnTopicHidden")}));
    // The list ends with a separator, so entries added to this menu after BindActions stand apart
    // from the two fixed ones.
    Small(g, QStringLiteral("barBtnTopicIncludedInBuilds"), QStringLiteral("actnTopicIncludedInBuild"), Kind::DropDown,
          ActionMenu(QStringLiteral("mnuTopicIncludedInBuilds"),
                     {QStringLiteral("actnTopicIncludedInBuildAll"), QStringLiteral("-"), QStringLiteral("actnManageBuildTags"), QStringLiteral("-")}));
    Small(g, QStringLiteral("barBtnTopicOptions"), QStringLiteral("actnTopicOptions"));

    g = tabTools->AddGroup(QStringLiteral("barKeywords"), QStringLiteral("Keywords"));
    Large(g, QStringLiteral("barBtnKeywordAdd"), QStringLiteral("actnKeywordAdd"), Kind::Split,
          ActionMenu(QStringLiteral("mnuKeywordAdd"), {QStringLiteral("actnKeywordAddChild")}));
    Small(g, QStringLiteral("barBtnKeywordDelete"), QStringLiteral("actnKeywordDelete"));
    Small(g, QStringLiteral("barBtnKeywordRename"), QStringLiteral("actnKeywordRename"));
    Small(g, QStringLiteral("barBtnKeywordAssociation"), QStringLiteral("actnKeywordAssociation"));
    Small(g, QStringLiteral("barBtnKeywordMoveLeft"), QStringLiteral("actnKeywordMoveLeft"));
    Small(g, QStringLiteral("barBtnKeywordMoveRight"), QStringLiteral("actnKeywordMoveRight"));
    Small(g, QStringLiteral("barBtnKeywordFilter"), QStringLiteral("actnKeywordFilter"));

    g = tabTools->AddGroup(QStringLiteral("barLibrary"), QStringLiteral("Library"));
    // Adding a library item has no action of its own on the button's face as a split button would;
    // the menu offers the folder first and, after a separator, the seven item kinds.
    Large(g, QStringLiteral("barBtnLibraryAdd"), QStringLiteral("actnLibraryAdd"), Kind::DropDown,
          ActionMenu(QStringLiteral("mnuLibraryAdd"),
                     {QStringLiteral("actnLibraryAddFolder"), QStringLiteral("-"), QStringLiteral("actnLibraryAddDocument"),
                      QStringLiteral("actnLibraryAddHtmlCode"), QStringLiteral("actnLibraryAddImage"), QStringLiteral("actnLibraryAddImageMap"),
                      QStringLiteral("actnLibraryAddMovie"), QStringLiteral("actnLibraryAddVariable"), QStringLiteral("actnLibraryAddSnippet")}));
    Small(g, QStringLiteral("barBtnLibraryEdit"), QStringLiteral("actnLibraryEdit"));
    Small(g, QStringLiteral("barBtnLibraryDelete"), QStringLiteral("actnLibraryDelete"));
    Small(g, QStringLiteral("barBtnLibraryRename"), QStringLiteral("actnLibraryRename"));
    Small(g, QStringLiteral("barBtnLibraryInsert"), QStringLiteral("actnLibraryInsert"));
    Small(g, QStringLiteral("barBtnLibraryImport"), QStringLiteral("actnLibraryImport"));

    g = tabTools->AddGroup(QStringLiteral("barTemplates"), QStringLiteral("Templates"));
    Large(g, QStringLiteral("barBtnReportTemplateEditor"), QStringLiteral("actnReportTemplateEditor"));
    Large(g, QStringLiteral("barBtnScriptEditor"), QStringLiteral("actnScriptEditor"));

    g = tabTools->AddGroup(QStringLiteral("barExtra"), QStringLiteral("Extra"));
    Large(g, QStringLiteral("barBtnAnalyze"), QStringLiteral("actnAnalyze"));
    // Like mnuGenerateHelp, this menu is unknown to FActionMenus and stays empty through
    // BindActions.
    mnuHttpServerRecentPlaces = NewMenu(QStringLiteral("mnuHttpServerRecentPlaces"));
    Large(g, QStringLiteral("barBtnLaunchWebServer"), QStringLiteral("actnLaunchWebServer"), Kind::Split, mnuHttpServerRecentPlaces);
    Small(g, QStringLiteral("barBtnImport"), QStringLiteral("actnImport"));
    Small(g, QStringLiteral("barBtnVacuumProject"), QStringLiteral("actnVacuumProject"));
    Small(g, QStringLiteral("barBtnOptions"), QStringLiteral("actnOptions"));
}

// This tab is the one AttachContexts ties to the picture context, so its groups are seen only
// while ShowPictureTools has switched that context on.
void TMlrMainRibbon::BuildFormat()
{
    TMlrRibbonGroup* g = tabFormat->AddGroup(QStringLiteral("barPictureAdjust"), QStringLiteral("Adjust"));
    // actnInsertPictureOther is also the fixed entry of mnuInsertPicture. One QAction may sit in
    // several menus, and its enabled state and text are then the same in all of them.
    Large(g, QStringLiteral("barBtnChangePicture"), QStringLiteral("actnPictureChange"), Kind::DropDown,
          ActionMenu(QStringLiteral("mnuChangePicture"), {QStringLiteral("actnInsertPictureOther")}));
    Small(g, QStringLiteral("barBtnPictureResetProperties"), QStringLiteral("actnPictureResetProperties"));
    Small(g, QStringLiteral("barBtnPictureResetSize"), QStringLiteral("actnPictureResetSize"));

    g = tabFormat->AddGroup(QStringLiteral("barPictureProperties"), QStringLiteral("Properties"));
    // The fields are kept in members because they show values of a picture and, unlike the
    // buttons, have no action behind them that could be looked up by name.
    barEdPictureWidth = g->AddEdit(QStringLiteral("barEdPictureWidth"), QStringLiteral("Width"), 70);
    barEdPictureHeight = g->AddEdit(QStringLiteral("barEdPictureHeight"), QStringLiteral("Height"), 70);
    Small(g, QStringLiteral("barBtnPictureConstrainProportions"), QStringLiteral("actnPictureConstrainProportions"));
    barEdAltText = g->AddEdit(QStringLiteral("barEdAltText"), QStringLiteral("Alt text"), 120);
    barEdPicturePadding = g->AddEdit(QStringLiteral("barEdPicturePadding"), QStringLiteral("Padding"), 50);
    barEdPictureMarginsLeftRight = g->AddEdit(QStringLiteral("barEdPictureMarginsLeftRight"), QStringLiteral("Margins left/right"), 50);
    barEdPictureMarginsTopBottom = g->AddEdit(QStringLiteral("barEdPictureMarginsTopBottom"), QStringLiteral("Margins top/bottom"), 50);

    g = tabFormat->AddGroup(QStringLiteral("barPictureStyles"), QStringLiteral("Picture Styles"));
    Large(g, QStringLiteral("barBtnPictureAlign"), QStringLiteral("actnPictureAlign"), Kind::DropDown,
          ActionMenu(QStringLiteral("mnuPictureAlign"),
                     {QStringLiteral("actnPictureAlignBaseLine"), QStringLiteral("actnPictureMiddle"), QStringLiteral("actnPictureAbsTop"),
                      QStringLiteral("actnPictureAbsBottom"), QStringLiteral("actnPictureAbsMiddle"), QStringLiteral("actnPictureLeft"),
                      QStringLiteral("actnPictureRight")}));
    galPictureBackColor = ColorGallery(g, QStringLiteral("barBtnPicBackColor"), QStringLiteral("actnPictureBackColor"),
                                       QStringLiteral("Picture background color"), 3);
}

// The counterpart of BuildFormat for tables: AttachContexts ties this tab to the table context,
// which ShowTableTools switches.
void TMlrMainRibbon::BuildLayout()
{
    TMlrRibbonGroup* g = tabLayout->AddGroup(QStringLiteral("barTable"), QStringLiteral("Table"));
    Large(g, QStringLiteral("barBtnTableProperties"), QStringLiteral("rvActionTableProperties"));
    Small(g, QStringLiteral("barBtnTableSelect"), QStringLiteral("actnTableSelectDummy"), Kind::DropDown,
          ActionMenu(QStringLiteral("mnuTableSelect"), {QStringLiteral("rvActionTableSelectTable"), QStringLiteral("rvActionTableSelectRows"),
                                                        QStringLiteral("rvActionTableSelectCols"), QStringLiteral("rvActionTableSelectCell")}));
    Small(g, QStringLiteral("barBtnTableDelete"), QStringLiteral("actnTableDeleteDummy"), Kind::DropDown,
          ActionMenu(QStringLiteral("mnuTableDelete"), {QStringLiteral("rvActionTableDeleteRows"), QStringLiteral("rvActionTableDeleteCols"),
                                                        QStringLiteral("rvActionTableDeleteTable")}));
    Small(g, QStringLiteral("barBtnTableSplit"), QStringLiteral("rvActionTableSplit"));
    Small(g, QStringLiteral("barBtnTableToText"), QStringLiteral("rvActionTableToText"));
    Small(g, QStringLiteral("barBtnTableSort"), QStringLiteral("rvActionTableSort"));

    g = tabLayout->AddGroup(QStringLiteral("barTableRowsColumns"), QStringLiteral("Rows & Columns"));
    // Again mid(8) makes the names: rvActionTableInsertRowsAbove becomes
    // barBtnTableInsertRowsAbove.
    for (const char* a : {"rvActionTableInsertRowsAbove", "rvActionTableInsertRowsBelow", "rvActionTableInsertColLeft", "rvActionTableInsertColRight"})
        Small(g, QStringLiteral("barBtn") + QString::fromLatin1(a).mid(8), QString::fromLatin1(a));

    g = tabLayout->AddGroup(QStringLiteral("barTableMerge"), QStringLiteral("Merge"));
    Large(g, QStringLiteral("barBtnTableMergeCells"), QStringLiteral("rvActionTableMergeCells"));
    Large(g, QStringLiteral("barBtnTableSplitCells"), QStringLiteral("rvActionTableSplitCells"));

    g = tabLayout->AddGroup(QStringLiteral("barTableAlignment"), QStringLiteral("Alignment"));
    // These actions start with "actn", so only four letters are cut: actnTableAlignTopLeft gives
    // barBtnTableAlignTopLeft. The vertical alignments below start with "rvAction" and need
    // mid(8), which is why there are two loops.
    for (const char* a : {"actnTableAlignTopLeft", "actnTableAlignCenterLeft", "actnTableAlignBottomLeft", "actnTableAlignTopCenter",
                          "actnTableAlignCenter", "actnTableAlignBottomCenter", "actnTableAlignTopRight", "actnTableAlignCenterRight",
                          "actnTableAlignBottomRight"}) {
        TMlrRibbonButton* b = Small(g, QStringLiteral("barBtn") + QString::fromLatin1(a).mid(4), QString::fromLatin1(a));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    for (const char* a : {"rvActionTableCellVAlignTop", "rvActionTableCellVAlignMiddle", "rvActionTableCellVAlignBottom"})
        Small(g, QStringLiteral("barBtn") + QString::fromLatin1(a).mid(8), QString::fromLatin1(a));

    g = tabLayout->AddGroup(QStringLiteral("barTableDesign"), QStringLiteral("Design"));
    Large(g, QStringLiteral("barBtnTableCellBorders"), QStringLiteral("actnTableCellBordersDummy"), Kind::DropDown,
          ActionMenu(QStringLiteral("mnuTableCellBorders"),
                     {QStringLiteral("rvActionTableCellLeftBorder"), QStringLiteral("rvActionTableCellRightBorder"),
                      QStringLiteral("rvActionTableCellTopBorder"), QStringLiteral("rvActionTableCellBottomBorder"),
                      QStringLiteral("rvActionTableCellAllBorders"), QStringLiteral("rvActionTableCellNoBorders")}));
}

void TMlrMainRibbon::BuildBackstage()
{
    TMlrBackstage* bs = barRibbon->Backstage();
    // The id is looked up again in ActivateStart, which opens the backstage on this sheet; change
    // both together.
    TMlrBackstageSheet* recent = bs->AddTab(QStringLiteral("bsTabRecentProjects"), QStringLiteral("Recent projects"));
    auto* leftLayout = new QVBoxLayout(recent->LeftPanel());
    backViewRecentProjects = new TMlrItemGallery(QStringLiteral("Recent Projects"), recent->LeftPanel());
    backViewRecentProjects->setObjectName(QStringLiteral("backViewRecentProjects"));
    leftLayout->addWidget(backViewRecentProjects);
    leftLayout->addStretch(1);
    auto* rightLayout = new QVBoxLayout(recent->RightPanel());
    backViewRecentPlaces = new TMlrItemGallery(QStringLiteral("Recent Places"), recent->RightPanel());
    backViewRecentPlaces->setObjectName(QStringLiteral("backViewRecentPlaces"));
    rightLayout->addWidget(backViewRecentPlaces);
    rightLayout->addStretch(1);
    // Data holds the project's path, as FillBackstage stored it. The backstage closes only when
    // OpenProject reports success, so after a failed or refused opening the user is still in front
    // of the list.
    backViewRecentProjects->OnItemClick = [bs](int, int, const TMlrGalleryItem& anEntry) {
        MlrGuarded(QStringLiteral("TwinMain.backViewRecentProjectsItemClick"), [&] {
            if (modGeneral && modGeneral->OpenProject(anEntry.Data.toString(), false, false))
                bs->Close();
        });
    };
    // A place is a folder, not a project: it becomes the open dialog's start folder, and it must
    // be set before OpenProject is called without a path. As above, the backstage stays open
    // unless a project was opened.
    backViewRecentPlaces->OnItemClick = [bs](int, int, const TMlrGalleryItem& anEntry) {
        MlrGuarded(QStringLiteral("TwinMain.backViewRecentPlacesItemClick"), [&] {
            if (!modGeneral)
                return;
            modGeneral->OpenDialog.InitialDir = anEntry.Data.toString();
            if (modGeneral->OpenProject())
                bs->Close();
        });
    };

    TMlrBackstageSheet* help = bs->AddTab(QStringLiteral("bsTabHelp"), QStringLiteral("Help"));
    auto* helpLeft = new QVBoxLayout(help->LeftPanel());
    auto* support = new TMlrItemGallery(QStringLiteral("Support"), help->LeftPanel());
    support->setObjectName(QStringLiteral("bsGalSupport"));
    // The group has no caption, so the gallery shows no heading for it above the items.
    const int sg = support->AddGroup();
    // The last value of each entry is its Data, and the switch in the click handler below works on
    // it. The entries may therefore change places freely, but a number must keep its meaning in
    // both spots.
    support->AddItem(sg, {QIcon(MlrShellPicture(7, 32)), QStringLiteral("Manulore Help"), QStringLiteral("The user manual"), 0});
    support->AddItem(sg, {QIcon(MlrShellPicture(8, 32)), QStringLiteral("Getting Started"), QStringLiteral("The first steps"), 1});
    support->AddItem(sg, {QIcon(MlrShellPicture(9, 32)), QStringLiteral("Contact Us"), QStringLiteral("Write to the makers"), 2});
    support->AddItem(sg, {QIcon(MlrShellPicture(10, 32)), QStringLiteral("Options"), QStringLiteral("The program's options"), 3});
    support->AddItem(sg, {QIcon(MlrShellPicture(11, 32)), QStringLiteral("Check for Updates"), QStringLiteral("A newer version"), 4});
    support->OnItemClick = [](int, int, const TMlrGalleryItem& anEntry) {
        MlrGuarded(QStringLiteral("TwinMain.bsGalSupportItemClick"), [&] {
            switch (anEntry.Data.toInt()) {
            case 0: MlrShowHelp(0); break;
            case 1: MlrShowHelp(1); break;
            case 2: Open(MlrStrings::WebSiteAddress() + QStringLiteral("/contact")); break;
            case 3:
                // The options go through the action, found at the click, so they behave as they do
                // from the ribbon. Without the module or the action nothing happens.
                if (QAction* a = modGeneral ? modGeneral->FindAction(QStringLiteral("actnOptions")) : nullptr)
                    a->trigger();
                break;
            case 4: Open(MlrStrings::UpdateCheckAddress()); break;
            default: break;
            }
        });
    };
    helpLeft->addWidget(support);
    helpLeft->addStretch(1);
    auto* helpRight = new QVBoxLayout(help->RightPanel());
    auto* about = new QLabel(help->RightPanel());
    about->setObjectName(QStringLiteral("bsVersionMemo"));
    about->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // FillBackstage casts this member back to QLabel with static_cast, which checks nothing at run
    // time. If another widget class is used here, the cast has to change with it.
    bsVersionMemo = about;
    auto* follow = new TMlrItemGallery(QStringLiteral("Follow us"), help->RightPanel());
    follow->setObjectName(QStringLiteral("bsGalFollow"));
    const int fg = follow->AddGroup();
    const QList<QPair<QString, QString>> links = {
        {QStringLiteral("Home page"), MlrStrings::WebSiteAddress()},
        {QStringLiteral("Facebook page"), QStringLiteral("https://www.facebook.com/Manulore")},
        {QStringLiteral("Twitter account"), QStringLiteral("https://twitter.com/Manulore")},
        {QStringLiteral("LinkedIn page"), QStringLiteral("https://www.linkedin.com/company/manulore")},
        {QStringLiteral("YouTube channel"), QStringLiteral("https://www.youtube.com/@Manulore")},
        {QStringLiteral("Google Plus page"), QStringLiteral("https://plus.google.com/+Manulore")},
    };
    // The address is given twice, as the description under the title and as Data, so the address a
    // user reads is the one the click opens.
    for (const auto& l : links)
        follow->AddItem(fg, {QIcon(MlrShellPicture(12, 32)), l.first, l.second, l.second});
    follow->OnItemClick = [](int, int, const TMlrGalleryItem& anEntry) { Open(anEntry.Data.toString()); };
    helpRight->addWidget(about);
    helpRight->addWidget(follow);
    helpRight->addStretch(1);
    // The lists and the version text are filled anew at each showing, so a project opened since
    // the last time appears without any notification.
    connect(bs, &TMlrBackstage::AboutToShow, this,
            [this] { MlrGuarded(QStringLiteral("TwinMain.barRibbonApplicationMenuClick"), [this] { FillBackstage(); }); });
    connect(barRibbon, &TMlrRibbon::HelpClicked, this, [] { MlrShowHelp(0); });
}

// The result has two lines: the program's version, then the system's name, processor, word size
// and kernel version. WordSize is that of the program itself while currentCpuArchitecture is the
// machine's, so a 32-bit program on a 64-bit system names a 64-bit processor next to "(32-bit)".
QString TMlrMainRibbon::VersionMemo()
{
    return QStringLiteral("Version: ") + MlrStrings::ProgramVersion() + QLatin1Char('\n') + QSysInfo::prettyProductName() + QLatin1Char(' ') +
           QSysInfo::currentCpuArchitecture() + QStringLiteral(" (") + QString::number(QSysInfo::WordSize) + QStringLiteral("-bit)") +
           QStringLiteral(" Build ") + QSysInfo::kernelVersion();
}

void TMlrMainRibbon::FillBackstage()
{
    // A settings object set on the ribbon goes before the container's. TryResolve may find none,
    // and the two lists are then filled as empty ones instead of failing.
    auto settings = Settings ? Settings : mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsSettings>();
    const auto fill = [](TMlrItemGallery* aGallery, const TMlrCliOptionsSettingsRecentList& aList, const QIcon& anImage) {
        // Without the clearing, each showing of the backstage would add the same entries once
        // more.
        aGallery->ClearGroups();
        const int group = aGallery->AddGroup();
        // At most ten entries are shown: of 14 recent projects the last four of the list are left
        // out. The path goes in twice, as the visible description and as the Data that the click
        // handlers open.
        for (int i = 0; i < aList.size() && i < 10; ++i)
            aGallery->AddItem(group, {anImage, aList[i].name, aList[i].path, aList[i].path});
    };
    fill(backViewRecentProjects, settings ? settings->GetRecentProjects() : TMlrCliOptionsSettingsRecentList(), QIcon(MlrShellPicture(13, 32)));
    fill(backViewRecentPlaces, settings ? settings->GetRecentPlaces() : TMlrCliOptionsSettingsRecentList(), QIcon(MlrShellPicture(1, 32)));
    static_cast<QLabel*>(bsVersionMemo)->setText(VersionMemo());
}

// ---- creation steps

void TMlrMainRibbon::LoadBars()
{
    // The names wait for the actions (BindActions); unknown ones are skipped there.
    mlr::TMlrRegistry reg;
    const QString stored = reg.ReadString(kBars, kQuickAccess);
    // SkipEmptyParts makes an empty text an empty list rather than a list with one empty name, and
    // "a,,b" two names.
    FStoredQuickAccess = stored.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The flag, not the list's length, tells BindActions that the bar was read, so a bar stored
    // empty is applied as well.
    FQuickAccessRead = true;
}

// Writes the format that LoadBars splits, so action names must not contain a comma. Call it only
// after BindActions: until then the ribbon doesn't yet have the stored names, and saving would
// replace them with what it has.
void TMlrMainRibbon::SaveBars()
{
    mlr::TMlrRegistry reg;
    reg.WriteString(kBars, kQuickAccess, barRibbon->QuickAccessNames().join(QLatin1Char(',')));
    reg.Sync();
}

// Needs the contexts and tabs from BuildTabs. The counts are tested so that a ribbon with fewer
// contexts isn't asked for an index it doesn't have. Both contexts end up hidden, as no picture or
// table is selected at the start.
void TMlrMainRibbon::AttachContexts()
{
    if (barRibbon->ContextCount() > 0)
        barRibbon->SetContextTab(PictureToolsContext, tabFormat);
    if (barRibbon->ContextCount() > 1)
        barRibbon->SetContextTab(TableToolsContext, tabLayout);
    HideContexts();
}

// Makes all groups visible again, whichever code hid them; the visibility of single buttons is not
// touched.
void TMlrMainRibbon::ResetGroups()
{
    for (TMlrRibbonGroup* g : barRibbon->Groups())
        g->setVisible(true);
}

void TMlrMainRibbon::ActivateStart()
{
    barRibbon->SetActiveTab(tabHome);
    barRibbon->Backstage()->SetActiveTab(barRibbon->Backstage()->Tab(QStringLiteral("bsTabRecentProjects")));
    // Which of the two fits isn't known yet, so both are hidden until ServerConnectionChanged is
    // called. A button that isn't found is passed over.
    for (const char* b : {"barBtnServerConnect", "barBtnServerDisconnect"})
        if (TMlrRibbonButton* button = Button(QString::fromLatin1(b)))
            button->setVisible(false);
}

// Joins the names noted while building to the module's actions. It is meant to run once: the menus
// aren't emptied first, so a second run would append their entries again.
void TMlrMainRibbon::BindActions()
{
    // Without the module the buttons keep their placeholder captions and the noted menus stay
    // empty.
    if (!modGeneral)
        return;
    const auto resolve = [](const QString& aName) { return modGeneral->FindAction(aName); };
    // Only actions without an icon get one from the picture table, so an icon set elsewhere
    // survives. This is done first, so that the actions already have their pictures when they are
    // bound.
    for (QAction* a : modGeneral->ActionList)
        if (a->icon().isNull())
            a->setIcon(MlrActionPicture(a->objectName()));
    barRibbon->BindActions(resolve);
    for (auto it = FActionMenus.cbegin(); it != FActionMenus.cend(); ++it) {
        // ActionMenu enters the same name in both maps, so the menu is found for each key of
        // FActionMenus.
        TMlrRibbonMenu* m = FMenusByName.value(it.key());
        // An action that can't be found gets a placeholder with its table caption in the same
        // position, so the order and length of a menu don't depend on which actions exist.
        for (const QString& name : it.value()) {
            if (name == QLatin1String("-"))
                m->addSeparator();
            else if (QAction* a = resolve(name))
                m->addAction(a);
            else
                m->AddPlaceholder(TableCaption(name));
        }
    }
    // If LoadBars hasn't run, the ribbon's quick access bar is left as it is.
    if (FQuickAccessRead)
        barRibbon->SetQuickAccessNames(FStoredQuickAccess, resolve);
}

// Searches all levels below the ribbon by object name. It gives null when there is no such name or
// the control isn't a TMlrRibbonButton, as with the edits and combo boxes, so callers test the
// result.
TMlrRibbonButton* TMlrMainRibbon::Button(const QString& aName) const { return barRibbon->findChild<TMlrRibbonButton*>(aName); }

// Takes the button's name, not the menu's: "barBtnPaste" leads to the menu made as "mnuPaste".
TMlrRibbonMenu* TMlrMainRibbon::Menu(const QString& aButtonName) const
{
    TMlrRibbonButton* b = Button(aButtonName);
    return b ? b->DropDownMenu() : nullptr;
}

QStringList TMlrMainRibbon::GroupCaptions() const
{
    QStringList out;
    for (TMlrRibbonGroup* g : barRibbon->Groups())
        out << g->Caption();
    return out;
}

// When connected, the Disconnect button shows and Connect, New Project, Open and Save As are
// hidden; when not, it is the other way round. Save is not in the list and stays visible in both
// states.
void TMlrMainRibbon::ServerConnectionChanged(bool aConnected)
{
    const auto show = [this](const char* aName, bool aVisible) {
        if (TMlrRibbonButton* b = Button(QString::fromLatin1(aName)))
            b->setVisible(aVisible);
    };
    show("barBtnServerDisconnect", aConnected);
    for (const char* b : {"barBtnServerConnect", "barBtnNewProject", "barBtnOpen", "barBtnSaveAs"})
        show(b, !aConnected);
}

// Hides the two contexts together, whichever was showing; AttachContexts uses it to set the
// starting state.
void TMlrMainRibbon::HideContexts()
{
    barRibbon->SetContextVisible(PictureToolsContext, false);
    barRibbon->SetContextVisible(TableToolsContext, false);
}

// Nothing has to be refreshed here, since the Layout tab holds only buttons and no fields with
// values.
void TMlrMainRibbon::ShowTableTools(bool bShow) { barRibbon->SetContextVisible(TableToolsContext, bShow); }

void TMlrMainRibbon::ShowPictureTools(bool bShow)
{
    barRibbon->SetContextVisible(PictureToolsContext, bShow);
    // Runs at each call with true, also when the tools are already visible, so moving from one
    // picture to another can refresh the fields through this same call. Hiding leaves them as they
    // are.
    if (bShow)
        UpdatePictureInfo();
}
