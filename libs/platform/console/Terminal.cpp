/*
 * Talks to a POSIX terminal straight through standard input and output. Text and escape sequences
 * go out in one unbuffered write path. A key press takes two steps: ReadKeyBytes collects its raw
 * bytes, and DecodeKey turns them into characters without touching the terminal. Reading a key and
 * asking for the cursor both hold a RawMode object, whose saved settings lie in file-wide
 * variables so that the signal handler can reach them. For that reason only one RawMode may exist
 * at a time.
 */
#include "libs/platform/console/Terminal.h"

#include <QList>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace mlr::console {

bool IsInputTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool IsOutputTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool ColoursEnabled()
{
    const char* noColor = std::getenv("NO_COLOR");
    // An empty NO_COLOR counts as unset.
    if (noColor && *noColor)
        return false;
    return IsOutputTerminal();
}

namespace {

void WriteBytes(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // nowhere to write: console writes report nothing
        }
        // write may take only part of the bytes, so the loop goes on with the rest.
        p += n;
        left -= n;
    }
}

// Windows console colour bits are blue=1, green=2, red=4; ANSI's are red=1, green=2, blue=4.
int AnsiIndex(int c) { return ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2); }

} // namespace

void WriteOut(const QString& text) { WriteBytes(STDOUT_FILENO, text.toUtf8()); }

QString VisibleText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // "a\r\nb" becomes "a\nb"; a CR with no LF after it falls through to the control branch
        // and shows as U+240D.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue; // CR LF is one line break
        // The control pictures stand in the order of the C0 codes, so adding 0x2400 is enough: a
        // tab (0x09) becomes U+2409. DEL lies outside that run and needs its own case.
        if (c == u'\n')
            out += QLatin1Char('\n');
        else if (c < 0x20)
            out += QChar(char16_t(0x2400 + c));
        else if (c == 0x7F)
            out += QChar(char16_t(0x2421));
        else if (c >= 0x80 && c <= 0x9F)
            out += QChar(char16_t(0xFFFD));
        else
            out += QChar(c);
    }
    return out;
}

QString VisibleLine(const QString& text)
{
    QString line = text;
    // Both replacements must come before VisibleText, which would drop the CR of a CR LF and keep
    // the LF as a line break.
    line.replace(QLatin1Char('\r'), QChar(char16_t(0x240D)));
    line.replace(QLatin1Char('\n'), QChar(char16_t(0x240A)));
    return VisibleText(line);
}

QByteArray AnsiForeground(int c)
{
    c &= 0x0F;
    // Bit 8 is brightness and selects the 90s. Colour 12 has bits 8 and 4: 90 + 1 gives 91, bright
    // red.
    const int code = (c & 8 ? 90 : 30) + AnsiIndex(c);
    return "\x1b[" + QByteArray::number(code) + "m";
}

QByteArray AnsiBackground(int c)
{
    c &= 0x0F;
    // Background codes lie ten above the foreground ones: colour 1 (blue) gives 40 + 4 = 44.
    const int code = (c & 8 ? 100 : 40) + AnsiIndex(c);
    return "\x1b[" + QByteArray::number(code) + "m";
}

QByteArray AnsiReset() { return QByteArrayLiteral("\x1b[0m"); }

