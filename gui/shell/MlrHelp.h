#pragma once
// The program's help: its own user manual, built beside the program in two forms, the web
// site "manual/index.html" and "Manulore User Manual.chm". Help opens the web form in the
// desktop's browser (few Linux desktops have a CHM viewer); when the settings name a CHM
// viewer ([Help] ChmViewer, "xchm" for instance) the CHM opens in it instead. Only the web
// form can be opened at a topic: a help context opens its topic's page there, the CHM
// always opens at its start. With neither form present the user is told that the help
// file can't be found.
//
// Windows have help contexts by their object names; F1 in a window opens its topic, in the
// main window (which has none) the manual's contents.
#include <QString>
#include <vector>

class QWidget;

struct TMlrHelpTopic {
    int context;
    const char* helpId; // the manual's topic: the web form's page is "<help id>.html"
};
// The help contexts the program opens (windows, messages, the backstage) and their topics.
const std::vector<TMlrHelpTopic>& MlrHelpTopics();

struct TMlrWindowHelp {
    const char* objectName;
    int context;
};
// The help context of each window that has one.
const std::vector<TMlrWindowHelp>& MlrWindowHelpContexts();

// The folder the manual is looked for in: the program's folder unless set (tests set it;
// an empty value goes back to the program's folder).
QString MlrHelpFolder();
void MlrSetHelpFolder(const QString& aFolder);

// The manual's two forms there: "Manulore User Manual.chm" and "manual/index.html".
QString MlrHelpFile();
QString MlrHelpWebFile();
// The page of the web form that a help context opens: its topic's, or the start page for
// a context without one (0: the contents).
QString MlrHelpWebPage(int aContext);

// Opens the manual at the help context; a missing manual is told to the user. False when
// nothing was opened.
bool MlrShowHelp(int aContext = 0);
// The help context of the widget: that of the nearest of it and its parents that has one,
// 0 when none does.
int MlrHelpContextOf(const QWidget* aWidget);
// F1: the manual at the widget's help context.
bool MlrShowHelpFor(const QWidget* aWidget);
