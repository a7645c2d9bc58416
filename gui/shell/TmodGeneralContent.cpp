// The action module's content commands: the table of contents, topic properties, keywords,
// library items and the topic being edited (TmodGeneral.h says what they promise).
#include "gui/shell/TmodGeneral.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrTags.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/editor/TMlrEditor.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"
#include "gui/shell/IMlrTopicEditorHost.h"
#include "gui/shell/IMlrTopicEditorFrame.h"
#include "gui/platform/autohide/TMlrAutoHide.h"
#include "libs/platform/dataset/MemTable.h"
#include "gui/shell/MlrShellMessages.h"
#include "gui/shell/TMlrAction.h"
#include "gui/shell/TfrmBase.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/trees/TMlrContentTrees.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>

namespace {

// Detaches the groups of data-aware controls until the guard goes, also when what runs in
// between raises.
auto ControlsDetached(TMlrDataCtrlGroups aGroups)
{
    // The connection is checked here and again on release, so a call made without one, or one that
    // goes away in between, is simply skipped. BeginUpdateDataControls and EndUpdateDataControls
    // get the same groups and have to stay paired.
    if (modDataConnection)
        modDataConnection->BeginUpdateDataControls(aGroups);
    // The caller must keep the returned guard in a named variable: a discarded one would end at
    // once and re-attach the controls before the work starts.
    return qScopeGuard([aGroups] {
        if (modDataConnection)
            modDataConnection->EndUpdateDataControls(aGroups);
    });
}

// Null while there is no main window, so callers check the result unless HasSelection has already
// returned true.
TMlrContentTrees* Trees() { return winMain ? winMain->Trees() : nullptr; }

// The pane holding the tree; null without a main window.
mlr::autohide::TMlrAutoHidePane* PaneOf(TMlrContentTree aTree)
{
    if (!winMain)
        return nullptr;
    // The switch has no default: a value other than these three leaves it and ends in the null
    // below.
    switch (aTree) {
    case TMlrContentTree::Toc:
        return winMain->pnlToc;
    case TMlrContentTree::Keywords:
        return winMain->pnlKeywords;
    case TMlrContentTree::Library:
        return winMain->pnlLibrary;
    }
    return nullptr;
}

// Tells forms and frames to drop the tree's in-place editor. Commands call it before they change
// nodes, so that no editor stays open on a node that is about to move or go.
void CancelTreeEdit(TMlrContentTree aTree)
{
    // By the tree: the table of contents, the keywords, the library.
    const int messages[] = {CM_CancelTocEdit, CM_CancelKeywordsEdit, CM_CancelLibraryEdit};
    // The enumerator's value is the index into the array, so the order of the messages must follow
    // that of TMlrContentTree. An enumerator added there needs an entry here, or this reads past
    // the end.
    mlr::SendMessageToFormsAndFrames(messages[static_cast<int>(aTree)], 0, 0);
}

// True also vouches for the main window, its trees and the view. The commands rely on this when
// they use Trees() unchecked after it.
bool HasSelection(TMlrContentTree aTree)
{
    TMlrContentTrees* trees = Trees();
    return trees && trees->View(aTree) && trees->View(aTree)->selectionModel() &&
           trees->View(aTree)->selectionModel()->hasSelection();
}

// Shows the tree's pane, focuses the tree when pane and tree can take it, and opens the
// in-place editor on the node (the focused one when none is given). It runs once the
// messages already posted have run: re-attached controls post the focused-node change of
// the table of contents, whose handling would otherwise take the focus and close the editor.
void EditInTree(TMlrContentTree aTree, const QModelIndex& aNode = {})
{
    TMlrContentTrees* trees = Trees();
    TMlrTreeView* view = trees ? trees->View(aTree) : nullptr;
    if (!view)
        return;
    // Rows can change before the timer fires. A persistent index follows its node through that and
    // turns invalid when the node is removed.
    const QPersistentModelIndex node(aNode);
    // Kept apart from the index: if the given node is gone by then, nothing is edited, rather than
    // the focused node by mistake.
    const bool given = aNode.isValid();
    // The view is the timer's context object, so the call is dropped if the view is destroyed
    // first. That is also why the lambda may hold the plain pointer.
    QTimer::singleShot(0, view, [view, aTree, node, given] {
        mlr::autohide::TMlrAutoHidePane* pane = PaneOf(aTree);
        if (pane)
            pane->Activate();
        // Visibility is checked after Activate, which is what may bring the pane up.
        if ((!pane || pane->isVisible()) && view->isVisible() && view->isEnabled())
            view->setFocus();
        const QModelIndex target = given ? QModelIndex(node) : view->currentIndex();
        // The editor opens in the first column, whichever column the current index is in.
        if (target.isValid())
            view->edit(target.siblingAtColumn(0));
    });
}

// The selected ids of the tree whose node lies below another selected node: they go with
// that node.
QSet<QString> BelowOtherSelected(TMlrContentTree aTree)
{
    // Delete commands fill this set before the first deletion and skip its ids, since deleting the
    // upper node already takes the lower ones and a second delete would name an id that is gone.
    QSet<QString> below;
    TMlrContentTrees* trees = Trees();
    if (!trees)
        return below;
    const QModelIndexList nodes = trees->View(aTree)->SelectedNodes();
    QSet<QPersistentModelIndex> selected;
    // Indexes of one row in different columns compare unequal, so each node is reduced to column 0
    // here and in the lookup below.
    for (const QModelIndex& i : nodes)
        selected.insert(QPersistentModelIndex(i.siblingAtColumn(0)));
    // Each node climbs through all its ancestors, not just its parent. With A over B over C and
    // only A and C selected, C finds B unselected, then A selected, and is added; A has no
    // selected ancestor and stays out.
    for (const QModelIndex& i : nodes)
        for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
            if (selected.contains(QPersistentModelIndex(p.siblingAtColumn(0)))) {
                below.insert(trees->Model(aTree)->IdOf(i));
                // One selected ancestor is enough, so the climb stops at the first.
                break;
            }
    return below;
}

// The selected ids of the tree in tree order, or in its reverse.
QStringList SelectedInTreeOrder(TMlrContentTree aTree, bool reversed)
{
    TMlrContentTrees* trees = Trees();
    if (!trees)
        return {};
    auto* model = trees->Model(aTree);
    const QModelIndexList nodes = trees->View(aTree)->SelectedNodes();
    // The path of sibling rows from the top orders nodes as the tree shows them.
    std::vector<std::pair<std::vector<int>, QString>> keyed;
    keyed.reserve(static_cast<size_t>(nodes.size()));
    for (const QModelIndex& i : nodes) {
        std::vector<int> path;
        // Rows are collected from the node upwards, so they come out backwards: the second child
        // of the third top node gives 1, 2 and becomes 2, 1 after the reversal.
        for (QModelIndex p = i.siblingAtColumn(0); p.isValid(); p = p.parent())
            path.push_back(p.row());
        std::reverse(path.begin(), path.end());
        keyed.emplace_back(std::move(path), model->IdOf(i));
    }
    // Vectors compare element by element and a prefix comes before anything longer, so 2 sorts
    // before 2, 1 and that before 3. A parent thus precedes its children, and those precede the
    // parent's next sibling.
    std::sort(keyed.begin(), keyed.end());
    QStringList ids;
    for (const auto& k : keyed)
        ids << k.second;
    if (reversed)
        std::reverse(ids.begin(), ids.end());
    return ids;
}

// Runs the move on every selected node of the tree inside the trees' one suspension, in
// tree order or its reverse: the trees call once per selected node, the k-th call moving
// the k-th node of that order.
void MoveSelectedInOrder(TMlrContentTree aTree, bool reversed, const std::function<void(const QString&)>& aMove)
{
    TMlrContentTrees* trees = Trees();
    if (!trees)
        return;
    // The order is fixed before the first move, since the rows it is worked out from change with
    // each move.
    const QStringList ordered = SelectedInTreeOrder(aTree, reversed);
    int next = 0;
    // The id handed in by the trees is ignored: their loop supplies the number of calls, this list
    // the order. The bounds check covers a loop that calls more often than there are ids. The step
    // holds locals by reference, so it must not be called after this method returns.
    const TMlrContentTrees::TSelectedExecMethod step = [&](const QString&) {
        if (next < ordered.size())
            aMove(ordered.at(next++));
    };
    // Any tree other than the table of contents is taken for the keywords, so the library must not
    // be passed here.
    if (aTree == TMlrContentTree::Toc)
        trees->ForEachTopicSelectedDo(step);
    else
        trees->ForEachKeywordSelectedDo(step);
}

// Makes the row with the given id the table's current one. A missing or closed table or an empty
// id leaves the position alone, and a failed search is not reported.
void LocateRow(const char* aTable, const char* aKeyField, const QString& anId)
{
    mlr::data::MemTable* table = modDataConnection ? modDataConnection->GetTable(QLatin1String(aTable)) : nullptr;
    if (table && table->Active() && !anId.isEmpty())
        table->Locate(QLatin1String(aKeyField), anId);
}

// A free function has no tr(), so the class name is given as the translation context to find the
// text among those of TmodGeneral.
QString NewKeywordCaption() { return QCoreApplication::translate("TmodGeneral", "New keyword"); }

// The selected text of the attached editor, trimmed; empty without one.
QString EditorSelection(TMlrRichViewEdit* anEditor)
{
    if (!anEditor || !anEditor->textCursor().hasSelection())
        return {};
    // Paragraph ends inside the selection come as U+2029: they are blanks to the caption.
    return anEditor->textCursor().selectedText().replace(QChar(0x2029), QLatin1Char(' ')).trimmed();
}

// Anything but an explicit Yes counts as a refusal, so destructive commands go on only after a
// clear answer.
bool Confirmed(const QString& aQuestion)
{
    return MlrDialogNotify(aQuestion, mtConfirmation, MlrButton(mbYes) | MlrButton(mbNo)) == mrYes;
}

void Warn(const QString& aMessage) { MlrDialogNotify(aMessage, mtWarning, MlrButton(mbOK)); }

// A Word document of the zip-based format whose bytes are no zip archive: the editor
// services would take it in as plain text, bytes and all.
bool IsDamagedWordDocument(const QString& aFile)
{
    // The extension alone decides whether the bytes are looked at; files of other types pass
    // unchecked.
    if (!aFile.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive))
        return false;
    QFile f(aFile);
    // A .docx that can't be opened or has fewer than four bytes counts as damaged too. The length
    // of 4 is given so that exactly the signature's bytes are compared.
    return !f.open(QIODevice::ReadOnly) || f.read(4) != QByteArray("PK\x03\x04", 4);
}

