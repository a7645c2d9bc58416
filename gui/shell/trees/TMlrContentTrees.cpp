/*
 * Shows the project's topics, keywords and library items as three trees, each fed by a database
 * table through its own model, caption editor and view link. The views turn keys, clicks, drags
 * and hovering into calls on the one TMlrContentTrees object that owns them. It writes to the
 * topic, keyword and library managers or triggers a named action, and changed rows come back
 * through the table instead of being moved in the view. Bind creates the models, so it must run
 * before anything that reads ids from a tree. A change of topic has two steps: the handler records
 * the node and posts a message, and TocFocusedNodeChanged later takes its id and refreshes the
 * keyword pictures.
 */
#include "gui/shell/trees/TMlrContentTrees.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrLibraryItemsCache.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceHintManager.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/server/MlrProjectIds.h"
#include "gui/shell/MlrShellMessages.h"
#include "gui/shell/TmodGeneral.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QUrl>
#include <utility>

using mlr::dataaware::TMlrDbTreeModel;
using mlr::dataaware::TMlrDbTreeSettings;

namespace {

// Private drag format that marks which tree a drag started in. Mime writes it and IsOwnDrag
// compares it, so nodes of one tree can't be dropped into another.
const char* const kTreeTagMimeType = "application/x-manulore-tree";

// Finds the variable by its caption in the built-in list and returns its id, or an empty string
// when the list has no such entry. Edited needs the id to have the cached variable renewed after a
// topic's caption changes.
QString TopicTitleVariableId()
{
    for (const auto& v : mlr::server::BuiltInVariables)
        if (QLatin1String(v.caption) == QLatin1String("Topic Title"))
            return QLatin1String(v.id);
    return {};
}

using mlr::di::Service;

void LogFailure(const std::exception& e, const QString& title)
{
    if (auto log = Service<IMlrCliServiceDebugLogging>())
        log->LogException(e, title);
}

void NotifyError(const QString& text)
{
    if (auto n = Service<IMlrCliServiceUserNotification>())
        n->NotifyUser(text, mtError, MlrButton(mbOK));
}

// No failure leaves a handler of the event loop: it is logged and shown.
template <class F>
void Guarded(const QString& title, F&& f)
{
    // A failure ends here, so the caller carries on with the line after Guarded. HandleDrop
    // depends on this: its EnableControls must run even when a move throws.
    try {
        f();
    } catch (const std::exception& e) {
        LogFailure(e, title);
        NotifyError(QString::fromUtf8(e.what()));
    }
}

// The enum value is the index into FModels, FDelegates, FLinks, the object names and the tables
// given to Bind, and it is part of the drag tag. All of them count on topics being 0, keywords 1
// and the library 2.
int TreeIndex(TMlrContentTree t) { return static_cast<int>(t); }

// The table Bind asks the data connection for when the caller passes none for this tree.
const char* TableName(TMlrContentTree t)
{
    switch (t) {
    case TMlrContentTree::Toc:
        return "tbl_topics";
    case TMlrContentTree::Keywords:
        return "tbl_keywords";
    default:
        return "tbl_libraryitems";
    }
}

TMlrDataCtrlGroup GroupOf(TMlrContentTree t)
{
    switch (t) {
    case TMlrContentTree::Toc:
        return dcgTopics;
    case TMlrContentTree::Keywords:
        return dcgKeywors;
    default:
        return dcgLibrary;
    }
}

// The message that makes a tree drop its open caption edit. HandleDrop sends it to all forms and
// frames, and event() answers it, so both sides must take it from here.
int CancelMessage(TMlrContentTree t)
{
    switch (t) {
    case TMlrContentTree::Toc:
        return CM_CancelTocEdit;
    case TMlrContentTree::Keywords:
        return CM_CancelKeywordsEdit;
    default:
        return CM_CancelLibraryEdit;
    }
}

TMlrDbTreeSettings SettingsOf(TMlrContentTree t)
{
    TMlrDbTreeSettings s;
    s.parentField = QStringLiteral("idparent");
    // Rows whose parent field holds this value are the top nodes of the tree.
    s.rootValue = mlr::server::NoParentId;
    switch (t) {
    case TMlrContentTree::Toc:
        s.keyField = QStringLiteral("idtopics");
        // Topics follow the stored order field, so moving one beside another is lasting. Keywords
        // and library items are sorted by caption as text instead, and a new caption can change
        // their place.
        s.sortField = QStringLiteral("order");
        // The positions matter: Edited takes column 1 as the help id and column 2 as the help
        // context, and SetTocTreeViewExtendedMode hides and shows these two by number.
        s.columns = {{QStringLiteral("caption"), QStringLiteral("Title")},
                     {QStringLiteral("helpid"), QStringLiteral("Help ID")},
                     {QStringLiteral("helpcontext"), QStringLiteral("Help Context")}};
        break;
    case TMlrContentTree::Keywords:
        s.keyField = QStringLiteral("idkeywords");
        s.sortField = QStringLiteral("caption");
        s.sortAsText = true;
        s.columns = {{QStringLiteral("caption"), QString()}};
        break;
    case TMlrContentTree::Library:
        s.keyField = QStringLiteral("idlibraryitems");
        s.sortField = QStringLiteral("caption");
        s.sortAsText = true;
        s.columns = {{QStringLiteral("caption"), QString()}};
        break;
    }
    return s;
}

// The keys of the trees' table: tree, key, modifiers, action.
struct KeyAction {
    TMlrContentTree tree;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* action;
};
// HandleKey compares the modifiers exactly, so Ctrl+Insert and Ctrl+Shift+Insert are different
// rows, and the Enter key of the number pad needs its own row because Qt adds KeypadModifier to
// it. The action names are looked up at run time; a name without an action leaves the key to the
// tree's normal handling.
const KeyAction kKeyActions[] = {
    {TMlrContentTree::Toc, Qt::Key_Left, Qt::ControlModifier, "actnMoveLeft"},
    {TMlrContentTree::Toc, Qt::Key_Up, Qt::ControlModifier, "actnMoveUp"},
    {TMlrContentTree::Toc, Qt::Key_Right, Qt::ControlModifier, "actnMoveRight"},
    {TMlrContentTree::Toc, Qt::Key_Down, Qt::ControlModifier, "actnMoveDown"},
    {TMlrContentTree::Toc, Qt::Key_Insert, Qt::ControlModifier, "actnTocAdd"},
    {TMlrContentTree::Toc, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier, "actnTocAddChild"},
    {TMlrContentTree::Toc, Qt::Key_Delete, Qt::ControlModifier, "actnTocDelete"},
    {TMlrContentTree::Keywords, Qt::Key_Left, Qt::ControlModifier, "actnKeywordMoveLeft"},
    {TMlrContentTree::Keywords, Qt::Key_Right, Qt::ControlModifier, "actnKeywordMoveRight"},
    {TMlrContentTree::Keywords, Qt::Key_Insert, Qt::ControlModifier, "actnKeywordAdd"},
    {TMlrContentTree::Keywords, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier, "actnKeywordAddChild"},
    {TMlrContentTree::Keywords, Qt::Key_Delete, Qt::ControlModifier, "actnKeywordDelete"},
    {TMlrContentTree::Library, Qt::Key_Return, Qt::ControlModifier, "actnLibraryEdit"},
    {TMlrContentTree::Library, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, "actnLibraryEdit"},
    {TMlrContentTree::Library, Qt::Key_Delete, Qt::ControlModifier, "actnLibraryDelete"},
};

// Nodes are remembered and compared by their first column, so a click on a topic's Help ID cell
// counts as a click on that topic. An invalid index stays invalid.
QModelIndex Column0(const QModelIndex& i) { return i.siblingAtColumn(0); }

} // namespace

