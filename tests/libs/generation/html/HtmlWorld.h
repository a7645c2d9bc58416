/*
 * Sets up a project in which the HTML export can be run from start to finish and its output read
 * back topic by topic. HtmlWorld's constructor puts the editor services behind their global
 * pointers and writes the pieces template. A test then describes topics as lists of Part values,
 * which SetContent turns into a rich document and stores as a stream. Run compiles the build
 * through the template, and Piece and Css read the files it wrote, so they mean something only
 * after a Run into the same folder. FillLargeProject avoids this path for volume and writes rows
 * straight into the project's database.
 */
#pragma once
// The generation world with the editor services the HTML export goes through (the real
// HTML writer, the editor helper and its link and picture hooks), topics whose contents are
// written as the editor writes them, and a template that prints every topic's piece into
// "<topic id>.txt" and the style sheet into "style.css".
#include "tests/libs/generation/GenWorld.h"

#include "libs/editor/MlrEditorComponents.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "libs/generation/html/TMlrGeneratorHtml.h"
#include "gui/platform/richtext/RichControls.h"
#include "libs/platform/richtext/RichDocument.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QTextCursor>

namespace htmltest {

using namespace mlr::richtext;

// Prints the style sheet and every generated topic's piece, hidden-in-TOC ones included.
inline const char* kPiecesScript =
    "<% var t: string;\n"
    "begin\n"
    "  MlrGeneratorInfo.CurrentFile := 'style.css';\n"
    "  Write(MlrProjects.GetProjectCssContent);\n"
    "  t := MlrTopicsEx.GetTopicNextGenerated(MlrTopics.GetProjectTopic, false);\n"
    "  while t <> '' do\n"
    "  begin\n"
    "    MlrGeneratorInfo.CurrentFile := t + '.txt';\n"
    "    Write(MlrTopics.GetTopicContentAsHtml(t));\n"
    "    t := MlrTopicsEx.GetTopicNextGenerated(t, false);\n"
    "  end;\n"
    "end; %>";

// A generator of the HTML family under another kind's name (CHM's rules are the kind's).
class KindHtmlGenerator : public TMlrGeneratorHtml {
public:
    // Assigned in the body, after the base constructor has finished, so it replaces whatever kind
    // the base has set.
    explicit KindHtmlGenerator(const QString& aKind) { FKind = aKind; }
};

// What a topic's content is made of, appended in order.
struct Part {
    // Only Paragraph opens a paragraph; the other kinds are appended to the one at the end of the
    // document. Para("a"), Text("b"), Para("c") thus gives two paragraphs, "ab" and "c".
    enum Kind { Paragraph, Run, Link, Marker, HtmlCode, Picture } kind = Paragraph;
    QString text;   // a run's or link's text, a marker's operation
    QString value;  // a link's target string, a marker's condition, an item id
    // Read for Paragraph and Run only. A link gets its own style in SetContent, and the remaining
    // kinds ignore this number.
    int textStyle = 0;
};
inline Part Para(const QString& aText, int aTextStyle = 0) { return {Part::Paragraph, aText, {}, aTextStyle}; }
inline Part Text(const QString& aText, int aTextStyle = 0) { return {Part::Run, aText, {}, aTextStyle}; }
inline Part LinkTo(const QString& aText, const QString& aTarget) { return {Part::Link, aText, aTarget}; }
// A condition left out is a null string, and SetContent still hands it to SetCondition.
inline Part Cond(const QString& anOperation, const QString& aCondition = {}) { return {Part::Marker, anOperation, aCondition}; }
inline Part Code(const QString& anItemId) { return {Part::HtmlCode, {}, anItemId}; }
inline Part Pic(const QString& anItemId) { return {Part::Picture, {}, anItemId}; }

class HtmlWorld : public gentest::GenWorld {
public:
    TMlrEditor* editor = nullptr;
    TMlrEditorHelper* helper = nullptr;
    RichStyle styleTemplates;
    TMlrHtmlViewImporter importer;
    TMlrOfficeConverter converter;
    // Holds pointers to the three objects above, so it is declared after them: they are
    // constructed before it and destroyed after it.
    TMlrEditorComponents components{&styleTemplates, &importer, &converter};
    // The trailing slash is needed, because WritePiecesTemplate appends bare file names to the
    // folder.
    QString piecesTemplate = userRoot + QStringLiteral("/html/pieces/");
    QString output = outputRoot + QStringLiteral("/web/site.html");

