/*
 * Builds rich-text documents run by run, together with the library items and keywords a project
 * needs. SampleLibrary collects item ids by caption as items are created, and ContentWriter looks
 * captions up there, so an item has to be created before a topic mentions it. The methods that
 * write runs and paragraphs shape a RichItem and hand it to Put, which sends it to the table cell
 * being written or to the end of the document. Stream then saves the document with the styles the
 * constructor prepared. A missing caption or a refused library call raises mlr::Exception.
 */
#include "app/samples/ContentWriter.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/common/MlrException.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/platform/richtext/RichStream.h"

#include <QBuffer>
#include <QTextTable>

namespace mlr::sample {

using namespace mlr::richtext;

namespace {

[[noreturn]] void Fail(const QString& aWhat)
{
    throw mlr::Exception(QStringLiteral("The project could not be made: %1").arg(aWhat));
}

// Leaves the paragraph fields at their defaults; the methods that open a paragraph set them
// afterwards.
RichItem Run(const QString& aText, int aStyleNo)
{
    RichItem run;
    run.text = aText;
    run.styleNo = aStyleNo;
    return run;
}

} // namespace

QString SampleLibrary::Id(const QString& aCaption) const
{
    const auto it = ids.find(aCaption);
    if (it == ids.end())
        Fail(QStringLiteral("no library item \"%1\"").arg(aCaption));
    return it->second;
}

// The id is recorded only after every step has succeeded, so a failed item can't be found by Id. A
// second item with the same caption replaces the first one's entry in the map.
QString SampleLibrary::CreateItem(int aKind, int aSource, const QString& aCaption, const QString& aFolder)
{
    const QString id = MlrLibraryItems->CreateItem();
    if (id.isEmpty())
        Fail(QStringLiteral("a library item"));
    if (!MlrLibraryItems->SetItemKind(id, aKind) || !MlrLibraryItems->SetItemSource(id, aSource))
        Fail(QStringLiteral("the kind of \"%1\"").arg(aCaption));
    // The setter returns the caption it stored. Anything but the requested one is a failure,
    // because later lookups go by the exact caption.
    if (MlrLibraryItems->SetItemCaption(id, aCaption) != aCaption)
        Fail(QStringLiteral("the library item \"%1\"").arg(aCaption));
    if (!aFolder.isEmpty() && !MlrLibraryItems->MoveItem(id, aFolder, mlamAddChild))
        Fail(QStringLiteral("\"%1\" into its folder").arg(aCaption));
    ids[aCaption] = id;
    return id;
}

QString SampleLibrary::CreateFolder(const QString& aCaption) { return CreateItem(likFolder, lisUnset, aCaption, QString()); }

QString SampleLibrary::WritePicture(const QString& aCaption, const QImage& anImage, const QString& aFolder, int aKind)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoding comes before CreateItem, so a picture that can't be encoded leaves no empty item in
    // the library.
    if (!anImage.save(&buffer, "PNG"))
        Fail(QStringLiteral("a PNG picture"));
    const QString id = CreateItem(aKind, lisEmbedded, aCaption, aFolder);
    if (!MlrLibraryItems->SetItemExtension(id, QStringLiteral("png")))
        Fail(QStringLiteral("the extension of \"%1\"").arg(aCaption));
    if (!MlrLibraryItems->SetItemContent(id, bytes))
        Fail(QStringLiteral("the picture \"%1\"").arg(aCaption));
    return id;
}

// For example, topic T1 with anchor "details" gives "topiclink,T1,details,"; without an anchor it
// gives "topiclink,T1,,". The commas stay in both cases, so the fields keep their positions.
QString TopicLink(const QString& aTopicId, const QString& anAnchor) { return QStringLiteral("topiclink,%1,%2,").arg(aTopicId, anAnchor); }

QString KeywordAtPath(const QString& aPath)
{
    QString parent = MlrKeywords->GetProjectKeyword();
    // Walks down one level per part, with parent as the keyword reached so far. For "Reports/Tax"
    // it finds or makes "Reports" under the project keyword, then "Tax" under "Reports", and
    // returns the id of "Tax". An empty path returns the project keyword itself.
    for (const QString& part : aPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString caption = part.trimmed();
        QString id = MlrKeywords->GetKeywordByCaption(caption, parent);
        if (id.isEmpty()) {
            id = MlrKeywords->CreateKeyword();
            if (id.isEmpty())
                Fail(QStringLiteral("a keyword"));
            // Captions are unique among siblings: the keyword goes to its parent first.
            if (parent != MlrKeywords->GetProjectKeyword() && !MlrKeywords->MoveKeyword(id, parent, TMlrKeywordsAttachMode::mkamAddChild))
                Fail(QStringLiteral("the keyword \"%1\" under its parent").arg(aPath));
            if (MlrKeywords->SetKeywordCaption(id, caption) != caption)
                Fail(QStringLiteral("the keyword \"%1\"").arg(aPath));
        }
        parent = id;
    }
    return parent;
}

