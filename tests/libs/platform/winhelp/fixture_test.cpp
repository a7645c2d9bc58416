// Help files of every layout from the fixture writer: its coders checked on vectors worked by
// hand, then text, keywords, context numbers and pictures read back through the decoder, the
// pictures checked with ImageMagick's identify.
#include "libs/platform/winhelp/HlpReader.h"
#include "libs/platform/winhelp/WinHelp.h"
#include "tests/libs/platform/winhelp/HlpFixture.h"
#include "tests/libs/platform/winhelp/WinHelpTestSupport.h"

#include <gtest/gtest.h>

using namespace mlr::winhelp;
using namespace hlpfixture;
using namespace winhelptest;

namespace {

// Spaces between adjacent literals in the calls only mark groups of bytes; the compiler joins them
// before decoding.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// Builds the plain text the decoder should give for a topic, straight from the model that was
// written. A paragraph ends in one newline, but a table row gives one line per cell: cells "left
// cell" and "right cell" become two lines. A picture becomes its {bmc} reference, and other spans
// add just their text, so embedded pictures need a check of their own.
QByteArray ExpectedText(const hlpfixture::Topic& t)
{
    QByteArray out;
    for (const auto& para : t.paragraphs) {
        // The first span alone decides whether the paragraph is a table row; the emptiness test
        // must come first, since an empty paragraph has no element 0.
        if (!para.isEmpty() && para[0].kind == Span::Cells) {
            for (const QByteArray& cell : para[0].cells)
                out += cell + '\n';
            continue;
        }
        for (const Span& s : para)
            out += s.kind == Span::Picture ? "{bmc bm" + QByteArray::number(s.picture) + ".bmp}" : s.text;
        out += '\n';
    }
    return out;
}

} // namespace

TEST(HlpCoders, HandWorkedVectors)
{
    // Three literals, then distance 3 length 6; an overlapping run of one byte.
    EXPECT_EQ(Lz77Compress("abcabcabc"), Hex("08616263" "0230"));
    // The flag byte 08 has bit 3 set, so the fourth item is a match after three literals. The pair
    // 02 30 reads as 0x3002: the top four bits plus 3 give length 6, the low twelve plus 1 give
    // distance 3.
    EXPECT_EQ(Lz77Decompress(Hex("08616263" "0230"), 100, "t"), QByteArray("abcabcabc"));
    // Flag 02 marks the second item as a match. The pair 00 20 is 0x2000, length 5 at distance 1,
    // so the copy reads bytes it has just written: one literal plus five makes six.
    EXPECT_EQ(Lz77Compress("aaaaaa"), Hex("0261" "0020"));
    EXPECT_EQ(Lz77Decompress(Hex("0261" "0020"), 100, "t"), QByteArray("aaaaaa"));
    EXPECT_EQ(Lz77Decompress(Hex("0261" "0020"), 4, "t"), QByteArray("aaaa")); // stops at the cap
    // 04 61 repeats one byte four times; in 82 the high bit marks a literal run and the low seven
    // bits count its two bytes.
    EXPECT_EQ(RunLenCompress("aaaaXY"), Hex("0461" "825859"));
    EXPECT_EQ(RunLenDecompress(Hex("0461" "825859"), 100, "t"), QByteArray("aaaaXY"));
    // The empty name is a special case: 1 isn't the starting value, or "a" would not give 17. Each
    // further character multiplies by 43 and adds its value, so "ab" is 17 * 43 + 18 = 749, and
    // case makes no difference.
    EXPECT_EQ(ContextHash(""), 1u);
    EXPECT_EQ(ContextHash("a"), 17u);
    EXPECT_EQ(ContextHash("A"), 17u);
    EXPECT_EQ(ContextHash("ab"), 17u * 43 + 18);
    EXPECT_EQ(ContextName(0x1A2B), QStringLiteral("CTX_00001A2B"));

    QByteArray c;
    CU16(c, 5);
    CU16(c, 200);
    CU32(c, 3);
    CU32(c, 40000);
    // The low bit tells the short form from the long one. 5 is stored as 10 in one byte and 200 as
    // 401 in two; for the wider type, 3 is 6 in two bytes and 40000 is 80001 in four, low byte
    // first.
    EXPECT_EQ(c, Hex("0a" "9101" "0600" "81380100"));
    HlpReader r(c, "t");
    EXPECT_EQ(r.CompressedU16(), 5);
    EXPECT_EQ(r.CompressedU16(), 200);
    EXPECT_EQ(r.CompressedU32(), 3u);
    EXPECT_EQ(r.CompressedU32(), 40000u);

    Help old;
    old.phrasing = Phrasing::Plain;
    old.phrases = {"the", "widget"};
    // A reference takes two bytes, high byte first: 0x100 plus twice the phrase index, plus 1 when
    // a space follows. "the " is therefore 0x101 and "widget" 0x102, with no byte spent on the
    // space.
    EXPECT_EQ(PhraseEncode("the widget", old), Hex("0101" "0102"));
    Help hall;
    hall.phrasing = Phrasing::Hall;
    hall.phrases = {"the", "widget"};
    // Phrase 0 is 00 and phrase 1 is 02, twice the index. Here spaces are coded apart from
    // phrases: 17 stands for two of them, and 03 announces the single literal byte 78, the x.
    EXPECT_EQ(PhraseEncode("the  widgetx", hall), Hex("00" "17" "02" "0378"));
}