namespace {

// Scan codes by modifier column: plain, shift, ctrl, alt (0: no extended code).
struct ExtKey {
    unsigned char plain, shift, ctrl, alt;
};

// These values index kNav, so both must keep the same order.
enum NavKey { kPgUp, kPgDn, kEnd, kHome, kLeft, kUp, kRight, kDown, kIns, kDel };
const ExtKey kNav[] = {
    {73, 73, 132, 153}, {81, 81, 118, 161}, {79, 79, 117, 159}, {71, 71, 119, 151}, {75, 75, 115, 155},
    {72, 72, 141, 152}, {77, 77, 116, 157}, {80, 80, 145, 160}, {82, 82, 146, 162}, {83, 83, 147, 163},
};

ExtKey FunctionKey(int n) // 1..12
{
    // The codes of F1 to F10 run on without a gap in each column: F5 gives 63, 88, 98 and 108. F11
    // and F12 lie outside these runs.
    if (n <= 10)
        return {static_cast<unsigned char>(58 + n), static_cast<unsigned char>(83 + n),
                static_cast<unsigned char>(93 + n), static_cast<unsigned char>(103 + n)};
    if (n == 11)
        return {133, 135, 137, 139};
    return {134, 136, 138, 140};
}

enum Mod { mNone, mShift, mCtrl, mAlt };

// xterm modifier parameter: 1 + (shift 1 | alt 2 | ctrl 4). Alt wins, then Ctrl, then Shift.
Mod ModFromParam(int p)
{
    // A parameter that is no number arrives as 0 and counts as no modifier.
    if (p <= 1)
        return mNone;
    // Parameter 6 leaves bits 5, Shift and Ctrl together, which is reported as Ctrl.
    const int bits = p - 1;
    if (bits & 2)
        return mAlt;
    if (bits & 4)
        return mCtrl;
    if (bits & 1)
        return mShift;
    return mNone;
}

std::vector<char16_t> Extended(const ExtKey& k, Mod m)
{
    unsigned char code = m == mAlt ? k.alt : m == mCtrl ? k.ctrl : m == mShift ? k.shift : k.plain;
    if (code == 0)
        return {};
    return {u'\0', static_cast<char16_t>(code)};
}

int AltLetterScanCode(char c)
{
    static const char* const rows = "qwertyuiop";
    static const char* const rows2 = "asdfghjkl";
    static const char* const rows3 = "zxcvbnm";
    // Setting this bit folds capitals: 'S' becomes 's', the second key of its row, and gives 30 +
    // 1 = 31. It also keeps c from being 0, which strchr would find at the end of a row.
    c = static_cast<char>(c | 0x20);
    if (const char* p = std::strchr(rows, c))
        return 16 + static_cast<int>(p - rows);
    if (const char* p = std::strchr(rows2, c))
        return 30 + static_cast<int>(p - rows2);
    if (const char* p = std::strchr(rows3, c))
        return 44 + static_cast<int>(p - rows3);
    return 0;
}

int AltPunctuationScanCode(char c)
{
    switch (c) {
    case '\\': return 43;
    case '/': return 53;
    case '-': return 130;
    case '=': return 131;
    case '[': return 26;
    case ']': return 27;
    case ';': return 39;
    case '\'': return 40;
    case ',': return 51;
    case '.': return 52;
    case '`': return 41;
    default: return 0;
    }
}

// The final byte names the key, except for '~', where the first number does. For ESC [ 1;5A the
// parameter 5 means Ctrl and 'A' is Up, so the result is 0, 141.
std::vector<char16_t> DecodeCsi(const QByteArray& params, char final)
{
    // params like "1;5" or "15;2"
    const QList<QByteArray> parts = params.split(';');
    const int first = parts.isEmpty() || parts[0].isEmpty() ? 1 : parts[0].toInt();
    const int modParam = parts.size() > 1 ? parts[1].toInt() : 1;
    const Mod mod = ModFromParam(modParam);
    switch (final) {
    case 'A': return Extended(kNav[kUp], mod);
    case 'B': return Extended(kNav[kDown], mod);
    case 'C': return Extended(kNav[kRight], mod);
    case 'D': return Extended(kNav[kLeft], mod);
    case 'H': return Extended(kNav[kHome], mod);
    case 'F': return Extended(kNav[kEnd], mod);
    case 'P': return Extended(FunctionKey(1), mod);
    case 'Q': return Extended(FunctionKey(2), mod);
    case 'R': return Extended(FunctionKey(3), mod);
    case 'S': return Extended(FunctionKey(4), mod);
    case 'Z': return {u'\0', 15}; // Shift+Tab
    case '~':
        // The numbering skips 16 and 22, so F6 is 17 and F11 is 23. Home and End have two numbers
        // each because terminals differ.
        switch (first) {
        case 1: case 7: return Extended(kNav[kHome], mod);
        case 2: return Extended(kNav[kIns], mod);
        case 3: return Extended(kNav[kDel], mod);
        case 4: case 8: return Extended(kNav[kEnd], mod);
        case 5: return Extended(kNav[kPgUp], mod);
        case 6: return Extended(kNav[kPgDn], mod);
        case 11: return Extended(FunctionKey(1), mod);
        case 12: return Extended(FunctionKey(2), mod);
        case 13: return Extended(FunctionKey(3), mod);
        case 14: return Extended(FunctionKey(4), mod);
        case 15: return Extended(FunctionKey(5), mod);
        case 17: return Extended(FunctionKey(6), mod);
        case 18: return Extended(FunctionKey(7), mod);
        case 19: return Extended(FunctionKey(8), mod);
        case 20: return Extended(FunctionKey(9), mod);
        case 21: return Extended(FunctionKey(10), mod);
        case 23: return Extended(FunctionKey(11), mod);
        case 24: return Extended(FunctionKey(12), mod);
        default: return {};
        }
    default:
        return {};
    }
}

} // namespace

