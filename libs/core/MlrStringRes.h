#pragma once
// The values of the fixed-table unit that depend on the screen, set up once per run
// before any global content object exists (the tables themselves are in
// libs/common/MlrTables.h).
#include <QString>

namespace mlr {

// The screen's pixels per inch divided by 72: page sizes in points times this give pixels.
extern double ScreenPixelsPerPoint;

// The clipboard format of copied topics (a MIME type, shared by every running instance).
const QString& TopicClipboardFormat();

// Reads the screen's resolution (96 without a screen) and fills the language list.
// FreeLanguageList (libs/common/MlrTables.h) releases the list at the end of the run.
void InitializeStringRes();

} // namespace mlr