// One combination of format version, flags and phrase coding to write and read back; the name
// becomes part of the test's name, so it must be unique and alphanumeric.
struct Layout {
    const char* name;
    int minor;
    int flags;
    Phrasing phrasing;
    int repeat; // paragraphs added to the first topic, to spread it over several blocks
};

class HlpLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(HlpLayouts, DecodedTextEqualsTheTextWritten)
{
    const Layout l = GetParam();
    Help h = SampleHelp();
    h.minor = l.minor;
    h.flags = l.flags;
    h.phrasing = l.phrasing;
    // The numbers differ from one paragraph to the next, so a block that is lost, repeated or out
    // of order shows up in the text comparison.
    for (int i = 0; i < l.repeat; ++i)
        h.topics[0].paragraphs.append({T("Paragraph " + QByteArray::number(i) + " of the widget, about the margins: " +
                                         QByteArray::number(i * 7919 % 10007) + " " + QByteArray::number(i * 104729))});
    const HlpDocument doc = DecodeHelpFile(Write(h).file);
    EXPECT_EQ(doc.version, l.minor);
    EXPECT_EQ(doc.title, h.title);
    // Stops the test on a mismatch, because the loop and the checks below index the decoded topics
    // by position.
    ASSERT_EQ(doc.topics.size(), h.topics.size());
    for (qsizetype i = 0; i < h.topics.size(); ++i) {
        EXPECT_EQ(doc.topics[i].title, h.topics[i].title);
        EXPECT_EQ(doc.topics[i].text, ExpectedText(h.topics[i])) << "topic " << i;
    }
    // Up to version 16 a jump target is named by its position, TOPIC_n. Later versions name it by
    // the hash of its context string, so the expected name has to be worked out from "printing".
    if (l.minor <= 16) {
        EXPECT_TRUE(doc.topics[0].rtf.contains("{\\uldb printing}{\\v TOPIC_1}")) << doc.topics[0].rtf.constData();
        EXPECT_TRUE(doc.topics[0].rtf.contains("{\\ul glossary term}{\\v TOPIC_2}"));
    } else {
        EXPECT_EQ(doc.copyright, h.copyright);
        const QString printing = ContextName(ContextHash("printing"));
        EXPECT_EQ(doc.topics[1].name, printing);
        EXPECT_TRUE(doc.topics[0].rtf.contains("{\\uldb printing}{\\v " + printing.toLatin1() + "}"));
        EXPECT_TRUE(doc.topics[0].rtf.contains("{\\ul glossary term}{\\v " + doc.topics[2].name.toLatin1() + "}"));
        EXPECT_FALSE(doc.topics[0].rtf.contains("CloseWindow")); // macros are dropped, their text stays
    }
}

