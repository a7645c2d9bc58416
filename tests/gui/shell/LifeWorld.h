#pragma once
// The GUI run of the shell on the real project server library, with the questions the
// notification service asks answered by a script (message boxes answered as they show)
// and the shared file dialogs answered through their runner.
#include "ShellWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/shell/TMlrAction.h"
#include "gui/shell/TmodGeneral.h"
#include "tests/support/RealLibrary.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace shelltest {

// Answers the message boxes the notification service shows, in order; a box with an OK
// button and no scripted answer is answered OK, any other unscripted one is a failure
// (answered with Escape).
class MessageBoxScript : public QObject {
public:
    MessageBoxScript() { qApp->installEventFilter(this); }
    ~MessageBoxScript() override { qApp->removeEventFilter(this); }
    std::deque<QMessageBox::StandardButton> answers;
    QStringList unexpected;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* box = e->type() == QEvent::Show ? qobject_cast<QMessageBox*>(o) : nullptr;
        if (!box)
            return false;
        QMessageBox::StandardButton b = QMessageBox::Ok;
        if (!answers.empty()) {
            b = answers.front();
            answers.pop_front();
        } else if (!box->button(QMessageBox::Ok)) {
            unexpected << box->text();
            b = QMessageBox::NoButton;
        }
        QTimer::singleShot(0, box, [box, b] {
            if (QAbstractButton* button = b == QMessageBox::NoButton ? nullptr : box->button(b))
                button->click();
            else
                box->reject();
        });
        return false;
    }
};

// What one notification looked like.
struct Told {
    QString text;
    TMlrMsgDlgType type;
    TMlrMsgDlgButtons buttons;
    int help;
};

inline std::vector<Told> History()
{
    std::vector<Told> out;
    const auto& past = mlr::di::GlobalContainer().Resolve<IMlrCliServiceUserNotification>()->GetPastNotifications();
    for (auto it = past.rbegin(); it != past.rend(); ++it)
        out.push_back({it->Msg, it->DlgType, it->Buttons, it->HelpCtx});
    return out;
}

constexpr TMlrMsgDlgButtons YesNo = MlrButton(mbYes) | MlrButton(mbNo);
constexpr TMlrMsgDlgButtons Ok = MlrButton(mbOK);
constexpr TMlrMsgDlgButtons OkHelp = MlrButton(mbOK) | MlrButton(mbHelp);

class LifeWorldTest : public mlrtest::RealLibraryTest {
protected:
    void SetUp() override
    {
        // A GUI run: questions are asked through message boxes, which the script answers.
        w = std::make_unique<ShellWorld>(true, [] {
            mlr::di::GlobalContainer().Resolve<IMlrCliOptionsGlobal>()->SetIsRunningFromCommandLine(false);
        });
        boxes = std::make_unique<MessageBoxScript>();
        mlr::forms::TMlrFileDialog::Runner() = [this](QFileDialog& d) {
            shownDialogs << d.directory().absolutePath();
            if (chosenFiles.empty())
                return false;
            const std::optional<QString> f = chosenFiles.front();
            chosenFiles.pop_front();
            if (!f)
                return false;
            d.selectFile(*f);
            return true;
        };
    }
    void TearDown() override
    {
        mlr::forms::TMlrFileDialog::Runner() = {};
        EXPECT_EQ(boxes->unexpected, QStringList());
        boxes.reset();
        w.reset();
    }
    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // A saved project of one topic, closed again.
    QString MakeProject(const QString& name)
    {
        const QString file = Path(name);
        EXPECT_FALSE(MlrProjects->NewProject(file).isEmpty());
        MlrTopics->SetTopicCaption(MlrTopics->CreateTopic(), "First");
        MlrProjects->SaveProject();
        MlrProjects->CloseProject();
        ShellWorld::Flush();
        return file;
    }
    void Run(const char* anAction)
    {
        modGeneral->ExecuteAction(modGeneral->Action(anAction));
        ShellWorld::Flush();
    }
    bool IsOpen() const { return modDataConnection->GetTable("tbl_topics")->Active(); }
    void Modify() { MlrTopics->SetTopicCaption(MlrTopics->CreateTopic(), "Changed"); }
    size_t Mark() const { return History().size(); }
    std::vector<Told> Since(size_t aMark) const
    {
        const auto all = History();
        return std::vector<Told>(all.begin() + qMin(aMark, all.size()), all.end());
    }

    QTemporaryDir dir;
    std::unique_ptr<ShellWorld> w;
    std::unique_ptr<MessageBoxScript> boxes;
    std::deque<std::optional<QString>> chosenFiles;
    QStringList shownDialogs;
};


} // namespace shelltest
