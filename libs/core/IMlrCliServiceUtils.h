#pragma once
#include "libs/core/MlrService.h"
#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// The numbers of one list or heading level path, outermost first.
using TMlrIntegerArray = QList<int>;

// Base64 in the standard alphabet (RFC 4648, no line breaks), the number formats of list
// and heading numbers, the local path of a file URL, and two desktop actions.
//
// Texts travel as UTF-8 bytes. Decoders are strict: the length must be a multiple of 4,
// every character must belong to the alphabet (a line break or blank makes the input
// invalid), and "=" may only close the final group ("xx==" or "xxx=").
class IMlrCliServiceUtils : public virtual IMlrService {
public:
    // The core decoder: `decoded` must hold at least encodedSize / 4 * 3 bytes. On success
    // `decodedSize` is the number of bytes written.
    virtual bool Base64Decode(const char* encoded, char* decoded, qsizetype encodedSize,
                              qsizetype& decodedSize) const = 0;
    // The decoded text, empty when the input is invalid.
    virtual QString Base64Decode(const QString& text) const = 0;
    // `decoded` is written only on success.
    virtual bool Base64Decode(const QString& text, QString& decoded) const = 0;
    // Appends the decoded bytes to `stream`.
    virtual bool Base64Decode(const QString& text, QIODevice& stream) const = 0;
    // Decodes `encoded` from its current position in blocks of 69984 characters; a block
    // that fails ends with false, the bytes of earlier blocks staying written.
    virtual bool Base64Decode(QIODevice& encoded, QIODevice& stream) const = 0;

    // The core encoder: writes (size + 2) / 3 * 4 characters to `encoded` and returns that.
    virtual qsizetype Base64Encode(const char* buffer, char* encoded, qsizetype size) const = 0;
    virtual QString Base64Encode(const QString& text) const = 0;
    virtual void Base64Encode(const QString& text, QString& encoded) const = 0;
    // The whole stream from its current position as one unbroken text.
    virtual QString Base64Encode(QIODevice& stream) const = 0;
    virtual void Base64Encode(QIODevice& stream, QString& encoded) const = 0;
    // Reads `stream` in blocks of 52488 bytes and writes 69984 characters per full block;
    // nothing for an empty source.
    virtual void Base64Encode(QIODevice& stream, QIODevice& encoded) const = 0;

    // 1 A, 26 Z, 27 AA, 28 BB, 53 AAA; empty for 0 or less.
    virtual QString DecToAlpha(int value, bool upperCase) const = 0;
    // Roman numerals without an upper limit (4000 is MMMM); empty for 0 or less.
    virtual QString DecToRoman(int value, bool upperCase) const = 0;
    // The local, absolute and clean path of a percent-encoded path.
    virtual QString FixHttpPath(const QString& path) const = 0;
    // Fills the placeholders n, A, a, R, r of `pattern` from its end backwards with the
    // numbers from the end of the list backwards; "\t" gives a TAB.
    virtual QString FormatListNumbers(const QString& pattern, const TMlrIntegerArray& numbers) const = 0;
    // Opens an existing folder in the file manager; false for anything else.
    virtual bool OpenFolderInExplorer(const QString& folder) const = 0;
    // Opens an http, https or mailto address in the default browser or mail program;
    // false for any other address.
    virtual bool OpenWebBrowser(const QString& address) const = 0;
    virtual double TwipsToInches(double value) const = 0;
    virtual double TwipsToCm(double value) const = 0;
};
