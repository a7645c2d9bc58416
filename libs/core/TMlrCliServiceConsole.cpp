#include "libs/core/TMlrCliServiceConsole.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/platform/console/Terminal.h"
#include "libs/platform/container/MlrContainer.h"

TMlrCliServiceConsole::TMlrCliServiceConsole(std::shared_ptr<IMlrCliOptionsGlobal> optionsGlobal)
    : FOptionsGlobal(std::move(optionsGlobal))
{
}

bool TMlrCliServiceConsole::CanWrite() const
{
    return FConsoleAllocated && !FOptionsGlobal->GetIsVerySilent();
}

void TMlrCliServiceConsole::AllocConsole()
{
    if (FConsoleAllocated)
        return;
    FOptionsGlobal->SetIsRunningFromCommandLine(true);
    if (!FOptionsGlobal->GetIsVerySilent()) {
        // The process's own terminal is the console; its colours start at the defaults.
        FColours = mlr::console::ColoursEnabled();
        FInitialColorAttributes = 0x07;
        FTextAttr = static_cast<uint8_t>(FInitialColorAttributes & 0xFF);
    }
    FConsoleAllocated = true;
}

QChar TMlrCliServiceConsole::ReadKey()
{
    if (FExtendedChar.unicode() != 0) {
        const QChar c = FExtendedChar;
        FExtendedChar = QChar(0);
        return c;
    }
    for (;;) {
        const auto bytes = mlr::console::ReadKeyBytes();
        if (!bytes)
            return QChar(0); // no terminal, or input ended: nothing to wait for
        const auto chars = mlr::console::DecodeKey(*bytes);
        if (chars.empty())
            continue; // not a key the reader knows: keep waiting
        if (chars.size() == 2)
            FExtendedChar = QChar(chars[1]);
        return QChar(chars[0]);
    }
}

// What is written comes from anywhere, project data included; only the service's own
// colour changes send escapes, and they don't pass here.
void TMlrCliServiceConsole::Write(const QString& text)
{
    if (CanWrite())
        mlr::console::WriteOut(mlr::console::VisibleText(text));
}

void TMlrCliServiceConsole::WriteLn(const QString& text)
{
    if (CanWrite())
        mlr::console::WriteOut(mlr::console::VisibleText(text) + QLatin1Char('\n'));
}

QChar TMlrCliServiceConsole::Pause(const QString& message)
{
    WriteLn(QString());
    Write(message.isEmpty() ? QStringLiteral("Press any key") + QStringLiteral("...") : message);
    const QChar key = CanWrite() ? ReadKey() : QChar(0);
    WriteLn(QString()); // leave the terminal on a fresh line
    return key;
}

void TMlrCliServiceConsole::GetScreenSizes(uint16_t& width, uint16_t& height)
{
    int w, h;
    mlr::console::ScreenSize(w, h);
    width = static_cast<uint16_t>(w);
    height = static_cast<uint16_t>(h);
}

uint16_t TMlrCliServiceConsole::ScreenWidth()
{
    uint16_t w, h;
    GetScreenSizes(w, h);
    return w;
}

uint16_t TMlrCliServiceConsole::ScreenHeight()
{
    uint16_t w, h;
    GetScreenSizes(w, h);
    return h;
}

int TMlrCliServiceConsole::GetCursorX()
{
    int x, y;
    mlr::console::CursorPosition(x, y);
    return x;
}

int TMlrCliServiceConsole::GetCursorY()
{
    int x, y;
    mlr::console::CursorPosition(x, y);
    return y;
}

void TMlrCliServiceConsole::SetCursorPos(uint16_t x, uint16_t y)
{
    if (CanWrite())
        mlr::console::MoveCursor(x, y);
}

void TMlrCliServiceConsole::ApplyAttr(bool foreground)
{
    if (!CanWrite() || !FColours)
        return;
    // Only the half that changed is sent, so a terminal keeps its own background until a
    // background colour is asked for.
    mlr::console::WriteOut(QString::fromLatin1(foreground ? mlr::console::AnsiForeground(FTextAttr & 0x0F)
                                                          : mlr::console::AnsiBackground((FTextAttr >> 4) & 0x0F)));
}

void TMlrCliServiceConsole::ResetColors()
{
    // Back to the colours the console had; FTextAttr keeps the last colour set.
    if (CanWrite() && FColours)
        mlr::console::WriteOut(QString::fromLatin1(mlr::console::AnsiReset()));
}

void TMlrCliServiceConsole::SetBackColor(uint8_t color)
{
    FTextAttr = static_cast<uint8_t>((FTextAttr & 0x0F) | (color << 4));
    ApplyAttr(false);
}

void TMlrCliServiceConsole::SetTextColor(uint8_t color)
{
    FTextAttr = static_cast<uint8_t>((FTextAttr & 0xF0) | (color & 0x0F));
    ApplyAttr(true);
}

void TMlrCliServiceConsole::Scroll(int left, int top, int right, int bottom, int distance)
{
    if (!CanWrite())
        return;
    mlr::console::ScrollRows(top, bottom, distance == 0 ? bottom - top + 1 : distance);
}

void TMlrCliServiceConsole::InsertLine()
{
    if (!CanWrite())
        return;
    const int y = GetCursorY();
    Scroll(0, y, ScreenWidth() - 1, ScreenHeight() - 1, 1);
}

void TMlrCliServiceConsole::DeleteLine()
{
    if (!CanWrite())
        return;
    const int y = GetCursorY();
    Scroll(0, y, ScreenWidth() - 1, ScreenHeight() - 1, -1);
}

void RegisterMlrCliServiceConsole(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceConsole>(mlr::di::Lifetime::Singleton, [](mlr::di::Container& c) {
        return std::make_shared<TMlrCliServiceConsole>(c.Resolve<IMlrCliOptionsGlobal>());
    });
}
