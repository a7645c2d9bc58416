// Damaged and hostile help files: each gives an HlpError with its reason, never a crash, a hang
// or a read beyond the data. Then random byte changes of a halibut help file, each ending in a
// document or an error, and the helper program's side of both.
#include "libs/platform/winhelp/WinHelp.h"
#include "tests/libs/platform/winhelp/HlpFixture.h"
#include "tests/libs/platform/winhelp/WinHelpTestSupport.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace mlr::winhelp;
using namespace hlpfixture;
using namespace winhelptest;

namespace {

// Damages well-formed help files and checks that the decoder answers with a document or an
// HlpError. Sample builds a fixture together with the place of each internal file, Put16 and Put32
// overwrite little-endian numbers at offsets counted from those places, and ReasonOf turns the
// outcome into text to compare. Two tests use cuts and a table of single faults with known
// reasons; Mutate makes random changes from a fixed seed. The last tests run the helper program as
// a separate process and look at its exit code, its output and the files it leaves.
void Put16(QByteArray& b, qsizetype at, unsigned v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

// Low half first, like the bytes in Put16. Four existing bytes are replaced, so the file keeps its
// length and the recorded ranges stay valid.
void Put32(QByteArray& b, qsizetype at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// A file that decodes gives "(decoded)", which matches none of the expected reasons, so a wrongly
// accepted file fails the comparison. Exceptions of other types pass through and fail the test.
QString ReasonOf(const QByteArray& file)
{
    try {
        DecodeHelpFile(file);
    } catch (const HlpError& e) {
        return e.Reason();
    }
    return QStringLiteral("(decoded)");
}

// repeat lengthens the first topic with paragraphs that differ in their numbers: i = 2 gives 5831
// (15838 % 10007) and 209458. The changing digits leave LZ77 less to fold together, so the topic
// data grows over several blocks.
Built Sample(Phrasing phrasing = Phrasing::Lz77, int repeat = 0, int flags = 4)
{
    Help h = SampleHelp();
    h.phrasing = phrasing;
    h.flags = flags;
    for (int i = 0; i < repeat; ++i)
        h.topics[0].paragraphs.append({T("Paragraph " + QByteArray::number(i) + " says something new: " +
                                         QByteArray::number(i * 7919 % 10007) + " " + QByteArray::number(i * 104729))});
    return Write(h);
}

// Where the directory's B+ tree starts: right behind the file header and its own file header.
constexpr qsizetype kDirectory = 16 + 9;

// One damaged file and a part of the reason expected for it. make builds the file when its turn
// comes; reason is looked for inside the message, so it can leave out parts that vary, such as an
// offset.
struct Hostile {
    const char* name;
    std::function<QByteArray()> make;
    const char* reason;
};

} // namespace

TEST(HlpHostile, TruncationInsideEachInternalFileNamesThatFile)
{
    const Built b = Sample();
    ASSERT_GE(b.ranges.size(), 8);
    for (auto it = b.ranges.cbegin(); it != b.ranges.cend(); ++it) {
        const auto [start, size] = it.value();
        // With at least two bytes, half the size is neither nothing nor the whole, so the cut
        // falls inside the contents.
        ASSERT_GT(size, 1) << it.key().constData();
        // Keeps half of this file's contents: of 100 bytes, 50 are left, and the message must give
        // both numbers. Internal files stored behind the cut are gone too, yet the reason has to
        // name the one that was cut.
        const QString reason = ReasonOf(b.file.left(start + size / 2));
        EXPECT_EQ(reason, QStringLiteral("%1: size %2 beyond the end of the file (%3 bytes left)")
                              .arg(QString::fromLatin1(it.key()))
                              .arg(size)
                              .arg(size / 2));
    }
    // Of 40 bytes, 25 go to the two headers before the directory's tree, which leaves 15. The
    // directory's size is the distance from its tree to the header of the first internal file, 9
    // bytes before that file's contents. This holds as long as the first name in the map is also
    // the file stored right behind the directory.
    EXPECT_EQ(ReasonOf(b.file.left(40)), QStringLiteral("directory: size %1 beyond the end of the file (15 bytes left)")
                                             .arg(b.ranges.first().first - kDirectory - 9));
}

TEST(HlpHostile, EachGivesItsReason)
{
    const Built base = Sample();
    // Each call changes its own copy of the base file, so the cases don't build on each other.
    auto patched = [&](const std::function<void(QByteArray&)>& change) {
        return [=] {
            QByteArray f = base.file;
            change(f);
            return f;
        };
    };
    // The ranges give where the contents start; the 9-byte header of an internal file lies just
    // before, so system - 5 below is the used size in the header of |SYSTEM.
    const qsizetype topic = base.ranges["|TOPIC"].first;
    const qsizetype context = base.ranges["|CONTEXT"].first;
    const qsizetype system = base.ranges["|SYSTEM"].first;
    // A B+ tree has a 38-byte header with the root page at 26, the page count at 30 and the number
    // of levels at 32. The first page follows, with the link to the next page at 6 and its entries
    // from 8. A link of 0 on page 0 thus makes a loop. In |TOPIC a block starts with 12 bytes of
    // its own; the byte behind them holds the first LZ77 flags, and setting its lowest bit turns
    // the first item into a reference back while nothing has been unpacked yet.
    const Hostile cases[] = {
        {"NotAHelpFile", patched([](QByteArray& f) { Put32(f, 0, 0x12345678); }), "file header: not a WinHelp file"},
        {"DirectoryBeyondTheFile", patched([&](QByteArray& f) { Put32(f, 4, uint32_t(f.size() + 100)); }),
         "directory: offset "},
        {"DirectoryPageLinksToItself", patched([](QByteArray& f) { Put16(f, kDirectory + 38 + 6, 0); }),
         "directory: page 0 reached twice"},
        {"MoreTreeLevelsThanPages", patched([](QByteArray& f) { Put16(f, kDirectory + 32, 5); }),
         "directory: 5 levels in 1 pages"},
        {"TreePagesBeyondTheFile", patched([](QByteArray& f) { Put16(f, kDirectory + 30, 900); }),
         "directory: 900 pages of 1024 bytes beyond the file"},
        {"ContextPageLinksToItself", patched([&](QByteArray& f) { Put16(f, context + 38 + 6, 0); }),
         "|CONTEXT: page 0 reached twice"},
        {"ContextRootOutsideItsPages", patched([&](QByteArray& f) { Put16(f, context + 26, 7); Put16(f, context + 32, 2); }),
         "|CONTEXT: 2 levels in 1 pages"},
        {"FileSizeBeyondTheFile", patched([&](QByteArray& f) { Put32(f, system - 5, 0x7FFFFFFF); }),
         "|SYSTEM: size 2147483647 beyond the end of the file"},
        {"Lz77ReferenceBeforeTheStart", patched([&](QByteArray& f) { f[topic + 12] = char(f[topic + 12] | 1); }),
         "|TOPIC block 0: LZ77 reference before the block start"},
        {"Lz77ReferenceBeforeTheStartOfBlock3",
         [] {
             // The 2200 extra paragraphs make |TOPIC long enough to have a fourth block.
             const Built b = Sample(Phrasing::Lz77, 2200);
             QByteArray f = b.file;
             // Blocks start at multiples of 4096, so block 3 has its first flag byte at 12288 + 12
             // = 12300 in the contents.
             const qsizetype at = b.ranges["|TOPIC"].first + 3 * 4096 + 12;
             f[at] = char(f[at] | 1);
             return f;
         },
         "|TOPIC block 3: LZ77 reference before the block start"},
        {"PhraseNumberOutOfRange",
         [] {
             Help h = SampleHelp();
             h.phrasing = Phrasing::Lz77;
             // The table keeps phrases 0 and 1 while the text still refers to number 2, the first
             // one out of range.
             h.phrasesStored = 2;
             return Write(h).file;
         },
         "phrase number 2 out of range (2 phrases)"},
        {"HallPhraseNumberOutOfRange",
         [] {
             Help h = SampleHelp();
             h.phrasing = Phrasing::Hall;
             h.minor = 33;
             // The same mismatch with Hall phrases. The expected text leaves the phrase number
             // open and fixes just the table's size.
             h.phrasesStored = 3;
             return Write(h).file;
         },
         "out of range (3 phrases)"},
        {"DirectoryNamesOneFileManyTimes", patched([&](QByteArray& f) {
             // Every entry of the one leaf page pointed at the largest file.
             qsizetype largest = 0;
             // Starts below any real size, so the first file is taken whatever its length.
             qsizetype largestSize = -1;
             for (const auto& [start, size] : base.ranges)
                 if (size > largestSize) {
                     largest = start;
                     largestSize = size;
                 }
             // The first entry of the leaf page: 38 bytes of tree header, then 8 of page header.
             qsizetype at = kDirectory + 38 + 8;
             for (qsizetype i = 0; i < base.ranges.size(); ++i) {
                 // An entry is a name, its zero byte and a 32-bit offset. The search ends on the
                 // offset, and the step of 4 afterwards leads to the next name.
                 at = f.indexOf('\0', at) + 1;
                 // Directory offsets point at an internal file's header, not at its contents,
                 // hence the 9 bytes less.
                 Put32(f, at, uint32_t(largest - 9));
                 at += 4;
             }
         }),
         "directory page 0: internal files larger together than the file"},
        {"MultimediaViewerFile", patched([&](QByteArray& f) { Put16(f, system + 2, 27); }), "unsupported help file version 27"},
        {"MultimediaViewerPhraseTable", patched([&](QByteArray& f) {
             // The version in |SYSTEM stays as it was, so the refusal has to come from the first
             // two words of the phrase table.
             const qsizetype phrases = base.ranges["|Phrases"].first;
             Put16(f, phrases, 0x0800);
             Put16(f, phrases + 2, 5);
         }),
         "unsupported help file version 21"},
        {"UnknownSystemVersion", patched([&](QByteArray& f) { Put16(f, system + 2, 40); }), "unsupported help file version 40"},
        {"FaceNamesInNoBytes",
         [] {
             // 65,535 face names between offsets 8 and 8, then one descriptor.
             Help h = SampleHelp();
             // Four 16-bit words make an 8-byte header, so both offsets point right behind it and
             // the names have 8 - 8 = 0 bytes between them. The 11 zero bytes are the one
             // descriptor.
             QByteArray font;
             U16(font, 0xFFFF);
             U16(font, 1);
             U16(font, 8);
             U16(font, 8);
             font += QByteArray(11, '\0');
             h.files.append({"|FONT", font});
             return Write(h).file;
         },
         "|FONT: 65535 face names in 0 bytes"},
        {"TopicLinkBeyondTheData",
         [] {
             // Without LZ77 and phrases the topic data lies in the file as it is, so the first
             // link can be changed in place behind the 12 bytes of the block header.
             const Built b = Sample(Phrasing::None, 0, 0);
             QByteArray f = b.file;
             // Overwrites the first field of the link, a size: 0x00FFFFFF is the 16777215 in the
             // reason.
             Put32(f, b.ranges["|TOPIC"].first + 12, 0x00FFFFFF);
             return f;
         },
         "|TOPIC link at 12: sizes 16777215"},
    };
    for (const Hostile& c : cases) {
        const QByteArray file = c.make();
        const QString reason = ReasonOf(file);
        // A mismatch doesn't end the loop, so one run shows every row that fails, by name.
        EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason))) << c.name << ": " << reason.toStdString();
    }
}

