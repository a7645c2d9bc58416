#pragma once
// The ribbon of a main window, on QTabBar and QStackedWidget: the application button
// ("File", opening the backstage view), the tabs with their captioned groups, context tabs
// shown and hidden in groups (contexts), a help button and a quick access toolbar.
//
// Items are bound to QActions by name: a group's buttons are made with the name of their
// action and BindActions hands them the actions (a button whose action is unknown stays a
// disabled placeholder with its own caption). Buttons are large (picture above the text) or
// small (three in a column); check buttons follow a checkable action; drop-down and split
// buttons carry a TMlrRibbonMenu. Combos and captioned edits hold values; an edit confirms
// its text on Enter or when it loses the focus, never on each key.
//
// Any button's context menu adds its action to the quick access toolbar or removes it;
// QuickAccessNames and SetQuickAccessNames keep the toolbar as action names, so that the
// owner can store it (unknown names are skipped when it is read back).
//
// Groups scale as the tab narrows, right to left, one step at a time: large buttons become
// small ones with captions, then every small button loses its caption, and a group that
// still doesn't fit collapses into one drop-down button that shows the whole group. Only
// when every group is collapsed do arrows at the edges scroll the row.
//
// Changes inside a BeginUpdate/EndUpdate bracket (nestable) are laid out and painted once.
#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QVBoxLayout;

namespace mlr::ribbon {

class TMlrBackstage;
class TMlrRibbon;
class TMlrRibbonGallery;
class TMlrRibbonGroup;
class TMlrRibbonMenu;

enum class TMlrRibbonButtonKind { Button, DropDown, Split };

// How a button is drawn: as designed large, small with its caption, small without.
enum class TMlrRibbonButtonShape { Large, Small, IconOnly };

// A group's steps of scaling down, in order.
enum class TMlrRibbonGroupLevel { Designed, SmallButtons, IconsOnly, Collapsed };

class TMlrRibbonButton : public QToolButton {
    Q_OBJECT
public:
    TMlrRibbonButton(TMlrRibbon& aRibbon, const QString& anActionName, bool aLarge, TMlrRibbonButtonKind aKind, QWidget* aParent);
    QString ActionName() const { return FActionName; }
    bool Large() const { return FLarge; }
    TMlrRibbonButtonKind Kind() const { return FKind; }
    TMlrRibbonButtonShape Shape() const { return FShape; }
    void SetShape(TMlrRibbonButtonShape aShape);
    // The placeholder's caption while no action is bound.
    void SetPlaceholderCaption(const QString& aCaption);
    void Bind(QAction* anAction);
    TMlrRibbonMenu* DropDownMenu() const;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    TMlrRibbon& FRibbon;
    QString FActionName;
    bool FLarge;
    TMlrRibbonButtonKind FKind;
    TMlrRibbonButtonShape FShape = TMlrRibbonButtonShape::Small;
    bool FShaped = false;
    bool FCaptionless = false;
};

// An edit with its caption in front; Confirmed tells the text on Enter or on leaving the
// edit, once per change.
class TMlrRibbonEdit : public QWidget {
    Q_OBJECT
public:
    TMlrRibbonEdit(const QString& aCaption, int anEditWidth, QWidget* aParent = nullptr);
    QLabel* Label() const { return FLabel; }
    QLineEdit* Edit() const { return FEdit; }
    QString Text() const;
    // Shows a value without confirming it.
    void SetText(const QString& aText);
    // As Enter does.
    void Confirm();

signals:
    void Confirmed(const QString& aText);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QLabel* FLabel;
    QLineEdit* FEdit;
    QString FShown;
};

class TMlrRibbonGroup : public QFrame {
    Q_OBJECT
public:
    TMlrRibbonGroup(TMlrRibbon& aRibbon, const QString& aCaption, QWidget* aParent);
    QString Caption() const { return FCaption; }
    // The small button at the caption's right (opens a dialog); made on first call.
    QToolButton* CaptionButton();
    bool HasCaptionButton() const { return FCaptionButton != nullptr; }

    TMlrRibbonButton* AddLargeButton(const QString& aName, const QString& anActionName,
                                     TMlrRibbonButtonKind aKind = TMlrRibbonButtonKind::Button, TMlrRibbonMenu* aMenu = nullptr);
    TMlrRibbonButton* AddSmallButton(const QString& aName, const QString& anActionName,
                                     TMlrRibbonButtonKind aKind = TMlrRibbonButtonKind::Button, TMlrRibbonMenu* aMenu = nullptr);
    QComboBox* AddCombo(const QString& aName, int aWidth, bool anEditable = true);
    TMlrRibbonEdit* AddEdit(const QString& aName, const QString& aCaption, int anEditWidth);
    // The gallery's in-ribbon view, as a large item.
    void AddGallery(TMlrRibbonGallery* aGallery);
    // Any widget as a small item (aLarge: a column of its own).
    void AddWidget(QWidget* aWidget, bool aLarge = false);
    // The next small item starts a new column.
    void NewColumn();

    QList<TMlrRibbonButton*> Buttons() const;