// Keeps a reference to the library, which must outlive the writer. The templates are assigned
// first because Template searches them by name, and the bold, code and link styles are derived
// from FNormalText, so that has to exist before them.
ContentWriter::ContentWriter(const SampleLibrary& aLibrary) : FLibrary(aLibrary)
{
    FStyle.AssignStyleTemplates(StyleTemplateSet::BuiltIn());
    const int normal = Template(QStringLiteral("Normal"));
    FNormalPara = FStyle.ApplyParaTemplate(0, normal);
    FNormalText = FStyle.ParaTemplateOfText(0, normal);
    // Heading levels index the arrays directly, so element 0 stays unused.
    for (int level : {1, 2, 3}) {
        const int heading = Template(QStringLiteral("heading %1").arg(level));
        FHeadingPara[level] = FStyle.ApplyParaTemplate(0, heading);
        FHeadingText[level] = FStyle.ParaTemplateOfText(0, heading);
    }
    FBoldText = FStyle.ApplyStyleConversion(FNormalText, [](TextStyle& s, int) { s.bold = true; }, 0);
    FCodeText = FStyle.ApplyStyleConversion(FNormalText, [](TextStyle& s, int) {
        s.fontFamily = QStringLiteral("Courier New");
        s.textColor = 0x7A2E0E;
    }, 0);
    FLinkText = FStyle.ApplyStyleConversion(FNormalText, [](TextStyle& s, int) {
        s.jump = true;
        s.underline = true;
        s.textColor = 0x0033CC; // blue: the model keeps colours as 0xRRGGBB
    }, 0);
    ListStyle bullets;
    // Both lists define two levels, so ListItem has a definition for levels 0 and 1. The second
    // level's 48 and 32 are each 24 more than the first level's 24 and 8; the numbered list below
    // is shifted by the same 24.
    bullets.levels = {ListLevel{ListType::Bullet, QStringLiteral("\u2022"), QStringLiteral("Arial"), 20, 24, 8, 0, 1},
                      ListLevel{ListType::Bullet, QStringLiteral("\u25E6"), QStringLiteral("Arial"), 20, 48, 32, 0, 1}};
    FBullets = FStyle.FindOrAddList(bullets);
    ListStyle numbers;
    numbers.numbered = true;
    numbers.levels = {ListLevel{ListType::Decimal, QStringLiteral("%d."), QStringLiteral("Arial"), 20, 24, 4, 0, 1},
                      ListLevel{ListType::LowerAlpha, QStringLiteral("%d)"), QStringLiteral("Arial"), 20, 48, 28, 0, 1}};
    FNumbers = FStyle.AppendList(numbers);
    InstallObjectHandler(FDoc);
    FCursor = QTextCursor(&FDoc);
}

void ContentWriter::ListItem(bool aNumbered, int aLevel, const QString& aText)
{
    RichItem run = Run(aText, FNormalText);
    run.newParagraph = true;
    run.paraStyleNo = FNormalPara;
    run.list = {aNumbered ? FNumbers : FBullets, aLevel, -1};
    Put(run, true);
}

void ContentWriter::Heading(int aLevel, const QString& aText, const QString& anAnchor)
{
    // Out-of-range levels are clamped, not refused: 0 becomes 1 and 7 becomes 3. This also keeps
    // the index inside the four-element style arrays.
    aLevel = qBound(1, aLevel, 3);
    RichItem run = Run(aText, FHeadingText[aLevel]);
    run.newParagraph = true;
    run.paraStyleNo = FHeadingPara[aLevel];
    if (!anAnchor.isEmpty())
        run.checkpoint = RichCheckpoint{anAnchor, QString(), false};
    Put(run, true);
}

void ContentWriter::Paragraph(const QString& aText)
{
    RichItem run = Run(aText, FNormalText);
    run.newParagraph = true;
    run.paraStyleNo = FNormalPara;
    Put(run, true);
}

void ContentWriter::Text(const QString& aText, bool bold) { Put(Run(aText, bold ? FBoldText : FNormalText), false); }

void ContentWriter::Code(const QString& aText) { Put(Run(aText, FCodeText), false); }

void ContentWriter::Link(const QString& aText, const QString& aTarget)
{
    RichItem run = Run(aText, FLinkText);
    run.linkTarget = aTarget;
    Put(run, false);
}