// Random changes of a few bytes (and now and then a cut), each decoded and written: every run
// must end in output or an HlpError. MLR_HLP_MUTATIONS sets the number of runs (300 here).
void Mutate(const QByteArray& original, const QString& out, int seed)
{
    // A value that isn't a number is read as 0, and then no round is run.
    const int rounds = qEnvironmentVariableIsSet("MLR_HLP_MUTATIONS") ? qEnvironmentVariableIntValue("MLR_HLP_MUTATIONS") : 300;
    // std::mt19937 gives the same numbers everywhere for a seed, so a failing round can be
    // repeated. A longer run begins with the same rounds as a shorter one.
    std::mt19937 rng(seed);
    int decoded = 0;
    int refused = 0;
    QDir().mkpath(out);
    for (int round = 0; round < rounds; ++round) {
        QByteArray f = original;
        const int changes = 1 + int(rng() % 8);
        // Positions are taken modulo the file's size, so the original must not be empty. A byte
        // may be hit twice or get the value it had.
        for (int k = 0; k < changes; ++k)
            f[qsizetype(rng() % uint32_t(f.size()))] = char(rng() & 0xFF);
        // Rounds 9, 19, 29 and so on are cut as well, 30 of 300; the length left can be anything
        // from 0 to one byte less than the whole.
        if (round % 10 == 9)
            f.truncate(qsizetype(rng() % uint32_t(f.size())));
        // Writing is inside the try too, so an HlpError from either step counts as a refusal.
        // Other exceptions leave the loop and fail the test.
        try {
            WriteHelpProject(DecodeHelpFile(f), out, QStringLiteral("m"));
            ++decoded;
        } catch (const HlpError& e) {
            EXPECT_FALSE(e.Reason().isEmpty());
            ++refused;
        }
    }
    EXPECT_EQ(decoded + refused, rounds);
    std::printf("random changes: %d decoded, %d refused\n", decoded, refused);
}