// The picture at the caret shown at its own size: both sides cleared in one step (the
// services' setters fix the other side at what it shows when one is set to 0).
void ResetPictureSize(TMlrRichViewEdit* anEditor)
{
    const mlr::richtext::RichItemRef ref = anEditor->CurrentItem();
    // Width and height belong to the picture part of an item, so a caret on nothing or on another
    // kind of item changes nothing.
    if (!ref.IsValid() || anEditor->Item(ref).kind != mlr::richtext::RichItemKind::Picture)
        return;
    anEditor->ChangeCurrentItem([](mlr::richtext::RichItem& item) {
        item.picture.width = 0;
        item.picture.height = 0;
    });
}

} // namespace

// Binds a named action to a member handler and passes the action on, so one handler can serve
// several actions and tell them apart. An unknown name is skipped. The lambda keeps this module's
// pointer, so the action must not run once the module is gone.
void TmodGeneral::SetContentHandler(const char* aName, void (TmodGeneral::*aHandler)(TMlrAction&))
{
    if (TMlrAction* a = Action(QLatin1String(aName)))
        a->OnExecute = [this, aHandler](TMlrAction& aSender) { (this->*aHandler)(aSender); };
}

// Wires each command by its action name. Commands with logic of their own go to member methods;
// families that differ by one value are built from tables, where the position or a column supplies
// that value. Services and selection are looked up when a command runs, not here, so this may run
// before they exist.
void TmodGeneral::ConnectContentHandlers()
{
    using M = void (TmodGeneral::*)(TMlrAction&);
    // Names that share a method are told apart inside it by the sender's name, so renaming one of
    // these actions means changing the comparison there too.
    const std::pair<const char*, M> handlers[] = {
        {"actnTocAdd", &TmodGeneral::actnTocAddExecute},
        {"actnTocAddChild", &TmodGeneral::actnTocAddExecute},
        {"actnTocAddBefore", &TmodGeneral::actnTocAddExecute},
        {"actnTocAddAfter", &TmodGeneral::actnTocAddExecute},
        {"actnTocDelete", &TmodGeneral::actnTocDeleteExecute},
        {"actnTocRename", &TmodGeneral::actnTocRenameExecute},
        {"actnTocExtendedView", &TmodGeneral::actnTocExtendedViewExecute},
        {"actnKeywordAdd", &TmodGeneral::actnKeywordAddExecute},
        {"actnKeywordAddChild", &TmodGeneral::actnKeywordAddExecute},
        {"actnKeywordDelete", &TmodGeneral::actnKeywordDeleteExecute},
        {"actnKeywordRename", &TmodGeneral::actnKeywordRenameExecute},
        {"actnKeywordAssociation", &TmodGeneral::actnKeywordAssociationExecute},
        {"actnKeywordAssociatedTopics", &TmodGeneral::actnKeywordAssociatedTopicsExecute},
        {"actnTopicAddToKeywords", &TmodGeneral::actnTopicAddToKeywordsExecute},
        {"actnLibraryDelete", &TmodGeneral::actnLibraryDeleteExecute},
        {"actnLibraryRename", &TmodGeneral::actnLibraryRenameExecute},
        {"actnLibraryEdit", &TmodGeneral::actnLibraryEditExecute},
        {"actnLibraryInsert", &TmodGeneral::actnLibraryInsertExecute},
        {"actnInsertDocumentInTopic", &TmodGeneral::actnInsertDocumentInTopicExecute},
        {"actnPictureResetProperties", &TmodGeneral::actnPictureResetPropertiesExecute},
    };
    for (const auto& [name, handler] : handlers)
        SetContentHandler(name, handler);
    // The handler shows the current mode as a check mark, which needs a checkable action.
    if (TMlrAction* a = Action(QStringLiteral("actnTocExtendedView")))
        a->setCheckable(true);

    // Selection-wide topic commands: the table of contents' in-place editor is cancelled
    // first; what follows the whole selection runs once after it.
    const auto onSelectedTopics = [this](const char* aName, std::function<void(const QString& anId)> aWork,
                                         std::function<void()> anAfterwards = {}) {
        // The work and the follow-up are moved into the handler because it outlives this call; a
        // reference to the parameters would dangle.
        SetHandler(aName, [work = std::move(aWork), after = std::move(anAfterwards)] {
            // HasSelection also assures that Trees() can be used below.
            if (!MlrTopics || !HasSelection(TMlrContentTree::Toc))
                return;
            CancelTreeEdit(TMlrContentTree::Toc);
            Trees()->ForEachTopicSelectedDo(work);
            if (after)
                after();
        });
    };
    // The default icon is asked for with index -1.
    onSelectedTopics("actnTocSetDefaultIcon", [](const QString& id) { MlrTopics->SetTopicIconIndex(id, -1); });
    // The position in the array is the kind number handed to SetTopicKind: actnTopicNormal sends 0
    // and actnTopicLinkFile sends 3. Reordering the names changes what the commands store.
    const char* const kinds[] = {"actnTopicNormal", "actnTopicEmpty", "actnTopicLinkUrl", "actnTopicLinkFile"};
    for (int k = 0; k < 4; ++k)
        onSelectedTopics(kinds[k], [k](const QString& id) { MlrTopics->SetTopicKind(id, k); });
    const char* const headers[] = {"actnTopicHeaderDefault", "actnTopicHeaderCustom", "actnTopicHeaderHidden"};
    const char* const footers[] = {"actnTopicFooterDefault", "actnTopicFooterCustom", "actnTopicFooterHidden"};
    // Header and footer kinds share their numbering. The same k is stored for the topics and
    // compared with hfkCustom, so the arrays must keep the custom entry at that constant's value.
    // The ribbon's custom text is then enabled for that entry and disabled for the other two.
    for (int k = 0; k < 3; ++k) {
        onSelectedTopics(headers[k], [k](const QString& id) { MlrTopics->SetTopicHeaderKind(id, k); },
                         [this, k] {
                             if (FRibbonState)
                                 FRibbonState->HeaderCustomTextEnabled(k == hfkCustom);
                         });
        onSelectedTopics(footers[k], [k](const QString& id) { MlrTopics->SetTopicFooterKind(id, k); },
                         [this, k] {
                             if (FRibbonState)
                                 FRibbonState->FooterCustomTextEnabled(k == hfkCustom);
                         });
    }
    const char* const visibilities[] = {"actnTopicVisible", "actnTopicHiddenInToc", "actnTopicHidden"};
    // Again the position is the stored value. The update message goes out once after the whole
    // selection, not once per topic.
    for (int k = 0; k < 3; ++k)
        onSelectedTopics(
            visibilities[k],
            [k](const QString& id) {
                // The project topic keeps its visibility even when it is part of the selection.
                if (id != ProjectTopicId)
                    MlrTopics->SetTopicVisibility(id, k);
            },
            [] { mlr::SendMessageToFormsAndFrames(CM_UpdateTopicState, 0, 0); });
    onSelectedTopics(
        "actnTopicIncludedInBuildAll",
        [](const QString& id) {
            // Being included in all builds means having no tag associations, so the command
            // removes whatever the topic has.
            if (MlrTopicsTags)
                MlrTopicsTags->DissociateAllForTopic(id);
        },
        [this] {
            if (FRibbonState)
                FRibbonState->AllBuildsPressed();
        });

    // Block moves.
    const std::tuple<const char*, TMlrContentTree, bool, bool (*)(const QString&)> moves[] = {
        {"actnMoveUp", TMlrContentTree::Toc, false, [](const QString& id) { return MlrTopics->MoveTopicUp(id); }},
        {"actnMoveRight", TMlrContentTree::Toc, false, [](const QString& id) { return MlrTopics->MoveTopicRight(id); }},
        {"actnMoveDown", TMlrContentTree::Toc, true, [](const QString& id) { return MlrTopics->MoveTopicDown(id); }},
        {"actnMoveLeft", TMlrContentTree::Toc, true, [](const QString& id) { return MlrTopics->MoveTopicLeft(id); }},
        {"actnKeywordMoveRight", TMlrContentTree::Keywords, false,
         [](const QString& id) { return MlrKeywords->MoveKeywordRight(id); }},
        {"actnKeywordMoveLeft", TMlrContentTree::Keywords, true,
         [](const QString& id) { return MlrKeywords->MoveKeywordLeft(id); }},
    };
    // The order lets a block keep its shape. With rows 1 and 2 selected, moving down takes the
    // last first: 2 goes to 3, then 1 to 2. In tree order the first would step past the second,
    // and the second would then step back past it.
    for (const auto& [name, tree, reversed, move] : moves)
        SetHandler(name, [tree = tree, reversed = reversed, move = move] {
            // The service matching the tree must exist, since the functions in the table use it
            // unchecked.
            if ((tree == TMlrContentTree::Toc ? !MlrTopics : !MlrKeywords) || !HasSelection(tree))
                return;
            CancelTreeEdit(tree);
            // The result of each move is dropped, so a node that can't move doesn't stop the rest
            // of the selection.
            MoveSelectedInOrder(tree, reversed, [move](const QString& id) { move(id); });
        });

    SetHandler("actnKeywordFilter", [] {});

    // The library item window's creation modes: the library's add command and the edited
    // topic's insert command of each kind.
    const std::tuple<const char*, const char*, TMlrLibraryItemCreation> creations[] = {
        {"actnLibraryAddFolder", nullptr, TMlrLibraryItemCreation::Folder},
        {"actnLibraryAddDocument", "actnInsertDocumentOther", TMlrLibraryItemCreation::Document},
        {"actnLibraryAddHtmlCode", "actnInsertHtmlCodeOther", TMlrLibraryItemCreation::HtmlCode},
        {"actnLibraryAddImage", "actnInsertPictureOther", TMlrLibraryItemCreation::Picture},
        {"actnLibraryAddImageMap", "actnInsertImageMapOther", TMlrLibraryItemCreation::ImageMap},
        {"actnLibraryAddMovie", "actnInsertMovieOther", TMlrLibraryItemCreation::Movie},
        {"actnLibraryAddVariable", "actnInsertVariableOther", TMlrLibraryItemCreation::Variable},
        {"actnLibraryAddSnippet", "actnInsertSnippetOther", TMlrLibraryItemCreation::Snippet},
    };
    for (const auto& [add, insert, mode] : creations) {
        SetHandler(add, [this, mode = mode] {
            // The current library item is passed along with the mode, read at the moment of the
            // click.
            if (FContentDialogs && winMain)
                FContentDialogs->CreateLibraryItem(mode, winMain->CurrentIdLibraryItem());
        });
        // A folder has no counterpart that inserts it into a topic, hence the null name in its
        // row.
        if (insert)
            SetHandler(insert, [this, mode = mode] { InsertAnotherLibraryItem(mode); });
    }

    // Commands on the attached editor.
    const auto onEditor = [this](const char* aName, std::function<void(TMlrRichViewEdit* anEditor)> aWork) {
        // The attached editor is read when the command runs, so these handlers follow whichever
        // editor is attached then and do nothing without one.
        SetHandler(aName, [this, work = std::move(aWork)] {
            if (FAttachedEditor && MlrEditor)
                work(FAttachedEditor);
        });
    };
    onEditor("actnInsertRemovePageBreak", [](TMlrRichViewEdit* e) { MlrEditor->TogglePageBreak(e); });
    onEditor("actnConvertParagraphToLineBreaks",
             [](TMlrRichViewEdit* e) { MlrEditor->ConvertParagraphBreaksToLineBreaks(e, true); });
    const std::pair<const char*, TMlrVAlign> aligns[] = {
        {"actnPictureAlignBaseLine", mlrVaBaseline}, {"actnPictureMiddle", mlrVaMiddle},
        {"actnPictureAbsTop", mlrVaAbsTop},          {"actnPictureAbsBottom", mlrVaAbsBottom},
        {"actnPictureAbsMiddle", mlrVaAbsMiddle},    {"actnPictureLeft", mlrVaLeft},
        {"actnPictureRight", mlrVaRight},
    };
    for (const auto& [name, align] : aligns)
        onEditor(name, [align = align](TMlrRichViewEdit* e) { MlrEditor->SetCurrentPictureVAlign(e, align); });
    onEditor("actnPictureResetSize", [this](TMlrRichViewEdit* e) {
        ResetPictureSize(e);
        // The ribbon shows the picture's values, so it is refreshed after they change.
        if (FRibbonState)
            FRibbonState->UpdatePictureInfo();
    });
    // The position is cast straight to TMlrHVAlignment, so the names must stay in the order of its
    // enumerators: three rows from top to bottom, each from left to right. Position 4, for
    // example, is the middle cell, actnTableAlignCenter.
    const char* const cells[] = {
        "actnTableAlignTopLeft",    "actnTableAlignTopCenter", "actnTableAlignTopRight",
        "actnTableAlignCenterLeft", "actnTableAlignCenter",    "actnTableAlignCenterRight",
        "actnTableAlignBottomLeft", "actnTableAlignBottomCenter", "actnTableAlignBottomRight",
    };
    for (int k = 0; k < 9; ++k)
        onEditor(cells[k], [k](TMlrRichViewEdit* e) { MlrEditor->SetCurrentCellsAlignment(e, static_cast<TMlrHVAlignment>(k)); });
}

