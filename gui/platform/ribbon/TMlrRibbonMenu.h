#pragma once
// A drop-down menu of the ribbon that is rebuilt every time it opens: OnRebuild runs on
// aboutToShow, so a menu never shows entries left over from a previous opening. Entries
// may hold an integer tag or an object of the owner's (a string holder); check entries can
// keep the menu open when clicked; check buttons stay down until their owner releases
// them; captioned separators head a group of entries; a
// disabled placeholder says that a list is empty; sub-items are menus of their own.
#include <QMenu>
#include <functional>

class TMlrStrObj;

namespace mlr::ribbon {

class TMlrRibbonMenu : public QMenu {
    Q_OBJECT
public:
    explicit TMlrRibbonMenu(const QString& aCaption = QString(), QWidget* aParent = nullptr);

    // Runs before every opening (also of a sub-item).
    std::function<void(TMlrRibbonMenu& aMenu)> OnRebuild;

    QAction* AddEntry(const QString& aCaption, const QIcon& anIcon = QIcon());
    // A checkable entry; aKeepOpen: a click toggles it without closing the menu.
    QAction* AddCheckEntry(const QString& aCaption, bool aChecked, bool aKeepOpen = true);
    // A check button with a glyph, put before aBefore (at the end for null): a click
    // checks it and closes the menu; its owner releases it.
    QAction* InsertCheckButton(QAction* aBefore, const QString& aCaption, const QIcon& anIcon);
    // A separator that shows its caption (its text is the caption).
    QAction* AddCaptionedSeparator(const QString& aCaption);
    // A disabled entry, such as "(no item in the library)".
    QAction* AddPlaceholder(const QString& aCaption);
    TMlrRibbonMenu* AddSubItem(const QString& aCaption, const QIcon& anIcon = QIcon());
    // Marks the entry as the first of a group: a plain separator goes before it.
    void BeginGroup(QAction* anEntry);

    // Deletes every entry from that position on (entries the menu made are destroyed).
    void DeleteFrom(int aPosition);
    // Deletes the entries after the marker (nothing when it isn't an entry of this menu).
    void DeleteAfter(QAction* aMarker);
    // Keeps only the last n entries.
    void KeepLast(int aCount);

    static void SetEntryTag(QAction* anEntry, int aTag);
    static int EntryTag(QAction* anEntry);
    static void SetEntryObject(QAction* anEntry, TMlrStrObj* anObject);
    static TMlrStrObj* EntryObject(QAction* anEntry);
    static bool KeepsOpen(QAction* anEntry);

    // The texts of the entries as shown, separators as "-" unless captioned (tests, hints).
    QStringList Captions() const;
    // Runs OnRebuild as an opening does, without showing the menu.
    void Rebuild();

protected:
    void mouseReleaseEvent(QMouseEvent* anEvent) override;
    void keyPressEvent(QKeyEvent* anEvent) override;

private:
    void RemoveEntry(QAction* anEntry);
};

} // namespace mlr::ribbon