TEST(HlpHostile, RandomByteChangesOfAHalibutFileEndInOutputOrAnError)
{
    QTemporaryDir dir;
    const QString hlp = MakeHalibutHelp(dir.path(), ManualSource(), QStringLiteral("manual"));
    if (hlp.isEmpty())
        GTEST_SKIP() << "halibut is not installed";
    Mutate(Slurp(hlp), dir.filePath(QStringLiteral("out")), 20261216);
}

TEST(HlpHostile, RandomByteChangesOfACompressedFixtureEndInOutputOrAnError)
{
    // LZ77 blocks, Hall phrases and a packed picture: the paths a halibut file does not take.
    Help h = SampleHelp();
    // Hall phrases go with minor version 33, as in the table of cases above.
    h.minor = 33;
    h.phrasing = Phrasing::Hall;
    Bitmap b;
    b.number = 1;
    b.width = 8;
    b.height = 4;
    b.bitCount = 8;
    b.packing = 3;
    // 8 x 4 pixels of one byte each are 32 bytes, and 256 colours of four bytes give the 1024 of
    // the palette.
    b.pixels = QByteArray(32, 'x');
    b.palette = QByteArray(1024, '\x40');
    h.bitmaps = {b};
    // Refers to the picture by its number, so the text leads to it as well as the file list.
    h.topics[1].paragraphs.append({T("See "), Span{Span::Picture, {}, {}, 1}});
    QTemporaryDir dir;
    Mutate(Write(h).file, dir.filePath(QStringLiteral("out")), 1216);
}

