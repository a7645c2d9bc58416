// The windows are made as the program makes them: the services, data modules, global
// objects and the main window with its topic editor frame, the project opened through the
// action module. Notifications are recorded instead of shown (the console mode of the
// notification service), so nothing can wait for an answer at build time.
#include "app/manual/ManualPictures.h"
#include "app/samples/ProjectMaker.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "gui/generation/TwinEditTemplate.h"
#include "gui/generation/TMlrBuildListModel.h"
#include "gui/generation/TwinGenerator.h"
#include "gui/import/TwinAnalyzer.h"
#include "gui/import/TwinImport.h"
#include "gui/shell/TwinConfiguration.h"
#include "gui/shell/TwinMain.h"
#include "gui/shell/TwinNewProject.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/trees/TMlrContentTrees.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <functional>
#include <memory>

namespace mlr::manual {

namespace {

constexpr int MaxPictureWidth = 860;

void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

// The program's world with its main window.
class WindowWorld : public mlr::sample::ProgramWorld {
public:
    WindowWorld() : ProgramWorld(true)
    {
        winMain->resize(1000, 680);
        winMain->show();
        Settle();
    }

    // Selects the topic with the help id, as a click in the table of contents does.
    bool SelectTopic(const QString& aHelpId)
    {
        TMlrContentTrees* trees = winMain->Trees();
        for (const TMlrTopicsInfo& t : MlrTopics->GetTopicList(false))
            if (t.HelpId == aHelpId) {
                const QModelIndex node = trees->Model(TMlrContentTree::Toc)->IndexOfId(t.Id);
                trees->tvToc->expand(node.parent());
                trees->tvToc->setCurrentIndex(node);
                Settle();
                return true;
            }
        return false;
    }
};

// A form of the program shown (not modally), laid out and grabbed.
template <typename Form>
QImage GrabForm(const std::function<void(Form&)>& aPrepare = {})
{
    Form form(winMain);
    form.show();
    Settle();
    if (aPrepare)
        aPrepare(form);
    Settle();
    const QImage image = form.grab().toImage();
    form.hide();
    Settle();
    return image;
}

QImage GrabMain() { return winMain->grab().toImage(); }

} // namespace

QStringList WindowPictureNames()
{
    return {QStringLiteral("welcome-page"),   QStringLiteral("main-window"),    QStringLiteral("topic-editor"),
            QStringLiteral("generate-window"), QStringLiteral("options-window"), QStringLiteral("new-project-window"),
            QStringLiteral("import-window"),  QStringLiteral("analyzer-window"), QStringLiteral("template-editor-window")};
}

std::map<QString, QImage> DrawWindowPictures(const QString& aProject, const QStringList& aNames, QString& anError)
{
    for (const QString& name : aNames)
        if (!WindowPictureNames().contains(name)) {
            anError = QStringLiteral("no picture of the window \"%1\" can be drawn (%2 can)").arg(name, WindowPictureNames().join(QStringLiteral(", ")));
            return {};
        }
    std::map<QString, QImage> pictures;
    WindowWorld world;
    auto want = [&](const char* aName) { return aNames.contains(QLatin1String(aName)); };
    if (want("welcome-page"))
        pictures[QStringLiteral("welcome-page")] = GrabMain();
    if (!modGeneral->OpenProject(aProject, true, false)) {
        anError = QStringLiteral("the project \"%1\" didn't open for its pictures").arg(aProject);
        return {};
    }
    Settle();
    if (!world.SelectTopic(QStringLiteral("writing-text"))) {
        anError = QStringLiteral("the manual has no topic \"writing-text\" to show in its pictures");
        return {};
    }
    if (want("main-window"))
        pictures[QStringLiteral("main-window")] = GrabMain();
    if (want("topic-editor"))
        pictures[QStringLiteral("topic-editor")] = winMain->pnlMain->grab().toImage();
    if (want("generate-window")) {
        // An output as an author's would be, not the build machine's folder.
        const QString web = MlrBuildsEx->GetBuildByName(QStringLiteral("Web"));
        MlrBuilds->SetBuildOutput(web, QStringLiteral("~/Documents/Manulore/Output/Web/index.html"));
        pictures[QStringLiteral("generate-window")] = GrabForm<TwinGenerator>([web](TwinGenerator& w) {
            // The web build selected, as a click shows its settings.
            w.tvBuild->setCurrentIndex(w.BuildModel->index(w.BuildModel->RowOf(web)));
        });
    }
    if (want("options-window"))
        pictures[QStringLiteral("options-window")] = GrabForm<TwinConfiguration>();
    if (want("new-project-window"))
        pictures[QStringLiteral("new-project-window")] = GrabForm<TwinNewProject>([](TwinNewProject& w) {
            if (auto* toc = w.findChild<QPlainTextEdit*>())
                toc->setPlainText(QStringLiteral("Welcome\nGetting started\n\tInstalling\n\tFirst steps\nReference"));
        });
    if (want("import-window"))
        pictures[QStringLiteral("import-window")] = GrabForm<TwinImport>();
    if (want("analyzer-window"))
        pictures[QStringLiteral("analyzer-window")] = GrabForm<TwinAnalyzer>([](TwinAnalyzer& w) {
            if (w.btnAnalyze)
                w.btnAnalyze->click();
        });
    if (want("template-editor-window"))
        pictures[QStringLiteral("template-editor-window")] = GrabForm<TwinEditTemplate>();
    for (auto& [name, image] : pictures) {
        if (image.isNull()) {
            anError = QStringLiteral("the picture \"%1\" came out empty").arg(name);
            return {};
        }
        // The web form's page column is about this wide; a wider picture would overflow it.
        if (image.width() > MaxPictureWidth)
            image = image.scaledToWidth(MaxPictureWidth, Qt::SmoothTransformation);
    }
    return pictures;
}

} // namespace mlr::manual