// The in-place editor of the trees: remembers the edit, validates library captions while
// the user confirms them, and cancels a library edit that loses the focus.
class TMlrTreeCaptionDelegate : public QStyledItemDelegate {
public:
    TMlrTreeCaptionDelegate(TMlrContentTrees* trees, TMlrContentTree kind, QObject* parent)
        : QStyledItemDelegate(parent), FTrees(trees), FKind(kind)
    {
    }
    // Qt declares this method const, which is why the editor and its index are kept in mutable
    // members.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        FEditor = editor;
        FIndex = index;
        if (FKind == TMlrContentTree::Library) {
            // Edited compares the entered text with this value and writes nothing when the caption
            // was left as it was.
            FTrees->FPreviousTvLibraryValue = index.data(Qt::EditRole).toString();
            if (auto hint = Service<IMlrCliServiceHintManager>())
                hint->Hide();
        }
        return editor;
    }
    // The base class deletes the editor later, not at once, so the pointer is cleared here
    // already. The comparison keeps a newer editor remembered if an older one is destroyed after
    // it.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        if (editor == FEditor)
            FEditor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }
    // Closes the editor without emitting commitData, so the typed text is dropped and Edited is
    // never called for it. Does nothing when no edit is open.
    void Cancel()
    {
        if (FEditor)
            emit const_cast<TMlrTreeCaptionDelegate*>(this)->closeEditor(FEditor, QAbstractItemDelegate::RevertModelCache);
    }
    QWidget* Editor() const { return FEditor; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* line = qobject_cast<QLineEdit*>(object);
        if (FKind == TMlrContentTree::Library && line && line == FEditor) {
            if (event->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                // Swallowing the key keeps the base class from committing: the edit stays open
                // with the corrected caption, and the user has to press Enter again to accept it.
                if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !ValidLibraryCaption(line))
                    return true;
            } else if (event->type() == QEvent::FocusOut && !FValidating) {
                // The base class would commit the text when the focus leaves. For the library the
                // edit is closed unsaved instead, and returning true keeps the base class from
                // seeing the event.
                emit closeEditor(line, QAbstractItemDelegate::RevertModelCache);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // The caption the library would store for the entry; a different one replaces the
    // entry, with the message, and the edit stays open.
    bool ValidLibraryCaption(QLineEdit* line)
    {
        const QString entered = line->text();
        // An empty text or a missing cache counts as valid here; the key then goes on to the base
        // class and the edit is committed as usual.
        if (entered.isEmpty() || !MlrLibraryItemsCache)
            return true;
        const QString id = FIndex.data(TMlrDbTreeModel::IdRole).toString();
        const QString unique = MlrLibraryItemsCache->GenerateUniqueCaption(entered, {id});
        if (unique == entered)
            return true;
        line->setText(unique);
        // The message box takes the focus from the line edit. Without this flag, eventFilter would
        // see that as leaving the edit and close it before the user could check the corrected
        // name.
        FValidating = true;
        NotifyError(QStringLiteral("Invalid name. The library item name entered was invalid or already used and has been corrected "
                                   "from \"%1\" to \"%2\". Please check the library item name.")
                        .arg(entered, unique));
        FValidating = false;
        line->setFocus();
        return false;
    }

    TMlrContentTrees* FTrees;
    TMlrContentTree FKind;
    // A guarded pointer turns null when Qt deletes the editor by itself, so Cancel and Editor
    // never work on a deleted widget.
    mutable QPointer<QWidget> FEditor;
    // A persistent index follows its row when rows are inserted or moved during the edit, so the
    // id read while validating is still that of the edited entry.
    mutable QPersistentModelIndex FIndex;
    bool FValidating = false;
};

// ---------------------------------------------------------------------------------------
// The views.

TMlrTreeView::TMlrTreeView(TMlrContentTrees* owner, TMlrContentTree kind, QWidget* parent)
    : QTreeView(parent), FOwner(owner), FKind(kind)
{
    static const char* const names[] = {"tvToc", "tvKeywords", "tvLibrary"};
    setObjectName(QLatin1String(names[TreeIndex(kind)]));
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // No editor on a first click or a typed letter: letters search, and Qt's own
    // selected-click edit would open on the first click into a tree that had no focus.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    FSecondClickEdit.setSingleShot(true);
    // Opens the caption edit after a second, slow click on the focused node. The timer leaves time
    // for a double-click to arrive first; when it runs out, the node must still be the current one
    // and no other edit may be open.
    connect(&FSecondClickEdit, &QTimer::timeout, this, [this] {
        if (FSecondClickIndex.isValid() && Column0(FSecondClickIndex) == Column0(currentIndex()) && !IsEditing())
            edit(FSecondClickIndex);
    });
    setSortingEnabled(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Topics are moved one at a time, and HandleDrop counts on it by taking just the first moved
    // node. Keywords and library items can be selected and moved in groups.
    setSelectionMode(kind == TMlrContentTree::Toc ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    // The library needs mouse moves without a pressed button too, because they drive its preview
    // hint.
    setMouseTracking(kind == TMlrContentTree::Library);
}

// Returns the selected nodes in the order the user selected them, not in tree order: selecting C
// and then A gives C, A. Dropping nodes and ForEachSelectedDo both work through them in this
// order. Entries whose rows are gone have become invalid and are skipped.
QModelIndexList TMlrTreeView::SelectedNodes() const
{
    // By sets of the rows selected whole and of those listed: asking the selection model
    // about each node costs a walk of its every range, and thousands of nodes are selected.
    const QModelIndexList rows = mlr::dataaware::SelectedRows(*selectionModel());
    const QSet<QModelIndex> whole(rows.cbegin(), rows.cend());
    QModelIndexList out;
    QSet<QModelIndex> listed;
    for (const QPersistentModelIndex& p : FSelectionOrder) {
        const QModelIndex i(p);
        if (p.isValid() && (whole.contains(i) || selectionModel()->isSelected(i))) {
            out << i;
            listed.insert(i);
        }
    }
    // Anything the order missed (a selection restored by the model) follows in tree order.
    for (const QModelIndex& i : rows)
        if (!listed.contains(i)) {
            out << i;
            listed.insert(i);
        }
    return out;
}

// Keeps FSelectionOrder in step with the selection: deselected nodes are taken out and new ones go
// to the end. With A and B selected in that order, deselecting and selecting A again gives B, A.
// Just column 0 counts, or a topic would be listed once for each of its columns.
void TMlrTreeView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    // Through sets, so that a selection of thousands of nodes is kept in linear time.
    QSet<QModelIndex> gone;
    for (const QModelIndex& i : deselected.indexes())
        if (i.column() == 0)
            gone.insert(i);
    if (!gone.isEmpty())
        FSelectionOrder.removeIf([&](const QPersistentModelIndex& p) { return p.isValid() && gone.contains(QModelIndex(p)); });
    QSet<QModelIndex> listed;
    for (const QPersistentModelIndex& p : FSelectionOrder)
        if (p.isValid())
            listed.insert(QModelIndex(p));
    for (const QModelIndex& i : selected.indexes())
        if (i.column() == 0 && !listed.contains(i)) {
            FSelectionOrder << QPersistentModelIndex(i);
            listed.insert(i);
        }
}

// Replaces Qt's search so that nodes inside collapsed branches are found too. It looks for
// captions that begin with the typed text, ignoring case, and wraps around at the end. With five
// nodes and the focus on index 3, one letter checks 4, 0, 1, 2, 3. When nothing matches, the focus
// stays where it is.
void TMlrTreeView::keyboardSearch(const QString& search)
{
    auto* m = qobject_cast<TMlrDbTreeModel*>(model());
    if (!m || search.isEmpty())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Letters typed within the system's input interval extend the search text; after a longer
    // pause the next letter starts a new one.
    if (now - FLastSearch > QApplication::keyboardInputInterval())
        FSearch.clear();
    FLastSearch = now;
    FSearch += search;
    const QModelIndexList all = m->AllIndexes();
    if (all.isEmpty())
        return;
    // Without a current node indexOf gives -1, which becomes 0 so that the modulo below never
    // works on a negative start.
    const int from = std::max<int>(0, static_cast<int>(all.indexOf(Column0(currentIndex()))));
    // A single letter looks from the next node on, a longer text from the focused one.
    const int start = FSearch.size() == 1 ? from + 1 : from;
    for (int k = 0; k < all.size(); ++k) {
        const QModelIndex i = all[(start + k) % all.size()];
        if (i.data(Qt::DisplayRole).toString().startsWith(FSearch, Qt::CaseInsensitive)) {
            // The node found may lie in collapsed branches, so its ancestors are opened before it
            // becomes current and is scrolled to.
            for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
                expand(p);
            setCurrentIndex(i);
            scrollTo(i);
            return;
        }
    }
}

// Gives the place of the node's picture in viewport coordinates, by filling a style option and
// asking the style where it draws the decoration. The result is empty for an invalid index or a
// node without a picture, so a click test against it fails and the tooltip reserves no room for
// it.
QRect TMlrTreeView::ImageRect(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(Column0(index));
    const QVariant deco = index.data(Qt::DecorationRole);
    if (!deco.canConvert<QIcon>() || deco.value<QIcon>().isNull())
        return {};
    option.index = Column0(index);
    option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.icon = deco.value<QIcon>();
    option.decorationSize = iconSize().isValid() ? iconSize() : QSize(16, 16);
    option.text = index.data().toString();
    return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
}

// The cell of column 0 begins after the indentation, so anything left of it is the indent or the
// expand mark. Clicks there must neither start a caption edit nor run the double-click action.
bool TMlrTreeView::InIndent(const QModelIndex& index, const QPoint& pos) const
{
    return index.isValid() && pos.x() < visualRect(Column0(index)).left();
}

// The owner gets the key before Qt does, except while a caption is edited, when the keys belong to
// the editor. Any key also calls off an edit that a slow second click has scheduled.
void TMlrTreeView::keyPressEvent(QKeyEvent* event)
{
    FSecondClickEdit.stop();
    if (!IsEditing() && FOwner->HandleKey(this, event))
        return;
    QTreeView::keyPressEvent(event);
}

void TMlrTreeView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex i = indexAt(event->position().toPoint());
    FSecondClickEdit.stop();
    // A press into a tree without the focus gives it the focus just before it arrives.
    const bool hadFocus = hasFocus() && !std::exchange(FFocusedByPress, false);
    // This has to be worked out before the base class handles the press, because that makes the
    // clicked node current and every click would then look like one on the focused node. Ctrl and
    // Shift are left out as they change the selection.
    FPressOnFocusedNode = hadFocus && i.isValid() && Column0(i) == Column0(currentIndex()) && event->button() == Qt::LeftButton &&
                          !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) && !InIndent(i, event->position().toPoint());
    if (FKind == TMlrContentTree::Keywords && event->button() == Qt::LeftButton && i.isValid() &&
        ImageRect(i).contains(event->position().toPoint())) {
        FPressOnFocusedNode = false; // a click on the picture toggles, it edits nothing
        // The base class runs first, so the clicked keyword is already current when its
        // association is toggled and the state of the association action fits it.
        QTreeView::mousePressEvent(event);
        FOwner->HandleImageClick(FKind, Column0(i));
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TMlrTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex i = indexAt(event->position().toPoint());
    // The flag is taken and cleared in one step, so a press counts for one release only. The node
    // must also be editable, which keeps the fixed top nodes of keywords and library out.
    const bool second = std::exchange(FPressOnFocusedNode, false) && event->button() == Qt::LeftButton && i.isValid() &&
                        Column0(i) == Column0(currentIndex()) && (model()->flags(i) & Qt::ItemIsEditable);
    QTreeView::mouseReleaseEvent(event);
    if (second && state() != QAbstractItemView::DraggingState) {
        FSecondClickIndex = i;
        FSecondClickEdit.start(QApplication::doubleClickInterval());
    }
}

// Qt delivers the focus before the press that caused it, so hasFocus alone would already be true
// in that press. The first click into the tree sets this flag and is treated as a mere focus
// click; the next click on the same node finds it cleared and may start the edit.
void TMlrTreeView::focusInEvent(QFocusEvent* event)
{
    FFocusedByPress = event->reason() == Qt::MouseFocusReason;
    QTreeView::focusInEvent(event);
}

// A scheduled edit was meant for the node being left, so it is dropped with the change.
void TMlrTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    FSecondClickEdit.stop();
    QTreeView::currentChanged(current, previous);
}

