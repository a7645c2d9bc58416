#pragma once
// The text console on a POSIX terminal: output, colours, keys, sizes and cursor.
//
// Colours use ANSI escapes and are sent only when standard output is a terminal and
// NO_COLOR is unset. Keys are read in raw mode; the terminal's mode is restored on
// return and also when SIGINT or SIGTERM arrives meanwhile. Without a terminal on
// standard input (or at end of input) a key read returns at once with no key.
//
// Keys follow the classic PC console convention: an ordinary key is its character; an
// extended key (arrows, function keys, Alt+letter...) is two characters, 0 and then the
// keyboard BIOS scan code for that key and modifier.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace mlr::console {

bool IsInputTerminal();
bool IsOutputTerminal();
// Colours go out only to a terminal, and never with NO_COLOR set.
bool ColoursEnabled();

// Writes UTF-8 to standard output at once (no buffering).
void WriteOut(const QString& text);

// The text with every control character made visible, so that text from outside (project
// data, scripts, tool output) can't move the cursor, clear the screen, retitle the
// terminal or overwrite a line: C0 controls become their control pictures (ESC is
// U+241B), DEL U+2421 and C1 controls U+FFFD. A line feed (also written CR LF) stays a
// line break; a lone CR does not.
QString VisibleText(const QString& text);

// The text as one line, for a name inside a message (a topic's caption): its line feeds
// and carriage returns become their control pictures too.
QString VisibleLine(const QString& text);

// ANSI escapes for the 16 console colour numbers (the Windows console order:
// black, blue, green, cyan, red, magenta, brown, light grey, dark grey, light blue, ...).
QByteArray AnsiForeground(int consoleColour);
QByteArray AnsiBackground(int consoleColour);
QByteArray AnsiReset();

// Decodes the bytes one key press sent (a character, or an escape sequence) into the
// characters a classic key reader returns; empty when the bytes are no key it knows.
std::vector<char16_t> DecodeKey(const QByteArray& bytes);

// Waits for one key press in raw mode and returns its bytes; nullopt when standard input
// is no terminal or has ended.
std::optional<QByteArray> ReadKeyBytes();

// Visible window size; 80 x 25 when unknown.
void ScreenSize(int& width, int& height);
// Cursor column and row from 0; 0, 0 when they cannot be asked for.
void CursorPosition(int& x, int& y);
void MoveCursor(int x, int y);
// Moves the rows top..bottom (from 0) by distance rows (positive: down), filling what is
// uncovered with blanks. Terminals scroll whole rows, so the columns are not limited.
void ScrollRows(int top, int bottom, int distance);

} // namespace mlr::console