// Table of contents.

void TmodGeneral::actnTocAddExecute(TMlrAction& aSender)
{
    // Serves the four add commands. They differ just in where the new topic goes relative to the
    // first selected one; actnTocAdd leaves it where CreateTopic put it.
    if (!MlrTopics)
        return;
    const QString name = aSender.Name();
    TMlrContentTrees* trees = Trees();
    // The selection is read before the topic is created, so that the reference is what the user
    // had selected and not the new topic.
    const QStringList selected = trees ? trees->GetSelectedTocTopicIds() : QStringList();
    QString id;
    {
        // The inner block ends the detachment before the in-place edit is requested. EditInTree
        // has to queue its work behind what the re-attached controls post.
        const auto detached = ControlsDetached(DataCtrlGroup(dcgTopics));
        id = MlrTopics->CreateTopic();
        // Leaving here still re-attaches the controls through the guard.
        if (id.isEmpty())
            return;
        if (!selected.isEmpty()) {
            const QString reference = selected.first();
            if (name == QLatin1String("actnTocAddChild")) {
                MlrTopics->MoveTopic(id, reference, mtamAddChild);
            } else if (name == QLatin1String("actnTocAddBefore")) {
                MlrTopics->MoveTopic(id, reference, mtamInsert);
            } else if (name == QLatin1String("actnTocAddAfter")) {
                // Inserting puts the topic before the reference, and one step down then takes it
                // behind: with A, B and reference A, the order becomes new, A, B and then A, new,
                // B.
                MlrTopics->MoveTopic(id, reference, mtamInsert);
                MlrTopics->MoveTopicDown(id);
            }
            LocateRow("tbl_topics", "idtopics", id);
        }
    }
    // The new topic's index is looked up after the controls are back. An invalid index would make
    // EditInTree fall back to the focused node.
    if (trees)
        EditInTree(TMlrContentTree::Toc, trees->Model(TMlrContentTree::Toc)->IndexOfId(id));
}

