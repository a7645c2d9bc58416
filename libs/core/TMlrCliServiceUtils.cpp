/*
 * Converts bytes to and from Base64, numbers to list labels and twips to inches or centimetres,
 * and opens folders and web addresses through the desktop. The Base64 overloads for text and
 * streams all end in the two raw-pointer methods, reached through DecodeBytes and EncodeBytes,
 * which size the buffers. The raw methods rely on two lookup tables that the constructor fills.
 * Streams are handled in blocks, each converted on its own.
 */
#include "libs/core/TMlrCliServiceUtils.h"
#include "libs/platform/container/MlrContainer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QUrl>

namespace {
constexpr quint8 kInvalid = 0xFF;
// Both markers lie above 63, the largest 6-bit value, and at the top of the range, so one
// comparison with kPad catches padding and foreign characters together.
constexpr quint8 kPad = 0xFE;
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Reads up to `size` bytes, going on after short reads (sockets and pipes give less than
// asked for before their end).
QByteArray ReadBlock(QIODevice& device, qsizetype size)
{
    QByteArray block;
    while (block.size() < size) {
        QByteArray part = device.read(size - block.size());
        if (part.isEmpty()) {
            if (!device.waitForReadyRead(0) || device.atEnd())
                break;
            continue;
        }
        block += part;
    }
    return block;
}
} // namespace

TMlrCliServiceUtils::TMlrCliServiceUtils()
{
    // Every byte starts out refused, so line breaks and spaces inside the encoded text make
    // decoding fail.
    FDecodeTable.fill(kInvalid);
    for (int i = 0; i < 64; ++i) {
        FEncodeTable[i] = kAlphabet[i];
        FDecodeTable[static_cast<quint8>(kAlphabet[i])] = static_cast<quint8>(i);
    }
    FDecodeTable[static_cast<quint8>('=')] = kPad;
}

// Needs room for encodedSize / 4 * 3 bytes in decoded. On false, decodedSize is not set and
// decoded may already hold some bytes; empty input succeeds with size 0.
bool TMlrCliServiceUtils::Base64Decode(const char* encoded, char* decoded, qsizetype encodedSize,
                                       qsizetype& decodedSize) const
{
    if (encodedSize < 0 || encodedSize % 4 != 0)
        return false;
    qsizetype out = 0;
    for (qsizetype g = 0; g < encodedSize; g += 4) {
        quint8 v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = FDecodeTable[static_cast<quint8>(encoded[g + i])];
        const bool last = g + 4 == encodedSize;
        // Padding closes the final group only: "xx==" or "xxx=".
        if (v[0] >= kPad || v[1] >= kPad || v[2] == kInvalid || v[3] == kInvalid)
            return false;
        if ((v[2] == kPad || v[3] == kPad) && !last)
            return false;
        if (v[2] == kPad && v[3] != kPad)
            return false;
        // Four 6-bit values make three bytes. "TWE=" gives 19, 22, 4 and padding: 19 << 2 | 22 >>
        // 4 is 77 ('M'), the low byte of 22 << 4 | 4 >> 2 is 97 ('a'), and the padding ends the
        // group there.
        decoded[out++] = static_cast<char>((v[0] << 2) | (v[1] >> 4));
        if (v[2] == kPad)
            continue;
        decoded[out++] = static_cast<char>(((v[1] << 4) | (v[2] >> 2)) & 0xFF);
        if (v[3] == kPad)
            continue;
        decoded[out++] = static_cast<char>(((v[2] << 6) | v[3]) & 0xFF);
    }
    decodedSize = out;
    return true;
}

bool TMlrCliServiceUtils::DecodeBytes(const QByteArray& encoded, QByteArray& decoded) const
{
    // Decodes into a buffer of its own, so the caller's array changes only on success.
    QByteArray buffer(encoded.size() / 4 * 3, Qt::Uninitialized);
    qsizetype size = 0;
    if (!Base64Decode(encoded.constData(), buffer.data(), encoded.size(), size))
        return false;
    buffer.truncate(size);
    decoded = std::move(buffer);
    return true;
}

// Gives an empty string for bad input as well as for empty input; the overload with a bool result
// tells them apart.
QString TMlrCliServiceUtils::Base64Decode(const QString& text) const
{
    QString decoded;
    Base64Decode(text, decoded);
    return decoded;
}

bool TMlrCliServiceUtils::Base64Decode(const QString& text, QString& decoded) const
{
    QByteArray bytes;
    if (!DecodeBytes(text.toUtf8(), bytes))
        return false;
    decoded = QString::fromUtf8(bytes);
    return true;
}

bool TMlrCliServiceUtils::Base64Decode(const QString& text, QIODevice& stream) const
{
    QByteArray bytes;
    if (!DecodeBytes(text.toUtf8(), bytes))
        return false;
    return stream.write(bytes) == bytes.size();
}

bool TMlrCliServiceUtils::Base64Decode(QIODevice& encoded, QIODevice& stream) const
{
    // Base64Decode accepts padding at the end of any block it is given, so this flag carries the
    // check across blocks. DecodeBlockSize must be a multiple of 4, or groups would be cut. Blocks
    // written before a failure stay in the stream.
    bool padded = false;
    for (;;) {
        const QByteArray block = ReadBlock(encoded, DecodeBlockSize);
        if (block.isEmpty())
            return true;
        // A full block that ended in padding must have been the last one.
        if (padded)
            return false;
        QByteArray bytes;
        if (!DecodeBytes(block, bytes))
            return false;
        if (stream.write(bytes) != bytes.size())
            return false;
        if (block.size() < DecodeBlockSize)
            return true;
        padded = block.endsWith('=');
    }
}

qsizetype TMlrCliServiceUtils::Base64Encode(const char* buffer, char* encoded, qsizetype size) const
{
    const auto* in = reinterpret_cast<const quint8*>(buffer);
    qsizetype out = 0;
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3) {
        const quint32 n = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        encoded[out++] = FEncodeTable[(n >> 18) & 63];
        encoded[out++] = FEncodeTable[(n >> 12) & 63];
        encoded[out++] = FEncodeTable[(n >> 6) & 63];
        encoded[out++] = FEncodeTable[n & 63];
    }
    // One or two bytes may be left over. A single 'M' (77) gives the values 19 and 16, hence
    // "TQ=="; two bytes give three letters and one '='.
    const qsizetype rest = size - i;
    if (rest > 0) {
        const quint32 n = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
        encoded[out++] = FEncodeTable[(n >> 18) & 63];
        encoded[out++] = FEncodeTable[(n >> 12) & 63];
        encoded[out++] = rest == 2 ? FEncodeTable[(n >> 6) & 63] : '=';
        encoded[out++] = '=';
    }
    return out;
}