// Version 15 takes the positional naming branch of the test, 21 and 33 the hashed one. The larger
// repeat counts push the first topic over block boundaries.
INSTANTIATE_TEST_SUITE_P(Layouts, HlpLayouts,
                         ::testing::Values(Layout{"WinHelp30Phrases", 15, 0, Phrasing::Plain, 0},
                                           Layout{"WinHelp30ManyBlocks", 15, 0, Phrasing::None, 120},
                                           Layout{"WinHelp31Lz77Phrases", 21, 4, Phrasing::Lz77, 0},
                                           Layout{"WinHelp31Lz77TwoKBlocks", 21, 8, Phrasing::Lz77, 40},
                                           Layout{"WinHelp31Lz77BlocksFullOfBytes", 21, 4, Phrasing::None, 2000},
                                           Layout{"WinHelp31PlainManyBlocks", 21, 0, Phrasing::None, 200},
                                           Layout{"WinHelp4Hall", 33, 4, Phrasing::Hall, 0},
                                           Layout{"WinHelp4HallManyBlocks", 33, 4, Phrasing::Hall, 900}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HlpFixtureDocument, KeywordsAndContextNumbersReachTheirTopics)
{
    Help h = SampleHelp();
    h.phrasing = Phrasing::Lz77;
    const HlpDocument doc = DecodeHelpFile(Write(h).file);
    ASSERT_EQ(doc.topics.size(), 3);
    EXPECT_EQ(doc.topics[0].keywords, (QList<QByteArray>{"device", "widget"}));
    // "Printing, Margins" is one keyword with a comma inside; the K footnote below joins keywords
    // with a semicolon, so the comma must survive.
    EXPECT_EQ(doc.topics[1].keywords, (QList<QByteArray>{"Printing, Margins", "widget"}));
    ASSERT_EQ(doc.map.size(), 2);
    EXPECT_EQ(doc.map[0].name, doc.topics[1].name);
    EXPECT_EQ(doc.map[0].number, 10);
    EXPECT_EQ(doc.map[1].name, doc.topics[2].name);

    QTemporaryDir dir;
    WriteHelpProject(doc, dir.path(), QStringLiteral("fixture"));
    const QByteArray hpj = Slurp(dir.filePath(QStringLiteral("fixture.hpj")));
    EXPECT_TRUE(hpj.contains("[MAP]\n" + doc.topics[1].name.toLatin1() + " 10\n" + doc.topics[2].name.toLatin1() + " 20\n"));
    const QByteArray rtf = Slurp(dir.filePath(QStringLiteral("fixture.rtf")));
    EXPECT_TRUE(rtf.contains("#{\\footnote # " + doc.topics[1].name.toLatin1() + "}\n${\\footnote $ Printing}\n"
                             "K{\\footnote K Printing, Margins;widget}\n"));
    // The page break separates topics and doesn't end them, so three topics have two.
    EXPECT_EQ(rtf.count("\\page\n"), 2);
}

TEST(HlpFixtureDocument, ExternalJumpsEmbeddedPicturesAndTables)
{
    Bitmap dot;
    dot.width = 9;
    dot.height = 2;
    dot.bitCount = 1;
    dot.packing = 2;
    // Nine one-bit pixels need two bytes, padded to four per row: ff 80 sets all nine, 7f 00
    // clears the first and the last. The palette has two entries of four bytes.
    dot.pixels = QByteArray::fromHex("ff800000" "7f000000");
    dot.palette = QByteArray::fromHex("00000000" "ffffff00");
    Help h = SampleHelp();
    // The three external spans cover file with window, file alone and window alone. The target
    // then ends in @other.hlp>main, @other.hlp or >second; in the last case the name before it is
    // that of a topic in this same file.
    Span external{Span::External, "elsewhere", "setup", 0, "other.hlp", "main", {}, {}};
    Span fileOnly{Span::External, "there", "index", 0, "other.hlp", {}, {}, {}};
    Span window{Span::External, "in a window", "printing", 0, {}, "second", {}, {}};
    h.windows = {"main", "second"};
    h.topics[2].paragraphs.append({T("Or "), window, T(".")});
    Span embedded{Span::Embedded, {}, {}, 0, {}, {}, PictureFile(dot), {}};
    Span row{Span::Cells, {}, {}, 0, {}, {}, {}, {"left cell", "right cell"}};
    h.topics[2].paragraphs.append({T("Go "), external, T(" or "), fileOnly, T(".")});
    h.topics[2].paragraphs.append({T("A dot "), embedded, T(" inline.")});
    h.topics[2].paragraphs.append({row});
    const HlpDocument doc = DecodeHelpFile(Write(h).file);
    const HlpTopic& t = doc.topics[2];
    EXPECT_TRUE(t.rtf.contains("{\\uldb elsewhere}{\\v " + ContextName(ContextHash("setup")).toLatin1() + "@other.hlp>main}"))
        << t.rtf.constData();
    EXPECT_TRUE(t.rtf.contains("{\\uldb there}{\\v " + ContextName(ContextHash("index")).toLatin1() + "@other.hlp}"));
    EXPECT_TRUE(t.rtf.contains("{\\uldb in a window}{\\v " + doc.topics[1].name.toLatin1() + ">second}"));
    // An embedded picture has no number of its own, so it gets a name counted from 1, and its
    // reference is bml where numbered bitmaps use bmc.
    EXPECT_TRUE(t.text.contains("A dot {bml embedded1.bmp} inline.\nleft cell\nright cell\n")) << t.text.constData();
    EXPECT_TRUE(t.rtf.contains("\\trowd\\cellx1600\\cellx3300\n\\pard\\intbl left cell\\cell\n"
                               "\\pard\\intbl right cell\\cell\n\\row\n"))
        << t.rtf.constData();
    ASSERT_EQ(doc.pictures.size(), 1);
    EXPECT_EQ(doc.pictures[0].fileName, QStringLiteral("embedded1.bmp"));
    // In a BMP the 14-byte file header and the 4-byte size field come first, so width and height
    // start at offset 18, as little-endian 32-bit values.
    EXPECT_EQ(doc.pictures[0].bmp.mid(18, 8), QByteArray::fromHex("09000000" "02000000")); // width and height
}

// Follows text in code page 1251 to both outputs: the project file is read as UTF-8, while the RTF
// keeps the original byte values as hex escapes and declares the code page in its header. Braces
// and backslashes must come out escaped, or they would act as RTF syntax.
TEST(HlpFixtureDocument, TextStaysInTheFilesCodePage)
{
    Help h = SampleHelp();
    h.charset = 204; // Cyrillic
    h.title = "\xcf\xf0\xe8\xe2\xe5\xf2";
    h.topics[0].paragraphs.append({T("\xcf\xf0\xe8\xe2\xe5\xf2 {braces} and \\")});
    const HlpDocument doc = DecodeHelpFile(Write(h).file);
    EXPECT_EQ(doc.codePage, 1251);
    QTemporaryDir dir;
    WriteHelpProject(doc, dir.path(), QStringLiteral("ru"));
    const QString hpj = QString::fromUtf8(Slurp(dir.filePath(QStringLiteral("ru.hpj"))));
    EXPECT_TRUE(hpj.contains(QStringLiteral("TITLE=\u041f\u0440\u0438\u0432\u0435\u0442\n"))) << hpj.toStdString();
    const QByteArray rtf = Slurp(dir.filePath(QStringLiteral("ru.rtf")));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1251\\deff0\n"));
    EXPECT_TRUE(rtf.contains("\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \\{braces\\} and \\\\"));
}

// One stored form of a bitmap: its depth, how its bytes are packed, and whether it is
// device-dependent, which changes the row padding and leaves out the palette.
struct Picture {
    const char* name;
    int bitCount;
    int packing;
    bool ddb;
};

class HlpPictures : public ::testing::TestWithParam<Picture> {};

TEST_P(HlpPictures, EachBitmapIsABmpOfItsSizeAndDepth)
{
    // The skip comes before anything is written or decoded, so without identify these cases check
    // nothing.
    const QString identify = Which(QStringLiteral("identify"));
    if (identify.isEmpty())
        GTEST_SKIP() << "ImageMagick is not installed";
    const Picture p = GetParam();
    Bitmap b;
    b.number = 3;
    b.width = 13;
    b.height = 7;
    b.bitCount = p.bitCount;
    b.packing = p.packing;
    b.ddb = p.ddb;
    const qsizetype bits = qsizetype(b.width) * b.bitCount;
    // Rows are padded to 16 bits for a device-dependent bitmap and to 32 bits otherwise. Thirteen
    // pixels at 1 bit take 2 bytes or 4; at 24 bits, 312 bits round up to 40 bytes.
    const qsizetype row = p.ddb ? (bits + 15) / 16 * 2 : (bits + 31) / 32 * 4;
    // The first three rows each repeat one byte (0x11, 0x22, 0x33) and give the packers long runs;
    // the others step by 7 per byte, so neighbours differ and have to be stored as literals.
    for (int y = 0; y < b.height; ++y)
        for (qsizetype x = 0; x < row; ++x)
            b.pixels += char(y < 3 ? 0x11 * (y + 1) : (x * 7 + y) & 0xFF);
    if (!p.ddb && p.bitCount <= 8)
        for (int i = 0; i < (1 << p.bitCount); ++i)
            {
                const char q[4] = {char(i), char(255 - i), char(i / 2), '\0'};
                // The explicit length keeps the zero bytes, which would otherwise end the string
                // early.
                b.palette += QByteArray(q, 4);
            }

    Help h = SampleHelp();
    h.bitmaps = {b};
    // The 3 must match the bitmap's number; it also appears in the expected name bm3.bmp.
    h.topics[2].paragraphs.append({T("Look: "), Span{Span::Picture, {}, {}, 3}, T(" there.")});
    const HlpDocument doc = DecodeHelpFile(Write(h).file);
    EXPECT_TRUE(doc.topics[2].text.contains("Look: {bmc bm3.bmp} there."));
    EXPECT_TRUE(doc.topics[2].rtf.contains("\\{bmc bm3.bmp\\}"));
    QTemporaryDir dir;
    WriteHelpProject(doc, dir.path(), QStringLiteral("pics"));
    // No shell is involved, so the bars reach identify as they are. They fence off the depth: "13
    // 7 |8|" splits on spaces for the size and on bars for the depth.
    const ToolRun r = RunIn(dir.path(), identify, {QStringLiteral("-format"), QStringLiteral("%w %h |%z|"),
                                                   QStringLiteral("bm3.bmp")});
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.out.constData();
    const QList<QByteArray> parts = r.out.trimmed().split(' ');
    ASSERT_GE(parts.size(), 2) << r.out.constData();
    EXPECT_EQ(parts[0], "13");
    EXPECT_EQ(parts[1], "7");
    // identify gives the depth per channel: a palette picture's bits, or 8 for true colour.
    const QByteArray depth = r.out.split('|').value(1);
    EXPECT_EQ(depth, p.bitCount == 24 ? QByteArray("8") : QByteArray::number(p.bitCount)) << r.out.constData();
}

// Eight-bit pictures go through all four packing values; the remaining cases vary the depth and
// add the one device-dependent bitmap.
INSTANTIATE_TEST_SUITE_P(Pictures, HlpPictures,
                         ::testing::Values(Picture{"Dib8Stored", 8, 0, false}, Picture{"Dib8RunLength", 8, 1, false},
                                           Picture{"Dib8Lz77", 8, 2, false}, Picture{"Dib8Both", 8, 3, false},
                                           Picture{"Dib4Lz77", 4, 2, false}, Picture{"Dib1Stored", 1, 0, false},
                                           Picture{"Dib24RunLength", 24, 1, false}, Picture{"Ddb1Lz77", 1, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });
