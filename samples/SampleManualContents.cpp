// The contents of the sample manual's normal topics, written through the rich-text model
// and the editor's own items: headings in the "heading n" templates, paragraphs with
// variables and topic links, tables, library pictures, an image map, HTML code and a
// section only the PDF and Word builds keep.
#include "samples/SampleManual.h"

#include "content/MlrContentObjects.h"
#include "content/TMlrLibraryItems.h"
#include "content/TMlrTopics.h"
#include "core/common/MlrException.h"
#include "editor/MlrRVItems.h"
#include "platform/richtext/RichStream.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace mlr::sample {

namespace {

using namespace mlr::richtext;

// A topic link: "topiclink", the topic id, the anchor ('' for the top) and an empty field.
QString TopicLink(const QString& aTopicId, const QString& anAnchor = QString())
{
    // The fields are filled in one pass, so a percent sign in an id is not taken for a
    // placeholder. Id T4 with anchor details gives "topiclink,T4,details,", and without an anchor
    // "topiclink,T4,,".
    return QStringLiteral("topiclink,%1,%2,").arg(aTopicId, anAnchor);
}

// One topic's document with the styles the sample uses.
class ContentWriter {
public:
    // Builds every style and list number the writing methods use later, so those methods only pass
    // numbers around. The library is kept by reference and must outlive the writer.
    explicit ContentWriter(const SampleLibrary& aLibrary) : FLibrary(aLibrary)
    {
        // The templates have to be in FStyle first: Template() looks names up there and throws
        // when one is missing.
        FStyle.AssignStyleTemplates(StyleTemplateSet::BuiltIn());
        const int normal = Template("Normal");
        FNormalPara = FStyle.ApplyParaTemplate(0, normal);
        FNormalText = FStyle.ParaTemplateOfText(0, normal);
        // The level itself is the array index, which is why the arrays have three slots and slot 0
        // stays unused. Another level needs an entry here and larger arrays.
        for (int level : {1, 2}) {
            const int heading = Template(QStringLiteral("heading %1").arg(level));
            FHeadingPara[level] = FStyle.ApplyParaTemplate(0, heading);
            FHeadingText[level] = FStyle.ParaTemplateOfText(0, heading);
        }
        // The bold and link styles are derived from the Normal text style, so FNormalText must
        // already be set. Each conversion changes only the attributes named in its lambda.
        FBoldText = FStyle.ApplyStyleConversion(FNormalText, [](TextStyle& s, int) { s.bold = true; }, 0);
        FLinkText = FStyle.ApplyStyleConversion(FNormalText, [](TextStyle& s, int) {
            s.jump = true;
            s.underline = true;
            s.textColor = 0x0033CC; // blue: the model keeps colours as 0xRRGGBB
        }, 0);
        ListStyle bullets;
        // Each list defines two levels, so ListItem() is meant to be called with level 0 or 1.
        bullets.levels = {ListLevel{ListType::Bullet, QStringLiteral("\u2022"), QStringLiteral("Arial"), 20, 24, 8, 0, 1},
                          ListLevel{ListType::Bullet, QStringLiteral("\u25E6"), QStringLiteral("Arial"), 20, 48, 32, 0, 1}};
        FBullets = FStyle.FindOrAddList(bullets);
        ListStyle numbers;
        numbers.numbered = true;
        numbers.levels = {ListLevel{ListType::Decimal, QStringLiteral("%d."), QStringLiteral("Arial"), 20, 24, 4, 0, 1},
                          ListLevel{ListType::LowerAlpha, QStringLiteral("%d)"), QStringLiteral("Arial"), 20, 48, 28, 0, 1}};
        FNumbers = FStyle.AppendList(numbers);
        InstallObjectHandler(FDoc);
        // Until this assignment the cursor belongs to no document, so nothing can be written
        // before it. It starts at the beginning of the empty document.
        FCursor = QTextCursor(&FDoc);
    }

    // A paragraph of the bulleted or the numbered list, at a level from 0.
    void ListItem(bool aNumbered, int aLevel, const QString& aText)
    {
        RichItem run = Run(aText, FNormalText);
        run.newParagraph = true;
        run.paraStyleNo = FNormalPara;
        // The item keeps the Normal paragraph and text styles; only this reference to a list and
        // level sets it apart from what Paragraph() writes.
        run.list = {aNumbered ? FNumbers : FBullets, aLevel, -1};
        Put(run, true);
    }

