/*
 * Reads a manual kept as plain text, a tree file and one file per topic, and makes a project of
 * it. ReadManualSource checks the files into a ManualSource, from which PicturesNamed and
 * UsagesNamed tell what the caller has to supply. WriteManualProject then creates the topics,
 * collects their ids, captions and anchors, and only after that has TopicContent write the bodies,
 * so that links can point forward as well as back. TopicContent deals with whole lines and
 * InlineWriter with the marks inside them. Faults in the text go through Fail with file and line,
 * failures of the content objects through Check; both throw.
 */
#include "app/manual/ManualSource.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/common/MlrException.h"
#include "libs/editor/MlrRVItems.h"
#include "app/samples/ContentWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace mlr::manual {

namespace {

using mlr::sample::ContentWriter;
using mlr::sample::SampleLibrary;

[[noreturn]] void Fail(const QString& aFile, int aLine, const QString& aWhat)
{
    throw mlr::Exception(aLine > 0 ? QStringLiteral("%1:%2: %3").arg(aFile).arg(aLine).arg(aWhat)
                                   : QStringLiteral("%1: %2").arg(aFile, aWhat));
}

// Callers do real work inside the condition, such as setting a help id, so this has to run in each
// build and can't become an assert.
void Check(bool ok, const QString& aWhat)
{
    if (!ok)
        throw mlr::Exception(QStringLiteral("The manual could not be made: %1").arg(aWhat));
}

// Accepts both line endings by chopping one "\r" per line. An empty file gives one empty line, not
// an empty list, and a final line break gives an extra empty line at the end.
QStringList ReadLines(const QString& aFile)
{
    QFile f(aFile);
    if (!f.open(QIODevice::ReadOnly))
        Fail(aFile, 0, QStringLiteral("can't be read: %1").arg(f.errorString()));
    const QString text = QString::fromUtf8(f.readAll());
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

// The match takes in the blanks before the brace, so cutting at its start leaves a clean heading:
// "Fonts {#fonts}" gives the anchor "fonts" and the text "Fonts". TopicContent and
// WriteManualProject both use it, which keeps the anchors written and the anchors links are
// checked against the same.
const QRegularExpression& HeadingAnchor()
{
    static const QRegularExpression re(QStringLiteral("\\s*\\{#([A-Za-z0-9_-]+)\\}\\s*$"));
    return re;
}

// Meant for the untrimmed line, as it allows leading blanks. Group 2 is the item's text; the
// number typed in the source is not used, so "7. Save" is just a numbered item "Save".
const QRegularExpression& NumberedItem()
{
    static const QRegularExpression re(QStringLiteral("^( *)\\d+\\. (.*)$"));
    return re;
}

// The name is optional: "!usage" alone captures an empty one, which is then looked up like any
// other name.
const QRegularExpression& UsageLine()
{
    static const QRegularExpression re(QStringLiteral("^!usage(?:\\s+([a-z]+))?\\s*$"));
    return re;
}

// "![main-window] The main window" gives the picture's name in group 1 and its caption, which may
// be empty, in group 2.
const QRegularExpression& PictureLine()
{
    static const QRegularExpression re(QStringLiteral("^!\\[([A-Za-z0-9_-]+)\\]\\s*(.*)$"));
    return re;
}

// Needs aTopic.file set and fills in the rest from it: the caption on the first line, "key: value"
// lines up to the first blank line, then the body. The blank line is required even without keys,
// or the body's first line is taken for a key.
void ReadTopicFile(ManualTopic& aTopic)
{
    const QStringList lines = ReadLines(aTopic.file);
    if (lines.isEmpty() || lines.first().trimmed().isEmpty())
        Fail(aTopic.file, 1, QStringLiteral("the first line is the topic's caption"));
    aTopic.caption = lines.first().trimmed();
    int i = 1;
    for (; i < lines.size() && !lines[i].trimmed().isEmpty(); ++i) {
        const qsizetype colon = lines[i].indexOf(QLatin1Char(':'));
        const QString key = lines[i].left(colon).trimmed();
        const QString value = lines[i].mid(colon + 1).trimmed();
        // Without a colon, left and mid above have returned the whole line; this test stops before
        // either result is used.
        if (colon < 0)
            Fail(aTopic.file, i + 1, QStringLiteral("\"key: value\" expected before the first blank line"));
        if (key == QLatin1String("context")) {
            bool ok = false;
            aTopic.helpContext = value.toInt(&ok);
            // The upper limit matters: WriteManualProject hands out placeholders from 1000 up, and
            // a context from a file must not meet one of them.
            if (!ok || aTopic.helpContext <= 0 || aTopic.helpContext >= 1000)
                Fail(aTopic.file, i + 1, QStringLiteral("the help context is a number from 1 to 999"));
        } else if (key == QLatin1String("keywords")) {
            // Empty entries are dropped, so "fonts; ;styles;" gives two keywords. A second
            // keywords line adds to the first, while a second context line replaces it.
            for (const QString& k : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                if (!k.trimmed().isEmpty())
                    aTopic.keywords << k.trimmed();
        } else
            Fail(aTopic.file, i + 1, QStringLiteral("unknown key \"%1\"").arg(key));
    }
    aTopic.bodyLine = i + 2;
    aTopic.body = lines.mid(i + 1).join(QLatin1Char('\n'));
    if (aTopic.body.trimmed().isEmpty())
        Fail(aTopic.file, 0, QStringLiteral("the topic has no text"));
}

// Writes running text with its bold, code and link marks.
class InlineWriter {
public:
    // Keeps references only, so it must not outlive what it is given. TopicContent makes a new one
    // for each piece of text, as the line to report differs.
    InlineWriter(ContentWriter& aWriter, const std::map<QString, QString>& aTopicIds, const std::map<QString, QSet<QString>>& anAnchors,
                 const std::map<QString, QString>& aCaptions, const QString& aFile, int aLine)
        : W(aWriter), FTopicIds(aTopicIds), FAnchors(anAnchors), FCaptions(aCaptions), FFile(aFile), FLine(aLine)
    {
    }

    // Plain text in bold (a table's header row) or not.
    void Write(const QString& aText, bool aBold = false)
    {
        // Plain characters gather here and are written before each mark, which keeps the order:
        // "Press **Save** now" writes "Press ", bold "Save" and " now". Marks don't nest: what
        // stands between "**" and "**" is written as it is, backquotes included. In a bold row the
        // flag reaches plain text, not code or links.
        QString plain;
        auto flush = [&] {
            if (!plain.isEmpty())
                W.Text(plain, aBold);
            plain.clear();
        };
        for (qsizetype i = 0; i < aText.size();) {
            if (aText.mid(i, 2) == QLatin1String("**")) {
                const qsizetype end = aText.indexOf(QLatin1String("**"), i + 2);
                if (end < 0)
                    Fail(FFile, FLine, QStringLiteral("\"**\" without its end"));
                flush();
                W.Text(aText.mid(i + 2, end - i - 2), true);
                i = end + 2;
            } else if (aText[i] == QLatin1Char('`')) {
                const qsizetype end = aText.indexOf(QLatin1Char('`'), i + 1);
                if (end < 0)
                    Fail(FFile, FLine, QStringLiteral("\"`\" without its end"));
                flush();
                W.Code(aText.mid(i + 1, end - i - 1));
                i = end + 1;
            } else if (aText.mid(i, 2) == QLatin1String("[[")) {
                const qsizetype end = aText.indexOf(QLatin1String("]]"), i + 2);
                if (end < 0)
                    Fail(FFile, FLine, QStringLiteral("\"[[\" without its end"));
                flush();
                Link(aText.mid(i + 2, end - i - 2));
                i = end + 2;
            } else
                plain += aText[i++];
        }
        flush();
    }

private:
    // Takes the inside of a link: "fonts#size|Font size" leads to the heading "size" of the topic
    // "fonts" and shows "Font size". Without a text, a web address shows itself and a topic link
    // shows the topic's caption, even when it has an anchor.
    void Link(const QString& aLink)
    {
        const qsizetype bar = aLink.indexOf(QLatin1Char('|'));
        const QString target = (bar < 0 ? aLink : aLink.left(bar)).trimmed();
        QString text = bar < 0 ? QString() : aLink.mid(bar + 1).trimmed();
        if (target.startsWith(QLatin1String("https://")) || target.startsWith(QLatin1String("http://"))) {
            // The address is set between commas below, so a comma of its own would blur where it
            // ends.
            if (target.contains(QLatin1Char(',')) || target.contains(QLatin1Char('"')))
                Fail(FFile, FLine, QStringLiteral("an address with a comma or a double quote: \"%1\"").arg(target));
            W.Link(text.isEmpty() ? target : text, QStringLiteral("urltopic,%1,").arg(target));
            return;
        }
        const qsizetype hash = target.indexOf(QLatin1Char('#'));
        const QString helpId = hash < 0 ? target : target.left(hash);
        const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
        // A link within the same topic has to name the topic too: "[[#size]]" leaves an empty help
        // id, which ReadManualSource allows no topic to have, and fails here.
        const auto id = FTopicIds.find(helpId);
        if (id == FTopicIds.end())
            Fail(FFile, FLine, QStringLiteral("a link to \"%1\", which no topic has as its help id").arg(helpId));
        // The lookup by at can't miss, because WriteManualProject makes an entry for each topic,
        // even one without anchors. A bare "fonts#" counts as a link to the topic itself.
        if (!anchor.isEmpty() && !FAnchors.at(helpId).contains(anchor))
            Fail(FFile, FLine, QStringLiteral("a link to the anchor \"%1\", which \"%2\" doesn't have").arg(anchor, helpId));
        if (text.isEmpty())
            text = FCaptions.at(helpId);
        W.Link(text, mlr::sample::TopicLink(id->second, anchor));
    }

    ContentWriter& W;
    const std::map<QString, QString>& FTopicIds;
    const std::map<QString, QSet<QString>>& FAnchors;
    const std::map<QString, QString>& FCaptions;
    const QString& FFile;
    int FLine;
};

// What TopicContent needs beyond the topic itself. These are references to WriteManualProject's
// own variables, and the maps have to be complete before the first body is written, since a link
// may name a later topic.
struct Context {
    const std::map<QString, QString>& topicIds;   // help id -> topic id
    const std::map<QString, QSet<QString>>& anchors; // help id -> its headings' anchors
    const std::map<QString, QString>& captions;   // help id -> caption
    const SampleLibrary& library;
    const std::map<QString, QString>& pictures;   // picture name -> library caption
    const ManualUsages& usages;
};

// Drops the first character unseen, so the line must start with "|"; the closing "|" is optional.
// "| a | [[x|y]] |" gives "a" and "[[x|y]]", and "| a | |" keeps its empty second cell.
QStringList TableCells(const QString& aLine)
{
    QString row = aLine.trimmed();
    row = row.mid(1);
    if (row.endsWith(QLatin1Char('|')))
        row.chop(1);
    // A "|" inside a link ([[helpid|text]]) doesn't end the cell.
    QStringList cells{QString()};
    // Bars part cells at depth 0 only, so an unclosed "[[" holds the rest of the row in one cell.
    // Backquotes don't count here: a bar inside code does part cells.
    int depth = 0;
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (row.mid(i, 2) == QLatin1String("[[") || row.mid(i, 2) == QLatin1String("]]")) {
            depth += row[i] == QLatin1Char('[') ? 1 : -1;
            cells.last() += row.mid(i, 2);
            ++i;
        } else if (row[i] == QLatin1Char('|') && depth == 0)
            cells << QString();
        else
            cells.last() += row[i];
    }
    for (QString& c : cells)
        c = c.trimmed();
    return cells;
}

// Goes through the body line by line. Text lines and table rows are held back until a different
// kind of line, a blank one or the end of the body calls flush; at most one of the two is waiting
// at a time, so the order of the source is kept.
QByteArray TopicContent(const ManualTopic& aTopic, const Context& aContext)
{
    ContentWriter w(aContext.library);
    const QStringList lines = aTopic.body.split(QLatin1Char('\n'));
    QString paragraph;
    int paragraphLine = 0;
    std::vector<QStringList> table;
    int tableLine = 0;
    auto inlineWriter = [&](int aLine) {
        return InlineWriter(w, aContext.topicIds, aContext.anchors, aContext.captions, aTopic.file, aLine);
    };
    auto flush = [&] {
        if (!paragraph.isEmpty()) {
            w.Paragraph();
            inlineWriter(paragraphLine).Write(paragraph);
            paragraph.clear();
        }
        if (!table.empty()) {
            // The first row sets the number of columns. Rows of another width were refused when
            // they were read, so the index into a row stays in range. Row 0 is bold, with or
            // without a ruled line under it.
            w.Table(static_cast<int>(table.size()), static_cast<int>(table.front().size()), [&](int r, int c) {
                inlineWriter(tableLine + r).Write(table[static_cast<size_t>(r)][c], r == 0);
            });
            table.clear();
        }
    };
    for (int n = 0; n < lines.size(); ++n) {
        const QString& line = lines[n];
        const int lineNo = aTopic.bodyLine + n;
        const QString trimmed = line.trimmed();
        QRegularExpressionMatch m;
        if (trimmed.isEmpty()) {
            flush();
        } else if (trimmed.startsWith(QLatin1String("#"))) {
            flush();
            // Only a first guess, as "#" and "####" also get a level here; the next test refuses
            // both. For "## Fonts" the level is 2 and the text starts at index 3, behind the
            // blank.
            const int level = trimmed.startsWith(QLatin1String("###")) ? 3 : 2;
            if (!trimmed.startsWith(QLatin1String("## ")) && !trimmed.startsWith(QLatin1String("### ")))
                Fail(aTopic.file, lineNo, QStringLiteral("a heading is \"## text\" or \"### text\""));
            QString text = trimmed.mid(level + 1);
            QString anchor;
            const QRegularExpressionMatch a = HeadingAnchor().match(text);
            if (a.hasMatch()) {
                anchor = a.captured(1);
                text = text.left(a.capturedStart());
            }
            w.Heading(level, text.trimmed(), anchor);
        } else if (trimmed.startsWith(QLatin1Char('|'))) {
            if (!paragraph.isEmpty())
                flush();
            // A line opening with "|-" or "| -" is taken for the rule under the header row and
            // skipped, so the first cell of a row must not begin with "-".
            if (trimmed.startsWith(QLatin1String("|-")) || trimmed.startsWith(QLatin1String("| -")))
                continue;
            QStringList cells = TableCells(trimmed);
            if (table.empty())
                tableLine = lineNo;
            if (!table.empty() && cells.size() != table.front().size())
                Fail(aTopic.file, lineNo, QStringLiteral("%1 cells in a table of %2 columns").arg(cells.size()).arg(table.front().size()));
            table.push_back(cells);
        } else if (trimmed.startsWith(QLatin1String("- ")) || (m = NumberedItem().match(line)).hasMatch()) {
            flush();
            // For a line with "- " the pattern was never tried and m is still empty, which is what
            // tells a bullet from a number.
            const bool numbered = m.hasMatch();
            // Counts leading blanks. Two or more make the second level, and there is no third:
            // four blanks give the same level as two.
            const qsizetype indent = line.size() - QString(line).remove(QRegularExpression(QStringLiteral("^ +"))).size();
            w.ListItem(numbered, indent >= 2 ? 1 : 0, QString());
            // An item is one source line. A line of text below it starts a paragraph of its own
            // instead of going on with the item.
            inlineWriter(lineNo).Write(numbered ? m.captured(2) : trimmed.mid(2));
        } else if ((m = UsageLine().match(trimmed)).hasMatch()) {
            flush();
            // A usage without text stops the work, unlike a picture that wasn't supplied, which
            // further down becomes its caption in brackets.
            const auto usage = aContext.usages.find(m.captured(1));
            if (usage == aContext.usages.end() || usage->second.isEmpty())
                Fail(aTopic.file, lineNo, QStringLiteral("no usage text of \"%1\" was given").arg(m.captured(1)));
            // Each text gets its own paragraph, and an empty one still makes a blank paragraph, so
            // gaps in the usage are kept.
            for (const QString& text : usage->second) {
                w.Paragraph();
                if (!text.isEmpty())
                    w.Code(text);
            }
        } else if ((m = PictureLine().match(trimmed)).hasMatch()) {
            flush();
            const auto picture = aContext.pictures.find(m.captured(1));
            w.Paragraph();
            if (picture != aContext.pictures.end())
                w.Picture(picture->second, m.captured(2));
            else
                w.Text(QStringLiteral("[%1]").arg(m.captured(2)));
        } else {
            if (!table.empty())
                flush();
            // Lines of a paragraph are joined with a blank, so a mark may open on one line and
            // close on the next. Messages therefore name the paragraph's first line.
            if (paragraph.isEmpty())
                paragraphLine = lineNo;
            paragraph += (paragraph.isEmpty() ? QString() : QStringLiteral(" ")) + trimmed;
        }
    }
    // The body may end without a blank line, which leaves the last paragraph or table still
    // waiting.
    flush();
    return w.Stream();
}

} // namespace

// Reads the tree and, along with it, each topic file it names; the topics come out in the tree's
// order. The first fault throws, so a returned source has a title and at least one topic.
ManualSource ReadManualSource(const QString& aFolder)
{
    ManualSource source;
    const QString treeFile = QDir(aFolder).filePath(QStringLiteral("tree.txt"));
    const QStringList lines = ReadLines(treeFile);
    QSet<QString> seen;
    for (int n = 0; n < lines.size(); ++n) {
        const QString& line = lines[n];
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1String("title:"))) {
            source.title = trimmed.mid(6).trimmed();
            continue;
        }
        // The position of the trimmed text equals the number of characters before it: "    fonts"
        // gives 4 and so depth 2. Two tabs would pass as an even indent, hence the separate test
        // for them.
        const qsizetype indent = line.indexOf(trimmed);
        if (indent % 2 != 0 || line.left(indent).contains(QLatin1Char('\t')))
            Fail(treeFile, n + 1, QStringLiteral("levels are indented by two blanks"));
        ManualTopic t;
        t.depth = static_cast<int>(indent / 2);
        // The depth of the topic before, not necessarily the parent. After depth 1 the next may
        // have 0, 1 or 2; with no topic yet the value is -1, which holds the first one to depth 0.
        const int parentDepth = source.topics.empty() ? -1 : source.topics.back().depth;
        if (t.depth > parentDepth + 1)
            Fail(treeFile, n + 1, QStringLiteral("\"%1\" skips a level").arg(trimmed));
        if (!QRegularExpression(QStringLiteral("^[a-z0-9][a-z0-9-]*$")).match(trimmed).hasMatch())
            Fail(treeFile, n + 1, QStringLiteral("a help id is lower-case letters, digits and \"-\": \"%1\"").arg(trimmed));
        // The web form names each page after its help id; these are the build's own files.
        if (QStringList{QStringLiteral("index"), QStringLiteral("search"), QStringLiteral("keywords"), QStringLiteral("toc"),
                        QStringLiteral("style")}
                .contains(trimmed))
            Fail(treeFile, n + 1, QStringLiteral("\"%1\" is the name of one of the web build's own pages").arg(trimmed));
        if (seen.contains(trimmed))
            Fail(treeFile, n + 1, QStringLiteral("\"%1\" is named twice").arg(trimmed));
        seen.insert(trimmed);
        t.helpId = trimmed;
        t.file = QDir(aFolder).filePath(QStringLiteral("topics/%1.txt").arg(trimmed));
        ReadTopicFile(t);
        source.topics.push_back(t);
    }
    if (source.title.isEmpty())
        Fail(treeFile, 0, QStringLiteral("no \"title:\" line"));
    if (source.topics.empty())
        Fail(treeFile, 0, QStringLiteral("no topics"));
    // The check the other way round: a topic file left out of the tree would otherwise be missing
    // from the manual without a word.
    for (const QFileInfo& file : QDir(QDir(aFolder).filePath(QStringLiteral("topics"))).entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        if (!seen.contains(file.completeBaseName()))
            Fail(file.filePath(), 0, QStringLiteral("the tree doesn't name this topic"));
    // A failed emplace leaves the earlier entry in place, so the message can name the topic that
    // had the number first.
    std::map<int, QString> contexts;
    for (const ManualTopic& t : source.topics)
        if (t.helpContext > 0 && !contexts.emplace(t.helpContext, t.helpId).second)
            Fail(t.file, 0, QStringLiteral("the help context %1 is \"%2\"'s too").arg(t.helpContext).arg(contexts[t.helpContext]));
    return source;
}

