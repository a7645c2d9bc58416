#include "libs/platform/console/Terminal.h"
#include <gtest/gtest.h>

using mlr::console::DecodeKey;

TEST(ConsoleKeys, SequencesBecomeClassicKeyCodes)
{
    struct Case {
        QByteArray bytes;
        std::vector<char16_t> keys;
    };
    const Case cases[] = {
        {"a", {u'a'}},
        {"\xc3\xa9", {u'\u00e9'}},        // UTF-8 character
        {"\x1bOP", {0, 59}},               // F1
        {"\x1b[11~", {0, 59}},             // F1, older terminals
        {"\x1b[21~", {0, 68}},             // F10
        {"\x1b[24~", {0, 134}},            // F12
        {"\x1b[1;2P", {0, 84}},            // Shift+F1
        {"\x1b[15;5~", {0, 98}},           // Ctrl+F5
        {"\x1b[24;3~", {0, 140}},          // Alt+F12
        {"\x1b[A", {0, 72}},               // Up
        {"\x1b[1;5D", {0, 115}},           // Ctrl+Left
        {"\x1b[1;7B", {0, 160}},           // Ctrl+Alt+Down: Alt wins
        {"\x1b[5~", {0, 73}},              // Page Up
        {"\x1b[3;5~", {0, 147}},           // Ctrl+Delete
        {"\x1b[H", {0, 71}},               // Home
        {"\x1b[Z", {0, 15}},               // Shift+Tab
        {"\x1b" "a", {0, 30}},             // Alt+A
        {"\x1b" "M", {0, 50}},             // Alt+M
        {"\x1b" "1", {0, 120}},            // Alt+1
        {"\x1b" "0", {0, 129}},            // Alt+0
        {"\x1b" "`", {0, 41}},             // Alt+grave accent
        {QByteArray(1, '\0'), {0, 3}},     // Ctrl+2
        {"\x1b", {27}},                    // Escape alone
        {"\x7f", {u'\b'}},                 // Backspace
        {"\n", {u'\r'}},                   // Enter
        {"\x1b[99~", {}},                  // unknown: not a key, the wait goes on
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeKey(c.bytes), c.keys) << c.bytes.toHex().toStdString();
}

TEST(ConsoleColours, WindowsColourNumbersMapToAnsi)
{
    EXPECT_EQ(mlr::console::AnsiForeground(12), QByteArray("\x1b[91m")); // light red
    EXPECT_EQ(mlr::console::AnsiForeground(3), QByteArray("\x1b[36m"));  // cyan
    EXPECT_EQ(mlr::console::AnsiForeground(14), QByteArray("\x1b[93m")); // yellow
    EXPECT_EQ(mlr::console::AnsiForeground(15), QByteArray("\x1b[97m")); // white
    EXPECT_EQ(mlr::console::AnsiBackground(1), QByteArray("\x1b[44m"));  // blue
}

// A message keeps its own line breaks; a name inside it (a caption an outside writer stored
// with a line feed) stays on its line, its control characters shown as their pictures.
TEST(ConsoleText, ControlCharactersBecomeTheirPictures)
{
    struct Case {
        const char16_t* text;
        const char16_t* visible;
        const char16_t* line;
    };
    const Case cases[] = {
        {u"Menus\tand tabs", u"Menus\u2409and tabs", u"Menus\u2409and tabs"},
        {u"two\nlines", u"two\nlines", u"two\u240Alines"},
        {u"CR LF\r\nend", u"CR LF\nend", u"CR LF\u240D\u240Aend"},
        {u"bell\a esc\x1b[2J", u"bell\u2407 esc\u241B[2J", u"bell\u2407 esc\u241B[2J"},
        {u"Family \U0001F469\u200D\U0001F467", u"Family \U0001F469\u200D\U0001F467", u"Family \U0001F469\u200D\U0001F467"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(mlr::console::VisibleText(text), QString::fromUtf16(c.visible)) << text.toStdString();
        EXPECT_EQ(mlr::console::VisibleLine(text), QString::fromUtf16(c.line)) << text.toStdString();
    }
}