    // The level must be 1 or 2, the only ones the constructor fills. A non-empty anchor puts a
    // named checkpoint on the heading, so Heading(2, "Details", "details") is what a TopicLink()
    // with anchor "details" names.
    void Heading(int aLevel, const QString& aText, const QString& anAnchor = QString())
    {
        RichItem run = Run(aText, FHeadingText[aLevel]);
        run.newParagraph = true;
        run.paraStyleNo = FHeadingPara[aLevel];
        if (!anAnchor.isEmpty())
            run.checkpoint = RichCheckpoint{anAnchor, QString(), false};
        Put(run, true);
    }
    // Without text this starts an empty paragraph for inline items to go into: pictures, image
    // maps, HTML code, condition markers and links do not open one themselves.
    void Paragraph(const QString& aText = QString())
    {
        RichItem run = Run(aText, FNormalText);
        run.newParagraph = true;
        run.paraStyleNo = FNormalPara;
        Put(run, true);
    }
    // Continues the current paragraph. Spaces around the text are the caller's business, as
    // variables and links are put directly against it.
    void Text(const QString& aText, bool bold = false) { Put(Run(aText, bold ? FBoldText : FNormalText), false); }
    void Link(const QString& aText, const QString& aTarget)
    {
        RichItem run = Run(aText, FLinkText);
        run.linkTarget = aTarget;
        Put(run, false);
    }
    // A variable shows its caption; a target makes it a hyperlink.
    void Variable(const QString& aCaption, const QString& aTarget = QString())
    {
        const QString id = FLibrary.Id(aCaption);
        TMlrRVItemLibVariable v(aCaption, FNormalText);
        v.item.name = id;
        // A plain variable is tagged with its library id alone. With a target the link is wrapped
        // in markers after the id: id V1 and target "topiclink,T4,," give "V1#/topiclink,T4,,\#".
        v.item.tag = aTarget.isEmpty() ? id : id + QStringLiteral("#/") + aTarget + QStringLiteral("\\#");
        Put(v.item, false);
    }
    void HtmlCode(const QString& aCaption)
    {
        TMlrRVItemLibHtmlCode h(aCaption, FNormalText);
        h.item.tag = h.item.name = FLibrary.Id(aCaption);
        Put(h.item, false);
    }
    void ImageMap(const QString& aCaption) { Put(TMlrRVItemImageMap(FLibrary.Id(aCaption)).item, false); }
    void Picture(const QString& aCaption, const QString& anAltText)
    {
        // The item names the library picture by id and carries no image data of its own; here only
        // the class and the alternative text are filled in.
        RichItem picture;
        picture.kind = RichItemKind::Picture;
        picture.styleNo = kPictureStyleNo;
        picture.name = FLibrary.Id(aCaption);
        picture.picture.graphicClass = QStringLiteral("PNG");
        picture.picture.altText = anAltText;
        Put(picture, false);
    }
    // Writes one marker, not a whole section: the caller puts an IF before the conditional content
    // and a matching END after it.
    void Condition(const QString& anOperation, const QString& aCondition = QString())
    {
        TMlrRVItemConditional marker(anOperation, FNormalText);
        marker.SetCondition(aCondition);
        // The trim matters for a marker without a condition: IF with html is named "IF html",
        // while END would otherwise keep a trailing space.
        marker.item.name = (marker.Operation() + QLatin1Char(' ') + marker.Condition()).trimmed();
        Put(marker.item, false);
    }
    // A table with a bold first row; the cursor goes on after it.
    void Table(const std::vector<QStringList>& aRows)
    {
        // There must be at least one row, because the first sets the column count, and no later
        // row may have fewer cells than it. Extra cells would be left out.
        RichItem table;
        table.kind = RichItemKind::Table;
        table.styleNo = kTableStyleNo;
        table.newParagraph = true;
        const int columns = static_cast<int>(aRows.front().size());
        // Inserted directly rather than through Put(), since the row and column counts have to be
        // passed and the returned table is needed to fill the cells.
        QTextTable* t = InsertItem(FStyle, FCursor, table, !FDoc.isEmpty(), static_cast<int>(aRows.size()), columns);
        for (int r = 0; r < static_cast<int>(aRows.size()); ++r)
            for (int c = 0; c < columns; ++c) {
                // Each cell is written through a cursor of its own, which leaves FCursor out of
                // the filling.
                QTextCursor cell = t->cellAt(r, c).firstCursorPosition();
                RichItem run = Run(aRows[r][c], r == 0 ? FBoldText : FNormalText);
                run.newParagraph = true;
                run.paraStyleNo = FNormalPara;
                // A new cell already holds an empty paragraph, so the run goes into that one.
                // Asking for another would leave a blank line at the top of each cell.
                InsertItem(FStyle, cell, run, false);
            }
        // Moves to the end of the document, which is the paragraph Qt keeps after a table, so
        // later text lands outside the cells. The flag then tells Put() that this paragraph is
        // still unused.
        FCursor.movePosition(QTextCursor::End);
        FAfterTable = true;
    }