namespace {

// Gives each name once, in the order of first use. Lines are trimmed before matching, as in
// TopicContent, so both recognise the same ones.
QStringList FirstCaptures(const ManualSource& aSource, const QRegularExpression& aLine)
{
    QStringList names;
    for (const ManualTopic& t : aSource.topics)
        for (const QString& line : t.body.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = aLine.match(line.trimmed());
            if (m.hasMatch() && !names.contains(m.captured(1)))
                names << m.captured(1);
        }
    return names;
}

} // namespace

QStringList PicturesNamed(const ManualSource& aSource) { return FirstCaptures(aSource, PictureLine()); }

QStringList UsagesNamed(const ManualSource& aSource) { return FirstCaptures(aSource, UsageLine()); }

// The steps build on each other: topics before their ids, ids, captions and anchors before the
// links, pictures in the library before the bodies that show them, and saving at the end. ids runs
// parallel to aSource.topics, one index serving both.
void WriteManualProject(const QString& aFileName, const ManualSource& aSource, const std::map<QString, QImage>& aPictures,
                        const ManualUsages& aUsages)
{
    Check(MlrProjects && MlrTopics && MlrKeywords && MlrTopicsKeywords && MlrLibraryItems && MlrBuilds,
          QStringLiteral("the content objects are missing"));
    Check(!MlrProjects->NewProject(aFileName).isEmpty(), QStringLiteral("the project file \"%1\" was not created").arg(aFileName));
    MlrProjects->SetProjectTitle(aSource.title);
    MlrProjects->SetProjectAuthor(QStringLiteral("The Manulore developers"));
    MlrProjects->SetProjectCopyright(QStringLiteral("Manulore User Manual, made by Manulore from its own source."));
    MlrProjects->SetProjectSummary(QStringLiteral("How to write, organise and build documentation with Manulore."));
    MlrProjects->SetProjectComment(QStringLiteral("Made from manual/ by make_manual at every build of the program."));
    MlrProjects->SetProjectLanguage(1033);

    // The outline in one go, then each topic's help id and context.
    QStringList outline;
    // The level is given by leading tabs: depth 2 and the caption "Fonts" make a line of two tabs
    // and "Fonts".
    for (const ManualTopic& t : aSource.topics)
        outline << QString(t.depth, QLatin1Char('\t')) + t.caption;
    QStringList ids;
    MlrTopics->CreateMultipleTopics(outline, MlrTopics->GetProjectTopic(), &ids);
    // Without this count a topic that wasn't created would shift the ids after it, and the loops
    // below would index past the end.
    Check(ids.size() == static_cast<int>(aSource.topics.size()),
          QStringLiteral("%1 of %2 topics were created").arg(ids.size()).arg(aSource.topics.size()));
    std::map<QString, QString> topicIds, captions;
    std::map<QString, QSet<QString>> anchors;
    for (size_t i = 0; i < aSource.topics.size(); ++i) {
        const ManualTopic& t = aSource.topics[i];
        const QString& id = ids[static_cast<int>(i)];
        Check(MlrTopics->SetTopicHelpId(id, t.helpId) == t.helpId, QStringLiteral("the help id \"%1\"").arg(t.helpId));
        for (const QString& path : t.keywords)
            Check(MlrTopicsKeywords->AssociateTopicWithKeyword(id, mlr::sample::KeywordAtPath(path)),
                  QStringLiteral("the keyword \"%1\" of \"%2\"").arg(path, t.helpId));
        topicIds[t.helpId] = id;
        captions[t.helpId] = t.caption;
        // Taking the reference creates the entry even if no anchor follows, which Link relies on.
        // The test for "#" below keeps an ordinary line that ends in "{#x}" from counting as a
        // heading.
        QSet<QString>& own = anchors[t.helpId];
        for (const QString& line : t.body.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch a = HeadingAnchor().match(line);
            if (line.trimmed().startsWith(QLatin1Char('#')) && a.hasMatch())
                own.insert(a.captured(1));
        }
    }
    MlrProjects->SetProjectDefaultTopic(ids.first());
    // Help contexts are unique in a project and new topics have some already: every topic
    // first gets one of its own from 1000 up (above those the program opens), then the
    // topics the program opens get theirs.
    for (size_t i = 0; i < aSource.topics.size(); ++i) {
        const int placeholder = 1000 + static_cast<int>(i);
        Check(MlrTopics->SetTopicHelpContext(ids[static_cast<int>(i)], placeholder) == placeholder,
              QStringLiteral("the help context of \"%1\"").arg(aSource.topics[i].helpId));
    }
    for (size_t i = 0; i < aSource.topics.size(); ++i) {
        const ManualTopic& t = aSource.topics[i];
        if (t.helpContext > 0)
            Check(MlrTopics->SetTopicHelpContext(ids[static_cast<int>(i)], t.helpContext) == t.helpContext,
                  QStringLiteral("the help context %1 of \"%2\"").arg(t.helpContext).arg(t.helpId));
    }

    // The pictures of the windows, one library folder.
    SampleLibrary library;
    std::map<QString, QString> pictures;
    // With no pictures given the map stays empty, and the topics show captions in brackets where
    // pictures would be.
    if (!aPictures.empty()) {
        const QString folder = library.CreateFolder(QStringLiteral("Windows"));
        for (const auto& [name, image] : aPictures) {
            library.WritePicture(name, image, folder, likPicture);
            pictures[name] = name;
        }
    }

    RegisterMlrRVItems();
    // Holds references, so the variables above must stay alive and unchanged until the loop is
    // through.
    const Context context{topicIds, anchors, captions, library, pictures, aUsages};
    for (size_t i = 0; i < aSource.topics.size(); ++i)
        MlrTopics->SetTopicContent(ids[static_cast<int>(i)], TopicContent(aSource.topics[i], context));

    // Two builds: the web site and the compiled help; the command line names their outputs.
    for (const TMlrBuildInfo& b : MlrBuilds->GetBuildList()) {
        // Nothing here creates a build: the two come with the new project and are renamed and
        // enabled, and the other kinds are deleted. The count after the loop catches a project
        // that lacked one.
        if (b.Kind == QLatin1String("html") || b.Kind == QLatin1String("chm")) {
            MlrBuilds->SetBuildName(b.Id, b.Kind == QLatin1String("html") ? QStringLiteral("Web") : QStringLiteral("CHM"));
            MlrBuilds->SetBuildEnabled(b.Id, true);
        } else
            MlrBuilds->DeleteBuild(b.Id);
    }
    Check(MlrBuilds->GetBuildList().size() == 2, QStringLiteral("the web and CHM builds"));
    MlrProjects->SaveProject();
    // SaveProject's own result isn't looked at; a project still marked as modified is the sign
    // that saving failed, and it has to be asked before closing.
    Check(!MlrProjects->GetProjectModified(), QStringLiteral("the project was not saved"));
    MlrProjects->CloseProject();
}

} // namespace mlr::manual
