/*
 * Declares an abstract text console: output, key input, cursor, colours and scrolling, with
 * colours given either as a number or as a named constant.
 */
#pragma once
#include "libs/core/MlrService.h"
#include <QString>
#include <cstdint>

// Console colour numbers (the classic console's order, values 0 to 15).
enum IMlrCliServiceConsoleColor : uint8_t {
    // Values follow from position, so the order must stay: each colour in the second row is its
    // first-row counterpart plus 8, as ccBlue 1 and ccLightBlue 9.
    ccBlack, ccBlue, ccGreen, ccCyan, ccRed, ccMagenta, ccBrown, ccLightGray,
    ccDarkGray, ccLightBlue, ccLightGreen, ccLightCyan, ccLightRed, ccLightMagenta, ccYellow, ccWhite
};

class IMlrCliServiceConsole : public virtual IMlrService {
public:
    virtual void AllocConsole() = 0;
    virtual QChar ReadKey() = 0;
    virtual void Write(const QString& text) = 0;
    virtual void WriteLn(const QString& text) = 0;
    virtual QChar Pause(const QString& message = QString()) = 0;
    virtual void GetScreenSizes(uint16_t& width, uint16_t& height) = 0;
    virtual uint16_t ScreenWidth() = 0;
    virtual uint16_t ScreenHeight() = 0;
    virtual int GetCursorX() = 0;
    virtual int GetCursorY() = 0;
    virtual void SetCursorPos(uint16_t x, uint16_t y) = 0;
    virtual void ResetColors() = 0;
    // A plain integer selects this overload, because C++ doesn't convert integers to an enum
    // implicitly; a cc constant matches the other one exactly.
    virtual void SetBackColor(uint8_t color) = 0;
    virtual void SetBackColor(IMlrCliServiceConsoleColor color) = 0;
    virtual void SetTextColor(uint8_t color) = 0;
    virtual void SetTextColor(IMlrCliServiceConsoleColor color) = 0;
    virtual void Scroll(int left, int top, int right, int bottom, int distance) = 0;
    virtual void InsertLine() = 0;
    virtual void DeleteLine() = 0;
};