void TmodGeneral::actnTocDeleteExecute(TMlrAction&)
{
    if (!MlrTopics || !HasSelection(TMlrContentTree::Toc))
        return;
    if (!Confirmed(tr("Are you sure you want to delete the selected topics and their children ? This action can't be undone.")))
        return;
    CancelTreeEdit(TMlrContentTree::Toc);
    // Worked out before the first deletion, while the parents needed for it are still in the tree.
    const QSet<QString> below = BelowOtherSelected(TMlrContentTree::Toc);
    Trees()->ForEachTopicSelectedDo([&](const QString& id) {
        if (id != ProjectTopicId && !below.contains(id))
            MlrTopics->DeleteTopic(id);
    });
}

void TmodGeneral::actnTocRenameExecute(TMlrAction&)
{
    // No node is passed, so with several selected it is the focused one that gets the editor.
    if (HasSelection(TMlrContentTree::Toc))
        EditInTree(TMlrContentTree::Toc);
}

void TmodGeneral::actnTocExtendedViewExecute(TMlrAction& aSender)
{
    TMlrContentTrees* trees = Trees();
    if (!trees)
        return;
    trees->SetTocTreeViewExtendedMode(!trees->TocTreeViewExtendedMode());
    // The check mark is read back from the trees rather than computed, so it shows the mode they
    // really are in.
    aSender.setChecked(trees->TocTreeViewExtendedMode());
}

