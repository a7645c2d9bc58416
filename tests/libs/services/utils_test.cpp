// The utility service: Base64 against coreutils and RFC 4648, number formats, paths and
// the refusals of the desktop actions.
#include "libs/core/TMlrCliServiceUtils.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so no test sees a utils object that another one
// has used.
class UtilsTest : public ::testing::Test {
protected:
    TMlrCliServiceUtils utils;

    // The data is set before the buffer is opened, because QBuffer::setData does nothing on an
    // open buffer.
    QByteArray EncodeStream(const QByteArray& data)
    {
        QBuffer in, out;
        in.setData(data);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        utils.Base64Encode(in, out);
        return out.data();
    }
    // Hands back what was written even when decoding fails, so a test can check the bytes that
    // came before the bad block.
    bool DecodeStream(const QByteArray& text, QByteArray& decoded)
    {
        QBuffer in, out;
        in.setData(text);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        const bool ok = utils.Base64Decode(in, out);
        decoded = out.data();
        return ok;
    }
};

TEST_F(UtilsTest, Rfc4648Vectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(utils.Base64Encode(QString::fromLatin1(plain)), QLatin1String(encoded));
        // The start value shows that success overwrites the output: for the empty vector,
        // "untouched" must become an empty string.
        QString decoded = QStringLiteral("untouched");
        EXPECT_TRUE(utils.Base64Decode(QString::fromLatin1(encoded), decoded));
        EXPECT_EQ(decoded, QLatin1String(plain));
    }
}

TEST_F(UtilsTest, InvalidInputFailsAndLeavesOutputAlone)
{
    // Covers lengths that are not a multiple of four, line breaks and blanks, a character outside
    // the alphabet and misplaced padding. "Zg=\n" and "Zm=v" are four characters long, so a check
    // of the length alone would let them through.
    const char* invalid[] = {
        "Zm9", "Zm9vY", "Zm9v\nYmFy", "Zm9v YmFy", "Zm9vYmF*", "Zg==Zm9v", "Z===", "=m9v",
        "Zm=v", "Zg=\n", "Zm9v\r\n"};
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        QString decoded = QStringLiteral("untouched");
        EXPECT_FALSE(utils.Base64Decode(QString::fromLatin1(text), decoded));
        EXPECT_EQ(decoded, QStringLiteral("untouched"));
        // The one-argument form has no status to return, so failure shows as an empty string.
        EXPECT_TRUE(utils.Base64Decode(QString::fromLatin1(text)).isEmpty());
    }
}

TEST_F(UtilsTest, TextFormsCarryUtf8)
{
    const QString text = QStringLiteral("Grüße, 日本");
    // The encoder must work on UTF-8 bytes, not on UTF-16 units: these 9 characters take 15 bytes,
    // which give 20 characters of Base64.
    EXPECT_EQ(utils.Base64Encode(text), QString::fromLatin1(text.toUtf8().toBase64()));
    EXPECT_EQ(utils.Base64Decode(utils.Base64Encode(text)), text);
}

