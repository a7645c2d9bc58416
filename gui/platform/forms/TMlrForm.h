#pragma once
// The base of the program's windows: a dialog with a header (a bold title, a subtitle and
// a picture of the large image list on the right) above the window's own body.
//
// A form's object name is its class name without the "T" ("winWait"): its size is kept
// per user under that name. The size the form is built with (its design size) is its
// minimum size; the kept size is applied over it when the form is first shown and saved
// when it closes. A form registers itself as a receiver of the application-range
// messages while it lives. Esc cancels the form (QDialog's reject) and a close of any kind
// first asks CanClose; F1 asks for the form's help.
//
// This layer knows nothing of the settings or the message registry: the program fills
// FormHooks() at start-up; with a hook unset that part does nothing.
#include <QDialog>
#include <QPixmap>
#include <QSize>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace mlr::forms {

struct TMlrFormHooks {
    // The size kept under a form's name (a side of 0 or less: none kept), and keeping it.
    std::function<QSize(const QString& aFormName)> sizeLoad;
    std::function<void(const QString& aFormName, const QSize& aSize)> sizeSave;
    std::function<void(QObject* aForm, bool unregister)> registerForm;
    // The picture of that index of the large image list (null for none).
    std::function<QPixmap(int anIndex)> largeImage;
    // F1 in the form: its help.
    std::function<void(QWidget* aForm)> help;
};
TMlrFormHooks& FormHooks();

class TMlrForm : public QDialog {
    Q_OBJECT
public:
    TMlrForm(QWidget* anOwner, const QString& anObjectName);
    ~TMlrForm() override;

    // An empty title hides the header.
    void SetHeader(const QString& aTitle, const QString& aSubtitle, int aLargeImageIndex = -1);
    QString HeaderTitle() const;
    QString HeaderSubtitle() const;
    // The body's layout: descendants put their controls there.
    QVBoxLayout* Body() const { return FBody; }

    void FormSizeLoad();
    void FormSizeSave();

    // A close of any kind (Esc, the close button, Alt+F4, done) happens only when this
    // answers true.
    virtual bool CanClose() { return true; }

    void done(int r) override;

    QLabel* lblHeaderTitle = nullptr;
    QLabel* lblHeaderSubtitle = nullptr;
    QLabel* imgHeader = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // F1 reaches a form only when no application-wide shortcut took it (a modal form keeps
    // those of the windows it blocks from firing).
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* FHeader = nullptr;
    QVBoxLayout* FBody = nullptr;
    bool FSizeLoaded = false;
    bool FSizeSaved = false;
};

} // namespace mlr::forms