// The first click of the pair may have scheduled a caption edit, which is called off here.
// Keywords and library items run an action instead of Qt's expanding and collapsing; topics keep
// Qt's behaviour, and so do double-clicks in the indent.
void TMlrTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    FSecondClickEdit.stop();
    const QModelIndex i = indexAt(event->position().toPoint());
    if (i.isValid() && !InIndent(i, event->position().toPoint()) && FKind != TMlrContentTree::Toc) {
        FOwner->HandleDoubleClick(FKind, Column0(i));
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void TMlrTreeView::mouseMoveEvent(QMouseEvent* event)
{
    if (FKind == TMlrContentTree::Library) {
        if (IsEditing()) {
            if (auto hint = Service<IMlrCliServiceHintManager>())
                hint->Hide();
        } else {
            FOwner->HandleLibraryHover(Column0(indexAt(event->position().toPoint())));
        }
    }
    QTreeView::mouseMoveEvent(event);
}

void TMlrTreeView::leaveEvent(QEvent* event)
{
    if (FKind == TMlrContentTree::Library)
        FOwner->HandleLibraryLeave();
    QTreeView::leaveEvent(event);
}

// Whether the caption column should fill the tree depends on the viewport width, so the columns
// are fitted again after the base class has applied the new size.
void TMlrTreeView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    FOwner->FitColumns(FKind);
}

// Files are taken by the library alone and only if every URL is a local file: one web address
// among ten files refuses the whole drag, and an empty list is refused too. Anything else must
// have started in this same tree.
bool TMlrTreeView::AcceptsDrag(const QMimeData* mime) const
{
    if (!mime)
        return false;
    if (FKind == TMlrContentTree::Library && mime->hasUrls()) {
        for (const QUrl& u : mime->urls())
            if (!u.isLocalFile())
                return false;
        return !mime->urls().isEmpty();
    }
    return FOwner->IsOwnDrag(FKind, mime);
}