QByteArray TMlrCliServiceUtils::EncodeBytes(const QByteArray& bytes) const
{
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    QByteArray encoded((bytes.size() + 2) / 3 * 4, Qt::Uninitialized);
    encoded.truncate(Base64Encode(bytes.constData(), encoded.data(), bytes.size()));
    return encoded;
}

QString TMlrCliServiceUtils::Base64Encode(const QString& text) const
{
    return QString::fromLatin1(EncodeBytes(text.toUtf8()));
}

void TMlrCliServiceUtils::Base64Encode(const QString& text, QString& encoded) const
{
    encoded = Base64Encode(text);
}

QString TMlrCliServiceUtils::Base64Encode(QIODevice& stream) const
{
    QString encoded;
    Base64Encode(stream, encoded);
    return encoded;
}

// Encoded blocks can be joined only if none but the last is padded, so EncodeBlockSize must be a
// multiple of 3.
void TMlrCliServiceUtils::Base64Encode(QIODevice& stream, QString& encoded) const
{
    QByteArray all;
    for (;;) {
        const QByteArray block = ReadBlock(stream, EncodeBlockSize);
        if (block.isEmpty())
            break;
        all += EncodeBytes(block);
        if (block.size() < EncodeBlockSize)
            break;
    }
    encoded = QString::fromLatin1(all);
}

void TMlrCliServiceUtils::Base64Encode(QIODevice& stream, QIODevice& encoded) const
{
    for (;;) {
        const QByteArray block = ReadBlock(stream, EncodeBlockSize);
        if (block.isEmpty())
            return;
        encoded.write(EncodeBytes(block));
        if (block.size() < EncodeBlockSize)
            return;
    }
}

