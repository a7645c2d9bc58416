/*
 * Offers Base64 in both directions over raw buffers, text and streams, together with number
 * formatting, unit conversion and the opening of folders and web addresses. The Base64 overloads
 * share two private lookup tables, and the public methods are const, so a call cannot change those
 * tables.
 */
#pragma once
#include "libs/core/IMlrCliServiceUtils.h"
#include <array>

namespace mlr::di { class Container; }

class TMlrCliServiceUtils : public TMlrService, public IMlrCliServiceUtils {
public:
    TMlrCliServiceUtils();
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceUtils"); }

    // Block sizes of the stream forms: a multiple of 3 bytes and the characters it gives.
    static constexpr qsizetype EncodeBlockSize = 52488;
    // Must stay in step with EncodeBlockSize: 52488 bytes are 17496 groups of 3, each group gives
    // 4 characters, and 17496 * 4 = 69984. A block that is no multiple of 3 would put padding in
    // the middle of the text.
    static constexpr qsizetype DecodeBlockSize = 69984;

    bool Base64Decode(const char* encoded, char* decoded, qsizetype encodedSize,
                      qsizetype& decodedSize) const override;
    QString Base64Decode(const QString& text) const override;
    bool Base64Decode(const QString& text, QString& decoded) const override;
    bool Base64Decode(const QString& text, QIODevice& stream) const override;
    bool Base64Decode(QIODevice& encoded, QIODevice& stream) const override;

    qsizetype Base64Encode(const char* buffer, char* encoded, qsizetype size) const override;
    QString Base64Encode(const QString& text) const override;
    void Base64Encode(const QString& text, QString& encoded) const override;
    QString Base64Encode(QIODevice& stream) const override;
    void Base64Encode(QIODevice& stream, QString& encoded) const override;
    void Base64Encode(QIODevice& stream, QIODevice& encoded) const override;

    QString DecToAlpha(int value, bool upperCase) const override;
    QString DecToRoman(int value, bool upperCase) const override;
    QString FixHttpPath(const QString& path) const override;
    QString FormatListNumbers(const QString& pattern, const TMlrIntegerArray& numbers) const override;
    bool OpenFolderInExplorer(const QString& folder) const override;
    bool OpenWebBrowser(const QString& address) const override;
    double TwipsToInches(double value) const override;
    double TwipsToCm(double value) const override;

private:
    bool DecodeBytes(const QByteArray& encoded, QByteArray& decoded) const;
    QByteArray EncodeBytes(const QByteArray& bytes) const;

    std::array<char, 64> FEncodeTable{};
    // 256 entries cover each quint8 value; a plain char may be negative and has to be converted
    // before it is used as an index.
    std::array<quint8, 256> FDecodeTable{};
};

void RegisterMlrCliServiceUtils(mlr::di::Container& c);
