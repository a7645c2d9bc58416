/*
 * Shows a filterable list of completions beside the editor and hands the chosen one to a callback.
 * The model holds the filter, the visible rows and the selection; the window redraws from it after
 * a change and sends keys and clicks back to it. One window serves repeated requests:
 * InstallAutoCompletion creates it and registers a factory whose small handles forward to it.
 * ShowAutoCompleteFor returns at once, and the result comes later through the callback, after the
 * window has closed.
 */
#include "gui/editor/dialogs/TwinAutoCompletion.h"

#include "gui/editor/dialogs/IMlrDialogHost.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

TwinAutoCompletion::TwinAutoCompletion(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winAutoCompletion"))
{
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setModal(false);
    Body()->setContentsMargins(6, 6, 6, 6);
    auto* filterRow = new QHBoxLayout();
    lblFilter = new QLabel(tr("Filter :"), this);
    edFilter = new QLineEdit(this);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    lblFilter->setBuddy(edFilter);
    filterRow->addWidget(lblFilter);
    filterRow->addWidget(edFilter, 1);
    Body()->addLayout(filterRow);

    grdItems = new QTreeWidget(this);
    grdItems->setObjectName(QStringLiteral("grdItems"));
    grdItems->setColumnCount(2);
    grdItems->setHeaderLabels({tr("Id"), tr("Caption")});
    grdItems->setHeaderHidden(true);
    grdItems->setColumnHidden(0, true);
    grdItems->setRootIsDecorated(false);
    grdItems->setUniformRowHeights(true);
    grdItems->setSelectionMode(QAbstractItemView::SingleSelection);
    grdItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter box keeps the keys; the list only shows and takes clicks.
    grdItems->setFocusPolicy(Qt::NoFocus);
    // The selected row looks selected also while another window is active.
    QPalette pal = grdItems->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    grdItems->setPalette(pal);
    Body()->addWidget(grdItems, 1);

    setWindowTitle(model.Caption());
    resize(380, 300);

    // The filter box keeps the focus, so the arrow, Enter and Escape keys are caught on their way
    // to it.
    edFilter->installEventFilter(this);
    connect(edFilter, &QLineEdit::textChanged, this,
            [this](const QString& t) { MlrDialogGuarded(QStringLiteral("TwinAutoCompletion.edFilterPropertiesChange"), [&] { FilterChanged(t); }); });
    connect(grdItems, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* anItem, int) {
        MlrDialogGuarded(QStringLiteral("TwinAutoCompletion.grdItemsCellClick"), [&] {
            // The item's position serves as the model's row number, which holds because ShowRows
            // adds the items in the order of model.Visible().
            model.Select(grdItems->indexOfTopLevelItem(anItem));
            Accept();
        });
    });
}

void TwinAutoCompletion::ShowAutoCompleteFor(QWidget* aRve, const QString& aWord, TwinAutoCompletionDone aDoneMethod)
{
    FRve = aRve;
    FDoneMethode = std::move(aDoneMethod);
    model.Start(aWord);
    setWindowTitle(model.Caption());
    {
        // Setting the text would otherwise fire textChanged and filter the freshly started model
        // again. ShowRows is therefore called by hand below.
        const QSignalBlocker quiet(edFilter);
        edFilter->setText(model.FilterText());
    }
    ShowRows();

    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
        QRect r = frameGeometry();
        r.moveCenter(owner->frameGeometry().center());
        move(r.topLeft());
    }
    // Reset before show(), so that the coming activation is what arms the hiding in changeEvent.
    FWasActive = false;
    show();
    raise();
    activateWindow();
    edFilter->setFocus();
    // With no match the whole filter is selected, so the next key replaces it. Otherwise the
    // cursor goes to the end and typing continues the word.
    if (model.Visible().empty())
        edFilter->selectAll();
    else
        edFilter->end(false);
}

void TwinAutoCompletion::FilterChanged(const QString& aText)
{
    model.SetFilter(aText);
    ShowRows();
}

void TwinAutoCompletion::ShowRows()
{
    // Painting is held back while the rows are replaced, so the emptied list is not drawn in
    // between.
    grdItems->setUpdatesEnabled(false);
    grdItems->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<int>(model.Visible().size()));
    for (const auto& r : model.Visible())
        items << new QTreeWidgetItem(QStringList{r.Id, r.Caption});
    grdItems->addTopLevelItems(items);
    grdItems->setUpdatesEnabled(true);
    ShowSelection();
}