// Random data of sizes around the stream block boundaries, checked against coreutils.
TEST_F(UtilsTest, StreamFormsAgreeWithCoreutils)
{
    const qsizetype block = TMlrCliServiceUtils::EncodeBlockSize;
    // The sizes 0 to 3 cover each padding case, and those near block cover a last read that is
    // short, exact or just over. 3 * block + 2 needs several reads and ends in a partial one.
    for (qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(3), block - 1, block,
                           block + 1, 2 * block, 3 * block + 2}) {
        SCOPED_TRACE(size);
        QByteArray data(size, Qt::Uninitialized);
        for (auto& b : data)
            b = static_cast<char>(QRandomGenerator::global()->bounded(256));
        QTemporaryDir dir;
        const QString binPath = dir.filePath("data.bin");
        QFile f(binPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        // Closing flushes the data to disk before the other program reads the path.
        f.close();
        // "-w 0" turns off line wrapping and the final newline, so the output can be compared byte
        // for byte.
        const auto ref = mlrtest::RunProgram("base64", {"-w", "0", binPath});
        ASSERT_EQ(ref.exitCode, 0);

        const QByteArray streamed = EncodeStream(data);
        EXPECT_EQ(streamed, ref.out);
        QBuffer in;
        in.setData(data);
        in.open(QIODevice::ReadOnly);
        EXPECT_EQ(utils.Base64Encode(in).toLatin1(), ref.out);

        QByteArray decoded;
        EXPECT_TRUE(DecodeStream(ref.out, decoded));
        EXPECT_EQ(decoded, data);

        // And coreutils reads our text back.
        const QString txtPath = dir.filePath("data.txt");
        QFile t(txtPath);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write(streamed);
        t.close();
        const auto back = mlrtest::RunProgram("base64", {"-d", txtPath});
        EXPECT_EQ(back.exitCode, 0);
        EXPECT_EQ(back.out, data);
    }
}

TEST_F(UtilsTest, StreamDecodeStopsAtBadBlockKeepingEarlierBytes)
{
    const QByteArray data(TMlrCliServiceUtils::EncodeBlockSize * 2, 'x');
    QByteArray text = EncodeStream(data);
    // The newline lands in the second block, behind four valid characters. Those four must not be
    // decoded either: the result ends exactly where the first block does.
    text[TMlrCliServiceUtils::DecodeBlockSize + 5] = '\n';
    QByteArray decoded;
    EXPECT_FALSE(DecodeStream(text, decoded));
    EXPECT_EQ(decoded, data.left(TMlrCliServiceUtils::EncodeBlockSize));

    // Padding inside a full block is not the end of the data when more follows.
    QByteArray padded = EncodeStream(QByteArray(TMlrCliServiceUtils::EncodeBlockSize - 1, 'y'));
    // One byte less than a full block leaves a group of two bytes, so the text fills a decode
    // block and ends in one "=". The appended group then starts the next block, which the size
    // check confirms.
    padded.append("Zm9v");
    ASSERT_EQ(padded.size(), TMlrCliServiceUtils::DecodeBlockSize + 4);
    EXPECT_FALSE(DecodeStream(padded, decoded));
}

TEST_F(UtilsTest, CoreEncoderLength)
{
    // Nine bytes, the longest input here, need (9 + 2) / 3 * 4 = 12 characters, so 16 are enough.
    char out[16];
    for (int size = 0; size <= 9; ++size)
        EXPECT_EQ(utils.Base64Encode("abcdefghi", out, size), (size + 2) / 3 * 4);
}

TEST_F(UtilsTest, AlphaAndRomanNumbers)
{
    // Zero and negative values give an empty string. The letters repeat after Z rather than
    // counting on as AB: 53 is A for the third time, hence "AAA". A null alpha skips that check
    // for the large values.
    const struct { int value; bool upper; const char* alpha; const char* roman; } cases[] = {
        {0, true, "", ""}, {-3, true, "", ""}, {1, true, "A", "I"}, {4, false, "d", "iv"},
        {26, true, "Z", "XXVI"}, {27, false, "aa", "xxvii"}, {28, true, "BB", "XXVIII"},
        {53, true, "AAA", "LIII"}, {1994, true, nullptr, "MCMXCIV"},
        {4000, true, nullptr, "MMMM"}, {3999, false, nullptr, "mmmcmxcix"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.alpha) {
            EXPECT_EQ(utils.DecToAlpha(c.value, c.upper), QLatin1String(c.alpha));
        }
        EXPECT_EQ(utils.DecToRoman(c.value, c.upper), QLatin1String(c.roman));
    }
    // 1993 / 26 = 76 with remainder 17, so the letter is R, the 18th, written 76 + 1 = 77 times.
    EXPECT_EQ(utils.DecToAlpha(1994, true), QString(77, QLatin1Char('R')));
}

