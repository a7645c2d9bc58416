// Help files made by halibut from a small manual, read back through the decoder and checked with
// readers of our own choosing: Python's configparser for the project file, LibreOffice for the
// RTF text, halibut's own text output for what the paragraphs say.
#include "libs/platform/winhelp/WinHelp.h"
#include "tests/libs/platform/winhelp/WinHelpTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace mlr::winhelp;
using namespace winhelptest;

namespace {

// Builds a help file with halibut, decodes it, and compares the result with what independent
// readers find in it. The fixture's tests share the help file in m_hlp and the project folder in
// m_out, which SetUp fills before a test body runs. Two tests read the written project through
// Python and LibreOffice; the third decodes m_hlp again in memory to look at topics, keywords and
// jumps. A last test, without the fixture, does the same with a file of 300 topics. A test whose
// outside tool is missing is skipped.
class HalibutHelp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_hlp = MakeHalibutHelp(m_dir.path(), ManualSource(), QStringLiteral("manual"));
        // An empty path stands for a missing halibut. Skipping inside SetUp also keeps the test
        // body from running, so no test sees an empty m_out.
        if (m_hlp.isEmpty())
            GTEST_SKIP() << "halibut is not installed";
        m_out = m_dir.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(m_out));
        // A decoding error here is fatal for the test, so the bodies can count on the project
        // being there.
        ASSERT_NO_THROW(DecompileHelpFile(m_hlp, m_out));
    }

    // Holds the source's output, the decoded project and LibreOffice's text, and removes them with
    // the fixture. GoogleTest makes a new fixture for each test, so halibut and the decoder run
    // again each time.
    QTemporaryDir m_dir;
    QString m_hlp;
    QString m_out;
};

// Body paragraphs of halibut's text output: the indented ones, with their lines joined.
QStringList BodyParagraphs(const QString& text)
{
    QStringList out;
    // The separator ends in a newline, so a block keeps the indent of its first line, which the
    // next check needs. Several blank lines in a row count as one separator.
    for (const QString& block : text.split(QRegularExpression(QStringLiteral("\\n\\s*\\n")))) {
        // Exactly seven spaces and then text: headings at the margin and deeper indents are left
        // out. Without the multiline option "^" looks at the block's first line alone.
        if (!QRegularExpression(QStringLiteral("^ {7}\\S")).match(block).hasMatch())
            continue;
        out.append(block.simplified());
    }
    return out;
}

// White space is dropped on both sides of a comparison, so different line breaks and spacing in
// the two text exports don't matter.
QString NoSpace(QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s+"))); }

} // namespace

TEST_F(HalibutHelp, ProjectFileReadByConfigparser)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        GTEST_SKIP() << "no python3";
    // The parser's defaults would get in the way: interpolation gives "%" a meaning, ":" also
    // splits a key from its value, keys are lowercased, and a bare file name under [FILES] is an
    // error. read() passes silently over a file it can't open, so a missing project shows up as a
    // KeyError on 'OPTIONS' and a non-zero exit code.
    const QString script = QStringLiteral(
        "import configparser, json, sys\n"
        "c = configparser.ConfigParser(interpolation=None, allow_no_value=True, delimiters=('=',))\n"
        "c.optionxform = str\n"
        "c.read(sys.argv[1], encoding='utf-8')\n"
        "print(json.dumps({'title': c['OPTIONS']['TITLE'], 'copyright': c['OPTIONS']['COPYRIGHT'],\n"
        "                  'files': list(c['FILES'].keys())}))\n");
    const ToolRun r = RunIn(m_out, python, {QStringLiteral("-c"), script, QStringLiteral("manual.hpj")});
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.out.constData();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(o[QStringLiteral("title")].toString(), QStringLiteral("The Widget Manual"));
    EXPECT_EQ(o[QStringLiteral("copyright")].toString(), QStringLiteral("Copyright 2026 Example Widgets Ltd."));
    EXPECT_EQ(o[QStringLiteral("files")].toVariant().toStringList(), QStringList{QStringLiteral("manual.rtf")});
}

TEST_F(HalibutHelp, RtfTextHoldsHalibutsBodyParagraphsInOrder)
{
    const QString soffice = Which(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const auto r = mlrtest::RunOffice({QStringLiteral("--convert-to"), QStringLiteral("txt:Text"), QStringLiteral("--outdir"),
                                       m_dir.filePath(QStringLiteral("lo")), QDir(m_out).filePath(QStringLiteral("manual.rtf"))},
                                      180000);
    const QString txt = m_dir.filePath(QStringLiteral("lo/manual.txt"));
    if (!r.finished || !QFile::exists(txt))
        GTEST_SKIP() << "LibreOffice did not convert: " << r.err.constData();
    // LibreOffice's text export keeps hidden text, so the jumps' targets are taken out.
    QString converted = QString::fromUtf8(Slurp(txt));
    // Left in, a target would stand in the middle of a sentence with a jump and the search for
    // that paragraph would fail.
    converted.remove(QRegularExpression(QStringLiteral("CTX_[0-9A-F]{8}")));
    const QString flat = NoSpace(converted);

    const QStringList body = BodyParagraphs(QString::fromUtf8(Slurp(m_dir.filePath(QStringLiteral("manual.txt")))));
    // Without a lower bound an empty list would pass the loop below with nothing compared.
    ASSERT_GE(body.size(), 8);
    qsizetype from = 0;
    for (const QString& para : body) {
        // The search starts one character behind the start of the last hit, so paragraphs must
        // begin in the manual's order and a repeated text needs a second occurrence. After a miss
        // the position stays, so one lost paragraph doesn't fail those behind it.
        const qsizetype at = flat.indexOf(NoSpace(para), from);
        EXPECT_GE(at, 0) << "missing or out of order: " << para.toStdString();
        if (at >= 0)
            from = at + 1;
    }
}

TEST_F(HalibutHelp, TopicsKeywordsAndJumpsOfTheManual)
{
    const HlpDocument doc = DecodeHelpFile(Slurp(m_hlp));
    EXPECT_EQ(doc.version, 33); // halibut writes WinHelp 4 files
    QStringList titles;
    QStringList names;
    for (const HlpTopic& t : doc.topics) {
        titles.append(QString::fromLatin1(t.title));
        names.append(t.name);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^CTX_[0-9A-F]{8}$")).match(t.name).hasMatch()) << t.name.toStdString();
    }
    // The order matters as well as the names: the indexes below rely on 1 being the introduction,
    // 3 the caring section, 4 the printing chapter and 5 the margins.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Contents"), QStringLiteral("Chapter 1: Introduction"),
                                   QStringLiteral("Section 1.1: Parts of the widget"),
                                   QStringLiteral("Section 1.2: Caring for the widget"),
                                   QStringLiteral("Chapter 2: Printing"), QStringLiteral("Section 2.1: Setting margins")}));
    // The comparison of titles doesn't stop the test, so the size is asserted before topics are
    // indexed.
    ASSERT_EQ(doc.topics.size(), 6);
    // One keyword with a comma in it, which must not be split in two.
    EXPECT_EQ(doc.topics[5].keywords, QList<QByteArray>{"Printing, Margins"});
    EXPECT_TRUE(doc.topics[3].keywords.contains("spring"));

    // Every jump names a topic of the file; the introduction's jump goes to the printing chapter.
    QRegularExpression jump(QStringLiteral("\\{\\\\v (CTX_[0-9A-F]{8})\\}"));
    int jumps = 0;
    for (const HlpTopic& t : doc.topics) {
        for (const auto& m : jump.globalMatch(QString::fromLatin1(t.rtf))) {
            ++jumps;
            EXPECT_TRUE(names.contains(m.captured(1))) << m.captured(1).toStdString();
        }
    }
    // Keeps the loop from passing on a document in which no jump was found.
    EXPECT_GE(jumps, 8);
    // The visible link text comes first and its hidden target directly behind it; names[4] is the
    // printing chapter's name.
    EXPECT_TRUE(doc.topics[1].rtf.contains("{\\uldb chapter 2}{\\v " + names[4].toLatin1() + "}"));
    EXPECT_TRUE(doc.topics[1].text.contains("The widget is a small device for the desk."));
}

TEST(HalibutBigHelp, TopicsAcrossManyBlocksComeBackInOrder)
{
    QTemporaryDir dir;
    const int topics = 300;
    const QString source = WriteBigSource(dir.filePath(QStringLiteral("big.but")), topics);
    const QString hlp = MakeHalibutHelp(dir.path(), source, QStringLiteral("big"));
    if (hlp.isEmpty())
        GTEST_SKIP() << "halibut is not installed";
    const HlpDocument doc = DecodeHelpFile(Slurp(hlp));
    ASSERT_EQ(doc.topics.size(), topics + 1); // and the contents
    for (int i = 0; i < topics; ++i) {
        const HlpTopic& t = doc.topics[i + 1];
        // The full stop behind the number keeps topic 1 from matching the text of topic 10.
        EXPECT_TRUE(t.text.contains("This is the text of topic " + QByteArray::number(i) + ". It talks about subject "))
            << i;
        // Subjects repeat after 97 topics: 0, 97, 194 and 291 share "subject 0", so one keyword
        // has to find its way back to several topics.
        EXPECT_EQ(t.keywords, QList<QByteArray>{"subject " + QByteArray::number(i % 97)}) << i;
        EXPECT_TRUE(t.rtf.contains("{\\v " + doc.topics[1].name.toLatin1() + "}")) << i; // the jump to the first chapter
    }
}
