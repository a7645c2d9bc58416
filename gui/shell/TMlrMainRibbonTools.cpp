// The main window ribbon's run-time parts: galleries, colour buttons, font combos, the
// menus rebuilt on opening, the topic property controls, the picture tools and the
// editor's pop-up menu.
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrStyles.h"
#include "libs/content/TMlrTags.h"
#include "libs/content/TMlrTemplates.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceSyntaxHighlighter.h"
#include "libs/core/MlrWindowMessages.h"
#include "libs/data/TmodDataConnection.h"
#include "gui/editor/TMlrColorPicker.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "gui/editor/dialogs/TwinEditorPopupModel.h"
#include "gui/shell/IMlrTopicEditorHost.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/dataset/MemTable.h"
#include "gui/platform/richactions/RichActionForms.h"
#include "gui/platform/richactions/RichActions.h"
#include "gui/platform/richactions/RichStyleActions.h"
#include "gui/platform/richtext/RichControls.h"
#include "gui/platform/ribbon/TMlrRibbonGallery.h"
#include "gui/platform/ribbon/TMlrRibbonMenu.h"
#include "libs/server/MlrProjectIds.h"
#include "gui/shell/MlrErrorDisplay.h"
#include "gui/shell/MlrShellMessages.h"
#include "gui/shell/MlrShellPictures.h"
#include "gui/shell/TMlrMainRibbon.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"

#include <QAction>
#include <QBitmap>
#include <QComboBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextTable>
#include <QWidgetAction>
#include <QToolButton>
#include <cmath>
#include <limits>

using namespace mlr::ribbon;
using mlr::richtext::RichColor;