    // The document's items refer to styles by number, so it is saved together with the FStyle
    // those numbers came from.
    QByteArray Stream() { return SaveStream(FDoc, FStyle); }

private:
    int Template(const QString& aName) const
    {
        const StyleTemplate* t = FStyle.StyleTemplates().FindByName(aName);
        if (!t)
            throw mlr::Exception(QStringLiteral("The sample project could not be made: no style template \"%1\"").arg(aName));
        return t->id;
    }
    static RichItem Run(const QString& aText, int aStyleNo)
    {
        RichItem run;
        run.text = aText;
        run.styleNo = aStyleNo;
        return run;
    }
    void Put(const RichItem& anItem, bool aNewParagraph)
    {
        // The first paragraph is the document's own; after a table Qt has already opened
        // the paragraph that follows it.
        const bool open = aNewParagraph && !FDoc.isEmpty() && !FAfterTable;
        // Any item uses up the paragraph after the table, inline ones too, so the flag is cleared
        // on every call, but only after the line above has read it.
        FAfterTable = false;
        // The item's newParagraph flag and this argument differ on purpose: the opening paragraph
        // of a topic is marked as a new paragraph, yet nothing is opened for it.
        InsertItem(FStyle, FCursor, anItem, open);
    }

    const SampleLibrary& FLibrary;
    RichStyle FStyle;
    QTextDocument FDoc;
    QTextCursor FCursor;
    // Style numbers start at 0 and list numbers at -1; the constructor replaces them all before
    // anything is written.
    int FNormalPara = 0, FNormalText = 0, FBoldText = 0, FLinkText = 0, FBullets = -1, FNumbers = -1;
    int FHeadingPara[3] = {0, 0, 0}, FHeadingText[3] = {0, 0, 0};
    bool FAfterTable = false;
};

// The contents of one topic. The caption is the page's title in every build, so the text
// starts below it: an introduction with the product
// variables, a details section (the anchor other topics link to), links to its neighbours
// and a closing note that only the printed builds keep; some topics have more.
QByteArray TopicContent(const SampleLibrary& aLibrary, const std::vector<SampleTopic>& aTopics, const QStringList& anIds,
                        int anIndex)
{
    // One index serves both lists, so anIds must match aTopics entry for entry, link topics
    // included.
    const SampleTopic& t = aTopics[static_cast<size_t>(anIndex)];
    const QString caption = QString::fromUtf8(t.caption);
    const QString helpId = QString::fromUtf8(t.helpId);
    ContentWriter w(aLibrary);
    w.Paragraph(QStringLiteral("This page of the "));
    w.Variable(QStringLiteral("ProductName"));
    w.Text(QStringLiteral(" "));
    w.Variable(QStringLiteral("ProductVersion"));
    w.Text(QStringLiteral(" user guide covers "));
    w.Text(caption.toLower(), true);
    w.Text(QStringLiteral(". Read it from the top, or jump to the details below."));

    // The help id, not the caption, selects the extra content. A topic that matches no branch gets
    // just the common parts before and after this chain.
    if (helpId == QLatin1String("welcome")) {
        w.Paragraph();
        w.Picture(QStringLiteral("Logo"), QStringLiteral("The Harbor Ledger logo"));
        // The link that follows takes the id at index 3, so at least four topics are needed, and
        // reordering them changes the page it leads to.
        w.Paragraph(QStringLiteral("New to accounting software? Start with "));
        // A variable that is also a link to a topic.
        w.Variable(QStringLiteral("ProductName"), TopicLink(anIds[3]));
        w.Text(QStringLiteral(": the getting-started chapter walks you through your first company file."));
        w.Paragraph(QStringLiteral("In this guide:"));
        w.ListItem(false, 0, QStringLiteral("getting started with your first company file"));
        w.ListItem(false, 0, QStringLiteral("everyday work: invoices, bills and payments"));
        w.ListItem(false, 1, QStringLiteral("with the keyboard shortcuts for each"));
        w.ListItem(false, 0, QStringLiteral("reports, and what to do when something goes wrong"));
        w.Paragraph();
        w.HtmlCode(QStringLiteral("Support box"));
        // A no-break space between two words (as Ctrl+Shift+Space types it), and a note only
        // the web site keeps.
        w.Paragraph(QStringLiteral("Keep fortnightly") + QChar::Nbsp + QStringLiteral("backups of your company file."));
        w.Paragraph();
        // The markers sit inside the paragraph opened just before, so the condition covers the
        // sentence and not the paragraph itself.
        w.Condition(QStringLiteral("IF"), QStringLiteral("html"));
        w.Text(QStringLiteral("This online edition is updated with every release."));
        w.Condition(QStringLiteral("END"));
    } else if (helpId == QLatin1String("system-requirements")) {
        w.Table({{QStringLiteral("Component"), QStringLiteral("Minimum"), QStringLiteral("Recommended")},
                 {QStringLiteral("Processor"), QStringLiteral("2 cores, 1.6 GHz"), QStringLiteral("4 cores, 2.5 GHz")},
                 {QStringLiteral("Memory"), QStringLiteral("4 GB"), QStringLiteral("8 GB")},
                 {QStringLiteral("Disk space"), QStringLiteral("1 GB"), QStringLiteral("5 GB for company files")},
                 {QStringLiteral("Display"), QStringLiteral("1280 x 720"), QStringLiteral("1920 x 1080")}});
    } else if (helpId == QLatin1String("main-window-tour")) {
        w.Paragraph(QStringLiteral("Click a part of the window to read about it:"));
        w.Paragraph();
        w.ImageMap(QStringLiteral("Main window map"));
        w.Paragraph();
        w.Picture(QStringLiteral("Main window"), QStringLiteral("The main window"));
    } else if (helpId == QLatin1String("keyboard-shortcuts")) {
        w.Paragraph(QStringLiteral("To change a shortcut:"));
        w.ListItem(true, 0, QStringLiteral("Open the Options window from the File menu."));
        w.ListItem(true, 0, QStringLiteral("Choose Keyboard, then the command to change:"));
        w.ListItem(true, 1, QStringLiteral("type the new keys,"));
        w.ListItem(true, 1, QStringLiteral("or press Delete to remove them."));
        w.ListItem(true, 0, QStringLiteral("Click OK."));
        w.Table({{QStringLiteral("Keys"), QStringLiteral("Command")},
                 {QStringLiteral("Ctrl+N"), QStringLiteral("New invoice")},
                 {QStringLiteral("Ctrl+Shift+B"), QStringLiteral("New bill")},
                 {QStringLiteral("Ctrl+R"), QStringLiteral("Run the last report")},
                 {QStringLiteral("F5"), QStringLiteral("Refresh the ledger")}});
    } else if (helpId == QLatin1String("ts-error-messages") || helpId == QLatin1String("faq")) {
        w.Paragraph(QStringLiteral("Still stuck? "));
        w.HtmlCode(QStringLiteral("Support box"));
        w.Paragraph(QStringLiteral("Tell us how we did: "));
        w.HtmlCode(QStringLiteral("Feedback form"));
    }

    // Every normal topic gets this anchor. Where a table comes just before, as in the system
    // requirements, the heading takes the paragraph already waiting after it.
    w.Heading(2, QStringLiteral("Details"), QStringLiteral("details"));
    w.Paragraph(QStringLiteral("Questions about this page go to "));
    w.Variable(QStringLiteral("SupportEmail"));
    w.Text(QStringLiteral(" or to the support site at "));
    w.Variable(QStringLiteral("SupportWebsite"));
    w.Text(QStringLiteral("."));

    w.Heading(2, QStringLiteral("See also"));
    w.Paragraph();
    const int count = static_cast<int>(anIds.size());
    bool first = true;
    for (int other : {anIndex - 1, anIndex + 1}) {
        // The range is tested before the topic is read: the first topic has no previous neighbour
        // and the last no next one. Link topics are passed over too, not replaced by the next
        // normal topic.
        if (other < 0 || other >= count || aTopics[static_cast<size_t>(other)].kind != 0)
            continue;
        if (!first)
            w.Text(QStringLiteral(" | "));
        w.Link(QString::fromUtf8(aTopics[static_cast<size_t>(other)].caption), TopicLink(anIds[other]));
        first = false;
    }
    // The first topic would only be linking to its own details. For index 5 between two normal
    // topics the line reads: caption 4 | caption 6 | Contact details.
    if (anIndex != 0) {
        w.Text(QStringLiteral(" | "));
        w.Link(QStringLiteral("Contact details"), TopicLink(anIds[0], QStringLiteral("details")));
    }

    w.Paragraph();
    w.Condition(QStringLiteral("IF"), QStringLiteral("PDF,WORD"));
    w.Text(QStringLiteral("You are reading the printed edition of this guide; the online help is always the latest."));
    w.Condition(QStringLiteral("END"));
    return w.Stream();
}

} // namespace

// The ids must be in the order of SampleTopics() and all be known beforehand, because a topic's
// text links to later topics as well as earlier ones.
void WriteTopicContents(const SampleLibrary& aLibrary, const QStringList& aTopicIds)
{
    RegisterMlrRVItems();
    const auto& topics = SampleTopics();
    for (int i = 0; i < static_cast<int>(topics.size()); ++i) {
        if (topics[static_cast<size_t>(i)].kind != 0) // link topics have no content
            continue;
        // Each topic is built by a fresh ContentWriter, so no text, styles or list numbers carry
        // over from one to the next.
        MlrTopics->SetTopicContent(aTopicIds[i], TopicContent(aLibrary, topics, aTopicIds, i));
    }
}

} // namespace mlr::sample