// Keywords.

void TmodGeneral::AddKeyword(const QString& aCaption, bool doAddAsChild)
{
    // The method logs a failure together with its arguments and passes it on, so the caller still
    // has to deal with the exception.
    try {
        if (!MlrKeywords)
            return;
        const QString caption = aCaption.trimmed();
        // The current keyword and topic are read first, because creating a row and locating it can
        // change what is current.
        const QString currentKeyword = winMain ? winMain->CurrentIdKeyword() : QString();
        const QString currentTopic = winMain ? winMain->CurrentIdTopic() : QString();
        // Both groups are detached, since the method writes to keywords and to their links with
        // topics. The guard lasts until the method ends, so the controls return to a finished
        // keyword.
        const auto detached = ControlsDetached(DataCtrlGroup(dcgTopics) | DataCtrlGroup(dcgKeywors));
        const QString id = MlrKeywords->CreateKeyword();
        if (id.isEmpty())
            return;
        // A new keyword is linked to the current topic at once, if there is one.
        if (MlrTopicsKeywords && !currentTopic.isEmpty())
            MlrTopicsKeywords->AssociateTopicWithKeyword(currentTopic, id);
        // Without a current keyword there is no parent, and the keyword stays where it was
        // created, even when a child was asked for.
        if (doAddAsChild && !currentKeyword.isEmpty())
            MlrKeywords->MoveKeyword(id, currentKeyword, TMlrKeywordsAttachMode::mkamAddChild);
        // A caption of blanks alone is empty after trimming and gets the default text instead.
        MlrKeywords->SetKeywordCaption(id, caption.isEmpty() ? NewKeywordCaption() : caption);
        // Done while the controls are still detached, so they find the new row current when they
        // come back.
        LocateRow("tbl_keywords", "idkeywords", id);
    } catch (const std::exception& e) {
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TmodGeneral.AddKeyword(\"%1\", %2)")
                                                  .arg(aCaption, doAddAsChild ? QStringLiteral("True") : QStringLiteral("False")));
        throw;
    }
}

