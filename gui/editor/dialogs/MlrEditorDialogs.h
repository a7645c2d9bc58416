#pragma once
// Where the editor's dialogs meet the program: the forms the rich-text commands open. The
// global object loader registers the commands that open the other dialogs (find and
// replace, manage build tags, customize syntax highlighters, insert / edit condition, the
// library import and the keyword association).
#include <QString>

class QWidget;

// The insert-hyperlink action's form: the hyperlink dialog owned by the main window, its
// answer as the action's "proceed" flag. aStyleTemplateName is the action's style
// template name (in and out).
bool MlrHyperlinkForm(QString& aStyleTemplateName, bool anInsertNew, QString& aText, QString& aTarget);
// The insert-condition command on the editor: edits the marker at the caret, else inserts
// a new one; refused inside a table cell.
void MlrInsertOrEditCondition(QWidget* anEditor);