TEST(HlpHelperProgram, DecodesIntoItsWorkingFolderOrPrintsTheReason)
{
    const QString helper = mlrtest::BinDir() + QStringLiteral("/Vendors/mlr-hlpdecode");
    ASSERT_TRUE(QFile::exists(helper)) << helper.toStdString();
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work));

    // The space in the name shows that the argument arrives whole and that the output files are
    // named after the input.
    QFile good(dir.filePath(QStringLiteral("My Help.hlp")));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write(Sample().file);
    // Closed before the helper starts, so that the other process finds the bytes on disk.
    good.close();
    ToolRun r = RunIn(work, helper, {good.fileName()});
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.out.constData();
    EXPECT_EQ(QDir(work).entryList(QDir::Files, QDir::Name), (QStringList{QStringLiteral("My Help.hpj"), QStringLiteral("My Help.rtf")}));

    // A second folder, so the files of the good run can't hide something written for a refused
    // one.
    const QString empty = dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    QFile bad(dir.filePath(QStringLiteral("bad.hlp")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    const Built sample = Sample();
    QByteArray hostile = sample.file;
    // The same change as in the Lz77ReferenceBeforeTheStart case, here seen from outside the
    // process.
    const qsizetype at = sample.ranges["|TOPIC"].first + 12;
    hostile[at] = char(hostile[at] | 1);
    bad.write(hostile);
    bad.close();
    r = RunIn(empty, helper, {bad.fileName()});
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    // The whole output is compared, so the helper may print nothing but the reason.
    EXPECT_EQ(r.out.trimmed(), "|TOPIC block 0: LZ77 reference before the block start");
    EXPECT_TRUE(QDir(empty).isEmpty()); // nothing is written for a refused file

    r = RunIn(empty, helper, {dir.filePath(QStringLiteral("missing.hlp"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.startsWith("can't read the help file")) << r.out.constData();
}

TEST(HlpHelperProgram, DrawsMetafilePicturesThroughTheMetafileLayer)
{
    const QString identify = Which(QStringLiteral("identify"));
    if (identify.isEmpty())
        GTEST_SKIP() << "ImageMagick is not installed";
    // A window of 200 x 100 units with a red rectangle, sized 2 x 1 inches (5080 x 2540 0.01 mm).
    QByteArray wmf;
    // The metafile header: 9 words long, 40 words in the whole file, one object, and 7 words in
    // the largest record. The records below add up with it: 9 + 5 + 5 + 7 + 4 + 7 + 3 = 40. A
    // changed record needs these numbers changed too.
    U16(wmf, 1); U16(wmf, 9); U16(wmf, 0x0300); U32(wmf, 40); U16(wmf, 1); U32(wmf, 7); U16(wmf, 0);
    U32(wmf, 5); U16(wmf, 0x020B); U16(wmf, 0); U16(wmf, 0);
    // Metafile records store their parameters last to first, so the height of 100 comes before the
    // width of 200.
    U32(wmf, 5); U16(wmf, 0x020C); U16(wmf, 100); U16(wmf, 200);
    U32(wmf, 7); U16(wmf, 0x02FC); U16(wmf, 0); U32(wmf, 0x0000FF); U16(wmf, 0);
    U32(wmf, 4); U16(wmf, 0x012D); U16(wmf, 0);
    // For the same reason the rectangle reads bottom 80, right 150, top 10, left 20.
    U32(wmf, 7); U16(wmf, 0x041B); U16(wmf, 80); U16(wmf, 150); U16(wmf, 10); U16(wmf, 20);
    U32(wmf, 3); U16(wmf, 0);
    Help h = SampleHelp();
    Bitmap b;
    b.number = 5;
    b.width = 5080;
    b.height = 2540;
    b.packing = 2;
    b.wmf = wmf;
    h.bitmaps = {b};
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("meta.hlp")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Write(h).file);
    f.close();
    const QString work = dir.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    const ToolRun r = RunIn(work, mlrtest::BinDir() + QStringLiteral("/Vendors/mlr-hlpdecode"), {f.fileName()});
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();
    const ToolRun id = RunIn(work, identify, {QStringLiteral("-format"), QStringLiteral("%w %h"), QStringLiteral("bm5.bmp")});
    // 2 x 1 inches at 96 pixels an inch are 192 x 96. The size comes from the picture's
    // measurements and not from its 200 x 100 window units.
    EXPECT_EQ(id.out.trimmed(), "192 96") << id.out.constData();
    // Without a renderer the metafile is kept in the document and not written.
    const HlpDocument doc = DecodeHelpFile(Write(h).file);
    ASSERT_EQ(doc.pictures.size(), 1);
    EXPECT_TRUE(doc.pictures[0].bmp.isEmpty());
    // The document keeps the metafile behind 22 more bytes, the length of a placeable metafile
    // header; what follows must be the input unchanged.
    EXPECT_EQ(doc.pictures[0].metafile.mid(22), wmf);
}
