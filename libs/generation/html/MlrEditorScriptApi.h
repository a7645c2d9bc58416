#pragma once
// TMlrEditor and MlrEditor in the template script API: the methods scripts see, bound to the
// program's global instance. The temporary controls a script makes are script objects of
// the classes TMlrRichView, TMlrRichEdit and TMlrReportHelper (methods take any object, as
// the editor's own operations do); those a run leaves behind are destroyed when it ends.
//
// Streams are the classes unit's TStream objects: SetContent and InsertStream read from the
// stream's position to its end, GetContentAsStream replaces the stream's content. A colour
// is a TColor, clNone ($1FFFFFFF) for none; GetCurrentItem gives the caret's item index in
// its (sub)document, -1 for none.

// Adds the registration to the script API (once per process).
void RegisterMlrEditorScriptApi();