    TMlrRibbonGroupLevel Level() const { return FLevel; }
    void SetLevel(TMlrRibbonGroupLevel aLevel);
    // The button a collapsed group shows, and the popup it opens with the group's items.
    QToolButton* CollapsedButton() const { return FCollapsed; }
    QFrame* CollapsedPopup() const { return FPopup; }
    void ShowCollapsedPopup();

signals:
    void CaptionButtonClicked();

private:
    enum class TItem { LargeButton, Small, Large, Gallery };
    struct TEntry {
        QWidget* Widget;
        TItem Item;
        // Starts a column of small items of its own (after a large item or NewColumn).
        bool NewColumn;
    };
    TMlrRibbonButton* AddButton(const QString& aName, const QString& anActionName, bool aLarge, TMlrRibbonButtonKind aKind,
                                TMlrRibbonMenu* aMenu);
    void Add(QWidget* w, TItem anItem);
    // Lays the items out for a level (Collapsed lays them out as designed, for the popup).
    void Arrange(TMlrRibbonGroupLevel aLevel);
    TMlrRibbon& FRibbon;
    QString FCaption;
    QWidget* FItemsHost;
    QHBoxLayout* FItems;
    QList<TEntry> FEntries;
    bool FNextNewColumn = true;
    TMlrRibbonGroupLevel FLevel = TMlrRibbonGroupLevel::Designed;
    QToolButton* FCollapsed;
    QFrame* FPopup;
    QLabel* FCaptionLabel;
    QHBoxLayout* FCaptionRow;
    QToolButton* FCaptionButton = nullptr;
};

class TMlrRibbonTab : public QWidget {
    Q_OBJECT
public:
    TMlrRibbonTab(TMlrRibbon& aRibbon, const QString& aCaption, QWidget* aParent);
    QString Caption() const { return FCaption; }
    TMlrRibbonGroup* AddGroup(const QString& aName, const QString& aCaption);
    QList<TMlrRibbonGroup*> Groups() const { return FGroups; }
    // The context the tab belongs to, -1 for none.
    int Context() const { return FContext; }
    QSize minimumSizeHint() const override { return QSize(0, 0); }
    // Scales the groups to the tab's width again (after their contents changed).
    void LayoutGroups();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    friend class TMlrRibbon;
    TMlrRibbon& FRibbon;
    QString FCaption;
    // When even collapsed groups pass the tab's edge, arrows at the edges scroll the row,
    // so no group is out of reach on a narrow window.
    void FitGroups();
    void ScrollBy(int aPixels);
    bool FFitting = false;
    QWidget* FInner;
    QToolButton* FScrollLeft;
    QToolButton* FScrollRight;
    int FOffset = 0;
    QHBoxLayout* FLayout;
    QList<TMlrRibbonGroup*> FGroups;
    int FContext = -1;
};

class TMlrRibbon : public QWidget {
    Q_OBJECT
public:
    explicit TMlrRibbon(QWidget* aWindow);
    ~TMlrRibbon() override;

    QToolButton* ApplicationButton() const { return FApplicationButton; }
    QToolButton* HelpButton() const { return FHelpButton; }
    TMlrBackstage* Backstage() const { return FBackstage; }
    QToolBar* QuickAccess() const { return FQuickAccess; }

    TMlrRibbonTab* AddTab(const QString& aName, const QString& aCaption);
    QList<TMlrRibbonTab*> Tabs() const { return FTabs; }
    TMlrRibbonTab* Tab(const QString& aName) const;
    // The captions of the tabs shown, in order.
    QStringList VisibleTabCaptions() const;
    void SetActiveTab(TMlrRibbonTab* aTab);
    TMlrRibbonTab* ActiveTab() const;
    QList<TMlrRibbonGroup*> Groups() const;

    // Contexts: a coloured caption over the tabs attached to it; hidden contexts hide their
    // tabs. Returns the new context's index.
    int AddContext(const QString& aCaption, const QColor& aColor);
    int ContextCount() const { return int(FContexts.size()); }
    void SetContextTab(int aContext, TMlrRibbonTab* aTab);
    void SetContextVisible(int aContext, bool aVisible);
    bool ContextVisible(int aContext) const;

    // Binds every button to the action its name resolves to (null leaves it a placeholder).
    void BindActions(const std::function<QAction*(const QString& aName)>& aResolve);

    // The quick access toolbar.
    bool InQuickAccess(QAction* anAction) const;
    void AddToQuickAccess(QAction* anAction);
    void RemoveFromQuickAccess(QAction* anAction);
    QStringList QuickAccessNames() const;
    void SetQuickAccessNames(const QStringList& aNames, const std::function<QAction*(const QString& aName)>& aResolve);

    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }

    // The document name shown in the ribbon's title row.
    void SetDocumentName(const QString& aName);

signals:
    void HelpClicked();
    void QuickAccessChanged();

private:
    friend class TMlrRibbonButton;
    void ShowButtonMenu(TMlrRibbonButton& aButton, const QPoint& aGlobalPos);
    void SyncTabBar();

    struct Context {
        QString Caption;
        QColor Color;
        bool Visible = false;
    };
    QToolButton* FApplicationButton;
    QToolButton* FHelpButton;
    QToolBar* FQuickAccess;
    QLabel* FDocumentName;
    QTabBar* FTabBar;
    QStackedWidget* FStack;
    TMlrBackstage* FBackstage;
    QList<TMlrRibbonTab*> FTabs;
    QList<Context> FContexts;
    int FUpdateCount = 0;
    bool FSyncing = false;
};

// A bracket around changes of the ribbon.
class TMlrRibbonUpdate {
public:
    explicit TMlrRibbonUpdate(TMlrRibbon* aRibbon) : FRibbon(aRibbon)
    {
        if (FRibbon)
            FRibbon->BeginUpdate();
    }
    ~TMlrRibbonUpdate()
    {
        if (FRibbon)
            FRibbon->EndUpdate();
    }
    TMlrRibbonUpdate(const TMlrRibbonUpdate&) = delete;
    TMlrRibbonUpdate& operator=(const TMlrRibbonUpdate&) = delete;

private:
    QPointer<TMlrRibbon> FRibbon;
};

} // namespace mlr::ribbon