// Drags of this tree go to the view (for its drop indicator); local files to the library.
template <class E, class Base>
void TMlrTreeView::DragOver(E* event, Base base)
{
    if (!AcceptsDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    if (event->mimeData()->hasUrls() && !FOwner->IsOwnDrag(FKind, event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    base(event);
}

void TMlrTreeView::dragEnterEvent(QDragEnterEvent* event) { DragOver(event, [this](QDragEnterEvent* e) { QTreeView::dragEnterEvent(e); }); }

void TMlrTreeView::dragMoveEvent(QDragMoveEvent* event) { DragOver(event, [this](QDragMoveEvent* e) { QTreeView::dragMoveEvent(e); }); }

void TMlrTreeView::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    // The base class's dropEvent is never called, so what it would tidy up after a drag is done
    // here: the scrolling, the dragging state and the painted drop indicator. It comes before the
    // check below so that a refused drop is tidied up as well.
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    viewport()->update();
    if (!AcceptsDrag(mime)) {
        event->ignore();
        return;
    }
    // The tree moves nothing itself: the source is told the drop copied, so it removes
    // nothing, and the rows come back through the table.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (FKind == TMlrContentTree::Library && mime->hasUrls() && !FOwner->IsOwnDrag(FKind, mime)) {
        QStringList files;
        for (const QUrl& u : mime->urls())
            files << u.toLocalFile();
        FOwner->HandleFilesDropped(files);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QModelIndex target = Column0(indexAt(pos));
    if (!target.isValid())
        return;
    // Where on the node: the band at its top and bottom edge means beside it.
    const QRect rect = visualRect(target);
    // The edge band is about a fifth of the row, kept between 2 and 12 pixels. A row 22 pixels
    // high gets 4: offsets 0 to 3 mean before the node, 18 to 21 after it, and 4 to 17 make the
    // dropped nodes its children.
    const int margin = std::clamp(static_cast<int>(rect.height() / 5.5), 2, 12);
    int mode = TMlrContentTrees::amAddChild;
    QModelIndex attach = target;
    if (pos.y() - rect.top() < margin) {
        mode = TMlrContentTrees::amInsert;
    } else if (rect.bottom() - pos.y() < margin) {
        // After a node means before its next sibling, not before the next visible row, so the
        // lower edge of an expanded node stays on that node's level instead of leading among its
        // children. The last sibling has no follower and is passed on itself with amAdd.
        const QModelIndex next = target.sibling(target.row() + 1, 0);
        if (next.isValid()) {
            mode = TMlrContentTrees::amInsert;
            attach = next;
        } else {
            mode = TMlrContentTrees::amAdd;
        }
    }
    // The nodes come from the current selection and not from the drag data. That fits because
    // AcceptsDrag has let through only a drag that started in this tree.
    FOwner->HandleDrop(FKind, attach, mode, SelectedNodes());
}

bool TMlrTreeView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && FKind != TMlrContentTree::Library) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex i = indexAt(help->pos());
        const QString text = i.data().toString();
        const QRect r = visualRect(i);
        // A hint only for a text the cell cuts.
        const int room = r.width() - (ImageRect(i).isValid() ? ImageRect(i).width() + 8 : 6);
        // The room is the cell width less the picture and 8 pixels, or less 6 without a picture.
        // In a cell 120 wide with a picture of 16 that leaves 96, so a text 100 wide gets a hint
        // and one 90 wide doesn't. An invalid index always ends in hiding the tip.
        if (i.isValid() && !text.isEmpty() && fontMetrics().horizontalAdvance(text) > room)
            QToolTip::showText(help->globalPos(), text, this, r);
        else
            QToolTip::hideText();
        return true;
    }
    return QTreeView::viewportEvent(event);
}

// ---------------------------------------------------------------------------------------
// The trees.

TMlrContentTrees::TMlrContentTrees(QObject* anOwner, QWidget* aParentWidget, bool aHosted)
    : QObject(aParentWidget), FOwner(anOwner), FHosted(aHosted)
{
    setObjectName(QStringLiteral("ContentTrees"));
    tvToc = new TMlrTreeView(this, TMlrContentTree::Toc, aParentWidget);
    tvKeywords = new TMlrTreeView(this, TMlrContentTree::Keywords, aParentWidget);
    tvLibrary = new TMlrTreeView(this, TMlrContentTree::Library, aParentWidget);
    if (FHosted)
        return;
    mlr::RegisterFrame(this);
    if (auto events = Service<IMlrCliServiceEvents>()) {
        FSubscriptions += events->OnBeforeProjectSave().Subscribe([this] { SaveTreeViewsStatuses(); });
        FSubscriptions += events->OnAfterProjectOpen().Subscribe([this] { LoadTreeViewsStatuses(); });
    }
}

// The keys under which the states lie in the project's metadata. LoadTreeViewsStatuses must use
// the same three; changing one on either side loses the states stored so far.
void TMlrContentTrees::SaveTreeViewsStatuses()
{
    SaveTreeViewsStatus(TMlrContentTree::Toc, QStringLiteral("StatusToc"));
    SaveTreeViewsStatus(TMlrContentTree::Keywords, QStringLiteral("StatusKw"));
    SaveTreeViewsStatus(TMlrContentTree::Library, QStringLiteral("StatusLib"));
}

void TMlrContentTrees::LoadTreeViewsStatuses()
{
    LoadTreeViewsStatus(TMlrContentTree::Toc, QStringLiteral("StatusToc"));
    LoadTreeViewsStatus(TMlrContentTree::Keywords, QStringLiteral("StatusKw"));
    LoadTreeViewsStatus(TMlrContentTree::Library, QStringLiteral("StatusLib"));
}

TMlrContentTrees::~TMlrContentTrees()
{
    // The subscriptions hold lambdas that capture this object, so they are cut before anything
    // else is taken apart.
    FSubscriptions.DisconnectAll();
    mlr::RegisterFrame(this, true);
    // The models are children of this object and are deleted only by the QObject destructor, after
    // the members here are gone. Letting go of the tables first keeps later table changes from
    // reaching the models' hooks, which call into this object.
    for (auto* m : FModels)
        if (m)
            m->SetCursor(nullptr);
}

TMlrTreeView* TMlrContentTrees::View(TMlrContentTree aTree) const
{
    switch (aTree) {
    case TMlrContentTree::Toc:
        return tvToc;
    case TMlrContentTree::Keywords:
        return tvKeywords;
    default:
        return tvLibrary;
    }
}

// Null until Bind has set up the tree.
TMlrDbTreeModel* TMlrContentTrees::Model(TMlrContentTree aTree) const { return FModels[TreeIndex(aTree)]; }

QString TMlrContentTrees::LibraryItemsMimeType() { return QStringLiteral("application/x-manulore-libraryitems"); }

// Connects the trees to their tables. A table passed as null is fetched from the data connection,
// if there is one. Calling it again is allowed: the models and delegates are made only once, and
// just the tables are exchanged.
void TMlrContentTrees::Bind(mlr::data::MemTable* aTopics, mlr::data::MemTable* aKeywords, mlr::data::MemTable* aLibrary)
{
    mlr::data::MemTable* given[3] = {aTopics, aKeywords, aLibrary};
    // Keywords, then the library, then the topics.
    for (TMlrContentTree t : {TMlrContentTree::Keywords, TMlrContentTree::Library, TMlrContentTree::Toc}) {
        const int k = TreeIndex(t);
        if (!FModels[k])
            SetupTree(t);
        mlr::data::MemTable* cursor = given[k];
        if (!cursor && modDataConnection)
            cursor = modDataConnection->GetTable(QLatin1String(TableName(t)));
        FModels[k]->SetCursor(cursor);
    }
    SetTocTreeViewExtendedMode(false);
    for (TMlrContentTree t : {TMlrContentTree::Keywords, TMlrContentTree::Library, TMlrContentTree::Toc})
        FitColumns(t);
}

// Makes the model, delegate and view link of one tree. The model is general; what sets the trees
// apart comes in through its hooks for roles, flags, edits and drag data, each of which passes the
// tree's kind on.
void TMlrContentTrees::SetupTree(TMlrContentTree aTree)
{
    const int k = TreeIndex(aTree);
    TMlrTreeView* view = View(aTree);
    auto* model = new TMlrDbTreeModel(SettingsOf(aTree), this);
    model->RoleHook = [this, aTree](const QModelIndex& i, int role) { return Role(aTree, i, role); };
    model->FlagsHook = [this, aTree](const QModelIndex& i, Qt::ItemFlags f) { return Flags(aTree, i, f); };
    model->EditHandler = [this, aTree](const QModelIndex& i, const QVariant& v) { return Edited(aTree, i, v); };
    model->MimeHook = [this, aTree](const QModelIndexList& l) { return Mime(aTree, l); };
    FModels[k] = model;
    FDelegates[k] = new TMlrTreeCaptionDelegate(this, aTree, view);
    view->setItemDelegate(FDelegates[k]);
    FLinks[k] = new mlr::dataaware::TMlrDbTreeViewLink(view, model);
    if (aTree != TMlrContentTree::Toc)
        view->setHeaderHidden(true);
    view->header()->setSectionsClickable(false);
    view->header()->setSectionsMovable(false);
    // A view gets its selection model together with its model, so this connection has to come
    // after the link. Connecting earlier would find no selection model to listen to.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, aTree](const QModelIndex& current) {
        switch (aTree) {
        case TMlrContentTree::Toc:
            OnTocCurrentChanged(Column0(current));
            break;
        case TMlrContentTree::Keywords:
            OnKeywordCurrentChanged(Column0(current));
            break;
        case TMlrContentTree::Library:
            OnLibraryCurrentChanged(Column0(current));
            break;
        }
    });
    // The default pictures of topics follow their expansion.
    if (aTree == TMlrContentTree::Toc) {
        // Not while a stored state is applied: a single cell's change lays the tree out at once,
        // which would make every further expansion lay it out again.
        auto refresh = [this, model](const QModelIndex& i) {
            if (!FApplyingStatus)
                emit model->dataChanged(i, i, {Qt::DecorationRole});
        };
        connect(view, &QTreeView::expanded, this, refresh);
        connect(view, &QTreeView::collapsed, this, refresh);
    }
}