// Repeats the letter after each run of 26: 26 is "Z", 27 is "AA" and 28 is "BB". Zero and negative
// values give an empty string.
QString TMlrCliServiceUtils::DecToAlpha(int value, bool upperCase) const
{
    if (value <= 0)
        return QString();
    const QChar letter(QLatin1Char(static_cast<char>((upperCase ? 'A' : 'a') + (value - 1) % 26)));
    return QString((value - 1) / 26 + 1, letter);
}

QString TMlrCliServiceUtils::DecToRoman(int value, bool upperCase) const
{
    static const struct { int value; const char* letters; } kNumerals[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"}};
    QString result;
    if (value <= 0)
        return result;
    // Thousands need no loop: a value near INT_MAX would otherwise take long.
    result.fill(QLatin1Char('M'), value / 1000);
    int rest = value % 1000;
    // Takes the largest numeral that still fits, with the subtractive pairs as entries of their
    // own: for 1994 one M is already set, and the rest, 994, adds CM, XC and IV.
    for (const auto& numeral : kNumerals) {
        while (rest >= numeral.value) {
            result += QLatin1String(numeral.letters);
            rest -= numeral.value;
        }
    }
    return upperCase ? result : result.toLower();
}

QString TMlrCliServiceUtils::FixHttpPath(const QString& path) const
{
    // Decoding comes before cleaning, so "." and ".." parts written with percent codes are
    // resolved too. A relative path is taken from the current directory.
    const QString decoded = QUrl::fromPercentEncoding(path.toUtf8());
    return QDir::cleanPath(QFileInfo(decoded).absoluteFilePath());
}

// Fills the pattern from right to left, so the last placeholder gets the last number: "n.a" with
// {2, 3} gives "2.c", and "a)" with the same numbers gives "c)". Placeholders left without a
// number vanish, while the text around them stays.
QString TMlrCliServiceUtils::FormatListNumbers(const QString& pattern, const TMlrIntegerArray& numbers) const
{
    QString result;
    qsizetype index = numbers.size() - 1;
    auto next = [&](auto format) {
        if (index >= 0)
            result.prepend(format(numbers[index]));
        --index;
    };
    for (qsizetype i = pattern.size() - 1; i >= 0; --i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('n'))
            next([](int v) { return v > 0 ? QString::number(v) : QString(); });
        else if (c == QLatin1Char('A') || c == QLatin1Char('a'))
            next([&](int v) { return DecToAlpha(v, c == QLatin1Char('A')); });
        else if (c == QLatin1Char('R') || c == QLatin1Char('r'))
            next([&](int v) { return DecToRoman(v, c == QLatin1Char('R')); });
        else if (c == QLatin1Char('t') && i > 0 && pattern[i - 1] == QLatin1Char('\\')) {
            result.prepend(QLatin1Char('\t'));
            --i;
        } else
            result.prepend(c);
    }
    return result;
}

bool TMlrCliServiceUtils::OpenFolderInExplorer(const QString& folder) const
{
    const QFileInfo info(folder);
    // Without the directory test, the path of a file would be opened by the program for its type.
    if (folder.isEmpty() || !info.isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool TMlrCliServiceUtils::OpenWebBrowser(const QString& address) const
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid())
        return false;
    // A mailto address has no host, so its path is checked instead. Other schemes, and text
    // without a scheme, are refused.
    if (scheme == QLatin1String("mailto")) {
        if (url.path().isEmpty())
            return false;
    } else if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

double TMlrCliServiceUtils::TwipsToInches(double value) const
{
    return value / 1440.0;
}

double TMlrCliServiceUtils::TwipsToCm(double value) const
{
    // The factor is 2.54 / 1440, rounded: a twip is 1/1440 inch, so 1440 twips give about 2.54 cm.
    return value * 0.001763889;
}

void RegisterMlrCliServiceUtils(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceUtils>(mlr::di::Lifetime::Singleton,
                           [](mlr::di::Container&) { return std::make_shared<TMlrCliServiceUtils>(); });
}
