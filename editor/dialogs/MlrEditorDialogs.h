#pragma once
// Where the editor's dialogs meet the action module: the find and replace window made for
// the run, and the commands that open the dialogs (find and replace, manage build tags,
// customize syntax highlighters, insert / edit condition, the library import and the
// keyword association). Made by the global object loader in a GUI run after the topic
// editor frame, freed before the frames.
#include <QString>

class QWidget;

void CreateEditorDialogs();
void FreeEditorDialogs();

// The insert-hyperlink action's form: the hyperlink dialog owned by the main window, its
// answer as the action's "proceed" flag. aStyleTemplateName is the action's style
// template name (in and out).
bool MlrHyperlinkForm(QString& aStyleTemplateName, bool anInsertNew, QString& aText, QString& aTarget);
// The insert-condition command on the editor: edits the marker at the caret, else inserts
// a new one; refused inside a table cell.
void MlrInsertOrEditCondition(QWidget* anEditor);
