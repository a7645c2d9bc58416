#include "platform/console/Terminal.h"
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