void TmodGeneral::actnKeywordAddExecute(TMlrAction& aSender)
{
    const QString selected = EditorSelection(FAttachedEditor);
    // Text selected in the topic becomes the caption. The two commands share this handler, and
    // just actnKeywordAddChild asks for a child.
    AddKeyword(selected.isEmpty() ? NewKeywordCaption() : selected, aSender.Name() == QLatin1String("actnKeywordAddChild"));
    TMlrContentTrees* trees = Trees();
    if (!trees || !trees->tvKeywords)
        return;
    trees->tvKeywords->viewport()->update();
    // No index is passed: the edit goes to the node that is current once the pending messages have
    // run. This is why AddKeyword leaves the table on the new row.
    EditInTree(TMlrContentTree::Keywords);
}

void TmodGeneral::actnKeywordDeleteExecute(TMlrAction&)
{
    if (!MlrKeywords || !HasSelection(TMlrContentTree::Keywords))
        return;
    if (!Confirmed(tr("Are you sure you want to delete the selected keywords and their children ? This action can't be undone.")))
        return;
    CancelTreeEdit(TMlrContentTree::Keywords);
    // Taken before the loop, as the tree loses the nodes it is worked out from.
    const QSet<QString> below = BelowOtherSelected(TMlrContentTree::Keywords);
    mlr::data::MemTable* table = modDataConnection ? modDataConnection->GetTable(QStringLiteral("tbl_keywords")) : nullptr;
    Trees()->ForEachKeywordSelectedDo([&](const QString& id) {
        // An edit or insert still open on the table is dropped before the deletion. The check is
        // made for each selected keyword, also for one that is then skipped because its parent
        // goes.
        if (table && (table->State() == mlr::data::TableState::Edit || table->State() == mlr::data::TableState::Insert))
            table->Cancel();
        if (!below.contains(id))
            MlrKeywords->DeleteKeyword(id);
    });
}

void TmodGeneral::actnKeywordRenameExecute(TMlrAction&)
{
    if (HasSelection(TMlrContentTree::Keywords))
        EditInTree(TMlrContentTree::Keywords);
}

void TmodGeneral::actnKeywordAssociationExecute(TMlrAction&)
{
    if (!MlrTopicsKeywords || !winMain || !HasSelection(TMlrContentTree::Keywords))
        return;
    const QString topic = winMain->CurrentIdTopic();
    // The focused keyword decides for the whole selection, which ends up uniform. If it is linked
    // to the topic and two other selected ones are not, all three end up unlinked; another run
    // then links all three.
    const bool associated = MlrTopicsKeywords->AreTopicAndKeywordAssociated(topic, winMain->CurrentIdKeyword());
    Trees()->ForEachKeywordSelectedDo([&](const QString& id) {
        if (associated)
            MlrTopicsKeywords->DissociateTopicFromKeyword(topic, id);
        else
            MlrTopicsKeywords->AssociateTopicWithKeyword(topic, id);
    });
    // The tree's association marks are refreshed once, after the last change.
    Trees()->UpdateKeywordsAssociation();
}

void TmodGeneral::actnKeywordAssociatedTopicsExecute(TMlrAction&)
{
    if (!FContentDialogs || !winMain)
        return;
    // The tree is refreshed just when the dialog reports true.
    if (FContentDialogs->ShowKeywordAssociation(winMain->CurrentIdKeyword()))
        Trees()->UpdateKeywordsAssociation();
}

