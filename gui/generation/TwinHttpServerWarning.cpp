/*
 * Asks, before generated HTML is opened from disk, whether to use the built-in web server instead.
 * The link ends the dialog with mrYes and the button with mrOk, so the caller acts on the result
 * and nothing is launched here. Both go through done(), which stores the "show again" choice
 * before the dialog ends.
 */
#include "gui/generation/TwinHttpServerWarning.h"

#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/platform/container/MlrContainer.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TwinHttpServerWarning::TwinHttpServerWarning(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winHttpServerWarning"))
{
    setWindowTitle(QStringLiteral("Use built-in web-server ?"));
    SetHeader(QStringLiteral("Consider using Manulore's built-in web-server"),
              QStringLiteral("Most web-browsers will not correctly show local HTML documentation files."));
    FOptionsSettings = mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsSettings>();
    auto* text = new QLabel(
        QStringLiteral("Most web browsers will not correctly show the generated HTML documentation when opened from a local path: "
                       "some scripts might be blocked, which will break the whole documentation. This won't happen when the HTML "
                       "documentation is uploaded and served from a web-server. Manulore includes a build-in web-server to allow "
                       "the testing of the generated HTML documentation. We recommend that you use Manulore's built-in web-server "
                       "to test your documentation instead of opening the local HTML files directly."),
        this);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    Body()->addWidget(text);
    lytLinkLaunchServer = new QLabel(this);
    lytLinkLaunchServer->setObjectName(QStringLiteral("lytLinkLaunchServer"));
    // The caption holds a non-ASCII ellipsis, hence fromUtf8, and it is escaped because the label
    // shows it as HTML. The "#" target is only a placeholder: linkActivated does the work.
    lytLinkLaunchServer->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(QString::fromUtf8("Launch Manulore's built-in web-server instead…").toHtmlEscaped()));
    connect(lytLinkLaunchServer, &QLabel::linkActivated, this, [this] { done(mrYes); });
    Body()->addWidget(lytLinkLaunchServer);
    Body()->addStretch(1);
    auto* footer = new QHBoxLayout();
    cbShowAgain = new QCheckBox(QStringLiteral("Show again next time ?"), this);
    cbShowAgain->setObjectName(QStringLiteral("cbShowAgain"));
    // Ticked when there is no settings service, so the warning stays on by default.
    cbShowAgain->setChecked(!FOptionsSettings || FOptionsSettings->GetShowAgainHttpServerWarning());
    btnClose = new QPushButton(QStringLiteral("Open file"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrOk); });
    footer->addWidget(cbShowAgain);
    footer->addStretch(1);
    footer->addWidget(btnClose);
    Body()->addLayout(footer);
    setMinimumSize(520, 280);
}

// QDialog's accept() and reject() end in done() too, so cancelling the dialog also stores the
// choice. Without a settings service the choice is dropped.
void TwinHttpServerWarning::done(int r)
{
    if (FOptionsSettings)
        FOptionsSettings->SetShowAgainHttpServerWarning(cbShowAgain->isChecked());
    TMlrForm::done(r);
}
