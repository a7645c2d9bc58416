#pragma once
// The program's help: the user manual beside the program, opened with the desktop's
// handler for it. An outside viewer can't be sent to a help context, so every context
// opens the manual at its start.
#include <QString>

// The manual's path: the program folder and "Manulore User Manual.chm".
QString MlrHelpFile();
// Opens the manual; a missing file is told to the user. False when nothing was opened.
bool MlrShowHelp(int aContext = 0);