void TmodGeneral::actnTopicAddToKeywordsExecute(TMlrAction&)
{
    TMlrRichViewEdit* editor = FAttachedEditor;
    // The command works on the text at the caret, so it needs an editor that has the focus, not
    // merely an attached one.
    if (!editor || !editor->hasFocus() || !MlrKeywords || !MlrTopicsKeywords || !winMain)
        return;
    if (!editor->textCursor().hasSelection()) {
        QTextCursor c = editor->textCursor();
        // With nothing selected, the word at the caret is taken. The cursor is set back into the
        // editor, so the user sees which word was used and EditorSelection can read it.
        c.select(QTextCursor::WordUnderCursor);
        editor->setTextCursor(c);
    }
    const QString caption = EditorSelection(editor);
    // A caret among blanks, or a selection of blanks, gives no caption and ends the command before
    // anything is created.
    if (caption.isEmpty())
        return;
    {
        const auto detached = ControlsDetached(AllDataCtrlGroups);
        // A keyword that already has this caption is reused, so repeating the command on a word
        // doesn't pile up duplicates.
        QString id = MlrKeywords->GetKeywordByCaption(caption, QString());
        if (id.isEmpty()) {
            id = MlrKeywords->CreateKeyword();
            MlrKeywords->SetKeywordCaption(id, caption);
        }
        MlrTopicsKeywords->AssociateTopicWithKeyword(winMain->CurrentIdTopic(), id);
    }
    // Runs after the inner block, when the controls are attached again.
    Trees()->UpdateKeywordsAssociation();
}

// Library.

void TmodGeneral::actnLibraryDeleteExecute(TMlrAction&)
{
    if (!MlrLibraryItems || !HasSelection(TMlrContentTree::Library))
        return;
    bool deleted = true;
    CancelTreeEdit(TMlrContentTree::Library);
    if (!Confirmed(tr("Are you sure you want to delete the selected library items ? This action can't be undone.")))
        return;
    const QSet<QString> below = BelowOtherSelected(TMlrContentTree::Library);
    Trees()->ForEachLibraryItemSelectedDo([&](const QString& id) {
        // The first refusal stops the deletions. If the second of three items can't be deleted,
        // the first is gone, the third is untouched and the warning follows.
        if (deleted && !below.contains(id))
            deleted = MlrLibraryItems->DeleteItem(id);
    });
    if (!deleted)
        Warn(tr("Some library items couldn't be deleted. Some items such as the system variables are read-only."));
}

void TmodGeneral::actnLibraryRenameExecute(TMlrAction&)
{
    if (HasSelection(TMlrContentTree::Library))
        EditInTree(TMlrContentTree::Library);
}

void TmodGeneral::actnLibraryEditExecute(TMlrAction&)
{
    const QString item = winMain ? winMain->CurrentIdLibraryItem() : QString();
    if (item.isEmpty())
        return;
    CancelTreeEdit(TMlrContentTree::Library);
    // The factory may not be set, in which case there is no window and the command ends below.
    std::unique_ptr<IMlrLibraryItemWindow> window =
        TopicEditorFactories().LibraryItem ? TopicEditorFactories().LibraryItem() : nullptr;
    // The topic is reloaded just when the window reports that the item was edited.
    if (!window || !window->EditLibraryItem(item))
        return;
    // A null or unrelated frame gives null from the cast, and then there is nothing to reload.
    auto* frame = dynamic_cast<IMlrTopicEditorFrame*>(ShownTopicEditorFrame());
    TMlrRichViewEdit* editor = frame ? frame->ContentEditor() : nullptr;
    if (!editor)
        return;
    // The reload shows the item's new content where the author was.
    const int h = editor->horizontalScrollBar()->value();
    const int v = editor->verticalScrollBar()->value();
    // Anchor and position are kept separately, so a selection made backwards comes back with the
    // caret at its start.
    const int anchor = editor->textCursor().anchor();
    const int position = editor->textCursor().position();
    // Painting is off during the reload, so the jump to the new content and back isn't seen.
    editor->setUpdatesEnabled(false);
    // Done in a destructor so that place and painting are restored also when saving or reloading
    // raises.
    struct Restore {
        TMlrRichViewEdit* e;
        int h, v, anchor, position;
        ~Restore()
        {
            // characterCount includes the final paragraph end, so the last valid position is one
            // less: a text of three letters counts 4 and ends at 3. The new content may be shorter
            // than the old, hence the clamping.
            const int last = e->document()->characterCount() - 1;
            QTextCursor c(e->document());
            c.setPosition(std::clamp(anchor, 0, last));
            c.setPosition(std::clamp(position, 0, last), QTextCursor::KeepAnchor);
            e->setTextCursor(c);
            // The scroll values come after the cursor, so that setting the cursor can't shift the
            // view again.
            e->horizontalScrollBar()->setValue(h);
            e->verticalScrollBar()->setValue(v);
            e->setUpdatesEnabled(true);
        }
    } restore{editor, h, v, anchor, position};
    // Saving comes first because the reload replaces the editor's content; edits not yet in the
    // database would be lost.
    frame->SaveContentToDb();
    frame->ReloadTopicContent();
}