// Picks the picture of a node, or -1 for an invalid index or a tree not yet set up. Top nodes have
// fixed ones. A topic's own iconindex wins unless it is missing or -1; otherwise it gets 8 without
// children, 1 when expanded and 0 when collapsed.
int TMlrContentTrees::ImageIndex(TMlrContentTree aTree, const QModelIndex& anIndex) const
{
    const QModelIndex i = Column0(anIndex);
    auto* m = Model(aTree);
    if (!i.isValid() || !m)
        return -1;
    if (!i.parent().isValid())
        return aTree == TMlrContentTree::Toc ? 42 : 0;
    switch (aTree) {
    case TMlrContentTree::Toc: {
        const QVariant icon = m->FieldValue(i, QStringLiteral("iconindex"));
        const int own = icon.isValid() ? icon.toInt() : -1;
        if (own != -1)
            return own;
        if (!m->hasChildren(i))
            return 8;
        return tvToc->isExpanded(i) ? 1 : 0;
    }
    case TMlrContentTree::Keywords:
        // Keywords linked to the current topic show picture 2, the others 1. The list is refreshed
        // by UpdateKeywordsAssociation, so this stays a lookup in memory while painting.
        return FCurrentKeywordsAssociated.contains(m->IdOf(i)) ? 2 : 1;
    case TMlrContentTree::Library:
        // The kind field is used as the picture number directly, so the kinds and the order of the
        // pictures must agree.
        return m->FieldValue(i, QStringLiteral("kind")).toInt();
    }
    return -1;
}

// The model's hook for values the table doesn't hold: pictures, the names of the fixed top nodes
// and the look of hidden topics. An empty QVariant means this hook has nothing to add for the
// role.
QVariant TMlrContentTrees::Role(TMlrContentTree aTree, const QModelIndex& anIndex, int aRole) const
{
    auto* m = Model(aTree);
    const QString id = m->IdOf(anIndex);
    switch (aRole) {
    case TMlrDbTreeModel::ImageIndexRole:
        return anIndex.column() == 0 ? QVariant(ImageIndex(aTree, anIndex)) : QVariant();
    case Qt::DecorationRole:
        if (anIndex.column() == 0 && NodeIcon) {
            const QIcon icon = NodeIcon(aTree, ImageIndex(aTree, anIndex));
            if (!icon.isNull())
                return icon;
        }
        return {};
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The fixed name replaces the caption on screen only. The edit role still gives the stored
        // value, which is also what Mime puts into the drag text.
        if (aTree == TMlrContentTree::Keywords && id == ProjectKeywordId && aRole == Qt::DisplayRole)
            return QStringLiteral("Project keywords");
        if (aTree == TMlrContentTree::Library && id == mlr::server::ProjectLibraryItemId && aRole == Qt::DisplayRole)
            return QStringLiteral("Library items");
        if (aTree == TMlrContentTree::Toc && anIndex.column() > 0 && id == ProjectTopicId)
            return QString(QLatin1String(""));
        return {};
    case Qt::FontRole:
    case Qt::ForegroundRole:
    case Qt::BackgroundRole: {
        // Topics hidden altogether are drawn in white italics on gray, those hidden only in the
        // table of contents in gray italics on the normal background. The project's own node and
        // other visibilities keep the default look.
        if (aTree != TMlrContentTree::Toc || id == ProjectTopicId || !anIndex.parent().isValid())
            return {};
        const int visibility = m->FieldValue(anIndex, QStringLiteral("visibility")).toInt();
        if (visibility != tvHidden && visibility != tvHiddenInToc)
            return {};
        if (aRole == Qt::FontRole) {
            QFont f = tvToc->font();
            f.setItalic(true);
            return f;
        }
        if (aRole == Qt::ForegroundRole)
            return QColor(visibility == tvHidden ? Qt::white : Qt::gray);
        return visibility == tvHidden ? QVariant(QColor(Qt::gray)) : QVariant();
    }
    default:
        return {};
    }
}

// Decides which cells can be edited, overriding whatever flag the model passed in. The project
// topic allows its caption but not its help columns. The top nodes of keywords and library are
// fixed, and so are library items that are system variables.
Qt::ItemFlags TMlrContentTrees::Flags(TMlrContentTree aTree, const QModelIndex& anIndex, Qt::ItemFlags aFlags) const
{
    auto* m = Model(aTree);
    const QString id = m->IdOf(anIndex);
    bool editable = false;
    switch (aTree) {
    case TMlrContentTree::Toc:
        editable = anIndex.column() == 0 || id != ProjectTopicId;
        break;
    case TMlrContentTree::Keywords:
        editable = anIndex.parent().isValid() && id != ProjectKeywordId;
        break;
    case TMlrContentTree::Library:
        editable = anIndex.parent().isValid() && id != mlr::server::ProjectLibraryItemId &&
                   m->FieldValue(anIndex, QStringLiteral("kind")).toInt() != likSystemVariable;
        break;
    }
    return editable ? aFlags | Qt::ItemIsEditable : aFlags & ~Qt::ItemIsEditable;
}

// Takes a confirmed edit and hands it to the manager of the tree's data. It returns false even
// after a successful write, because the model itself has stored nothing: the new value arrives
// through the table. A failure is logged and shown, and the old value stays.
bool TMlrContentTrees::Edited(TMlrContentTree aTree, const QModelIndex& anIndex, const QVariant& aValue)
{
    // The value goes to the row that was edited, whatever is current meanwhile.
    const QString id = Model(aTree)->IdOf(anIndex);
    const QString text = aValue.isValid() ? aValue.toString() : QString();
    const int column = anIndex.column();
    Guarded(QStringLiteral("TwinMain.TreeEdited(\"%1\")").arg(id), [&] {
        switch (aTree) {
        case TMlrContentTree::Toc:
            if (!MlrTopics)
                return;
            if (column == 0) {
                MlrTopics->SetTopicCaption(id, text);
                // Library items that show the topic's title are cached, so the cached variable has
                // to be renewed along with the caption.
                if (auto events = Service<IMlrCliServiceEvents>())
                    events->OnLibraryItemCacheInvalidationNeeded().Invoke(QStringList{TopicTitleVariableId()});
            } else if (column == 1) {
                MlrTopics->SetTopicHelpId(id, text);
            } else if (column == 2) {
                bool ok = false;
                // A text that isn't a whole number is stored as 0: "42" gives 42, while "12a" and
                // an empty cell give 0.
                const int value = text.toInt(&ok);
                MlrTopics->SetTopicHelpContext(id, ok ? value : 0);
            }
            break;
        case TMlrContentTree::Keywords:
            if (MlrKeywords)
                MlrKeywords->SetKeywordCaption(id, text);
            break;
        case TMlrContentTree::Library:
            if (MlrLibraryItems && text != FPreviousTvLibraryValue)
                MlrLibraryItems->SetItemCaption(id, text);
            break;
        }
    });
    FitColumns(aTree);
    return false;
}

