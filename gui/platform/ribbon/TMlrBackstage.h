#pragma once
// The backstage view behind the ribbon's application button: a coloured column of tabs
// and commands on the left, the active tab's sheet on the right, covering the window while
// it is open. A sheet has a left and a right panel; the left one always takes half of the
// sheet's width. Opening tells AboutToShow first (the owner rebuilds its lists there);
// Escape, the back button and Close close it.
#include <QWidget>
#include <functional>

class QAbstractButton;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace mlr::ribbon {

class TMlrBackstageSheet : public QWidget {
    Q_OBJECT
public:
    explicit TMlrBackstageSheet(const QString& aCaption, QWidget* aParent = nullptr);
    QString Caption() const { return FCaption; }
    QWidget* LeftPanel() const { return FLeft; }
    QWidget* RightPanel() const { return FRight; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QString FCaption;
    QWidget* FLeft;
    QWidget* FRight;
};

class TMlrBackstage : public QWidget {
    Q_OBJECT
public:
    // Covers aWindow while open.
    explicit TMlrBackstage(QWidget* aWindow);

    TMlrBackstageSheet* AddTab(const QString& aName, const QString& aCaption);
    // A command of the left column: runs aRun (the backstage stays open unless it closes).
    QPushButton* AddCommand(const QString& aName, const QString& aCaption, std::function<void()> aRun);
    // A command bound to an action: its text and enabled state follow it.
    QPushButton* AddCommand(QAction* anAction);
    QList<TMlrBackstageSheet*> Tabs() const { return FSheets; }
    TMlrBackstageSheet* Tab(const QString& aName) const;
    void SetActiveTab(TMlrBackstageSheet* aSheet);
    TMlrBackstageSheet* ActiveTab() const;

    void Open();
    void Close();
    bool IsOpen() const { return isVisible(); }

signals:
    void AboutToShow();
    void Closed();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QWidget* FWindow;
    QVBoxLayout* FColumn;
    QStackedWidget* FStack;
    QList<TMlrBackstageSheet*> FSheets;
    QList<QPushButton*> FTabButtons;
    int FCommandsAt = 0;
};

} // namespace mlr::ribbon
