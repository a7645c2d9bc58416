/*
 * Builds a dialog of three stacked parts (a header, a line below it and the body) and carries its
 * size from one showing to the next. The constructor and destructor report the form through the
 * hooks; the first show fixes the minimum size and then applies the kept one. Leaving goes through
 * closeEvent or done, which both ask CanClose and share FSizeSaved, so that one showing saves its
 * size once.
 */
#include "gui/platform/forms/TMlrForm.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mlr::forms {

TMlrFormHooks& FormHooks()
{
    // Built on the first call, so the hooks can be filled however early the start-up code runs;
    // callers share this one object by reference.
    static TMlrFormHooks hooks;
    return hooks;
}

TMlrForm::TMlrForm(QWidget* anOwner, const QString& anObjectName) : QDialog(anOwner)
{
    setObjectName(anObjectName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    FHeader = new QFrame(this);
    FHeader->setObjectName(QStringLiteral("pnlHeader"));
    FHeader->setAutoFillBackground(true);
    QPalette pal = FHeader->palette();
    pal.setColor(QPalette::Window, Qt::white);
    FHeader->setPalette(pal);
    auto* header = new QHBoxLayout(FHeader);
    header->setContentsMargins(12, 8, 12, 8);
    auto* texts = new QVBoxLayout;
    lblHeaderTitle = new QLabel(FHeader);
    QFont bold = lblHeaderTitle->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    lblHeaderTitle->setFont(bold);
    lblHeaderSubtitle = new QLabel(FHeader);
    lblHeaderSubtitle->setWordWrap(true);
    texts->addWidget(lblHeaderTitle);
    texts->addWidget(lblHeaderSubtitle);
    header->addLayout(texts, 1);
    imgHeader = new QLabel(FHeader);
    imgHeader->setFixedSize(32, 32);
    header->addWidget(imgHeader);
    outer->addWidget(FHeader);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The line has to stay the second item of this layout: SetHeader finds it there by its
    // position.
    outer->addWidget(line);
    FHeader->setVisible(false);
    line->setVisible(false);

    auto* bodyHost = new QWidget(this);
    FBody = new QVBoxLayout(bodyHost);
    FBody->setContentsMargins(12, 10, 12, 10);
    outer->addWidget(bodyHost, 1);

    // Runs before a descendant's constructor body, so the receiver gets a form whose own members
    // are not built yet.
    if (FormHooks().registerForm)
        FormHooks().registerForm(this, false);
}

TMlrForm::~TMlrForm()
{
    if (FormHooks().registerForm)
        FormHooks().registerForm(this, true);
}

void TMlrForm::SetHeader(const QString& aTitle, const QString& aSubtitle, int aLargeImageIndex)
{
    lblHeaderTitle->setText(aTitle);
    lblHeaderSubtitle->setText(aSubtitle);
    lblHeaderSubtitle->setVisible(!aSubtitle.isEmpty());
    const QPixmap picture = aLargeImageIndex >= 0 && FormHooks().largeImage ? FormHooks().largeImage(aLargeImageIndex) : QPixmap();
    imgHeader->setPixmap(picture);
    imgHeader->setVisible(!picture.isNull());
    FHeader->setVisible(!aTitle.isEmpty());
    // The line below the header goes with it.
    if (auto* outer = qobject_cast<QVBoxLayout*>(layout()))
        if (QWidget* line = outer->itemAt(1)->widget())
            line->setVisible(!aTitle.isEmpty());
}

QString TMlrForm::HeaderTitle() const { return lblHeaderTitle->text(); }
QString TMlrForm::HeaderSubtitle() const { return lblHeaderSubtitle->text(); }

void TMlrForm::FormSizeLoad()
{
    if (!FormHooks().sizeLoad)
        return;
    // A kept side no larger than the design size leaves that side as designed.
    const QSize kept = FormHooks().sizeLoad(objectName());
    // Each side is judged alone: on a form at its minimum of 400 by 300, a kept 600 by 250 gives
    // 600 by 300.
    resize(kept.width() > minimumWidth() ? kept.width() : width(), kept.height() > minimumHeight() ? kept.height() : height());
}

void TMlrForm::FormSizeSave()
{
    if (FormHooks().sizeSave)
        FormHooks().sizeSave(objectName(), size());
}

void TMlrForm::showEvent(QShowEvent* event)
{
    if (!FSizeLoaded) {
        FSizeLoaded = true;
        // The design size is the smallest the window gets; the user's size goes over it.
        const QSize design = size().expandedTo(minimumSizeHint());
        resize(design);
        // Must come before FormSizeLoad, which compares the kept size with this minimum.
        setMinimumSize(design);
        FormSizeLoad();
    }
    // Lets each new showing save its size again.
    FSizeSaved = false;
    QDialog::showEvent(event);
}

void TMlrForm::closeEvent(QCloseEvent* event)
{
    if (!CanClose()) {
        event->ignore();
        return;
    }
    // QDialog rejects a visible dialog here, which runs done; the size is then already saved and
    // the block below is skipped.
    QDialog::closeEvent(event);
    if (event->isAccepted() && !FSizeSaved) {
        FSizeSaved = true;
        FormSizeSave();
    }
}

void TMlrForm::done(int r)
{
    if (!CanClose())
        return;
    // Tested before QDialog::done hides the form; a form that is not on screen saves nothing.
    if (!FSizeSaved && isVisible()) {
        FSizeSaved = true;
        FormSizeSave();
    }
    QDialog::done(r);
}

void TMlrForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier && FormHooks().help) {
        event->accept();
        FormHooks().help(this);
        return;
    }
    // QDialog turns Escape into a reject, which leads to done and its CanClose test.
    QDialog::keyPressEvent(event);
}

} // namespace mlr::forms