std::vector<char16_t> DecodeKey(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    const char b0 = bytes[0];
    if (b0 == '\0')
        return {u'\0', 3}; // Ctrl+2 / Ctrl+Space
    if (b0 == '\x1b') {
        if (bytes.size() == 1)
            return {u'\x1b'};
        const char b1 = bytes[1];
        // Three bytes are needed here, so that ESC [ or ESC O alone is left to the two-byte branch
        // as Alt+[ or Alt+O.
        if ((b1 == '[' || b1 == 'O') && bytes.size() >= 3) {
            // Cuts off the two leading bytes and the final one: ESC [ 15;2~ leaves "15;2".
            const QByteArray params = bytes.mid(2, bytes.size() - 3);
            return DecodeCsi(params, bytes.back());
        }
        if (bytes.size() == 2) {
            // The digit codes follow the keyboard row, where 0 stands after 9: Alt+1 is 120, Alt+9
            // is 128 and Alt+0 is 129.
            if (b1 >= '1' && b1 <= '9')
                return {u'\0', static_cast<char16_t>(120 + (b1 - '1'))};
            if (b1 == '0')
                return {u'\0', 129};
            if (b1 == '\x7f' || b1 == '\b')
                return {u'\0', 14}; // Alt+Backspace
            if (b1 == '\r' || b1 == '\n')
                return {u'\0', 166}; // Alt+Enter
            if (b1 == '\t')
                return {u'\0', 165};
            if (b1 == '\x1b')
                return {u'\0', 1}; // Alt+Escape
            if (int sc = AltLetterScanCode(b1); sc && ((b1 | 0x20) >= 'a' && (b1 | 0x20) <= 'z'))
                return {u'\0', static_cast<char16_t>(sc)};
            if (int sc = AltPunctuationScanCode(b1))
                return {u'\0', static_cast<char16_t>(sc)};
        }
        return {};
    }
    // Many terminals send DEL for the Backspace key.
    if (b0 == '\x7f')
        return {u'\b'};
    if (b0 == '\n')
        return {u'\r'};
    const QString s = QString::fromUtf8(bytes);
    if (s.isEmpty())
        return {};
    std::vector<char16_t> out;
    out.push_back(s.at(0).unicode());
    return out;
}