void TmodGeneral::actnLibraryInsertExecute(TMlrAction&)
{
    IMlrTopicEditorFrame* frame = TopicEditorFrameOfRun();
    TMlrRichViewEdit* editor = frame ? frame->ContentEditor() : nullptr;
    // Insertion needs a current topic, an editor that accepts changes and a selection in the
    // library; if one is missing, nothing is touched.
    if (!winMain || winMain->CurrentIdTopic().isEmpty() || !editor || !editor->CanChange() || !MlrEditor ||
        !HasSelection(TMlrContentTree::Library))
        return;
    TMlrTreeView* view = Trees()->tvLibrary;
    // The selected nodes are remembered in a persistent form, so the selection can be put back
    // after the insertion even if rows have shifted.
    QList<QPersistentModelIndex> kept;
    for (const QModelIndex& i : view->SelectedNodes())
        kept << QPersistentModelIndex(i);
    CancelTreeEdit(TMlrContentTree::Library);
    {
        // All items go in within one update of the editor, and the guard ends it also when an
        // insertion raises.
        editor->BeginUpdate();
        const auto resume = qScopeGuard([editor] { editor->EndUpdate(); });
        Trees()->ForEachLibraryItemSelectedDo([&](const QString& id) { MlrEditor->InsertLibraryItem(editor, id, false); });
    }
    // Nodes that vanished meanwhile have invalid indexes and are skipped. Select adds to the
    // selection without clearing it.
    for (const QPersistentModelIndex& i : kept)
        if (i.isValid())
            view->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The edited topic.

void TmodGeneral::InsertAnotherLibraryItem(TMlrLibraryItemCreation aMode)
{
    if (!FAttachedEditor || !FContentDialogs || !MlrEditor)
        return;
    const QString item = FContentDialogs->CreateLibraryItem(aMode, winMain ? winMain->CurrentIdLibraryItem() : QString());
    // The window may have taken the editor away.
    if (item.isEmpty() || !FAttachedEditor)
        return;
    // The creation window took the focus, so it is given back to the editor before the item goes
    // in at the caret.
    FAttachedEditor->setFocus(Qt::OtherFocusReason);
    MlrEditor->InsertLibraryItem(FAttachedEditor, item, true);
}

void TmodGeneral::actnInsertDocumentInTopicExecute(TMlrAction&)
{
    // The file is first read into a temporary document and reaches the topic as a stream. A file
    // that fails halfway therefore leaves the topic as it was.
    TMlrRichViewEdit* target = FAttachedEditor;
    if (!target || !MlrEditor)
        return;
    QString file;
    {
        // The default extension and folder stay as the dialog has them.
        const QString filter = OpenDialog.Filter;
        // The dialog is shared with other commands, so its filter and filter index are put back
        // after use.
        const int filterIndex = OpenDialog.FilterIndex;
        OpenDialog.Filter = QStringLiteral("All documents|*.doc;*.docx;*.htm;*.html;*.rtf;*.txt|"
                                           "HTML file  (*.html;*.htm)|*.html;*.htm|"
                                           "Text file  (*.txt)|*.txt|"
                                           "Word document  (*.doc;*.docx;*.rtf)|*.doc;*.docx;*.rtf|"
                                           "All Files  (*.*)|*.*");
        // Filter entries count from 1, so this preselects the first, all documents.
        OpenDialog.FilterIndex = 1;
        const bool chosen = OpenDialog.Execute(winMain);
        file = chosen ? OpenDialog.FileName : QString();
        OpenDialog.Filter = filter;
        OpenDialog.FilterIndex = filterIndex;
    }
    if (file.isEmpty())
        return;
    mlr::richtext::MlrRichDocument* temporary = MlrEditor->CreateTemporaryDocument();
    // Frees the temporary document on every way out: the warning, the normal end and an exception.
    struct Free {
        mlr::richtext::MlrRichDocument* d;
        ~Free() { MlrEditor->DestroyTemporaryDocument(d); }
    } free{temporary};
    bool inserted = false;
    try {
        // The damage check comes first and stops the evaluation, so InsertFile isn't called for a
        // damaged document. Without it the archive's bytes would land in the topic as text.
        inserted = !IsDamagedWordDocument(file) && MlrEditor->InsertFile(temporary, file);
    } catch (const std::exception& e) {
        // A file that can't be read is the user's warning below, not an error.
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TmodGeneral.actnInsertDocumentInTopicExecute(\"%1\")").arg(file));
    }
    // A refusal, a damaged document and an exception all end in the same warning.
    if (!inserted) {
        Warn(tr("Some imported files are not recognized by Manulore or already open by other programs. They couldn't "
                "be added to the topic."));
        return;
    }
    QByteArray stream;
    MlrEditor->GetContentAsStream(temporary, stream);
    MlrEditor->InsertStream(target, stream);
    // The inserted content is laid out before the frame is saved.
    target->Format();
    SaveCurrentFrameToDB();
}

void TmodGeneral::actnPictureResetPropertiesExecute(TMlrAction&)
{
    TMlrRichViewEdit* e = FAttachedEditor;
    if (!e || !MlrEditor)
        return;
    // Puts the picture at the caret back to its defaults: no alternative text, its own size,
    // baseline alignment, a padding of 1 and no margins.
    MlrEditor->SetCurrentPictureAltText(e, QString());
    ResetPictureSize(e);
    MlrEditor->SetCurrentPictureVAlign(e, mlrVaBaseline);
    MlrEditor->SetCurrentPicturePadding(e, 1);
    MlrEditor->SetCurrentPictureMarginLeftRight(e, 0);
    MlrEditor->SetCurrentPictureMarginTopBottom(e, 0);
    // Refreshed once at the end, so the ribbon shows the values after all the changes.
    if (FRibbonState)
        FRibbonState->UpdatePictureInfo();
}
