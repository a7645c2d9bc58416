/*
 * Lays a page over the whole window, with a column of buttons on the left and a stack of sheets on
 * the right. A tab button brings its sheet to the front through SetActiveTab, while a command
 * button runs a function or triggers an action. FSheets and FTabButtons run in parallel, so one
 * index serves both. Open sizes, shows and focuses the page; an event filter on the window keeps
 * the size right until Close hides it.
 */
#include "gui/platform/ribbon/TMlrBackstage.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace mlr::ribbon {

namespace {
const char* const kColumnStyle =
    "QWidget#BackstageColumn { background: #2B579A; }"
    "QPushButton { color: white; background: transparent; border: none; text-align: left; padding: 9px 22px; font-size: 11pt; }"
    "QPushButton:hover { background: #3E6DB5; }"
    "QPushButton:checked { background: #19478A; font-weight: bold; }"
    "QPushButton:disabled { color: #9DB2D3; }";
}

TMlrBackstageSheet::TMlrBackstageSheet(const QString& aCaption, QWidget* aParent) : QWidget(aParent), FCaption(aCaption)
{
    FLeft = new QWidget(this);
    FLeft->setObjectName(QStringLiteral("LeftPanel"));
    FRight = new QWidget(this);
    FRight->setObjectName(QStringLiteral("RightPanel"));
}

void TMlrBackstageSheet::resizeEvent(QResizeEvent* e)
{
    // The left panel takes half of the sheet's width.
    const int half = e->size().width() / 2;
    FLeft->setGeometry(0, 0, half, e->size().height());
    // The right panel takes the odd pixel: a width of 801 is split into 400 and 401.
    FRight->setGeometry(half, 0, e->size().width() - half, e->size().height());
    QWidget::resizeEvent(e);
}

TMlrBackstage::TMlrBackstage(QWidget* aWindow) : QWidget(aWindow), FWindow(aWindow)
{
    setObjectName(QStringLiteral("Backstage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("BackstageColumn"));
    column->setAttribute(Qt::WA_StyledBackground);
    column->setStyleSheet(QString::fromLatin1(kColumnStyle));
    column->setFixedWidth(190);
    FColumn = new QVBoxLayout(column);
    FColumn->setContentsMargins(0, 8, 0, 8);
    FColumn->setSpacing(0);
    auto* back = new QPushButton(QStringLiteral("\u2190"), column);
    back->setObjectName(QStringLiteral("BackstageBack"));
    back->setStyleSheet(QStringLiteral("QPushButton { font-size: 18pt; padding: 4px 22px 14px 22px; }"));
    connect(back, &QPushButton::clicked, this, &TMlrBackstage::Close);
    FColumn->addWidget(back);
    FColumn->addStretch(1);
    // Place 0 holds the back button, so the first tab goes to place 1.
    FCommandsAt = 1;
    FStack = new QStackedWidget(this);
    row->addWidget(column);
    row->addWidget(FStack, 1);
    // A child widget would otherwise appear together with its window.
    hide();
    if (FWindow)
        FWindow->installEventFilter(this);
}

TMlrBackstageSheet* TMlrBackstage::AddTab(const QString& aName, const QString& aCaption)
{
    auto* sheet = new TMlrBackstageSheet(aCaption, FStack);
    sheet->setObjectName(aName);
    FStack->addWidget(sheet);
    auto* button = new QPushButton(aCaption, this);
    button->setObjectName(aName + QStringLiteral("Button"));
    button->setCheckable(true);
    // The place moves on with each tab, so a tab added after a command still lands above it. The
    // insertion also moves the button into the column, whose style sheet then applies.
    FColumn->insertWidget(FCommandsAt++, button);
    connect(button, &QPushButton::clicked, this, [this, sheet] { SetActiveTab(sheet); });
    FSheets << sheet;
    FTabButtons << button;
    if (FSheets.size() == 1)
        SetActiveTab(sheet);
    return sheet;
}

QPushButton* TMlrBackstage::AddCommand(const QString& aName, const QString& aCaption, std::function<void()> aRun)
{
    auto* button = new QPushButton(aCaption, this);
    button->setObjectName(aName);
    // The last item is the stretch; going in before it keeps the commands at the top, in the order
    // they were added.
    FColumn->insertWidget(FColumn->count() - 1, button);
    connect(button, &QPushButton::clicked, this, [run = std::move(aRun)] {
        if (run)
            run();
    });
    return button;
}

QPushButton* TMlrBackstage::AddCommand(QAction* anAction)
{
    // The click handler holds the bare pointer, so the action must not be null and must live as
    // long as the button can be clicked.
    QPushButton* button = AddCommand(anAction->objectName(), anAction->text(), [anAction] { anAction->trigger(); });
    const auto follow = [button, anAction] {
        button->setText(anAction->text());
        button->setEnabled(anAction->isEnabled());
        button->setVisible(anAction->isVisible());
    };
    // With the button as context the connection ends when the button goes.
    connect(anAction, &QAction::changed, button, follow);
    // The signal tells only later changes; this call sets the first state.
    follow();
    return button;
}

TMlrBackstageSheet* TMlrBackstage::Tab(const QString& aName) const
{
    for (auto* s : FSheets)
        if (s->objectName() == aName)
            return s;
    return nullptr;
}

void TMlrBackstage::SetActiveTab(TMlrBackstageSheet* aSheet)
{
    const int at = FSheets.indexOf(aSheet);
    if (at < 0)
        return;
    FStack->setCurrentWidget(aSheet);
    // Clicking the active tab's button unchecks it, so its mark is set again here. setChecked does
    // not emit clicked, so this does not come back here.
    for (int i = 0; i < FTabButtons.size(); ++i)
        FTabButtons[i]->setChecked(i == at);
}

TMlrBackstageSheet* TMlrBackstage::ActiveTab() const { return qobject_cast<TMlrBackstageSheet*>(FStack->currentWidget()); }

void TMlrBackstage::Open()
{
    emit AboutToShow();
    // The event filter ignores resizes while the page is hidden, so the size is taken afresh.
    if (FWindow)
        setGeometry(FWindow->rect());
    show();
    raise();
    // Without the focus Escape would not reach keyPressEvent.
    setFocus(Qt::OtherFocusReason);
}

void TMlrBackstage::Close()
{
    // Keeps Closed from being emitted for a page that is not showing.
    if (!isVisible())
        return;
    hide();
    emit Closed();
}

bool TMlrBackstage::eventFilter(QObject* o, QEvent* e)
{
    if (o == FWindow && e->type() == QEvent::Resize && isVisible())
        setGeometry(FWindow->rect());
    return QWidget::eventFilter(o, e);
}

void TMlrBackstage::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        Close();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace mlr::ribbon