// Builds the drag data: the captions as plain text, one to a line, and the tag of the source tree.
// The library adds the item ids in a format of its own.
QMimeData* TMlrContentTrees::Mime(TMlrContentTree aTree, const QModelIndexList& anIndexes) const
{
    auto* mime = new QMimeData();
    QStringList captions, ids;
    QModelIndexList nodes;
    // A selected topic row arrives as one index per column; keeping column 0 only lists each node
    // once.
    for (const QModelIndex& i : anIndexes)
        if (i.column() == 0)
            nodes << i;
    for (const QModelIndex& i : nodes) {
        captions << i.data(Qt::EditRole).toString();
        ids << Model(aTree)->IdOf(i);
    }
    mime->setText(captions.join(QLatin1Char('\n')));
    if (aTree == TMlrContentTree::Library)
        mime->setData(LibraryItemsMimeType(), ids.join(QLatin1Char('\n')).toUtf8());
    // Which tree of which window the drag comes from.
    mime->setData(QLatin1String(kTreeTagMimeType),
                  QStringLiteral("%1:%2").arg(reinterpret_cast<quintptr>(this)).arg(TreeIndex(aTree)).toLatin1());
    return mime;
}

// The tag is this object's address and the tree's index, such as "94210:1" for a keywords tree.
// Two windows have different addresses, so a node dragged from another window's keywords tree is
// refused as well.
bool TMlrContentTrees::IsOwnDrag(TMlrContentTree aTree, const QMimeData* aMime) const
{
    return aMime && aMime->data(QLatin1String(kTreeTagMimeType)) ==
                        QStringLiteral("%1:%2").arg(reinterpret_cast<quintptr>(this)).arg(TreeIndex(aTree)).toLatin1();
}

// Moves nodes to a place relative to the attach node. The ids are collected before anything moves,
// because the first move can change the rows and leave the indexes pointing elsewhere. An
// exception in one move ends the loop, so the nodes after it stay where they were.
void TMlrContentTrees::HandleDrop(TMlrContentTree aTree, const QModelIndex& anAttachNode, int anAttachMode,
                                  const QModelIndexList& aMovedNodes)
{
    if (aMovedNodes.isEmpty())
        return;
    auto* m = Model(aTree);
    QStringList moved;
    for (const QModelIndex& i : aMovedNodes)
        moved << m->IdOf(i);
    const QString attach = m->IdOf(anAttachNode);
    // An open caption edit belongs to a row that may be about to move, so it is cancelled in all
    // windows first.
    mlr::SendMessageToFormsAndFrames(CancelMessage(aTree), 0, 0);
    mlr::data::MemTable* table = m->Cursor();
    // The views are held still during the moves and refreshed once by EnableControls below. The
    // two calls must stay paired on every path.
    if (table)
        table->DisableControls();
    Guarded(QStringLiteral("TwinMain.TreeMoveTo"), [&] {
        switch (aTree) {
        case TMlrContentTree::Toc:
            // The drop mode is a plain int cast to the enum of each manager, so insert, add and
            // add-child must have the same numbers in all three enums and in the am constants.
            if (MlrTopics)
                MlrTopics->MoveTopic(moved.first(), attach, static_cast<TMlrTopicsAttachMode>(anAttachMode));
            break;
        case TMlrContentTree::Keywords:
            if (MlrKeywords && !attach.isEmpty())
                for (const QString& id : moved)
                    MlrKeywords->MoveKeyword(id, attach, static_cast<TMlrKeywordsAttachMode>(anAttachMode));
            break;
        case TMlrContentTree::Library:
            if (MlrLibraryItems && !attach.isEmpty())
                for (const QString& id : moved)
                    MlrLibraryItems->MoveItem(id, attach, static_cast<TMlrLibraryItemAttachMode>(anAttachMode));
            break;
        }
    });
    if (table)
        table->EnableControls();
    FitColumns(aTree);
}

// The list is kept in a member and the owner is told by a posted message, so the drop is finished
// before the files are dealt with. A second drop before the message is handled replaces the first
// list.
void TMlrContentTrees::HandleFilesDropped(const QStringList& aFiles)
{
    FDroppedFileList = aFiles;
    if (FOwner)
        QCoreApplication::postEvent(FOwner, new mlr::TMlrMessageEvent(CM_LibraryFilesDropped, 0, 0));
}

// Returns false when the action is missing or disabled. HandleKey passes that on, and the view
// then treats the key as an ordinary one.
bool TMlrContentTrees::TriggerAction(const QString& aName)
{
    QAction* a = modGeneral ? modGeneral->FindAction(aName) : nullptr;
    if (!a || !a->isEnabled())
        return false;
    a->trigger();
    return true;
}

// Tries the key table first, then Space for the keyword association, then the characters that open
// and close branches. True means the key is used up; on false the view hands it to Qt.
bool TMlrContentTrees::HandleKey(TMlrTreeView* aView, QKeyEvent* anEvent)
{
    const TMlrContentTree tree = aView->Kind();
    const Qt::KeyboardModifiers mods = anEvent->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier);
    for (const KeyAction& k : kKeyActions)
        if (k.tree == tree && k.key == anEvent->key() && k.modifiers == mods)
            return TriggerAction(QLatin1String(k.action));
    // Ctrl+Space is left to Qt, which uses it to toggle the selection of the focused node in a
    // multiple selection.
    if (tree == TMlrContentTree::Keywords && anEvent->key() == Qt::Key_Space && !(anEvent->modifiers() & Qt::ControlModifier))
        return TriggerAction(QStringLiteral("actnKeywordAssociation"));
    const QString text = anEvent->text();
    const QModelIndex focused = Column0(aView->currentIndex());
    if (!focused.isValid() || text.size() != 1)
        return false;
    // Walks the branch with a stack of its own instead of recursion, so a deeply nested tree can't
    // exhaust the call stack.
    auto subtree = [&](bool expand) {
        QModelIndexList stack{focused};
        while (!stack.isEmpty()) {
            const QModelIndex i = stack.takeLast();
            aView->setExpanded(i, expand);
            for (int r = 0; r < aView->model()->rowCount(i); ++r)
                stack << aView->model()->index(r, 0, i);
        }
    };
    // The typed character is tested and not the key code, so the signs work from the number pad
    // and the main keys alike. Plus and minus affect the focused node, star and slash its whole
    // branch. They are used up here and never reach the caption search.
    switch (text.at(0).unicode()) {
    case '+':
        aView->expand(focused);
        return true;
    case '*':
        subtree(true);
        return true;
    case '-':
        aView->collapse(focused);
        return true;
    case '/':
        subtree(false);
        return true;
    default:
        return false;
    }
}

// Toggles the link between the clicked keyword and the current topic. FCurrentIdTopic is empty
// between a change of topic and TocFocusedNodeChanged, and a click in that time does nothing
// instead of changing the wrong topic.
void TMlrContentTrees::HandleImageClick(TMlrContentTree aTree, const QModelIndex& anIndex)
{
    if (aTree != TMlrContentTree::Keywords || FCurrentIdTopic.isEmpty() || !MlrTopicsKeywords)
        return;
    const QString keyword = Model(aTree)->IdOf(anIndex);
    Guarded(QStringLiteral("TwinMain.tvKeywordsClick"), [&] {
        if (MlrTopicsKeywords->AreTopicAndKeywordAssociated(FCurrentIdTopic, keyword))
            MlrTopicsKeywords->DissociateTopicFromKeyword(FCurrentIdTopic, keyword);
        else
            MlrTopicsKeywords->AssociateTopicWithKeyword(FCurrentIdTopic, keyword);
        UpdateKeywordsAssociation();
    });
}

