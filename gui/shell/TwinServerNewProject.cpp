/*
 * Asks for a name and an "open it" choice, and hands both back to the caller of
 * RequestNewProjectName. The buttons end in done, which notes whether the window closes with OK.
 * CanClose reads that note and checks the name only in that case, so Cancel works with any text in
 * the field. The caller's variables are filled after the window has been accepted, from its own
 * widgets.
 */
#include "gui/shell/TwinServerNewProject.h"

#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/platform/container/MlrContainer.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TwinServerNewProject::TwinServerNewProject(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winServerNewProject"))
{
    setWindowTitle(tr("New project"));
    SetHeader(tr("Create a new Manulore project on the server"), tr("Specify the project name to create on the server"), 26);
    auto* form = new QFormLayout;
    edNewProjectName = new QLineEdit(tr("New project"), this);
    edNewProjectName->setObjectName(QStringLiteral("edNewProjectName"));
    form->addRow(new QLabel(tr("Project name :"), this), edNewProjectName);
    Body()->addLayout(form);
    cbOpenProject = new QCheckBox(tr("Open project"), this);
    cbOpenProject->setObjectName(QStringLiteral("cbOpenProject"));
    cbOpenProject->setChecked(true);
    Body()->addWidget(cbOpenProject);
    Body()->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnCreate = new QPushButton(tr("Create project"), this);
    btnCreate->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(btnCreate);
    buttons->addWidget(btnCancel);
    Body()->addLayout(buttons);
    connect(btnCreate, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(440, 230);
}

void TwinServerNewProject::done(int r)
{
    // Set before the base class's done, because a CanClose asked from there depends on it.
    FClosingWithOk = r == QDialog::Accepted;
    TMlrForm::done(r);
}

bool TwinServerNewProject::CanClose()
{
    if (!FClosingWithOk)
        return true;
    const QString name = edNewProjectName->text().trimmed();
    // The trimmed text goes back into the field, so the user sees the name that is judged: "
    // Guide " becomes "Guide".
    edNewProjectName->setText(name);
    static const QString kForbidden = QStringLiteral("/\\:*?\"<>|");
    // One failed test settles it: "a/b" fails on the slash, ".." as a whole name, and a tab inside
    // the name as a character below 0x20.
    bool valid = !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
    for (const QChar c : name)
        valid = valid && !kForbidden.contains(c) && c.unicode() >= 0x20;
    if (!valid) {
        if (auto n = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
            n->NotifyUser(tr("The specified file name is invalid. Please make sure you specify a valid file name."), mtError,
                          MlrButton(mbOK));
        // The refused OK is forgotten, so a later close query that doesn't come from OK isn't held
        // up by the bad name.
        FClosingWithOk = false;
        return false;
    }
    return true;
}

bool TwinServerNewProject::RequestNewProjectName(QString& aNewProjectName, bool& doOpenProject)
{
    TwinServerNewProject w(QApplication::activeWindow());
    const int result = RunDialog ? RunDialog(w) : w.exec();
    if (result != QDialog::Accepted) {
        // doOpenProject keeps the caller's value here; only the name is cleared.
        aNewProjectName.clear();
        return false;
    }
    aNewProjectName = w.edNewProjectName->text().trimmed();
    doOpenProject = w.cbOpenProject->isChecked();
    return true;
}
