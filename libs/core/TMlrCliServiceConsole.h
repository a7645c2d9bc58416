/*
 * Writes text, colours and cursor moves to the terminal and reads keys from it. AllocConsole has
 * to come first: until then CanWrite is false and output is dropped. Colour setters update one
 * attribute byte, then send only the half that changed.
 */
#pragma once
#include "libs/core/IMlrCliServiceConsole.h"
#include <memory>

class IMlrCliOptionsGlobal;
namespace mlr::di { class Container; }

// The console of command-line runs, on the process's terminal (standard output and
// input). Nothing is written in very silent mode.
class TMlrCliServiceConsole : public TMlrService, public IMlrCliServiceConsole {
public:
    explicit TMlrCliServiceConsole(std::shared_ptr<IMlrCliOptionsGlobal> optionsGlobal);
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceConsole"); }

    void AllocConsole() override;
    QChar ReadKey() override;
    void Write(const QString& text) override;
    void WriteLn(const QString& text) override;
    QChar Pause(const QString& message) override;
    void GetScreenSizes(uint16_t& width, uint16_t& height) override;
    uint16_t ScreenWidth() override;
    uint16_t ScreenHeight() override;
    int GetCursorX() override;
    int GetCursorY() override;
    void SetCursorPos(uint16_t x, uint16_t y) override;
    void ResetColors() override;
    void SetBackColor(uint8_t color) override;
    void SetBackColor(IMlrCliServiceConsoleColor color) override { SetBackColor(static_cast<uint8_t>(color)); }
    void SetTextColor(uint8_t color) override;
    void SetTextColor(IMlrCliServiceConsoleColor color) override { SetTextColor(static_cast<uint8_t>(color)); }
    void Scroll(int left, int top, int right, int bottom, int distance) override;
    void InsertLine() override;
    void DeleteLine() override;

    uint8_t TextAttr() const { return FTextAttr; }
    bool IsAllocated() const { return FConsoleAllocated; }

private:
    // Tests the very silent flag on each call, so setting it later also stops output.
    bool CanWrite() const;
    void ApplyAttr(bool foreground);

    std::shared_ptr<IMlrCliOptionsGlobal> FOptionsGlobal;
    bool FConsoleAllocated = false;
    bool FColours = false;
    // Second half of a key that decodes to two characters; the next ReadKey returns it without
    // reading the terminal. Zero means none is waiting.
    QChar FExtendedChar = QChar(0);
    uint16_t FInitialColorAttributes = 0x07;
    // Text colour is in the low four bits, background in the high four: background 1 with text 14
    // gives 0x1E.
    uint8_t FTextAttr = 0x07; // light grey on black, the classic console's default
};

void RegisterMlrCliServiceConsole(mlr::di::Container& c);