void TMlrContentTrees::HandleDoubleClick(TMlrContentTree aTree, const QModelIndex&)
{
    if (aTree == TMlrContentTree::Keywords)
        TriggerAction(QStringLiteral("actnKeywordAssociatedTopics"));
    else if (aTree == TMlrContentTree::Library)
        TriggerAction(QStringLiteral("actnLibraryEdit"));
}

void TMlrContentTrees::HandleLibraryHover(const QModelIndex& anIndex)
{
    auto hint = Service<IMlrCliServiceHintManager>();
    // The mouse moves many times within one row; only reaching another node goes on, so the
    // preview isn't shown anew with every pixel.
    if (QPersistentModelIndex(anIndex) == FCurrentHoverNodeLibrary)
        return;
    FCurrentHoverNodeLibrary = anIndex;
    auto* m = Model(TMlrContentTree::Library);
    const QString id = m->IdOf(anIndex);
    const TMlrLibraryItemsCacheInfo* info = nullptr;
    // The top node, folders and items the cache doesn't know have no preview. For them info stays
    // null and a preview still showing is hidden.
    if (anIndex.isValid() && anIndex.parent().isValid() && m->FieldValue(anIndex, QStringLiteral("kind")).toInt() != likFolder &&
        MlrLibraryItemsCache)
        info = MlrLibraryItemsCache->GetItemFromCache(id);
    if (!hint)
        return;
    Guarded(QStringLiteral("TwinMain.tvLibraryMouseMove"), [&] {
        if (!info) {
            hint->Hide();
            return;
        }
        // The preview is a window of its own, so the item's place and the limits of the tree are
        // converted from viewport to screen coordinates.
        const QRect item = tvLibrary->visualRect(anIndex);
        const QRect itemOnScreen(tvLibrary->viewport()->mapToGlobal(item.topLeft()), item.size());
        const QRect bounds(tvLibrary->viewport()->mapToGlobal(QPoint(0, 0)), tvLibrary->viewport()->size());
        hint->ShowLibrayItemPreview(id, m->FieldValue(anIndex, QStringLiteral("kind")).toInt(),
                                    m->FieldValue(anIndex, QStringLiteral("source")).toInt(), info->Caption, info->HintDescription, bounds,
                                    itemOnScreen);
    });
}

void TMlrContentTrees::HandleLibraryLeave()
{
    if (auto hint = Service<IMlrCliServiceHintManager>())
        hint->Hide();
    // Forgetting the node lets the preview appear again when the mouse comes back to the same
    // item.
    FCurrentHoverNodeLibrary = QPersistentModelIndex();
}

void TMlrContentTrees::OnTocCurrentChanged(const QModelIndex& current)
{
    // The history first: a focus change that is not the back or forward command records
    // the topic left.
    if (modGeneral) {
        // The flag covers a single change: the back or forward command sets it, and it is used up
        // here so that the next ordinary change is recorded again.
        if (modGeneral->IsHistoryAction) {
            modGeneral->IsHistoryAction = false;
        } else {
            // FCurrentNodeTopic still points to the topic being left, which is why the history
            // comes before the assignment below. Going from A to B puts A on the back list and
            // empties the forward list, as it no longer leads on from B.
            const QString left = Model(TMlrContentTree::Toc)->IdOf(FCurrentNodeTopic);
            if (!left.isEmpty() && left != Model(TMlrContentTree::Toc)->IdOf(current)) {
                modGeneral->HistoryNext.clear();
                modGeneral->HistoryPrevious << left;
            }
        }
    }
    if (TocChangeLocked)
        return;
    FCurrentNodeTopic = current;
    // A command's suspension of the data controls ends with the tree put back on the topic
    // it was on: no change of topic, so the topic editor keeps its document and the steps
    // the author may undo in it.
    if (Model(TMlrContentTree::Toc)->IdOf(current) != FCurrentIdTopic)
        FCurrentIdTopic.clear();
    // Posted and not handled here, so the tree can finish its own change first. When the focus
    // runs quickly from A over B to C, the messages are handled later and each finds C in
    // FCurrentNodeTopic.
    if (current.isValid() && FOwner)
        QCoreApplication::postEvent(FOwner, new mlr::TMlrMessageEvent(CM_TocFocusedNodeChanged, 0, 0));
}

// The second step of a change of topic. Until it runs, FCurrentIdTopic is empty if the topic
// really changed, so code that needs a topic id has to allow for an empty one.
void TMlrContentTrees::TocFocusedNodeChanged()
{
    FCurrentIdTopic = Model(TMlrContentTree::Toc)->IdOf(FCurrentNodeTopic);
    UpdateKeywordsAssociation();
}

void TMlrContentTrees::OnKeywordCurrentChanged(const QModelIndex& current)
{
    FCurrentNodeKeyword = current;
    FCurrentIdKeyword = Model(TMlrContentTree::Keywords)->IdOf(current);
    if (current.isValid())
        UpdateKeywordsAssociation();
}

void TMlrContentTrees::OnLibraryCurrentChanged(const QModelIndex& current)
{
    FCurrentNodeLibraryItem = current;
    FCurrentIdLibraryItem = Model(TMlrContentTree::Library)->IdOf(current);
}

// Reads anew which keywords belong to the current topic and sets the association action to match
// the focused keyword. Without a topic or a keyword the action is unchecked. setChecked doesn't
// emit triggered, so updating the mark doesn't carry out the association.
void TMlrContentTrees::UpdateKeywordsAssociation()
{
    FCurrentKeywordsAssociated =
        FCurrentIdTopic.isEmpty() || !MlrTopicsKeywords ? QStringList() : MlrTopicsKeywords->GetKeywordsAssociatedWithTopic(FCurrentIdTopic);
    // The pictures are read when drawn: repainting is enough for them to follow.
    tvKeywords->viewport()->update();
    const bool associated = !FCurrentIdTopic.isEmpty() && !FCurrentIdKeyword.isEmpty() && MlrTopicsKeywords &&
                            MlrTopicsKeywords->AreTopicAndKeywordAssociated(FCurrentIdTopic, FCurrentIdKeyword);
    if (QAction* a = modGeneral ? modGeneral->FindAction(QStringLiteral("actnKeywordAssociation")) : nullptr)
        a->setChecked(associated);
}

// Safe to call before Bind, when the tree has no delegate yet, and when no edit is open.
void TMlrContentTrees::CancelEdit(TMlrContentTree aTree)
{
    if (auto* d = FDelegates[TreeIndex(aTree)])
        d->Cancel();
}

// Answers the cancel messages that HandleDrop and others send to the registered frames. Each
// message closes the edit of one tree.
bool TMlrContentTrees::event(QEvent* e)
{
    if (!FHosted)
        for (TMlrContentTree t : {TMlrContentTree::Toc, TMlrContentTree::Keywords, TMlrContentTree::Library})
            if (mlr::TMlrMessageEvent::From(e, CancelMessage(t))) {
                CancelEdit(t);
                return true;
            }
    return QObject::event(e);
}

// Switches the topic tree between a caption column alone and all three columns with their header.
// FitColumns at the end does work only when leaving the extended mode; in it the call returns at
// once.
void TMlrContentTrees::SetTocTreeViewExtendedMode(bool aValue)
{
    if (aValue == FTocTreeViewExtendedMode)
        return;
    FTocTreeViewExtendedMode = aValue;
    tvToc->setHeaderHidden(!aValue);
    tvToc->setColumnHidden(1, !aValue);
    tvToc->setColumnHidden(2, !aValue);
    if (aValue) {
        // The columns keep the widths of their contents; the last one fills the tree.
        tvToc->header()->setSectionResizeMode(0, QHeaderView::Interactive);
        tvToc->header()->setStretchLastSection(true);
        for (int c = 0; c < 3; ++c)
            tvToc->resizeColumnToContents(c);
    }
    FitColumns(TMlrContentTree::Toc);
}