    HtmlWorld()
    {
        WithKeywordsAndTags();
        RegisterMlrRVItems();
        editor = objects.Make<TMlrEditor>(&MlrEditor);
        helper = objects.Make<TMlrEditorHelper>(&MlrEditorHelper);
        // Unlike the editor and the helper, which objects makes itself, this one is a member of
        // the world and is only published by address.
        objects.Publish(&MlrEditorComponents, &components);
        builds->SetBuildKind(build, QStringLiteral("html"));
        WritePiecesTemplate(piecesTemplate, "[config]\nname=Pieces\nextension=html\n");
        // Comes after the template files are on disk, so that the refreshed list can include their
        // folder.
        templates->UpdateTemplateList();
    }

    static void WritePiecesTemplate(const QString& aFolder, const QByteArray& anInfo)
    {
        // A null array leaves template.info out, so the folder gets the script alone; an empty but
        // non-null array still writes an empty file.
        if (!anInfo.isNull())
            gentest::WriteFile(aFolder + QStringLiteral("template.info"), anInfo);
        gentest::WriteFile(aFolder + QStringLiteral("pieces.pas.txt"), kPiecesScript);
    }

    // A topic under the project topic with its help id and content.
    QString AddContentTopic(const QString& aCaption, const QString& aHelpId, const std::vector<Part>& aParts)
    {
        const QString id = AddTopic(aCaption);
        topics->SetTopicHelpId(id, aHelpId);
        SetContent(id, aParts);
        return id;
    }

    // Builds the content in a local MlrRichEdit and stores its stream as the topic's content.
    // Paragraph parts insert themselves inside the switch; the other kinds only fill item and
    // share the insertion below it.
    void SetContent(const QString& aTopicId, const std::vector<Part>& aParts)
    {
        MlrRichEdit edit;
        helper->SetupEditorProperties(&edit);
        QTextCursor c(&edit.Document());
        // Only a Paragraph clears this flag, so a list should begin with Para. After a leading
        // run, the first Para would still be inserted with false as its last argument.
        bool first = true;
        for (const Part& p : aParts) {
            RichItem item;
            switch (p.kind) {
            case Part::Paragraph:
                item.text = p.text;
                item.styleNo = p.textStyle;
                item.newParagraph = true;
                c.movePosition(QTextCursor::End);
                // A new QTextDocument already holds one empty block, which the first paragraph
                // fills; from the second on, the argument is true.
                InsertItem(edit.Style(), c, item, !first);
                first = false;
                // Skips the shared insertion below, which would put the paragraph in a second
                // time.
                continue;
            case Part::Run:
                item.text = p.text;
                item.styleNo = p.textStyle;
                break;
            case Part::Link: {
                // What makes the text a link is the jump flag of its style, so the item needs a
                // style number from this document's own table. The target travels separately, in
                // the tag.
                TextStyle jump;
                jump.jump = true;
                item.styleNo = edit.Style().FindOrAddText(jump);
                item.text = p.text;
                item.tag = p.value;
                break;
            }
            case Part::Marker: {
                TMlrRVItemConditional m(p.text, 0);
                m.SetOperation(p.text);
                m.SetCondition(p.value);
                // A copy is taken because m ends with this block; the operation and condition must
                // be set before it.
                item = m.item;
                break;
            }
            case Part::HtmlCode: {
                TMlrRVItemLibHtmlCode h(QStringLiteral("code"), 0);
                // The id returned by AddHtmlCode goes into both the name and the tag.
                h.item.tag = h.item.name = p.value;
                item = h.item;
                break;
            }
            // No image data is set here; the item carries just the id that AddPicture returned.
            case Part::Picture:
                item.kind = RichItemKind::Picture;
                item.styleNo = kPictureStyleNo;
                item.name = p.value;
                break;
            }
            // Moving to the end before each insertion keeps the parts in list order, wherever the
            // previous insertion left the cursor.
            c.movePosition(QTextCursor::End);
            InsertItem(edit.Style(), c, item, false);
        }
        topics->SetTopicContent(aTopicId, edit.SaveToStream());
    }