namespace {

struct termios g_saved;
// Shared with the signal handler, hence volatile sig_atomic_t. g_rawActive says that g_saved must
// be put back; g_passedOn says that the program's own handler has run and the key read should end.
volatile sig_atomic_t g_rawActive = 0;
volatile sig_atomic_t g_passedOn = 0;
struct sigaction g_oldInt, g_oldTerm;

void RestoreOnSignal(int sig)
{
    if (g_rawActive)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    // A program that stops cleanly on the signal gets it, and the wait for a key ends.
    const struct sigaction& old = sig == SIGINT ? g_oldInt : g_oldTerm;
    // SIG_DFL and SIG_IGN are markers, not functions, and an SA_SIGINFO handler takes three
    // arguments, so only a plain handler may be called with the signal number alone.
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
        g_passedOn = 1;
        old.sa_handler(sig);
        return;
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

class RawMode {
public:
    RawMode()
    {
        // On failure nothing has been changed, m_active stays false and the destructor leaves
        // everything as it is.
        if (::tcgetattr(STDIN_FILENO, &g_saved) != 0)
            return;
        struct sigaction sa;
        // The zeroed flags leave out SA_RESTART, so a signal breaks off a blocked read with EINTR
        // and ReadKeyBytes gets to look at g_passedOn.
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = RestoreOnSignal;
        ::sigaction(SIGINT, &sa, &g_oldInt);
        ::sigaction(SIGTERM, &sa, &g_oldTerm);
        struct termios raw = g_saved;
        // Without ICANON bytes arrive at once, not line by line. ISIG is left alone, so Ctrl+C
        // still raises SIGINT.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        // Without IXON, Ctrl+S and Ctrl+Q arrive as keys; without ICRNL, Enter stays a carriage
        // return.
        raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
        // A read blocks until one byte is there, with no time limit.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        // Set before the mode changes, so a signal arriving just after the change still restores
        // it. The destructor goes the other way round and clears it only after restoring.
        g_rawActive = 1;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        m_active = true;
    }
    ~RawMode()
    {
        if (!m_active)
            return;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
        g_rawActive = 0;
        ::sigaction(SIGINT, &g_oldInt, nullptr);
        ::sigaction(SIGTERM, &g_oldTerm, nullptr);
    }
    bool Active() const { return m_active; }

private:
    bool m_active = false;
};

bool WaitReadable(int timeoutMs)
{
    struct pollfd p{STDIN_FILENO, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    // 0 is a timeout and a negative value an error; both count as nothing to read.
    return r > 0;
}

} // namespace

std::optional<QByteArray> ReadKeyBytes()
{
    if (!IsInputTerminal())
        return std::nullopt;
    RawMode raw;
    if (!raw.Active())
        return std::nullopt;
    char c;
    ssize_t n;
    g_passedOn = 0;
    // An interrupted read is repeated, unless RestoreOnSignal handed the signal to the program's
    // own handler.
    do {
        n = ::read(STDIN_FILENO, &c, 1);
    } while (n < 0 && errno == EINTR && !g_passedOn);
    if (n <= 0)
        return std::nullopt;
    QByteArray bytes(1, c);
    // An escape sequence arrives at once; a lone Escape is followed by nothing.
    if (c == '\x1b') {
        // If nothing follows within 30 ms, the Escape key itself was pressed.
        while (WaitReadable(30)) {
            if (::read(STDIN_FILENO, &c, 1) != 1)
                break;
            bytes.append(c);
            // ESC and any other byte is Alt with a key, complete with two bytes.
            if (bytes.size() == 2 && c != '[' && c != 'O')
                break;
            // The size check matters for ESC O: its 'O' is itself a capital letter and would
            // otherwise end the sequence before the final byte.
            if (bytes.size() > 2 && ((c >= 'A' && c <= 'Z') || c == '~'))
                break;
            // Bounds a sequence that never brings a final byte.
            if (bytes.size() > 16)
                break;
        }
    } else if (static_cast<unsigned char>(c) >= 0xC0) {
        // rest of a UTF-8 character
        const int more = (static_cast<unsigned char>(c) >= 0xF0) ? 3 : (static_cast<unsigned char>(c) >= 0xE0) ? 2 : 1;
        // The lead byte told how many bytes follow: 0xC3, the first byte of "é", asks for one. A
        // missing byte ends the wait after 30 ms.
        for (int i = 0; i < more && WaitReadable(30); ++i) {
            if (::read(STDIN_FILENO, &c, 1) != 1)
                break;
            bytes.append(c);
        }
    }
    return bytes;
}

void ScreenSize(int& width, int& height)
{
    struct winsize ws;
    // A terminal may report 0 x 0, which counts as unknown.
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        width = ws.ws_col;
        height = ws.ws_row;
        return;
    }
    width = 80;
    height = 25;
}

void CursorPosition(int& x, int& y)
{
    x = 0;
    y = 0;
    if (!IsInputTerminal() || !IsOutputTerminal())
        return;
    RawMode raw;
    if (!raw.Active())
        return;
    // The terminal answers on standard input with ESC [ row ; column R. Outside raw mode that
    // answer would be echoed and held back until a line end.
    WriteBytes(STDOUT_FILENO, QByteArrayLiteral("\x1b[6n"));
    QByteArray reply;
    char c;
    while (WaitReadable(200) && ::read(STDIN_FILENO, &c, 1) == 1) {
        reply.append(c);
        if (c == 'R' || reply.size() > 32)
            break;
    }
    const int esc = reply.indexOf("\x1b[");
    const int semi = reply.indexOf(';', esc);
    if (esc < 0 || semi < 0 || !reply.endsWith('R'))
        return;
    // Rows and columns in the answer count from 1. For ESC [ 12;40R the semicolon is at index 4,
    // so "12" gives y = 11 and "40" gives x = 39.
    y = reply.mid(esc + 2, semi - esc - 2).toInt() - 1;
    x = reply.mid(semi + 1, reply.size() - semi - 2).toInt() - 1;
}

void MoveCursor(int x, int y)
{
    if (!IsOutputTerminal())
        return;
    WriteBytes(STDOUT_FILENO, "\x1b[" + QByteArray::number(y + 1) + ";" + QByteArray::number(x + 1) + "H");
}

void ScrollRows(int top, int bottom, int distance)
{
    if (!IsOutputTerminal() || bottom < top)
        return;
    int w, h;
    ScreenSize(w, h);
    // ESC 7 saves the cursor, because setting the scroll region moves it. The literals are split
    // because "\x1b7" would be read as one longer hex escape.
    QByteArray seq = QByteArray("\x1b" "7" "\x1b[") + QByteArray::number(top + 1) + ";" + QByteArray::number(bottom + 1) + "r";
    if (distance > 0)
        seq += "\x1b[" + QByteArray::number(distance) + "T";
    else if (distance < 0)
        seq += "\x1b[" + QByteArray::number(-distance) + "S";
    // Resetting the region moves the cursor too, so restoring it with ESC 8 must come last.
    seq += "\x1b[r\x1b" "8";
    WriteBytes(STDOUT_FILENO, seq);
}

} // namespace mlr::console