// Gives a tree with a single visible column its best width. With a viewport of 250, captions
// needing 180 are stretched to 250, while captions needing 400 keep 400 and the tree scrolls
// sideways.
void TMlrContentTrees::FitColumns(TMlrContentTree aTree)
{
    TMlrTreeView* view = View(aTree);
    if (!view || !view->model() || (aTree == TMlrContentTree::Toc && FTocTreeViewExtendedMode))
        return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    // An earlier call may have left the column stretched, and a stretched column can't take the
    // width of its contents. It has to be adjustable again before it is measured.
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    view->resizeColumnToContents(0);
    // A caption column narrower than the tree fills it.
    if (header->sectionSize(0) < view->viewport()->width())
        header->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Runs a method on each selected node while the data controls of the group are suspended. The ids
// are copied first, so the method may delete or move rows without upsetting the loop. They are
// taken in the order of selection.
void TMlrContentTrees::ForEachSelectedDo(TMlrContentTree aTree, unsigned aGroup, const TSelectedExecMethod& aMethod)
{
    if (!aMethod)
        return;
    const QStringList ids = SelectedIds(aTree);
    if (ids.isEmpty())
        return;
    if (modDataConnection)
        modDataConnection->BeginUpdateDataControls(aGroup);
    // The destructor ends the suspension on every way out. If the method throws, the remaining ids
    // are skipped, the controls come back to life and the exception goes on to the caller.
    struct End {
        unsigned group;
        ~End()
        {
            if (modDataConnection)
                modDataConnection->EndUpdateDataControls(group);
        }
    } end{aGroup};
    for (const QString& id : ids)
        aMethod(id);
}

void TMlrContentTrees::ForEachTopicSelectedDo(const TSelectedExecMethod& m) { ForEachSelectedDo(TMlrContentTree::Toc, AllDataCtrlGroups, m); }
void TMlrContentTrees::ForEachKeywordSelectedDo(const TSelectedExecMethod& m) { ForEachSelectedDo(TMlrContentTree::Keywords, AllDataCtrlGroups, m); }
void TMlrContentTrees::ForEachLibraryItemSelectedDo(const TSelectedExecMethod& m)
{
    ForEachSelectedDo(TMlrContentTree::Library, AllDataCtrlGroups, m);
}

QStringList TMlrContentTrees::SelectedIds(TMlrContentTree aTree) const
{
    QStringList ids;
    if (auto* m = Model(aTree))
        for (const QModelIndex& i : View(aTree)->SelectedNodes())
            ids << m->IdOf(i);
    return ids;
}

QStringList TMlrContentTrees::GetSelectedTocTopicIds() const { return SelectedIds(TMlrContentTree::Toc); }
QStringList TMlrContentTrees::GetSelectedKeywordIds() const { return SelectedIds(TMlrContentTree::Keywords); }
QStringList TMlrContentTrees::GetSelectedLibraryItemsIds() const { return SelectedIds(TMlrContentTree::Library); }

// Goes to the first topic below the project node, or to the project node itself when it has no
// children. It takes the keyboard focus only if the tree can be seen and used. The model must
// exist, so Bind comes first.
void TMlrContentTrees::FocusFirstTopic(bool doExpandAll)
{
    tvToc->setUpdatesEnabled(false);
    if (tvToc->isVisible() && tvToc->isEnabled() && (!tvToc->parentWidget() || tvToc->parentWidget()->isVisible()))
        tvToc->setFocus();
    if (doExpandAll)
        tvToc->expandAll();
    auto* m = Model(TMlrContentTree::Toc);
    const QModelIndex top = m->index(0, 0);
    if (top.isValid()) {
        const QModelIndex child = m->index(0, 0, top);
        tvToc->setCurrentIndex(child.isValid() ? child : top);
    }
    tvToc->setUpdatesEnabled(true);
}

// Describes the tree as lines of text: "topnode=12" for the first visible row and one line such as
// "id=0" for every collapsed node with children. Expanded nodes aren't listed, since
// ApplyTreeViewStatus opens whatever it finds no line for.
QStringList TMlrContentTrees::TreeViewStatus(TMlrContentTree aTree) const
{
    QStringList out;
    TMlrTreeView* view = View(aTree);
    auto* m = Model(aTree);
    if (!m)
        return out;
    const QModelIndexList all = m->AllIndexes();
    const QModelIndex top = Column0(view->indexAt(QPoint(1, 1)));
    // The number is the node's place among all nodes, including those inside collapsed branches,
    // which is the same list the restoring code counts in.
    if (top.isValid())
        out << QStringLiteral("topnode=%1").arg(all.indexOf(top));
    for (const QModelIndex& i : all)
        if (m->hasChildren(i) && !view->isExpanded(i))
            out << m->IdOf(i) + QStringLiteral("=0");
    return out;
}

void TMlrContentTrees::SaveTreeViewsStatus(TMlrContentTree aTree, const QString& aMetaKey)
{
    if (!MlrProjectsMeta || !MlrProjects || MlrProjects->GetProjectId().isEmpty() || !Model(aTree))
        return;
    MlrProjectsMeta->SetItemMetaListValue(MlrProjects->GetProjectId(), aMetaKey, TreeViewStatus(aTree));
}

// A project without a stored state leaves the tree as it is.
void TMlrContentTrees::LoadTreeViewsStatus(TMlrContentTree aTree, const QString& aMetaKey)
{
    if (!MlrProjectsMeta || !MlrProjects || MlrProjects->GetProjectId().isEmpty() || !Model(aTree))
        return;
    const QStringList status = MlrProjectsMeta->GetItemMetaListValue(MlrProjects->GetProjectId(), aMetaKey);
    if (!status.isEmpty())
        ApplyTreeViewStatus(aTree, status);
}

// Restores a state made by TreeViewStatus. A node is left collapsed only if its line says "0";
// nodes added since the state was stored have no line and are opened.
void TMlrContentTrees::ApplyTreeViewStatus(TMlrContentTree aTree, const QStringList& aStatus)
{
    TMlrTreeView* view = View(aTree);
    auto* m = Model(aTree);
    // The first line for each id, found by hash; the letters A to Z in either case.
    QHash<QString, QString> values;
    auto upper = [](QString s) {
        for (QChar& c : s)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 'a' + 'A');
        return s;
    };
    for (const QString& line : aStatus) {
        const int eq = line.indexOf(QLatin1Char('='));
        // A line without an equals sign is kept as a key with an empty value, which isn't "0" and
        // so doesn't collapse anything.
        const QString key = upper(eq < 0 ? line : line.left(eq));
        if (!values.contains(key))
            values.insert(key, eq < 0 ? QString() : line.mid(eq + 1));
    }
    view->setUpdatesEnabled(false);
    // While this is set, the handler for expanded and collapsed nodes doesn't report changed
    // pictures. It must be cleared again below, or the topics' pictures would stop following their
    // branches.
    FApplyingStatus = true;
    // Collapsing lays the tree out at once; with the layout deferred after it the expansions
    // below are stored marks until the next layout, so restoring grows with the node count
    // only (else every expansion inserts its rows into the laid-out list).
    view->collapseAll();
    view->DeferLayout();
    const QModelIndexList all = m->AllIndexes();
    for (const QModelIndex& i : all) {
        if (!m->hasChildren(i))
            continue;
        const auto it = values.constFind(upper(m->IdOf(i)));
        if (it == values.constEnd() || *it != QLatin1String("0"))
            view->expand(i);
    }
    bool ok = false;
    // Scrolling comes last because the node's position depends on which branches are open. Place 0
    // needs no scrolling, and a missing, unreadable or too large number is ignored, for instance
    // 30 in a tree that now has 20 nodes.
    const int top = values.value(QStringLiteral("TOPNODE")).toInt(&ok);
    if (ok && top > 0 && top < all.size())
        view->scrollTo(all[top], QAbstractItemView::PositionAtTop);
    FApplyingStatus = false;
    view->setUpdatesEnabled(true);
}
