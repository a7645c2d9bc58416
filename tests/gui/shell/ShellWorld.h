#pragma once
// The program as the GUI run starts it, without its windows: the container, the action and
// data modules and the global objects, with the content trees in a window of their own
// bound to the client tables. The real project server library does the storing.
#include "gui/shell/TwinServerConnection.h"
#include "gui/shell/trees/TMlrContentTrees.h"

#include <QObject>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

namespace shelltest {

// Receives what the trees post, as the main window would: the topic change is answered
// by the trees' own part of it.
class Owner : public QObject {
public:
    TMlrContentTrees* trees = nullptr;
    QStringList messages;  // "toc:<id>" and "files"
    bool event(QEvent* e) override;
};

class ShellWorld {
public:
    // Without a main window the trees stand in a window of their own. With one, the main
    // window is made as the GUI run makes it (before the modules), after `beforeWindow` ran
    // on the built container (options, settings, frames).
    ShellWorld();
    ShellWorld(bool withMainWindow, const std::function<void()>& beforeWindow = {});
    ~ShellWorld();
    ShellWorld(const ShellWorld&) = delete;
    ShellWorld& operator=(const ShellWorld&) = delete;

    bool Open(const QString& aFile);
    bool Save();
    void Close();
    // Lets posted messages run.
    static void Flush();
    // The error texts the user was shown, oldest first.
    QStringList Errors() const;

    // The login and certificate questions, asked as the program asks them.
    TMlrServerLoginPrompt loginPrompt;
    Owner owner;
    QWidget window;
    TMlrContentTrees* trees = nullptr;
};

// Starts an in-place edit of the topic's caption in the table of contents and types the
// text into it, as far as a key press does; false when no edit started.
bool TypeIntoTopicCaption(TMlrContentTrees& aTrees, const QString& aTopicId, const QString& aText);

// A large project made through the real server library and saved: 20,000 topics (5,000
// chapters "Chapter <c>" of three sections "Section <c>.<k>"), 5,000 keywords and 2,000
// library items. Throws when it can't be made.
void MakeLargeProject(const QString& aFile);

// The frame of a benchmark program on a large project: private folders, the offscreen
// application, MakeLargeProject into a temporary folder, then aBody with the file. Returns
// the program's exit code (1 with the error on stderr when something raised).
// Stand-in frames with their captions in place of the welcome, project options and topic
// editor frames, for the benchmarks that follow the main window's frame switches.
void InstallCaptionedFrames();
int RunOnLargeProject(int argc, char** argv, const char* aProgram, const std::function<void(const QString& aFile)>& aBody);

// The id of the first topic with that caption (empty for none).
QString TopicByCaption(const QString& aCaption);

// A copy of the sample project in a folder of its own (made once per program by
// make_sample); empty when it could not be made.
QString SampleCopy(const QString& aFolder);

} // namespace shelltest
