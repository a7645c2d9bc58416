#pragma once
// The ready-made rich-text actions behind the action list's rows that name their class:
// each row's action mirrors the enabled and checked state of its ready-made action and runs
// it when triggered; the row keeps its own caption, shortcut and place in the list.
#include <QString>

class TmodGeneral;

// Makes the module's panel (RichActionPanel) and its actions, and binds them to the rows;
// rows whose class the pack has none of stay disabled.
void BindRichActions(TmodGeneral& aModule);
// The insert-hyperlink action's hooks: attached, the program's hyperlink window asks and
// library variables carry their links in their tags; detached, the pack's standard form
// and handling apply.
void AttachHyperlinkHooks(TmodGeneral& aModule, bool anAttach);
// The pack's texts for a primary language (7 German, 12 French; any other keeps the
// current one), re-read by every ready-made action and shown by its row.
void LocalizeRichActions(TmodGeneral& aModule, int aPrimaryLanguage);