TEST_F(UtilsTest, FormatListNumbers)
{
    // Numbers are matched to placeholders from the right: "n.n" with 1, 2, 3 shows the last two,
    // and "n.n.n" with only 5 leaves the first two empty. The case of the letter sets the case of
    // the result, a zero prints nothing, and a backslash with t becomes a tab while a lone
    // backslash stays.
    const struct { const char* pattern; TMlrIntegerArray numbers; const char* expected; } cases[] = {
        {"n.n", {1, 2, 3}, "2.3"},
        {"R-a", {4, 2}, "IV-b"},
        {"n\\tx", {7}, "7\tx"},
        {"n", {0}, ""},
        {"n.n.n", {5}, "..5"},
        {"", {1}, ""},
        // Placeholder letters count inside words too.
        {"Chapter n", {3}, "Chpte 3"},
        {"Section n", {3}, "Sectio 3"},
        {"r)", {9}, "ix)"},
        {"\\", {1}, "\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(utils.FormatListNumbers(QString::fromLatin1(c.pattern), c.numbers), QString::fromLatin1(c.expected));
    }
}

TEST_F(UtilsTest, FixHttpPathDecodesAndResolves)
{
    // The two escapes %C3%A4 are the UTF-8 bytes of one letter, so they have to be decoded
    // together.
    EXPECT_EQ(utils.FixHttpPath("/tmp/My%20Files/./a/../b%C3%A4.htm"), QString::fromUtf8("/tmp/My Files/bä.htm"));
    EXPECT_EQ(utils.FixHttpPath("sub/x.htm"), QDir::current().absoluteFilePath("sub/x.htm"));
}

TEST_F(UtilsTest, Twips)
{
    EXPECT_DOUBLE_EQ(utils.TwipsToInches(1440), 1.0);
    // 567 / 1440 * 2.54 is 1.000125, hence the tolerance.
    EXPECT_NEAR(utils.TwipsToCm(567), 1.0, 0.001);
}

// Stands in for the desktop and records each URL in order of arrival. QDesktopServices calls the
// slot by its name, so handle must stay a slot taking one QUrl; Q_OBJECT in a .cpp file is why the
// moc output is included at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void handle(const QUrl& url) { urls.append(url); }
};

TEST_F(UtilsTest, DesktopActionsOpenOnlyWhatTheyAreFor)
{
    UrlCatcher catcher;
    // The refused schemes are caught too, so a URL let through by mistake would be counted below
    // instead of starting a program.
    for (const char* scheme : {"http", "https", "mailto", "file", "ftp", "javascript", "smb"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "handle");

    EXPECT_TRUE(utils.OpenWebBrowser("https://example.org/help"));
    EXPECT_TRUE(utils.OpenWebBrowser("http://localhost:8080/"));
    EXPECT_TRUE(utils.OpenWebBrowser("mailto:someone@example.org"));
    for (const char* refused : {"file:///etc/passwd", "ftp://example.org", "javascript:alert(1)",
                                "smb://host/share", "/usr/bin/xterm", "", "http://"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(utils.OpenWebBrowser(QString::fromLatin1(refused)));
    }

    QTemporaryDir dir;
    EXPECT_TRUE(utils.OpenFolderInExplorer(dir.path()));
    const QString file = dir.filePath("f.txt");
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(utils.OpenFolderInExplorer(file));
    EXPECT_FALSE(utils.OpenFolderInExplorer(dir.filePath("missing")));
    EXPECT_FALSE(utils.OpenFolderInExplorer(QString()));

    // Three web calls and one folder make four, so no refused call reached the desktop. The
    // assertion also guards the index 3 below.
    ASSERT_EQ(catcher.urls.size(), 4);
    EXPECT_EQ(catcher.urls[3], QUrl::fromLocalFile(dir.path()));
    // Handlers are registered for the whole process, so they are removed for the tests that
    // follow.
    for (const char* scheme : {"http", "https", "mailto", "file", "ftp", "javascript", "smb"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

} // namespace

#include "utils_test.moc"