namespace {

// The editor facade's largest font size, in half points (1638 points).
constexpr int kMaxHalfPoints = 3276;
// Text drawn on each style's picture in FillStylesGallery. The picture is 64 pixels wide, so it
// shows just the first letters, as many as fit at the style's own size.
const char* const kSample = "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz";

// Turns a colour with red in its lowest byte into the editor's form, with red in the third byte,
// by swapping the outer two bytes. 0x0000FF (red) gives 0xFF << 16 = 0xFF0000, and 0x00FF00 stays
// as it is. The top byte is dropped.
RichColor ToRich(int aColor)
{
    // Tested before the masking, which would turn the "no colour" marker into an ordinary colour.
    if (aColor == clNone)
        return std::nullopt;
    const quint32 c = quint32(aColor);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Reads the same byte order as ToRich but has no answer for clNone, so a caller has to deal with
// that value first, as PaintColorButton does.
QColor ToQColor(int aColor) { return QColor(aColor & 0xFF, (aColor >> 8) & 0xFF, (aColor >> 16) & 0xFF); }

// The topic editor attached at this moment, or null. The handlers ask for it again on each call
// instead of keeping the pointer, since another editor may be attached between filling a menu and
// clicking its entry.
TMlrRichViewEdit* Editor() { return modGeneral ? modGeneral->AttachedEditor() : nullptr; }

// With the data-aware controls detached, also when the work fails. Every group but the
// topics: re-attaching tbl_topics rebuilds the topic tree, which would reload the topic
// being edited and lose what the editor holds.
template <class F>
void Detached(F&& aWork)
{
    // A constexpr, so the lambda of the guard below can name it without capturing it; both calls
    // thus get the same set of groups.
    constexpr TMlrDataCtrlGroups groups = AllDataCtrlGroups & ~DataCtrlGroup(dcgTopics);
    if (modDataConnection)
        modDataConnection->BeginUpdateDataControls(groups);
    // Set up after the begin call, so the end call runs once for it on a normal return as well as
    // on an exception. The module pointer is tested again because it is read anew here.
    const auto done = qScopeGuard([] {
        if (modDataConnection)
            modDataConnection->EndUpdateDataControls(groups);
    });
    aWork();
}

// A table value as a number, with 0 for an empty field or a text that is no number. In
// UpdateTopicRibbonState 0 stands for the first choice of each property, so such a field shows as
// the default.
int IntOf(const QVariant& v)
{
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : 0;
}

} // namespace

// Ties the controls and menus to their handlers. It uses the combos, edits, galleries and two of
// the menus without a null test, so the tabs and menus have to be built before it runs. Most
// handlers go through MlrGuarded with a name for the error report, so that a failure doesn't
// escape into the event loop.
void TMlrMainRibbon::ConnectControls()
{
    // textActivated comes when the user picks or enters a text, not when code sets one, so showing
    // the caret's font doesn't apply it again.
    connect(barComboFontName, &QComboBox::textActivated, this, &TMlrMainRibbon::FontNameChosen);
    connect(barComboFontSize, &QComboBox::textActivated, this, &TMlrMainRibbon::FontSizeChosen);
    // The object name of each edit serves twice: in the name of the error report and as the key
    // TopicPropertyConfirmed compares. An edit whose object name differs from its member name
    // would be confirmed without any effect.
    for (auto* e : {edBarTopicId, edBarHelpContext, edBarTopicHeaderCustomText, edBarTopicFooterCustomText})
        connect(e, &TMlrRibbonEdit::Confirmed, this, [this, e](const QString& aText) {
            MlrGuarded(QStringLiteral("TwinMain.%1PropertiesEditValueChanged").arg(e->objectName()),
                       [&] { TopicPropertyConfirmed(e->objectName(), aText); });
        });
    // Same scheme as above, with PictureControlConfirmed comparing the object names.
    for (auto* e : {barEdPictureWidth, barEdPictureHeight, barEdAltText, barEdPicturePadding, barEdPictureMarginsLeftRight,
                    barEdPictureMarginsTopBottom})
        connect(e, &TMlrRibbonEdit::Confirmed, this, [this, e](const QString& aText) {
            MlrGuarded(QStringLiteral("TwinMain.%1Change").arg(e->objectName()), [&] { PictureControlConfirmed(e->objectName(), aText); });
        });
    // A button of the list that has no menu is passed over. The kinds and the number of fixed
    // entries are copied into the handler, so it doesn't depend on the loop variable when the menu
    // opens later.
    for (const auto& m : MlrLibraryItemsMenus())
        if (TMlrRibbonMenu* menu = Menu(QString::fromLatin1(m.button)))
            menu->OnRebuild = [this, kinds = m.kinds, fixed = m.fixedEntries](TMlrRibbonMenu& aMenu) {
                MlrGuarded(QStringLiteral("TwinMain.FillLibraryItemsMenu"), [&] { FillLibraryItemsMenu(aMenu, kinds, fixed); });
            };
    if (TMlrRibbonMenu* m = Menu(QStringLiteral("barBtnSyntaxHighlighter")))
        m->OnRebuild = [this](TMlrRibbonMenu& aMenu) { MlrGuarded(QStringLiteral("TwinMain.FillHighlighters"), [&] { FillHighlightersMenu(aMenu); }); };
    if (TMlrRibbonMenu* m = Menu(QStringLiteral("barBtnLanguages")))
        m->OnRebuild = [this](TMlrRibbonMenu& aMenu) { MlrGuarded(QStringLiteral("TwinMain.FillDictionaries"), [&] { FillDictionariesMenu(aMenu); }); };
    if (TMlrRibbonMenu* m = Menu(QStringLiteral("barBtnTopicIncludedInBuilds")))
        m->OnRebuild = [this](TMlrRibbonMenu& aMenu) { MlrGuarded(QStringLiteral("TwinMain.FillTopicBuildsMenu"), [&] { FillTopicBuildsMenu(aMenu); }); };
    // This menu and the next are members and not looked up by button name, hence no null test:
    // they must exist by now.
    mnuGenerateHelp->OnRebuild = [this](TMlrRibbonMenu& aMenu) { MlrGuarded(QStringLiteral("TwinMain.mnuGenerateHelpPopup"), [&] { FillGenerateMenu(aMenu); }); };
    mnuHttpServerRecentPlaces->OnRebuild = [this](TMlrRibbonMenu& aMenu) {
        MlrGuarded(QStringLiteral("TwinMain.mnuHttpServerRecentPlacesPopup"), [&] { FillHttpServerMenu(aMenu); });
    };

    // Styles gallery: click applies, the drop-down shows as many columns as the ribbon.
    connect(barGroupGalleryStyles, &TMlrRibbonGallery::ItemClicked, this, [this](int g, int i) {
        // The item's tag is the style template's id, put there by FillStylesGallery.
        if (TMlrRichViewEdit* e = Editor(); e && MlrEditor)
            MlrEditor->ApplyStyleToSelection(e, barGroupGalleryStyles->Item(g, i).Tag);
    });
    connect(barGroupGalleryStyles, &TMlrRibbonGallery::DroppedDown, this, [this] {
        TMlrRibbonUpdate update(barRibbon);
        // Kept so that ClosedUp can put it back. The drop-down's own column count is changed for
        // the time it is open, not for good.
        FOldBarGroupGalleryStylesColumnCount = barGroupGalleryStyles->DropDownColumnCount;
        barGroupGalleryStyles->DropDownColumnCount = barGroupGalleryStyles->InRibbonColumnCount;
    });
    connect(barGroupGalleryStyles, &TMlrRibbonGallery::ClosedUp, this, [this] {
        TMlrRibbonUpdate update(barRibbon);
        // The member starts at -1, which means that nothing was saved yet; without the test a
        // close with no earlier drop-down would set that as the column count.
        if (FOldBarGroupGalleryStylesColumnCount > 0)
            barGroupGalleryStyles->DropDownColumnCount = FOldBarGroupGalleryStylesColumnCount;
    });

    // Topic icon gallery.
    connect(barGalTopicIcon, &TMlrRibbonGallery::ItemClicked, this, [this](int g, int i) {
        MlrGuarded(QStringLiteral("TwinMain.barGalTopicIconItemClick"), [&] {
            // Read once before the loop, so every selected topic gets the same icon even if the
            // gallery's items change while the topics are written. The tag is the icon's index, as
            // InitIconGallery sets it.
            const int icon = barGalTopicIcon->Item(g, i).Tag;
            // Sent before the topics are changed, as in the handler of the build tags, so that an
            // edit going on in the table of contents is dealt with first.
            mlr::SendMessageToFormsAndFrames(CM_CancelTocEdit, 0, 0);
            if (winMain && MlrTopics)
                winMain->Trees()->ForEachTopicSelectedDo([icon](const QString& anId) { MlrTopics->SetTopicIconIndex(anId, icon); });
        });
    });

    // Table gallery.
    connect(barGalTable, &TMlrRibbonGallery::ItemHovered, this, [this](int, int i) { TableGalleryHover(i); });
    connect(barGalTable, &TMlrRibbonGallery::ItemClicked, this,
            [this](int, int i) { MlrGuarded(QStringLiteral("TwinMain.barGalTableItemClick"), [&] { TableGalleryClick(i); }); });
    connect(barGalTable, &TMlrRibbonGallery::DroppedDown, this, [this] {
        // Clears the rectangle left over from the last time the gallery was open. The flag is held
        // meanwhile because TableGalleryClick returns at once while it is set, so a change of
        // selection can't insert a table.
        FSelectingTableItem = true;
        barGalTable->ClearSelection();
        FSelectingTableItem = false;
    });
}

void TMlrMainRibbon::BuildPopupMenus()
{
    // The menu starts empty; PopupRVMenu has its entries made each time it is shown.
    RVPopupMenu = NewMenu(QStringLiteral("RVPopupMenu"));
}

// Builds one colour button out of three parts: a gallery, a split button that opens the gallery's
// drop-down, and a picker that works on both. aColorKind is 0 for the font colour, 1 for the
// highlight, 2 for the paragraph and 3 for the picture background, and must lie in that range, as
// it is used as an index. The gallery is a child of the ribbon object, while the picker is owned
// by the member of its kind.
TMlrRibbonGallery* TMlrMainRibbon::ColorGallery(TMlrRibbonGroup* aGroup, const QString& aButton, const QString& anAction, const QString& aCaption,
                                                int aColorKind)
{
    auto* gallery = new TMlrRibbonGallery(aCaption, this);
    gallery->setObjectName(aButton + QStringLiteral("Gallery"));
    // The gallery's drop-down has to exist before the button, which receives it as its menu.
    Small(aGroup, aButton, anAction, TMlrRibbonButtonKind::Split, gallery->DropDownMenu())->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto picker = std::make_unique<TMlrDevExColorPicker>(gallery, gallery->DropDownMenu(), barRibbon);
    // Just the font colour treats "no colour" as black; for the other three it means that there is
    // no background.
    picker->SetClNoneIsBlack(aColorKind == 0);
    // The kind is captured by value, so the one handler serves the four pickers and
    // ApplyPickedColor can tell them apart.
    picker->OnColorChanged = [this, aColorKind](TMlrDevExColorPicker& aSender) {
        MlrGuarded(QStringLiteral("TwinMain.ColorPickerChange"), [&] { ApplyPickedColor(aColorKind, aSender.Color()); });
    };
    // The order of this array is the meaning of aColorKind. It has to agree with the array in
    // ColorPicker, the cases of ApplyPickedColor and the table in PrepareGalleries.
    std::unique_ptr<TMlrDevExColorPicker>* const owners[] = {&FFontColorPicker, &FFontBackColorPicker, &FParaColorPicker, &FPictureBackColorPicker};
    *owners[aColorKind] = std::move(picker);
    return gallery;
}

// The picker of a kind, null for a kind outside 0 to 3 and also for one whose gallery hasn't been
// built yet. The ribbon keeps the ownership.
TMlrDevExColorPicker* TMlrMainRibbon::ColorPicker(int aColorKind) const
{
    TMlrDevExColorPicker* const pickers[] = {FFontColorPicker.get(), FFontBackColorPicker.get(), FParaColorPicker.get(),
                                             FPictureBackColorPicker.get()};
    return aColorKind >= 0 && aColorKind < 4 ? pickers[aColorKind] : nullptr;
}

// Takes a picked colour in two steps: the action module remembers it as the current colour, then
// the attached editor applies it to its selection. Without an editor the first step is still done,
// so the choice is kept for later. Without the action module nothing happens.
void TMlrMainRibbon::ApplyPickedColor(int aColorKind, int aColor)
{
    if (!modGeneral)
        return;
    TMlrRichViewEdit* editor = Editor();
    switch (aColorKind) {
    case 0:
        modGeneral->SetCurrentTextColor(aColor);
        if (editor && MlrEditorHelper) {
            // "No colour" becomes real black for the text, while the action module was given
            // clNone itself just before. The helper has to hold the colour before the next call,
            // which passes a number and no colour.
            MlrEditorHelper->CurrentTextColor = aColor == clNone ? RichColor(0x000000) : ToRich(aColor);
            editor->ApplyStyleConversion(999);
        }
        break;
    case 1:
        modGeneral->SetCurrentHighlightColor(aColor);
        if (editor && MlrEditorHelper) {
            // Here clNone stays "no colour", which ToRich gives as an empty value. As with the
            // text colour, it is set before the conversion is started.
            MlrEditorHelper->CurrentHighlightColor = ToRich(aColor);
            editor->ApplyStyleConversion(1000);
        }
        break;
    case 2:
        modGeneral->SetCurrentParaColor(aColor);
        if (editor && MlrEditorHelper) {
            MlrEditorHelper->CurrentParaColor = ToRich(aColor);
            // The paragraph colour goes through the paragraph conversion, where the two cases
            // above use the one for text styles.
            editor->ApplyParaStyleConversion(1001);
        }
        break;
    default:
        // Kind 3, and any other value as well. The picture's colour is handed to the editor facade
        // directly, without the helper and without a conversion.
        modGeneral->SetCurrentPictureBackColor(aColor);
        if (editor && MlrEditor)
            MlrEditor->SetCurrentPictureBackColor(editor, ToRich(aColor));
        break;
    }
}

void TMlrMainRibbon::PrepareGalleries()
{
    // Step 14: the table gallery, 8 rows of 10 cells.
    barGalTable->DropDownColumnCount = 10;
    // The hover marks a whole rectangle of cells, which takes more than one selected item.
    barGalTable->MultiSelect = true;
    // Makes the method fit to run more than once: the cells are made anew instead of being added
    // to the 80 already there.
    barGalTable->ClearGroups();
    const int g = barGalTable->AddGroup();
    const QIcon cell(MlrShellPicture(153, 16));
    // The cells are numbered row by row, and the text names rows first. Cell 23 gives 23 / 10 + 1
    // = 3 and 23 % 10 + 1 = 4, so "3 x 4", the same size TableGalleryClick works out from that
    // index.
    for (int i = 0; i < 80; ++i)
        barGalTable->AddItem(g, {cell, QString(), QStringLiteral("%1 x %2").arg(i / 10 + 1).arg(i % 10 + 1), i});
    // The colour buttons hand their colour to the editor.
    if (modGeneral) {
        // Pairs each colour command with the number of its picker. Before the action module exists
        // this part is skipped, so the method has to run again once it does, which FinishLoading
        // sees to.
        const std::pair<const char*, int> pickers[] = {{"actnFontColor", 0}, {"actnFontHighlight", 1}, {"actnParaBackColor", 2}, {"actnPictureBackColor", 3}};
        // The colour commands set a picker's colour and let it announce it; the pickers'
        // more colours come from the action module's dialog.
        for (const auto& [name, kind] : pickers)
            if (TMlrDevExColorPicker* picker = ColorPicker(kind)) {
                // The picker keeps a pointer to a member of the action module, so the module has
                // to live for as long as the picker may open the dialog.
                picker->ColorDialog = &modGeneral->ColorDialog;
                // The handler holds a plain pointer to a picker owned by this ribbon; it must not
                // be called once the ribbon is gone. The colour is set before it is announced,
                // since the listener reads it back from the picker.
                modGeneral->SetColorPicker(QString::fromLatin1(name), [picker](TMlrColor c) {
                    picker->SetColor(c);
                    picker->ColorChanged();
                });
            }
    }
}

// Carries a change in the action module over to the ribbon. The argument is the name of the
// changed property, not its value; the value is read back from the module. A name that isn't
// listed here is ignored.
void TMlrMainRibbon::CurrentColorsChanged(const QString& aName)
{
    if (aName == QLatin1String("CurrentTextColor"))
        RepaintTextColorButton();
    else if (aName == QLatin1String("CurrentHighlightColor"))
        RepaintHighlightColorButton();
    else if (aName == QLatin1String("CurrentParaColor"))
        RepaintParagraphColorButton();
    else if (aName == QLatin1String("CurrentPictureBackColor"))
        RepaintPictureBackColorButton();
    else if (aName == QLatin1String("CurrentStyleTemplateId") && modGeneral)
        SelectStyleTemplateWithId(modGeneral->CurrentStyleTemplateId());
}

// The action module's way to switch the edit on or off at once. UpdateTopicRibbonState sets the
// same state from the topic's header kind, where 1 is the custom text.
void TMlrMainRibbon::HeaderCustomTextEnabled(bool anEnabled) { edBarTopicHeaderCustomText->setEnabled(anEnabled); }

void TMlrMainRibbon::FooterCustomTextEnabled(bool anEnabled) { edBarTopicFooterCustomText->setEnabled(anEnabled); }

// Shows the topic as belonging to all builds. It touches the action alone and leaves the topic's
// stored tags and FCurrentTopicTagList as they are.
void TMlrMainRibbon::AllBuildsPressed()
{
    if (QAction* a = modGeneral ? modGeneral->FindAction(QStringLiteral("actnTopicIncludedInBuildAll")) : nullptr) {
        // Comes first because a QAction has to be checkable before it can be checked.
        a->setCheckable(true);
        a->setChecked(true);
    }
}

void TMlrMainRibbon::FinishLoading()
{
    // Has to come first: PaintColorButton puts its image on the button's action if there is one,
    // so an image painted before the binding would miss the action.
    BindActions();
    PrepareGalleries();
    FillStylesGallery();
    InitIconGallery();
    // The start state, with no colour chosen: a black bar for the text and an empty, framed bar
    // for the other three.
    PaintColorButton(QStringLiteral("barBtnTextColor"), clNone, true);
    PaintColorButton(QStringLiteral("barBtnTextHighlight"), clNone, false);
    PaintColorButton(QStringLiteral("barBtnParagraphColor"), clNone, false);
    PaintColorButton(QStringLiteral("barBtnPicBackColor"), clNone, false);
    // Done last, so that a refresh by the action module meets bound buttons and filled galleries.
    if (modGeneral)
        modGeneral->SetRibbonState(this);
}

// ---- galleries

void TMlrMainRibbon::FillStylesGallery()
{
    // Rebuilds the gallery from the action module's style templates, giving each item a picture of
    // sample text in that style. The template's id becomes the item's tag, which the click handler
    // and SelectStyleTemplateWithId rely on.
    TMlrRibbonUpdate update(barRibbon);
    barGroupGalleryStyles->BeginUpdate();
    // Ends the update on every way out, including the early return below; without the action
    // module the gallery is left with one empty group.
    const auto done = qScopeGuard([this] { barGroupGalleryStyles->EndUpdate(); });
    barGroupGalleryStyles->ClearGroups();
    const int g = barGroupGalleryStyles->AddGroup();
    if (!modGeneral)
        return;
    const auto& set = modGeneral->RVStyleTemplates.StyleTemplates();
    using mlr::richtext::RichProp;
    for (const auto& t : set.Items()) {
        // A template without this mark is left out of the ribbon, though it remains in the set.
        if (!t.quickAccess)
            continue;
        // The template's font as its chain of parents gives it.
        mlr::richtext::TextStyle s;
        // Copies one property from the template that defines it, which may be the template itself
        // or one it is based on. Each property is asked for on its own, since the font may come
        // from one parent and the size from another. Where none defines it, the default of
        // TextStyle stays.
        const auto take = [&](RichProp p, auto apply) {
            if (const auto* d = set.Definer(t.id, p))
                apply(d->text);
        };
        take(RichProp::FontFamily, [&](const auto& x) { s.fontFamily = x.fontFamily; });
        take(RichProp::FontSize, [&](const auto& x) { s.sizeHalfPoints = x.sizeHalfPoints; });
        take(RichProp::Bold, [&](const auto& x) { s.bold = x.bold; });
        take(RichProp::Italic, [&](const auto& x) { s.italic = x.italic; });
        take(RichProp::Underline, [&](const auto& x) { s.underline = x.underline; });
        take(RichProp::TextColor, [&](const auto& x) { s.textColor = x.textColor; });
        QPixmap glyph(64, 30);
        glyph.fill(Qt::white);
        QPainter p(&glyph);
        QFont f(s.fontFamily);
        // Sizes are kept in half points: 23 gives 11.5 points. The lower limit of 1 is there
        // because Qt refuses a point size of 0 or less.
        f.setPointSizeF(qMax(1, s.sizeHalfPoints) / 2.0);
        f.setBold(s.bold);
        f.setItalic(s.italic);
        f.setUnderline(s.underline);
        p.setFont(f);
        // A style with no text colour of its own is drawn in black.
        p.setPen(s.textColor ? QColor(QRgb(*s.textColor)) : QColor(Qt::black));
        // The rectangle is wider than the picture on purpose of layout: the text runs on past the
        // right edge and is cut there instead of being fitted into the 64 pixels.
        p.drawText(QRect(2, 0, 200, 30), Qt::AlignVCenter | Qt::AlignLeft, QString::fromLatin1(kSample));
        // The painter has to let go of the pixmap before an icon is made from it.
        p.end();
        barGroupGalleryStyles->AddItem(g, {QIcon(glyph), mlr::richactions::RichStyleTemplateDisplayName(t.name), QString(), t.id});
    }
}

void TMlrMainRibbon::SelectStyleTemplateWithId(int anId)
{
    // Selecting an item from code must not look like a choice by the user, so the gallery's
    // signals are held back until the method returns.
    const QSignalBlocker lock(barGroupGalleryStyles);
    const auto at = barGroupGalleryStyles->FindItemWithTag(anId);
    barGroupGalleryStyles->SelectOnly(at.first, at.second);
}

void TMlrMainRibbon::OpenStylesDialog()
{
    if (!modGeneral || !MlrEditor || !modGeneral->RichActionPanel)
        return;
    QAction* action = modGeneral->FindAction(QStringLiteral("rvActionStyleTemplates"));
    // The action runs on a control: a hidden one, never shown, set up as an editor with the
    // project's styles, stands in for the topic editor for as long as the dialog is open.
    auto* temp = new mlr::richtext::MlrRichEdit();
    // It has no parent, so nothing but the guard below deletes it.
    temp->hide();
    if (MlrEditorHelper)
        MlrEditorHelper->SetupEditorProperties(temp);
    // Follows the general set-up and gives the control the styles the dialog is to work on.
    MlrEditor->UpdateStylesFromTemplate(temp);
    auto* panel = modGeneral->RichActionPanel.get();
    // A QPointer, since the previous control may be destroyed while the dialog is open; it then
    // reads as null and null is what gets restored.
    QPointer<mlr::richtext::MlrRichView> keep = panel->DefaultControl();
    // The order matters: the panel gets its former control back first, so it doesn't point to the
    // temporary one when that is deleted at the end. The notice of changed styles goes out in
    // between, and it goes out however the dialog was left, also after an exception.
    const auto done = qScopeGuard([&] {
        panel->SetDefaultControl(keep);
        if (MlrStyles)
            MlrStyles->NotifyStyleTemplatesChange(this);
        delete temp;
    });
    // Set just before the action runs, which works on the panel's default control.
    panel->SetDefaultControl(temp);
    // The action is looked up among the panel's own actions by object name, and a list entry that
    // has become null is passed over.
    for (const auto& rich : panel->Actions())
        if (rich && rich->objectName() == QLatin1String("rvActionStyleTemplates"))
            rich->trigger();
    (void)action;
}

// Makes one item for each topic icon, with the icon's index as its tag, which the click handler
// stores in the topic and SelectCurrentTopicIcon looks for.
void TMlrMainRibbon::InitIconGallery()
{
    barGalTopicIcon->BeginUpdate();
    barGalTopicIcon->ClearGroups();
    const int g = barGalTopicIcon->AddGroup();
    const int count = modGeneral ? modGeneral->ilTopicIcons.Count() : 0;
    // The last picture of the list gets no item: a list of 5 gives items 0 to 3. Written as i + 1
    // < count, the test also holds for an empty list.
    for (int i = 0; i + 1 < count; ++i)
        barGalTopicIcon->AddItem(g, {QIcon(MlrTopicPicture(i, 16)), QString(), QString(), i});
    barGalTopicIcon->EndUpdate();
}

void TMlrMainRibbon::SelectCurrentTopicIcon()
{
    const QString id = winMain ? winMain->CurrentIdTopic() : QString();
    // -1 stands for no current topic. No item matches it, since the tags start at 0.
    const int icon = id.isEmpty() || !MlrTopics ? -1 : MlrTopics->GetTopicIconIndex(id);
    const auto at = barGalTopicIcon->FindItemWithTag(icon);
    barGalTopicIcon->SelectOnly(at.first, at.second);
}

void TMlrMainRibbon::TableGalleryHover(int anIndex)
{
    // Held while the selection changes, so that TableGalleryClick ignores anything reported during
    // the loop; the guard takes it back also after an exception.
    FSelectingTableItem = true;
    const auto done = qScopeGuard([this] { FSelectingTableItem = false; });
    // The rectangle from the first cell to the hovered one.
    for (int i = 0; i < 80; ++i)
        barGalTable->SetSelected(0, i, i % 10 <= anIndex % 10 && i <= anIndex);
}

// Inserts a table of the size the clicked cell stands for, with a fixed set of borders and
// spacings, and leaves the caret in its first cell.
void TMlrMainRibbon::TableGalleryClick(int anIndex)
{
    TMlrRichViewEdit* editor = Editor();
    if (FSelectingTableItem || !editor)
        return;
    // The division rounds up, so a partly used row counts. Index 23 gives (23 + 1 + 9) / 10 = 3
    // rows and 23 % 10 + 1 = 4 columns, while index 9 gives 1 row and 10 columns.
    const int rows = (anIndex + 1 + 9) / 10;
    const int cols = anIndex % 10 + 1;
    mlr::richtext::RichItem table;
    table.kind = mlr::richtext::RichItemKind::Table;
    table.styleNo = mlr::richtext::kTableStyleNo;
    auto& t = table.table;
    t.bestWidth = -100;
    t.borderWidth = 1;
    t.borderColor = 0x000000;
    t.cellBorderWidth = 1;
    t.cellBorderColor = 0x000000;
    t.cellPadding = 1;
    t.cellSpacing = 2;
    t.backColor = std::nullopt;
    // When the editor refuses the insertion, the caret stays where it was.
    if (!editor->InsertItemAtCaret(table, rows, cols))
        return;
    // Editing goes on in the first cell.
    if (const auto cell = editor->InnermostCell(); !cell || cell->row != 0 || cell->column != 0) {
        // Reached if the caret isn't in row 0, column 0 of its innermost table. The table is null
        // when the caret stands outside any table, and then it isn't moved.
        QTextCursor c = editor->textCursor();
        if (QTextTable* tt = c.currentTable())
            editor->setTextCursor(tt->cellAt(0, 0).firstCursorPosition());
    }
}

// ---- colour buttons

void TMlrMainRibbon::PaintColorButton(const QString& aButtonName, int aColor, bool aNoneIsBlack)
{
    // The picture comes from the button's action name and the bar is drawn over its lowest rows. A
    // name without a button is ignored, so the repaint methods may be called for a button that
    // doesn't exist.
    TMlrRibbonButton* b = Button(aButtonName);
    if (!b)
        return;
    // Draws one size. The bar reaches from aBarTop to the lower edge: 16 - 13 = 3 rows in the
    // small image, 32 - 28 = 4 in the large one.
    const auto paint = [&](int aSize, int aBarTop) {
        QPixmap base = MlrPicture(TMlrPictureList::Action, b->ActionName(), aSize);
        QImage img(aSize, aSize, QImage::Format_ARGB32);
        // The white ground shows through where the picture is transparent. It becomes the colour
        // taken away below when the picture's top left corner is transparent or white.
        img.fill(Qt::white);
        QPainter p(&img);
        p.drawPixmap(0, 0, base);
        const QRect bar(0, aBarTop, aSize, aSize - aBarTop);
        if (aColor != clNone || aNoneIsBlack)
            p.fillRect(bar, aColor == clNone ? QColor(Qt::black) : ToQColor(aColor));
        else {
            p.fillRect(bar, QColor(238, 238, 238));
            p.setPen(QColor(187, 187, 187));
            // drawRect puts its right and bottom lines one pixel beyond the rectangle's size, so
            // one is taken off each; otherwise those two lines would fall outside the image.
            p.drawRect(bar.adjusted(0, 0, -1, -1));
        }
        // Painting has to be finished before the pixels are read and changed directly.
        p.end();
        // The mask: the colour of the pixel at (0, 0) is transparent.
        const QRgb transparent = img.pixel(0, 0);
        // Stops above the bar, so a bar in the same colour as the corner, such as a white one,
        // stays solid.
        for (int y = 0; y < aBarTop; ++y)
            for (int x = 0; x < aSize; ++x)
                if (img.pixel(x, y) == transparent)
                    img.setPixel(x, y, qRgba(0, 0, 0, 0));
        return QPixmap::fromImage(img);
    };
    const QPixmap small = paint(16, 13);
    const QPixmap large = paint(32, 28);
    // Kept because the images can't be had back from the button by name; ColorButtonImage reads
    // them here.
    FColorImages.insert(aButtonName, {small, large});
    QIcon icon;
    icon.addPixmap(small);
    icon.addPixmap(large);
    // A tool button takes its icon from its default action, so an icon set on the button itself
    // would be replaced at the action's next change. Before BindActions there may be no action,
    // and the button gets the icon directly.
    if (QAction* a = b->defaultAction())
        a->setIcon(icon);
    else
        b->setIcon(icon);
}

// The last image painted for this button, or a null pixmap if PaintColorButton hasn't painted it
// yet.
QPixmap TMlrMainRibbon::ColorButtonImage(const QString& aButtonName, bool aLarge) const
{
    const auto it = FColorImages.find(aButtonName);
    return it == FColorImages.end() ? QPixmap() : aLarge ? it->second : it->first;
}

// The four repaint methods read the action module's current colour, or take clNone while there is
// no module. This one shows "no colour" as black, the others as an empty bar.
void TMlrMainRibbon::RepaintTextColorButton() { PaintColorButton(QStringLiteral("barBtnTextColor"), modGeneral ? modGeneral->CurrentTextColor() : clNone, true); }
void TMlrMainRibbon::RepaintHighlightColorButton()
{
    PaintColorButton(QStringLiteral("barBtnTextHighlight"), modGeneral ? modGeneral->CurrentHighlightColor() : clNone, false);
}
void TMlrMainRibbon::RepaintParagraphColorButton()
{
    PaintColorButton(QStringLiteral("barBtnParagraphColor"), modGeneral ? modGeneral->CurrentParaColor() : clNone, false);
}
void TMlrMainRibbon::RepaintPictureBackColorButton()
{
    PaintColorButton(QStringLiteral("barBtnPicBackColor"), modGeneral ? modGeneral->CurrentPictureBackColor() : clNone, false);
}

// ---- font combos

void TMlrMainRibbon::ShowCurrentFont(const QString& aFontName, double aSizeInPoints)
{
    // While this is set, FontNameChosen and FontSizeChosen return at once, so the font shown for
    // the caret isn't applied to the text as if the user had chosen it.
    UpdatingFontCombo = true;
    const auto done = qScopeGuard([this] { UpdatingFontCombo = false; });
    barComboFontName->setEditText(aFontName);
    // Writes 11.5 with a point whatever the system's locale, which is the form FontSizeChosen
    // reads.
    barComboFontSize->setEditText(QString::number(aSizeInPoints));
}

// Changes either the font's name or its size, never both: aName picks which one counts. The other
// argument goes along unused, so callers pass 0 or an empty text for it. The first font action
// found in the panel does the work.
void TMlrMainRibbon::ApplyFont(bool aName, const QString& aFontName, int aHalfPoints)
{
    if (!modGeneral || !modGeneral->RichActionPanel)
        return;
    TMlrRichViewEdit* editor = Editor();
    for (const auto& rich : modGeneral->RichActionPanel->Actions()) {
        auto* font = qobject_cast<mlr::richactions::TrvActionFontEx*>(rich.data());
        if (!font)
            continue;
        mlr::richtext::TextStyle values;
        values.fontFamily = aFontName;
        values.sizeHalfPoints = aHalfPoints;
        // The mask names the one property to apply; without it the placeholder value of the other
        // would reach the text too.
        font->ApplyWithoutDialog(values, mlr::richtext::PropBit(aName ? mlr::richtext::RichProp::FontFamily : mlr::richtext::RichProp::FontSize));
        break;
    }
    // The combo has the focus after a choice; it goes back to the editor so that typing continues
    // in the text.
    if (editor)
        editor->setFocus();
}

void TMlrMainRibbon::FontNameChosen(const QString& aText)
{
    if (UpdatingFontCombo || !Editor())
        return;
    ApplyFont(true, aText, 0);
}

void TMlrMainRibbon::FontSizeChosen(const QString& aText)
{
    if (UpdatingFontCombo || !Editor())
        return;
    bool ok = false;
    // Read with a decimal point whatever the system's locale, as ShowCurrentFont writes it. Spaces
    // around the number are allowed.
    double size = QLocale::c().toDouble(aText.trimmed(), &ok);
    if (!ok)
        size = -1;
    // Half points; one that overflows or passes the facade's largest size is refused too.
    const double half = std::round(size * 2);
    // "11.3" gives 22.6, rounded to 23, so 11.5 points are applied; "1638" gives 3276, the largest
    // allowed. The test has to come before the conversion to int below, which is undefined for a
    // number out of range.
    if (!std::isfinite(half) || half < 1 || half > kMaxHalfPoints) {
        if (Beep)
            Beep();
        return;
    }
    ApplyFont(false, QString(), int(half));
}

// ---- menus rebuilt on opening

void TMlrMainRibbon::FillLibraryItemsMenu(TMlrRibbonMenu& aMenu, const std::vector<int>& aKinds, int aFixedEntries)
{
    TMlrRibbonUpdate update(barRibbon);
    // Keeps the entries at the front that belong to the menu itself and drops the items of the
    // last opening.
    aMenu.DeleteFrom(aFixedEntries);
    TMlrLibraryItemsInfoArray items;
    if (MlrLibraryItems)
        Detached([&] { items = MlrLibraryItems->GetItemList(aKinds); });
    // Sorted without regard to case; items whose captions differ in case alone keep the order in
    // which the library listed them.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.Caption.compare(b.Caption, Qt::CaseInsensitive) < 0; });
    bool first = true;
    for (const auto& item : items) {
        QAction* a = aMenu.AddEntry(item.Caption);
        a->setData(item.Id);
        if (first)
            aMenu.BeginGroup(a);
        first = false;
        // The id is copied into the handler, since the list of items is gone by the time the entry
        // is clicked.
        connect(a, &QAction::triggered, this, [this, id = item.Id] {
            MlrGuarded(QStringLiteral("TwinMain.LibraryItemMenuClick"), [&] { InsertLibraryItemFromMenu(id); });
        });
    }
    // An empty library, or none at all, leaves a note in the menu instead of just the fixed
    // entries.
    if (items.empty())
        aMenu.BeginGroup(aMenu.AddPlaceholder(QStringLiteral("(no item in the library)")));
}

void TMlrMainRibbon::InsertLibraryItemFromMenu(const QString& anId)
{
    TMlrRichViewEdit* editor = Editor();
    if (!editor || !MlrEditor)
        return;
    // The insertion may use the data tables, hence the detached controls. The picture tools are
    // refreshed afterwards, when the controls are attached again, because the caret may now stand
    // at another item.
    Detached([&] { MlrEditor->InsertLibraryItem(editor, anId, true); });
    UpdatePictureInfo();
}

void TMlrMainRibbon::FillHighlightersMenu(TMlrRibbonMenu& aMenu)
{
    TMlrRibbonUpdate update(barRibbon);
    // The first entry belongs to the menu; the highlighters follow it and are listed anew.
    aMenu.DeleteFrom(1);
    // Without the service the list is empty and the note at the end appears.
    auto svc = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceSyntaxHighlighter>();
    const TMlrSyntaxHighlighterClassArray list = svc ? svc->GetAvailableHighlighters() : TMlrSyntaxHighlighterClassArray();
    bool first = true;
    for (const auto& h : list) {
        QAction* a = aMenu.AddEntry(h.FriendlyName);
        // The friendly name is for reading; the plain name is what the editor gets when the entry
        // is clicked.
        a->setData(h.Name);
        if (first)
            aMenu.BeginGroup(a);
        first = false;
        connect(a, &QAction::triggered, this, [name = h.Name] {
            if (TMlrRichViewEdit* e = Editor(); e && MlrEditor)
                MlrEditor->SyntaxHighlightSelection(e, name);
        });
    }
    if (list.isEmpty())
        aMenu.BeginGroup(aMenu.AddPlaceholder(QStringLiteral("(no highlighters available)")));
}

void TMlrMainRibbon::FillDictionariesMenu(TMlrRibbonMenu& aMenu)
{
    // In this menu the fixed entries are the last two, so the dictionaries go in front of them.
    aMenu.KeepLast(2);
    if (!DictionariesList)
        return;
    // Taken once, before the loop: inserting each dictionary in front of the same entry keeps them
    // in the order of the list. With an empty menu it is null, and insertAction then appends.
    QAction* before = aMenu.actions().isEmpty() ? nullptr : aMenu.actions().first();
    for (const auto& d : DictionariesList()) {
        auto* a = new QAction(d.Name, &aMenu);
        a->setCheckable(true);
        a->setChecked(d.Active);
        a->setProperty("mlrKeepOpen", true);
        TMlrRibbonMenu::SetEntryTag(a, d.Lcid);
        aMenu.insertAction(before, a);
        // The handler passes the locale id alone; which dictionaries are active is read again from
        // the list at the next opening.
        connect(a, &QAction::triggered, this, [this, lcid = d.Lcid] {
            if (SwitchDictionaryStatus)
                SwitchDictionaryStatus(lcid);
        });
    }
}

void TMlrMainRibbon::FillTopicBuildsMenu(TMlrRibbonMenu& aMenu)
{
    TMlrRibbonUpdate update(barRibbon);
    // Emptied before the entries are deleted, so that the list doesn't hold pointers to deleted
    // actions.
    CurrentTopicTagButtons.clear();
    // The first four entries are the menu's own, the tags start after them.
    aMenu.DeleteFrom(4);
    if (QAction* all = modGeneral ? modGeneral->FindAction(QStringLiteral("actnTopicIncludedInBuildAll")) : nullptr) {
        all->setCheckable(true);
        // A topic without any tag belongs to all builds, so an empty list means a check mark here.
        // The list comes from UpdateCurrentTopicTags, which has to run when the topic changes.
        all->setChecked(FCurrentTopicTagList.isEmpty());
    }
    // Adds the check entry of one tag. Tags are compared without regard to case when the check
    // mark is set.
    const auto add = [&](const QString& aTag) {
        QAction* a = aMenu.AddCheckEntry(aTag, FCurrentTopicTagList.contains(aTag, Qt::CaseInsensitive));
        CurrentTopicTagButtons << a;
        connect(a, &QAction::triggered, this, [this, aTag] {
            MlrGuarded(QStringLiteral("TwinMain.TopicTagButtonClick"), [&] {
                // Asked for at the click, not when the menu was filled, so the change goes to the
                // topic that is current then.
                const QString topic = winMain ? winMain->CurrentIdTopic() : QString();
                if (topic.isEmpty() || !MlrTopicsTags)
                    return;
                mlr::SendMessageToFormsAndFrames(CM_CancelTocEdit, 0, 0);
                // The stored association decides the direction of the change, not the entry's
                // check mark, so a mark that is out of date can't turn the click into its
                // opposite.
                if (MlrTopicsTags->AreTopicAndTagAssociated(topic, aTag))
                    MlrTopicsTags->DissociateTopicFromTag(topic, aTag);
                else
                    MlrTopicsTags->AssociateTopicWithTag(topic, aTag);
                // Reads the tags back first, because the state of the "all builds" action below
                // depends on the new list: taking away the last tag checks it again.
                UpdateCurrentTopicTags();
                if (QAction* all = modGeneral ? modGeneral->FindAction(QStringLiteral("actnTopicIncludedInBuildAll")) : nullptr) {
                    all->setCheckable(true);
                    all->setChecked(FCurrentTopicTagList.isEmpty());
                }
            });
        });
    };
    for (const QString& t : TMlrTags::GetTagListSystem())
        add(t);
    if (MlrTags) {
        const QStringList custom = MlrTags->GetTagListCustom();
        // The caption appears even when there are no custom tags.
        aMenu.AddCaptionedSeparator(QStringLiteral("Custom tags"));
        for (const QString& t : custom)
            add(t);
    }
}

void TMlrMainRibbon::FillGenerateMenu(TMlrRibbonMenu& aMenu)
{
    // Made at the first opening, and again if the menu has lost it. The entries before the
    // separator are fixed; everything behind it is rebuilt.
    if (!mnuGenerateHelpCodeSeparator || !aMenu.actions().contains(mnuGenerateHelpCodeSeparator))
        mnuGenerateHelpCodeSeparator = aMenu.AddCaptionedSeparator(QStringLiteral("Code generation"));
    aMenu.DeleteAfter(mnuGenerateHelpCodeSeparator);
    if (!MlrTemplates)
        return;
    const QIcon image(MlrShellPicture(135, 16));
    // Adds one template to the menu or to a submenu. The folder is copied into the handler, and
    // the generate window is asked for at the click, when it may exist or be null.
    const auto button = [&](TMlrRibbonMenu& aTarget, const TMlrTemplateHierarchy& aTemplate) {
        QAction* a = aTarget.AddEntry(aTemplate.name, image);
        a->setData(aTemplate.folder);
        connect(a, &QAction::triggered, this, [folder = aTemplate.folder] {
            if (IMlrGenerateWindow* generate = modGeneral ? modGeneral->GenerateWindow() : nullptr)
                generate->QuickGenerate(TMlrGeneratorBase::GetGeneratorClassFromBuildKind(QStringLiteral("code")), folder);
        });
    };
    for (const auto& t : MlrTemplates->GetTemplateCategoryHierarchy()) {
        if (t.kind != QLatin1String("code"))
            continue;
        // A template without subtemplates is an entry itself; otherwise its name opens a submenu
        // with an entry for each subtemplate. Levels below that aren't listed.
        if (t.subtemplates.empty())
            button(aMenu, t);
        else {
            TMlrRibbonMenu* sub = aMenu.AddSubItem(t.name, image);
            for (const auto& s : t.subtemplates)
                button(*sub, s);
        }
    }
}

void TMlrMainRibbon::FillHttpServerMenu(TMlrRibbonMenu& aMenu)
{
    if (!mnuHttpServerRecentPlacesSeparator || !aMenu.actions().contains(mnuHttpServerRecentPlacesSeparator))
        mnuHttpServerRecentPlacesSeparator = aMenu.AddCaptionedSeparator(QStringLiteral("Recent places"));
    aMenu.DeleteAfter(mnuHttpServerRecentPlacesSeparator);
    // Settings set on the ribbon win over those of the container. With neither, the menu ends at
    // the separator.
    auto settings = Settings ? Settings : mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsSettings>();
    if (!settings)
        return;
    const auto& paths = settings->GetRecentHttpServerPaths();
    const int port = settings->GetHttpServerPortDefault();
    // At most five places are shown, in the order of the settings.
    for (int i = 0; i < paths.size() && i < 5; ++i) {
        const QString path = paths[i].path;
        // A path that is not an existing folder gets the second picture, also one that is gone by
        // now.
        QAction* a = aMenu.AddEntry(path, QIcon(MlrShellPicture(QFileInfo(path).isDir() ? 195 : 14, 16)));
        a->setData(path);
        // Path and port are those of the moment the menu was filled; a later change of the default
        // port shows at the next opening.
        connect(a, &QAction::triggered, this, [this, path, port] {
            if (LaunchHttpServer)
                LaunchHttpServer(path, port, true);
        });
    }
}

// ---- the editor's pop-up menu

void TMlrMainRibbon::FillRVPopupMenu(QWidget* anEditor, const QString& aMisspelledWord)
{
    TMlrRibbonUpdate update(barRibbon);
    // QMenu deletes the entries it owns and just takes out the others, so the action module's
    // actions, added at the end of this method, live on.
    RVPopupMenu->clear();
    for (QObject* c : RVPopupMenu->children())
        if (auto* a = qobject_cast<QAction*>(c); a && a->parent() == RVPopupMenu)
            delete a;
    if (!aMisspelledWord.isEmpty() && SpellChecker) {
        IMlrSpellChecker* checker = SpellChecker();
        auto* editor = qobject_cast<mlr::richtext::MlrRichView*>(anEditor);
        // The cursor holds the word's place from now on and moves along with edits before it, so
        // the click replaces this word even if the caret has moved.
        const QTextCursor word = editor ? editor->WordCursorAtCaret() : QTextCursor();
        const QStringList suggestions =
            checker ? TwinEditorPopupModel::ShownSuggestions(checker->Suggestions(aMisspelledWord)) : QStringList();
        for (const QString& s : suggestions) {
            QAction* a = RVPopupMenu->AddEntry(s);
            connect(a, &QAction::triggered, this, [word, s] {
                // A copy, since the captured cursor is constant inside the handler. It has the
                // word selected, so the inserted suggestion takes its place; a null cursor, as for
                // another kind of editor, does nothing.
                QTextCursor c = word;
                if (!c.isNull())
                    c.insertText(s);
            });
        }
        if (checker) {
            RVPopupMenu->addSeparator();
            // A user word list that can't be written is reported, not thrown into the loop.
            connect(RVPopupMenu->AddEntry(QStringLiteral("Add to dictionary")), &QAction::triggered, this, [checker, aMisspelledWord] {
                MlrGuarded(QStringLiteral("TwinMain.RVPopupMenuAddToDictionary"), [&] {
                    // The word is added before the live check runs again, so that the new check
                    // already knows it.
                    checker->AddToUserDictionary(aMisspelledWord);
                    checker->UpdateLiveSpell();
                });
            });
            connect(RVPopupMenu->AddEntry(QStringLiteral("Ignore All")), &QAction::triggered, this, [checker, aMisspelledWord] {
                MlrGuarded(QStringLiteral("TwinMain.RVPopupMenuIgnoreAll"), [&] {
                    checker->IgnoreAll(aMisspelledWord);
                    checker->UpdateLiveSpell();
                });
            });
        }
    }
    if (!modGeneral)
        return;
    // The menu's fixed part in its order, with "-" for a separator. A name the action module
    // doesn't know is left out.
    for (const char* name : {"-", "actnInsertCondition", "-", "actnTopicAddToKeywords", "-", "actnCut", "actnCopy", "actnPaste"}) {
        if (name[0] == '-')
            RVPopupMenu->addSeparator();
        else if (QAction* a = modGeneral->FindAction(QString::fromLatin1(name)))
            RVPopupMenu->addAction(a);
    }
}

// Shows the menu for the word at the caret. The word is handed on if the checker calls it
// misspelled; otherwise it stays empty and FillRVPopupMenu leaves out the spelling entries.
void TMlrMainRibbon::PopupRVMenu(QWidget* anEditor, const QPoint& aGlobalPos)
{
    QString word;
    if (auto* e = qobject_cast<mlr::richtext::MlrRichView*>(anEditor)) {
        IMlrSpellChecker* checker = SpellChecker ? SpellChecker() : nullptr;
        const QString w = e->WordAtCaret();
        if (checker && !w.isEmpty() && checker->IsMisspelled(w))
            word = w;
    }
    FillRVPopupMenu(anEditor, word);
    RVPopupMenu->popup(aGlobalPos);
}

// ---- topic state

void TMlrMainRibbon::UpdateTopicRibbonState()
{
    // These defaults stand when there is no current topic or the table is closed or empty. They
    // are written to the controls all the same, so nothing of the previous topic stays visible.
    int kind = 0, headerKind = 0, footerKind = 0, visibility = 0, helpContext = 0;
    QString helpId, headerText, footerText;
    const QString current = winMain ? winMain->CurrentIdTopic() : QString();
    if (!current.isEmpty() && modDataConnection) {
        // The values come from the record the table stands on; it isn't searched by id, so the
        // table has to be at the current topic when this runs.
        mlr::data::MemTable* t = modDataConnection->GetTable(QStringLiteral("tbl_topics"));
        if (t && t->Active() && !t->IsEmpty()) {
            const auto field = [t](const char* aName) { return t->Value(QString::fromLatin1(aName)); };
            kind = IntOf(field("kind"));
            helpId = field("helpid").toString();
            helpContext = IntOf(field("helpcontext"));
            headerKind = IntOf(field("headerkind"));
            headerText = field("headertext").toString();
            footerKind = IntOf(field("footerkind"));
            footerText = field("footertext").toString();
            visibility = IntOf(field("visibility"));
        }
    }
    TMlrRibbonUpdate update(barRibbon);
    FShownHelpIdTopic = current;
    edBarTopicId->SetText(helpId);
    edBarHelpContext->SetText(QString::number(helpContext));
    edBarTopicHeaderCustomText->SetText(headerText);
    edBarTopicFooterCustomText->SetText(footerText);
    // Each choice is set on its own by comparing it with the stored number. For header kind 1 the
    // custom action is checked, and the default and hidden ones are unchecked.
    const auto check = [](const char* aName, bool aOn) {
        if (QAction* a = modGeneral ? modGeneral->FindAction(QString::fromLatin1(aName)) : nullptr) {
            a->setCheckable(true);
            a->setChecked(aOn);
        }
    };
    check("actnTopicNormal", kind == 0);
    check("actnTopicEmpty", kind == 1);
    check("actnTopicLinkUrl", kind == 2);
    check("actnTopicLinkFile", kind == 3);
    check("actnTopicHeaderDefault", headerKind == 0);
    check("actnTopicHeaderCustom", headerKind == 1);
    check("actnTopicHeaderHidden", headerKind == 2);
    check("actnTopicFooterDefault", footerKind == 0);
    check("actnTopicFooterCustom", footerKind == 1);
    check("actnTopicFooterHidden", footerKind == 2);
    check("actnTopicVisible", visibility == 0);
    check("actnTopicHiddenInToc", visibility == 1);
    check("actnTopicHidden", visibility == 2);
    // The text can be edited just when the header is the custom one; with the default or hidden
    // header it is shown but disabled. The footer follows the same rule.
    edBarTopicHeaderCustomText->setEnabled(headerKind == 1);
    edBarTopicFooterCustomText->setEnabled(footerKind == 1);
}

void TMlrMainRibbon::OnTopicHelpIdChanged(const QString& aTopicId, const QString& aNewHelpId)
{
    // Another topic's id shown here would be written into the current topic on confirming.
    if (!winMain || aTopicId != winMain->CurrentIdTopic())
        return;
    edBarTopicId->SetText(aNewHelpId);
}

// Writes a confirmed edit into the current topic, chosen by the edit's object name. Without a
// current topic the text is dropped.
void TMlrMainRibbon::TopicPropertyConfirmed(const QString& anEdit, const QString& aText)
{
    const QString topic = winMain ? winMain->CurrentIdTopic() : QString();
    if (topic.isEmpty() || !MlrTopics)
        return;
    if (anEdit == QLatin1String("edBarTopicId"))
        MlrTopics->SetTopicHelpId(topic, aText);
    else if (anEdit == QLatin1String("edBarHelpContext")) {
        bool ok = false;
        const int n = aText.trimmed().toInt(&ok);
        // A text that is no number is stored as 0, which is also what UpdateTopicRibbonState shows
        // for an empty field.
        MlrTopics->SetTopicHelpContext(topic, ok ? n : 0);
    } else if (anEdit == QLatin1String("edBarTopicHeaderCustomText")) {
        QString stored;
        // The call returns the text as it was stored, which may differ from what was typed. It is
        // shown once the data controls are attached again. The footer below works the same way.
        Detached([&] { stored = MlrTopics->SetTopicHeaderText(topic, aText); });
        edBarTopicHeaderCustomText->SetText(stored);
    } else if (anEdit == QLatin1String("edBarTopicFooterCustomText")) {
        QString stored;
        Detached([&] { stored = MlrTopics->SetTopicFooterText(topic, aText); });
        edBarTopicFooterCustomText->SetText(stored);
    }
}

int TMlrMainRibbon::AbsoluteIndexOfCurrentTopic() const
{
    // The node's place in the whole tree, root first, children before the next sibling.
    if (!winMain)
        return -1;
    // The persistent index stays tied to the node if the model changes; one with no model means
    // that there is no current node.
    const QPersistentModelIndex target = winMain->CurrentNodeTopic();
    const QAbstractItemModel* model = target.model();
    if (!model)
        return -1;
    // Counts the nodes passed before the target. With a root holding A (with a child A1) and B,
    // the root is 0, A is 1, A1 is 2 and B is 3.
    int counter = 0;
    // A std::function, so that the lambda can call itself. The counter is shared by the calls and
    // so runs on through all levels.
    std::function<int(const QModelIndex&)> walk = [&](const QModelIndex& aParent) -> int {
        for (int r = 0; r < model->rowCount(aParent); ++r) {
            const QModelIndex i = model->index(r, 0, aParent);
            if (i == target)
                return counter;
            ++counter;
            // A result of 0 or more ends the search at each level; -1 means that the branch didn't
            // hold the node, and the walk goes on with the next sibling.
            if (const int found = walk(i); found >= 0)
                return found;
        }
        return -1;
    };
    return walk(QModelIndex());
}

void TMlrMainRibbon::UpdateTopicStatsCaption()
{
    QAction* stats = modGeneral ? modGeneral->FindAction(QStringLiteral("actnTopicStats")) : nullptr;
    if (!stats || !MlrTopics)
        return;
    // The project's own topic isn't counted: 12 records give 11 topics. As that root has index 0
    // in AbsoluteIndexOfCurrentTopic, the first topic below it reads "1 of 11". The lower limit
    // keeps an empty table from giving -1.
    const int n = qMax(0, MlrTopics->GetTopicCount() - 1);
    const QString current = winMain ? winMain->CurrentIdTopic() : QString();
    // With no current topic, or with the project itself selected, there is no position to show and
    // the caption gives the total alone.
    if (!current.isEmpty() && current != ProjectTopicId && winMain)
        stats->setText(QStringLiteral("Topic : %1 of %2").arg(AbsoluteIndexOfCurrentTopic()).arg(n));
    else
        stats->setText(QStringLiteral("Topics : %1").arg(n));
}

void TMlrMainRibbon::UpdateCurrentTopicTags()
{
    // Emptied first, so without a topic the list doesn't keep the tags of the last one. It only
    // updates the list; the menu takes it over when FillTopicBuildsMenu runs.
    FCurrentTopicTagList.clear();
    const QString current = winMain ? winMain->CurrentIdTopic() : QString();
    if (!current.isEmpty() && MlrTopicsTags)
        FCurrentTopicTagList = MlrTopicsTags->GetTagsAssociatedWithTopic(current);
}

// ---- picture tools

void TMlrMainRibbon::UpdatePictureInfo()
{
    TMlrRichViewEdit* editor = Editor();
    if (!editor || !MlrEditor)
        return;
    const auto item = MlrEditor->GetCurrentItem(editor);
    const void* frame = item.data.frame;
    const int key = item.index * 1000003 + item.data.row * 1009 + item.data.column;
    // While the caret stays at the same item nothing is read again. A caller that has changed the
    // item itself has to forget the remembered frame first, as PictureControlConfirmed does after
    // a change of size.
    if (frame == FPreviouslySelectedItemInTopicEditor && key == FPreviousItemKey)
        return;
    FPreviouslySelectedItemInTopicEditor = frame;
    FPreviousItemKey = key;
    TMlrRibbonUpdate update(barRibbon);
    // PictureControlConfirmed returns while this is set, so filling the edits doesn't write the
    // values back to the picture.
    FUpdatingPictureTools = true;
    const auto done = qScopeGuard([this] { FUpdatingPictureTools = false; });
    Detached([&] {
        barEdPictureWidth->SetText(QString::number(MlrEditor->GetCurrentPictureWidth(editor)) + QStringLiteral(" px"));
        barEdPictureHeight->SetText(QString::number(MlrEditor->GetCurrentPictureHeight(editor)) + QStringLiteral(" px"));
        barEdAltText->SetText(MlrEditor->GetCurrentPictureAltText(editor));
        // The position in this array is the number of the vertical alignment, so the order has to
        // follow that of the editor's values.
        const char* aligns[] = {"actnPictureAlignBaseLine", "actnPictureMiddle", "actnPictureAbsTop", "actnPictureAbsBottom",
                                "actnPictureAbsMiddle",     "actnPictureLeft",   "actnPictureRight"};
        const int v = int(MlrEditor->GetCurrentPictureVAlign(editor));
        // A value outside 0 to 6 has no action here and leaves the check marks as they are.
        if (v >= 0 && v < 7 && modGeneral)
            if (QAction* a = modGeneral->FindAction(QString::fromLatin1(aligns[v])))
                a->setChecked(true);
        barEdPicturePadding->SetText(QString::number(MlrEditor->GetCurrentPicturePadding(editor)));
        barEdPictureMarginsLeftRight->SetText(QString::number(MlrEditor->GetCurrentPictureMarginLeftRight(editor)));
        barEdPictureMarginsTopBottom->SetText(QString::number(MlrEditor->GetCurrentPictureMarginTopBottom(editor)));
    });
}

// Writes a confirmed edit of the picture tools into the current picture. The alternative text is
// taken as typed; the other edits need a whole number, and anything else is ignored. Padding and
// margins below 0 are set to 0.
void TMlrMainRibbon::PictureControlConfirmed(const QString& anEdit, const QString& aText)
{
    TMlrRichViewEdit* editor = Editor();
    if (FUpdatingPictureTools || !editor || !MlrEditor)
        return;
    QString digits = aText;
    // Takes off the unit that UpdatePictureInfo adds: "120 px" becomes "120 " and then "120". The
    // same number typed without the unit works too.
    digits.remove(QStringLiteral("px")).replace(QLatin1Char(' '), QString());
    bool ok = false;
    const int value = digits.toInt(&ok);
    const bool constrain = modGeneral && modGeneral->FindAction(QStringLiteral("actnPictureConstrainProportions")) &&
                           modGeneral->FindAction(QStringLiteral("actnPictureConstrainProportions"))->isChecked();
    if (anEdit == QLatin1String("barEdAltText"))
        MlrEditor->SetCurrentPictureAltText(editor, aText);
    else if (!ok)
        return;
    else if (anEdit == QLatin1String("barEdPictureWidth") || anEdit == QLatin1String("barEdPictureHeight")) {
        if (anEdit == QLatin1String("barEdPictureWidth"))
            MlrEditor->SetCurrentPictureWidth(editor, value, constrain);
        else
            MlrEditor->SetCurrentPictureHeight(editor, value, constrain);
        // With proportions kept, a new width may change the height as well. The caret is still at
        // the same picture, so the remembered frame is dropped to make UpdatePictureInfo read both
        // values again.
        FPreviouslySelectedItemInTopicEditor = nullptr;
        UpdatePictureInfo();
    } else if (anEdit == QLatin1String("barEdPicturePadding"))
        MlrEditor->SetCurrentPicturePadding(editor, qMax(0, value));
    else if (anEdit == QLatin1String("barEdPictureMarginsLeftRight"))
        MlrEditor->SetCurrentPictureMarginLeftRight(editor, qMax(0, value));
    else if (anEdit == QLatin1String("barEdPictureMarginsTopBottom"))
        MlrEditor->SetCurrentPictureMarginTopBottom(editor, qMax(0, value));
}