void TwinAutoCompletion::ShowSelection()
{
    // A current row outside the list gives a null item, which clears the selection instead of
    // failing.
    QTreeWidgetItem* item = grdItems->topLevelItem(model.Current());
    grdItems->setCurrentItem(item);
    if (item)
        grdItems->scrollToItem(item);
}

void TwinAutoCompletion::Accept()
{
    // The choice is fetched before the window closes. Without one, the window still closes and the
    // callback is not called.
    const auto chosen = model.Accept();
    // The window goes first, so the editor has the focus back when the choice goes in.
    Close();
    if (FDoneMethode && chosen)
        FDoneMethode(this, *chosen);
}

void TwinAutoCompletion::Close()
{
    // Cleared first, so that losing activation while closing does not run the hiding branch of
    // changeEvent.
    FWasActive = false;
    // Rejected is the result after a choice too: the choice travels through the callback, not
    // through the dialog result.
    done(QDialog::Rejected);
    if (FRve) {
        FRve->window()->activateWindow();
        FRve->setFocus();
    }
}

// Routes the dialog's own way of cancelling through Close, so the editor gets the focus back there
// as well.
void TwinAutoCompletion::reject() { Close(); }

// Returning true keeps a handled key from the line edit and the dialog; other keys go on as normal
// typing.
bool TwinAutoCompletion::eventFilter(QObject* aWatched, QEvent* anEvent)
{
    if (aWatched == edFilter && anEvent->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(anEvent)->key()) {
        case Qt::Key_Down:
            model.SelectNext();
            ShowSelection();
            return true;
        case Qt::Key_Up:
            model.SelectPrevious();
            ShowSelection();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            MlrDialogGuarded(QStringLiteral("TwinAutoCompletion.edFilterKeyDown"), [this] { Accept(); });
            return true;
        case Qt::Key_Escape:
            Close();
            return true;
        default: break;
        }
    }
    return TMlrForm::eventFilter(aWatched, anEvent);
}

void TwinAutoCompletion::changeEvent(QEvent* anEvent)
{
    TMlrForm::changeEvent(anEvent);
    if (anEvent->type() != QEvent::ActivationChange || !isVisible())
        return;
    // Hides after the window has been active once, so an activation change during opening does not
    // close it early. Unlike Close, this leaves the focus where the user moved it.
    if (isActiveWindow())
        FWasActive = true;
    else if (FWasActive) {
        FWasActive = false;
        hide();
    }
}

// ---------------------------------------------------------------- the frame's door

namespace {

// What the frame asks for each time: a handle on the one window, which stays.
class TMlrAutoCompletionDoor : public IMlrAutoCompletionWindow {
public:
    explicit TMlrAutoCompletionDoor(TwinAutoCompletion* aWindow) : FWindow(aWindow) {}
    void ShowAutoCompleteFor(QWidget* anEditor, const QString& aTypedText,
                             const std::function<void(const TwinAutoCompletionAction&)>& aCallback) override
    {
        // The callback is copied into the lambda, because this call returns before the user
        // chooses and the reference may be gone by then. If the window no longer exists, the
        // request is dropped.
        if (FWindow)
            FWindow->ShowAutoCompleteFor(anEditor, aTypedText, [aCallback](QObject*, const TwinAutoCompletionAction& a) {
                if (aCallback)
                    aCallback(a);
            });
    }

private:
    // Does not own the window: destroying a handle leaves it in place, and the pointer turns null
    // when the window is deleted.
    QPointer<TwinAutoCompletion> FWindow;
};

} // namespace

TwinAutoCompletion* InstallAutoCompletion(QWidget* aMainWindow)
{
    auto* window = new TwinAutoCompletion(aMainWindow);
    // The main window owns the completion window, while the factory may outlive both. The guarded
    // pointer lets it return null then, so callers must expect that.
    QPointer<TwinAutoCompletion> kept = window;
    TopicEditorFactories().AutoCompletion = [kept]() -> std::unique_ptr<IMlrAutoCompletionWindow> {
        if (!kept)
            return nullptr;
        return std::make_unique<TMlrAutoCompletionDoor>(kept);
    };
    return window;
}