void ContentWriter::Variable(const QString& aCaption, const QString& aTarget)
{
    const QString id = FLibrary.Id(aCaption);
    TMlrRVItemLibVariable v(aCaption, FNormalText);
    v.item.name = id;
    // With id V1 and target "topiclink,T1,," the tag becomes "V1#/topiclink,T1,,\#"; without a
    // target it is just "V1".
    v.item.tag = aTarget.isEmpty() ? id : id + QStringLiteral("#/") + aTarget + QStringLiteral("\\#");
    Put(v.item, false);
}

void ContentWriter::HtmlCode(const QString& aCaption)
{
    TMlrRVItemLibHtmlCode h(aCaption, FNormalText);
    h.item.tag = h.item.name = FLibrary.Id(aCaption);
    Put(h.item, false);
}

void ContentWriter::ImageMap(const QString& aCaption) { Put(TMlrRVItemImageMap(FLibrary.Id(aCaption)).item, false); }

void ContentWriter::Picture(const QString& aCaption, const QString& anAltText)
{
    RichItem picture;
    picture.kind = RichItemKind::Picture;
    picture.styleNo = kPictureStyleNo;
    // The item carries the library id and not the image data. The class "PNG" below matches the
    // format in which WritePicture stores pictures.
    picture.name = FLibrary.Id(aCaption);
    picture.picture.graphicClass = QStringLiteral("PNG");
    picture.picture.altText = anAltText;
    Put(picture, false);
}

void ContentWriter::Condition(const QString& anOperation, const QString& aCondition)
{
    TMlrRVItemConditional marker(anOperation, FNormalText);
    marker.SetCondition(aCondition);
    // The name is put together from what the marker holds, not from the arguments. Without a
    // condition the joining blank would be left at the end, so it is trimmed.
    marker.item.name = (marker.Operation() + QLatin1Char(' ') + marker.Condition()).trimmed();
    Put(marker.item, false);
}

void ContentWriter::Table(const std::vector<QStringList>& aRows)
{
    // The first row sets the column count, so there must be at least one row, and no row may be
    // shorter than the first.
    Table(static_cast<int>(aRows.size()), static_cast<int>(aRows.front().size()),
          [&](int r, int c) { Text(aRows[static_cast<size_t>(r)][c], r == 0); });
}

void ContentWriter::Table(int aRows, int aColumns, const std::function<void(int aRow, int aColumn)>& aCell)
{
    RichItem table;
    table.kind = RichItemKind::Table;
    table.styleNo = kTableStyleNo;
    table.newParagraph = true;
    QTextTable* t = InsertItem(FStyle, FCursor, table, !FDoc.isEmpty(), aRows, aColumns);
    for (int r = 0; r < aRows; ++r)
        for (int c = 0; c < aColumns; ++c) {
            // Put writes through FCell while it is set, so the callback can use the ordinary run
            // methods. The pointer refers to this loop's local cursor and is cleared before that
            // cursor goes away.
            QTextCursor cell = t->cellAt(r, c).firstCursorPosition();
            FCell = &cell;
            FCellStarted = false;
            aCell(r, c);
            FCell = nullptr;
        }
    // The cells were written through their own cursors, so the main one is moved past the table
    // before writing goes on.
    FCursor.movePosition(QTextCursor::End);
    FAfterTable = true;
}

QByteArray ContentWriter::Stream() { return SaveStream(FDoc, FStyle); }

int ContentWriter::Template(const QString& aName) const
{
    const StyleTemplate* t = FStyle.StyleTemplates().FindByName(aName);
    if (!t)
        Fail(QStringLiteral("no style template \"%1\"").arg(aName));
    return t->id;
}

void ContentWriter::Put(const RichItem& anItem, bool aNewParagraph)
{
    if (FCell) {
        // The cell's paragraph is there already: its first run gives it its style.
        RichItem run = anItem;
        // Only the cell's first item is marked as starting a paragraph, and aNewParagraph is
        // ignored here. Several Paragraph calls in one cell therefore run together, and a Heading
        // keeps its text style but gets the normal paragraph style.
        run.newParagraph = !FCellStarted;
        run.paraStyleNo = FNormalPara;
        InsertItem(FStyle, *FCell, run, false);
        FCellStarted = true;
        return;
    }
    // The first paragraph is the document's own; after a table Qt has already opened the
    // paragraph that follows it.
    const bool open = aNewParagraph && !FDoc.isEmpty() && !FAfterTable;
    // Cleared after the first item that follows a table, whether or not it asked for a new
    // paragraph; the next one that asks gets its own again.
    FAfterTable = false;
    InsertItem(FStyle, FCursor, anItem, open);
}

} // namespace mlr::sample