    // Returns the new item's id, which is what Code() takes to place the item in a topic.
    QString AddHtmlCode(const QString& aCaption, const QString& aContent)
    {
        const QString id = items->CreateItem();
        items->SetItemKind(id, likHtmlCode);
        items->SetItemSource(id, lisEmbedded);
        items->SetItemCaption(id, aCaption);
        items->SetItemContentFromText(id, aContent);
        return id;
    }

    // A PNG of one colour.
    static QByteArray PngBytes(int aWidth, int aHeight, Qt::GlobalColor aColor)
    {
        QImage image(aWidth, aHeight, QImage::Format_RGB32);
        image.fill(aColor);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // Returns the id to pass to Pic(). The size is the caller's, so a test can look for known
    // dimensions in the output.
    QString AddPicture(const QString& aCaption, int aWidth, int aHeight)
    {
        const QByteArray bytes = PngBytes(aWidth, aHeight, Qt::darkCyan);
        const QString id = items->CreateItem();
        items->SetItemKind(id, likPicture);
        items->SetItemSource(id, lisEmbedded);
        items->SetItemCaption(id, aCaption);
        // Has to agree with PngBytes, which encodes as PNG.
        items->SetItemExtension(id, QStringLiteral("png"));
        items->SetItemContent(id, bytes);
        // Done last, when kind, source, extension and bytes are all set, so that a later read
        // finds the finished item.
        cache->InvalidateItems({});
        return id;
    }

    // Stored on the same build that Run compiles, so call it before Run.
    void SetVariable(const QString& anId, bool aValue) { buildsMeta->SetItemMetaBoolValue(build, anId, aValue); }

    // Generates the build with a generator of the kind (html unless told) through the
    // template folder; the log lines are the generator's.
    bool Run(gentest::LogLines& aLog, const QString& aKind = QStringLiteral("html"), const QString& aTemplate = QString(),
             const QString& anOutput = QString())
    {
        // aKind changes the generator only; the build keeps the kind it has, which the constructor
        // set to html. The generator lives no longer than this call, so its log callback may hold
        // aLog by reference.
        auto generator = std::make_unique<KindHtmlGenerator>(aKind);
        generator->OnLog = [&aLog](TMlrGeneratorBase&, const QString& text, TMlrGeneratorLogType type) {
            // The prefix lets a test match severity and text together: a warning "x" is logged as
            // "W:x", and a type not listed here gets "-:".
            const char* p = type == ltError ? "E:" : type == ltWarning ? "W:" : type == ltInfo ? "I:" : "-:";
            aLog.lines << QString::fromLatin1(p) + text;
        };
        generator->GeneratorInfo().SetCurrentBuildId(build);
        const bool ok = generator->Compile(anOutput.isEmpty() ? output : anOutput, aTemplate.isEmpty() ? piecesTemplate : aTemplate);
        // Copied before the generator is destroyed, and also when Compile failed.
        generatedFiles = generator->GeneratorInfo().GeneratedFiles();
        return ok;
    }

    // The template writes its files beside the main output file, so output ".../web/site.html" and
    // topic id T give ".../web/T.txt". If Run was given its own output path, pass the same one
    // here.
    QString Piece(const QString& aTopicId, const QString& anOutput = QString()) const
    {
        return QString::fromUtf8(gentest::ReadFile(QFileInfo(anOutput.isEmpty() ? output : anOutput).absolutePath() + QLatin1Char('/') + aTopicId + QStringLiteral(".txt")));
    }
    // Looks beside the default output only, so it does not see the style sheet of a Run with
    // another output path.
    QString Css() const { return QString::fromUtf8(gentest::ReadFile(QFileInfo(output).absolutePath() + QStringLiteral("/style.css"))); }

    // Replaced by each Run, not added to.
    QStringList generatedFiles;
};

class HtmlPipelineTest : public gentest::GenerationTest {};

// For the benchmarks: five paragraphs of sixty words, as the editor stores them.
inline QByteArray ContentStream(HtmlWorld& w)
{
    static const char* const words[] = {"ledger", "invoice", "balance", "account", "payment", "report", "company", "customer",
                                        "vendor", "tax", "journal", "period"};
    MlrRichEdit edit;
    w.helper->SetupEditorProperties(&edit);
    QTextCursor c(&edit.Document());
    for (int p = 0; p < 5; ++p) {
        QStringList text;
        // p * 60 is a multiple of 12, so each paragraph starts at "ledger" again and all five hold
        // the same text: the twelve words, five times over.
        for (int i = 0; i < 60; ++i)
            text << QLatin1String(words[(p * 60 + i) % 12]);
        RichItem item;
        item.newParagraph = true;
        item.text = text.join(QLatin1Char(' ')) + QLatin1Char('.');
        c.movePosition(QTextCursor::End);
        InsertItem(edit.Style(), c, item, p > 0);
    }
    return edit.SaveToStream();
}

// Fills the world's project with count topics of that content straight through sqlite3:
// twenty chapters, the topics under them; the project is open again afterwards.
inline void FillLargeProject(HtmlWorld& w, int count)
{
    // Taken while the project is still open, because ContentStream works through the world's
    // editor helper.
    const QByteArray stream = ContentStream(w);
    // Saved and closed first, since a separate process is about to write to the same file.
    w.projects->SaveProject();
    w.projects->CloseProject();
    // Twenty chapters, the topics under them.
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1),"
        " root AS (SELECT idtopics AS id, idproject AS p FROM topics WHERE idparent NOT IN (SELECT idtopics FROM topics))"
        " INSERT INTO topics (idtopics, idparent, `order`, kind, caption, helpid, helpcontext, visibility, idproject)"
        " SELECT printf('C%031X', i), root.id, i, 0, 'Chapter ' || i, 'chapter_' || i, 10000000 + i, 0, root.p FROM n, root WHERE i <= 20"
        " UNION ALL SELECT printf('T%031X', i), printf('C%031X', (i - 1) % 20 + 1), i, 0, 'Topic ' || i, 'topic_' || i, i, 0, root.p"
        "   FROM n, root WHERE i <= %2;"
        " INSERT INTO topicscontent (idtopics, content, idproject) SELECT idtopics, X'@CONTENT@', idproject FROM topics"
        "   WHERE idparent IN (SELECT idtopics FROM topics);")
                            .arg(count)
                            .arg(count - 20)
                            .replace(QLatin1String("@CONTENT@"), QString::fromLatin1(stream.toHex()));
    // With count 1000 the statement makes 20 chapters and 980 topics, spread in turn: topics 1 and
    // 21 both go under chapter 1. It expects a count above 20. Ids are a letter and 31 hex digits,
    // and chapters take help contexts from 10000001 up, clear of the topics' numbers. Content goes
    // to topics whose parent is itself a topic, which leaves out the root.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {w.projectFile});
    sqlite.waitForStarted();
    sqlite.write(sql.toUtf8());
    // sqlite3 reads its statements from standard input until it ends; without this the unlimited
    // wait below would not return.
    sqlite.closeWriteChannel();
    sqlite.waitForFinished(-1);
    // A failure is only printed, and the project is opened again either way.
    if (sqlite.exitCode() != 0)
        std::printf("sqlite3: %s\n", sqlite.readAllStandardError().constData());
    w.projects->OpenProject(w.projectFile, false);
}

} // namespace htmltest
