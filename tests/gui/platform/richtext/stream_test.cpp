// The native CBOR stream: round trips, an outside reader, what it refuses, and its text read
// without a document.
#include "RichFixture.h"
#include "libs/platform/richtext/RichHtml.h"
#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichPrintForms.h"
#include "libs/platform/richtext/RichStream.h"
#include "libs/platform/richtext/RichTextFormats.h"
#include "tests/support/TestPaths.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextList>
#include <gtest/gtest.h>

using namespace mlr::richtext;
using namespace mlr::richtext::test;

namespace {

// A document's characters as Qt holds them, its blocks' ends and tables' frame marks
// included (not the one after the last block).
QString Characters(const QTextDocument& doc)
{
    QString text;
    for (int i = 0; i + 1 < doc.characterCount(); ++i)
        text += doc.characterAt(i);
    return text;
}

// The same with every block's end one character: a run's frame mark loads as a paragraph end.
QString Blocks(QString text)
{
    for (QChar& c : text)
        if (c == QChar(0xFDD0) || c == QChar(0xFDD1))
            c = QChar::ParagraphSeparator;
    return text;
}

QByteArray Stream(const QCborMap& doc) { return QCborValue(QCborTag(55799), doc).toCbor(); }

QByteArray StreamOfItems(const QCborArray& items, int version = 1)
{
    return Stream(QCborMap{{"mlrdoc", version}, {"items", items}});
}

class RichStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.Write();
        SetParams(f.doc, FixtureDocument::Params());
        // The picture's remaining properties.
        RichItems items(f.style, RichData::Of(f.doc));
        RichItem picture = items.Item(3);
        picture.picture.hSpacing = 4;
        picture.picture.vSpacing = 3;
        picture.picture.backColor = 0xEEEEEE;
        items.SetItem(3, picture);
    }
    FixtureDocument f;
};

} // namespace

TEST_F(RichStreamTest, RoundTripGivesTheSameBytesAndItems)
{
    const QByteArray bytes = SaveStream(f.doc, f.style, {true});
    EXPECT_EQ(SaveStream(f.doc, f.style, {true}), bytes);

    RichStyle style;
    QTextDocument doc;
    const int loadedBefore = MovieItem::loaded;
    LoadStream(bytes, doc, style);
    EXPECT_EQ(MovieItem::loaded, loadedBefore + 1);
    EXPECT_EQ(SaveStream(doc, style, {true}), bytes);
    EXPECT_EQ(View(style, doc), View(f.style, f.doc));
    EXPECT_EQ(ParamsOf(doc), FixtureDocument::Params());
    EXPECT_EQ(style.Text(f.italic), f.style.Text(f.italic));
    EXPECT_EQ(style.Text(f.hidden), f.style.Text(f.hidden));
    EXPECT_EQ(style.Para(f.heading), f.style.Para(f.heading));
    EXPECT_EQ(style.ListStyles(), f.style.ListStyles());
    // The templates the styles use, with the parents and next templates they name.
    std::vector<QString> names;
    for (const StyleTemplate& t : style.StyleTemplates().Items()) {
        names.push_back(t.name);
        EXPECT_EQ(t, *f.style.StyleTemplates().FindById(t.id)) << t.name.toStdString();
    }
    EXPECT_EQ(names, (std::vector<QString>{"Normal", "heading 1", "Strong"}));
    EXPECT_EQ(doc.toPlainText(), f.doc.toPlainText());
    EXPECT_FALSE(doc.isUndoAvailable());
    EXPECT_TRUE(doc.isUndoRedoEnabled());
}

TEST_F(RichStreamTest, PictureBodiesOnlyWhenAsked)
{
    RichStyle style;
    QTextDocument doc;
    LoadStream(SaveStream(f.doc, f.style), doc, style);
    const RichItem picture = RichItems(style, RichData::Of(doc)).Item(3);
    EXPECT_EQ(picture.name, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_TRUE(picture.picture.data.isEmpty());
    EXPECT_LT(SaveStream(f.doc, f.style).size(), SaveStream(f.doc, f.style, {true}).size());
}

TEST_F(RichStreamTest, AnIndependentReaderDecodesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.mlrdoc");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SaveStream(f.doc, f.style, {true}));
    file.close();
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import cbor2, sys\n"
                  "raw = open(sys.argv[1], 'rb').read()\n"
                  "assert raw[:3] == b'\\xd9\\xd9\\xf7', raw[:3]\n"  // tag 55799, which cbor2 unwraps
                  "d = cbor2.loads(raw)\n"
                  "print(d['mlrdoc'], d['title'], [i['kind'] for i in d['items']], d['items'][5]['cells'][3][1]['tag'])\n",
                  path});
    ASSERT_TRUE(python.waitForFinished(-1));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              "1 The manual ['text', 'text', 'text', 'picture', 'custom', 'table', 'text', 'text', 'text', 'text', 'text', "
              "'text', 'text', 'text', 'custom'] inner");
}

TEST_F(RichStreamTest, AnEmptyDocumentIsStillAStream)
{
    QTextDocument empty;
    RichStyle style;
    const QByteArray bytes = SaveStream(empty, style);
    EXPECT_FALSE(bytes.isEmpty());
    LoadStream(bytes, f.doc, f.style);
    EXPECT_TRUE(f.doc.isEmpty());
    EXPECT_EQ(SaveStream(f.doc, f.style), bytes);
}

TEST_F(RichStreamTest, UnreadableStreamsAreRefusedAndLeaveTheDocumentEmpty)
{
    const QByteArray good = SaveStream(f.doc, f.style, {true});
    QByteArray random(512, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (char& c : random)
        c = static_cast<char>(gen.bounded(256));
    // Tag, a map of two, "mlrdoc": 1, "items": then what follows.
    const QByteArray head = QByteArray::fromHex("d9d9f7a2666d6c72646f630165") + "items";
    QByteArray deep = head;
    deep += QByteArray(10000, '\x81') + '\x80';
    QCborMap newer = QCborValue::fromCbor(good).taggedValue().toMap();
    newer.insert(QStringLiteral("mlrdoc"), 2);
    const QCborArray unknownKind{QCborMap{{"kind", "sound"}}};
    const QCborArray unregistered{QCborMap{{"kind", "custom"}, {"style", -999}}};
    QCborValue nested = QCborArray{};
    for (int i = 0; i < kMaxTableNesting + 1; ++i)
        nested = QCborArray{QCborMap{{"kind", "table"}, {"rows", 1}, {"columns", 1}, {"cells", QCborArray{nested}}}};

    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", {}},
        {"foreign text", "{\\rtf1\\ansi Hello}"},
        {"random bytes", random},
        {"truncated", good.left(good.size() / 2)},
        {"trailing bytes", good + '\0'},
        {"a length of 2^62", head + QByteArray::fromHex("5b4000000000000000")},
        {"10,000 nested levels", deep},
        {"an array of unknown length", head + QByteArray::fromHex("9fff")},
        {"a key twice", head + QByteArray::fromHex("81a2") + "\x64kind\x64text\x64kind\x64text"},
        {"a text that isn't UTF-8", head + QByteArray::fromHex("81a2") + "\x64kind\x64text\x64text" + QByteArray::fromHex("62fffe")},
        {"a key that isn't UTF-8 (an overlong form)", head + QByteArray::fromHex("81a162c080") + "\x64text"},
        {"a surrogate written as UTF-8", head + QByteArray::fromHex("81a2") + "\x64kind\x64text\x64text" + QByteArray::fromHex("63eda080")},
        {"a text cut within a character", head + QByteArray::fromHex("81a2") + "\x64kind\x64text\x64text" + QByteArray::fromHex("62e282")},
        {"a negative integer below the 64-bit range", head + QByteArray::fromHex("3bffffffffffffffff")},
        {"an undefined value", head + QByteArray::fromHex("f7")},
        {"version 2", Stream(newer)},
        {"no version", Stream(QCborMap{{"items", QCborArray{}}})},
        {"an unknown item kind", StreamOfItems(unknownKind)},
        {"an unregistered custom item", StreamOfItems(unregistered)},
        {"tables nested too deeply", StreamOfItems(nested.toArray())},
        {"a table short of cells", StreamOfItems({QCborMap{{"kind", "table"}, {"rows", 2}, {"columns", 2}, {"cells", QCborArray{}}}})},
        {"an unknown key", StreamOfItems({QCborMap{{"kind", "text"}, {"colour", 1}}})},
        {"a paragraph end inside a run", StreamOfItems({QCborMap{{"kind", "text"}, {"text", "a\nb"}}})},
        {"a page of no width", Stream(QCborMap{{"mlrdoc", 1}, {"page", QCborMap{{"width", -5}}}, {"items", QCborArray{}}})},
        {"a template without a name",
         Stream(QCborMap{{"mlrdoc", 1}, {"styleTemplates", QCborArray{QCborMap{{"id", 3}, {"kind", "both"}}}}, {"items", QCborArray{}}})},
        {"a list level of 9", StreamOfItems({QCborMap{{"kind", "text"}, {"para", QCborMap{{"list", QCborMap{{"no", 0}, {"level", 9}}}}}}})},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(StreamReadable(bytes));
        StreamText(bytes); // whatever it gives, it reads within the bytes
        FixtureDocument target;
        target.Write();
        try {
            LoadStream(bytes, target.doc, target.style);
            ADD_FAILURE() << "loaded";
        } catch (const RichStreamError& e) {
            EXPECT_STREQ(e.what(), "This content was saved in a format this version can't read");
            EXPECT_FALSE(e.Detail().isEmpty());
        }
        EXPECT_TRUE(target.doc.isEmpty());
        EXPECT_EQ(target.doc.characterCount(), 1);
        EXPECT_EQ(target.style.TextStyles().size(), 1u);
        EXPECT_EQ(ParamsOf(target.doc), RichDocParams{});
    }
}

TEST(RichStream, NumbersAndTextReadInEveryWidthCborGivesThem)
{
    // Half, single and double floats (the smallest that holds each), integers of every
    // length, and text beyond ASCII.
    const QCborMap page{{"width", 500.5}, {"height", 70000.25}, {"left", 0.1}, {"top", 23}, {"right", 70000}, {"bottom", 0}};
    const QCborMap doc{{"mlrdoc", 1}, {"title", QStringLiteral(u"Größe € 𝄞")}, {"page", page}, {"items", QCborArray{}}};
    QTextDocument target;
    RichStyle style;
    LoadStream(QCborValue(QCborTag(55799), doc).toCbor(QCborValue::UseFloat16), target, style);
    const RichDocParams params = ParamsOf(target);
    EXPECT_EQ(params.title, QStringLiteral(u"Größe € 𝄞"));
    EXPECT_EQ(params.pageWidth, 500.5);
    EXPECT_EQ(params.pageHeight, 70000.25);
    EXPECT_EQ(params.leftMargin, 0.1);
    EXPECT_EQ(params.topMargin, 23);
    EXPECT_EQ(params.rightMargin, 70000);
    EXPECT_EQ(params.bottomMargin, 0);
}

TEST(RichStream, AStyleNumberOutsideTheTablesReadsZero)
{
    const QByteArray bytes = Stream(QCborMap{
        {"mlrdoc", 1},
        {"textStyles", QCborArray{QCborArray{2, QCborMap{{"Bold", "1"}}}}},
        {"items", QCborArray{QCborMap{{"kind", "text"}, {"style", 99}, {"text", "x"},
                                      {"para", QCborMap{{"style", 50}, {"list", QCborMap{{"no", 4}}}}}},
                             QCborMap{{"kind", "text"}, {"style", 2}, {"text", "y"}}}},
    });
    RichStyle style;
    QTextDocument doc;
    LoadStream(bytes, doc, style);
    RichItems items(style, RichData::Of(doc));
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Item(0).styleNo, 0);
    EXPECT_EQ(items.Item(0).paraStyleNo, 0);
    EXPECT_FALSE(items.Item(0).list.InList()); // no list style 4
    EXPECT_EQ(items.Item(1).styleNo, 2);
    EXPECT_TRUE(style.Text(2).bold);
}

TEST(RichStream, ClassAliasesLoadAsTheirClass)
{
    RegisterTestItems();
    const std::pair<const char*, const char*> pictures[] = {
        {"TPNGObject", "PNG"}, {"TPNGImage", "PNG"}, {"TdxPNGImage", "PNG"}, {"TJvGifImage", "GIF"}, {"TJPEGImage", "TJPEGImage"},
    };
    QCborArray items;
    for (const auto& [stored, loaded] : pictures)
        items.append(QCborMap{{"kind", "picture"}, {"class", stored}});
    items.append(QCborMap{{"kind", "custom"}, {"style", -130}, {"text", "old movie"}});
    RichStyle style;
    QTextDocument doc;
    LoadStream(StreamOfItems(items), doc, style);
    RichItems view(style, RichData::Of(doc));
    ASSERT_EQ(view.Count(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(view.Item(i).picture.graphicClass, pictures[i].second) << pictures[i].first;
    EXPECT_EQ(view.Item(5).styleNo, kMovieStyleNo);
    EXPECT_EQ(view.Item(5).text, "old movie");
}

// The text read off a stream is the loaded document's, character for character, for the
// fixture (runs of several styles, a list, a picture, a custom item, a table with a table
// in a cell), tables nested to the limit and a run of over a million characters; and a damaged stream (each cut of the
// fixture's, bytes changed at random) is taken by StreamReadable exactly when LoadStream
// takes it, its text then the document's. A stream that can't be walked gives no text.
TEST_F(RichStreamTest, ItsTextIsTheLoadedDocumentsCharacters)
{
    const QByteArray good = SaveStream(f.doc, f.style, {true});
    QCborValue nested = QCborArray{QCborMap{{"kind", "text"}, {"text", "bottom"}}};
    for (int i = 0; i < kMaxTableNesting; ++i)
        nested = QCborArray{QCborMap{{"kind", "text"}, {"para", QCborMap{}}, {"text", "level"}},
                            QCborMap{{"kind", "table"}, {"rows", 1}, {"columns", 2}, {"cells", QCborArray{nested, QCborArray{}}}}};
    // A text of more characters than the room the walk starts with.
    const QByteArray large = StreamOfItems({QCborMap{{"kind", "text"}, {"text", QString(1100000, QLatin1Char('a')) + QChar(0xE9)}},
                                            QCborMap{{"kind", "line"}, {"para", QCborMap{}}}});
    for (const QByteArray& bytes : {good, StreamOfItems(nested.toArray()), large}) {
        RichStyle style;
        QTextDocument doc;
        LoadStream(bytes, doc, style);
        EXPECT_TRUE(StreamReadable(bytes));
        EXPECT_EQ(StreamText(bytes), Characters(doc));
    }
    EXPECT_EQ(StreamText("{\\rtf1 Hello}"), std::nullopt);
    EXPECT_EQ(StreamText({}), std::nullopt);

    std::vector<QByteArray> damaged;
    for (qsizetype n = 0; n < good.size(); ++n)
        damaged.push_back(good.left(n));
    QRandomGenerator gen(11);
    for (int i = 0; i < 3000; ++i) {
        QByteArray changed = good;
        for (int k = 0, n = 1 + int(gen.bounded(3)); k < n; ++k)
            changed[gen.bounded(int(changed.size()))] = char(gen.bounded(256));
        damaged.push_back(changed);
    }
    int loaded = 0;
    for (const QByteArray& bytes : damaged) {
        RichStyle style;
        QTextDocument doc;
        bool loads = true;
        try {
            LoadStream(bytes, doc, style);
        } catch (const RichStreamError&) {
            loads = false;
        }
        const std::optional<QString> text = StreamText(bytes);
        ASSERT_EQ(StreamReadable(bytes), loads) << bytes.toHex().toStdString();
        if (!loads)
            continue;
        ++loaded;
        ASSERT_TRUE(text) << bytes.toHex().toStdString();
        EXPECT_EQ(Blocks(*text), Blocks(Characters(doc))) << bytes.toHex().toStdString();
    }
    EXPECT_GT(loaded, 100) << "many changes still load";
}

TEST(RichStream, TablesNestedToTheLimitLoad)
{
    QCborValue nested = QCborArray{QCborMap{{"kind", "text"}, {"text", "bottom"}}};
    for (int i = 0; i < kMaxTableNesting; ++i)
        nested = QCborArray{QCborMap{{"kind", "table"}, {"rows", 1}, {"columns", 1}, {"cells", QCborArray{nested}}}};
    RichStyle style;
    QTextDocument doc;
    LoadStream(StreamOfItems(nested.toArray()), doc, style);
    int tables = 0;
    IterateItems(style, RichData::Of(doc), [&](RichItems& items, int i) {
        tables += items.Item(i).kind == RichItemKind::Table;
        return true;
    });
    EXPECT_EQ(tables, kMaxTableNesting);
    EXPECT_TRUE(doc.toPlainText().contains("bottom"));
}

TEST(RichStream, MergedCellsKeepTheirSpans)
{
    RichStyle style;
    QTextDocument doc;
    QTextCursor c(&doc);
    RichItem tableItem;
    tableItem.kind = RichItemKind::Table;
    tableItem.newParagraph = true;
    QTextTable* table = InsertItem(style, c, tableItem, false, 2, 3);
    table->mergeCells(0, 0, 2, 1);
    table->mergeCells(0, 1, 1, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText("tall");
    table->cellAt(0, 1).firstCursorPosition().insertText("wide");
    table->cellAt(1, 2).firstCursorPosition().insertText("last");
    const QByteArray bytes = SaveStream(doc, style);

    RichStyle loadedStyle;
    QTextDocument loaded;
    LoadStream(bytes, loaded, loadedStyle);
    EXPECT_EQ(SaveStream(loaded, loadedStyle), bytes);
    QTextTable* back = RichItems(loadedStyle, RichData::Of(loaded)).Table(1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->cellAt(1, 0).rowSpan(), 2);
    EXPECT_EQ(back->cellAt(0, 2).columnSpan(), 2);
    EXPECT_EQ(RichItems(loadedStyle, RichData::Cell(back, 0, 1)).Item(0).text, "wide");

    // Spans that overlap, or a covered cell with content of its own, are damage.
    QCborMap map = QCborValue::fromCbor(bytes).taggedValue().toMap();
    QCborArray items = map.value("items").toArray();
    QCborMap tableMap = items[1].toMap();
    for (const QCborArray& spans : {QCborArray{QCborArray{0, 0, 2, 2}, QCborArray{0, 1, 1, 2}}, QCborArray{}}) {
        tableMap.insert(QStringLiteral("spans"), spans);
        items[1] = tableMap;
        map.insert(QStringLiteral("items"), items);
        EXPECT_THROW(LoadStream(Stream(map), loaded, loadedStyle), RichStreamError);
        EXPECT_TRUE(loaded.isEmpty());
    }
}

// Merged cells left empty keep their spans through every way of filling them, and
// the writer refuses what its reader would refuse rather than store it: a table whose
// merge is lost (a cell's first paragraph given a whole character format, as Qt's own
// cursor does), tables nested beyond the limit, more columns or rows than a stream holds.
TEST(RichStream, EmptyMergedCellsKeepTheirSpansAndTheWriterRefusesWhatItsReaderWould)
{
    RichStyle style;
    RichItem tableItem;
    tableItem.kind = RichItemKind::Table;
    tableItem.newParagraph = true;
    RichItem empty;
    empty.newParagraph = true;
    {
        QTextDocument doc;
        QTextCursor c(&doc);
        QTextTable* table = InsertItem(style, c, tableItem, false, 2, 3);
        table->mergeCells(0, 0, 1, 3);
        QTextCursor cell = table->cellAt(0, 0).firstCursorPosition();
        InsertItem(style, cell, empty, false);
        EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 3);
        const QByteArray bytes = SaveStream(doc, style);
        EXPECT_TRUE(StreamReadable(bytes));
        RichStyle loadedStyle;
        QTextDocument loaded;
        LoadStream(bytes, loaded, loadedStyle);
        EXPECT_EQ(SaveStream(loaded, loadedStyle), bytes);
    }
    const auto refused = [&](QTextDocument& doc) {
        EXPECT_THROW(SaveStream(doc, style), RichStreamError);
        EXPECT_THROW(TakeContent(doc, style), RichStreamError);
    };
    {
        QTextDocument doc;
        QTextCursor c(&doc);
        QTextTable* table = InsertItem(style, c, tableItem, false, 2, 3);
        table->mergeCells(0, 0, 1, 3);
        table->cellAt(0, 0).firstCursorPosition().setBlockCharFormat(QTextCharFormat());
        SCOPED_TRACE("a lost merge");
        refused(doc);
    }
    {
        QTextDocument doc;
        QTextCursor c(&doc);
        for (int i = 0; i <= kMaxTableNesting; ++i)
            c = InsertItem(style, c, tableItem, false, 1, 1)->cellAt(0, 0).firstCursorPosition();
        SCOPED_TRACE("nested too deep");
        refused(doc);
    }
    for (const auto& [rows, columns] : {std::pair{1, kMaxTableColumns + 1}, std::pair{kMaxTableRows + 1, 1}}) {
        QTextDocument doc;
        QTextCursor c(&doc);
        InsertItem(style, c, tableItem, false, rows, columns);
        SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(columns));
        refused(doc);
    }
}

// Inserting merges the stream's styles into the target's: equal entries are reused,
// others appended, numbered lists always appended, templates matched by name.
TEST_F(RichStreamTest, InsertMergesStylesIntoTheTargets)
{
    const QByteArray bytes = SaveStream(f.doc, f.style);
    RichStyle style;
    StyleTemplateSet templates;
    templates.Add(*StyleTemplateSet::BuiltIn().FindByName("Normal"));
    StyleTemplate heading = *StyleTemplateSet::BuiltIn().FindByName("heading 1");
    heading.id = 77; // the same name under another id
    templates.Add(heading);
    style.AssignStyleTemplates(templates);
    // The target already has the italic style and both lists (the numbered one equal).
    const int italic = style.FindOrAddText(f.style.Text(f.italic));
    const int bullets = style.FindOrAddList(f.style.ListStyles()[size_t(f.bullets)]);
    const int numbers = style.FindOrAddList(f.style.ListStyles()[size_t(f.numbers)]);
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("before after"), CharFormatOf(style, 0));
    c.setPosition(7);
    InsertStream(bytes, c, style);

    RichItems items(style, RichData::Of(doc));
    // The first item continued the paragraph at the cursor, the rest came as they were.
    EXPECT_EQ(items.Item(0).text, "before ");
    EXPECT_EQ(items.Item(1).text, "Title ");
    EXPECT_FALSE(items.Item(1).newParagraph);
    EXPECT_EQ(doc.toPlainText().right(12), QStringLiteral("secret\uFFFCafter"));
    EXPECT_EQ(c.position(), doc.toPlainText().size() - 5);
    int italicRun = -1, headingPara = -1, bulletPara = -1, numberPara = -1, hiddenRun = -1;
    for (int i = 0; i < items.Count(); ++i) {
        const RichItem item = items.Item(i);
        if (item.text == "italic") italicRun = item.styleNo;
        if (item.text == "secret") hiddenRun = item.styleNo;
        if (item.text == "bullet one") bulletPara = item.list.listNo;
        if (item.text == "number one") numberPara = item.list.listNo;
        if (item.text == "before ") headingPara = item.paraStyleNo;
    }
    EXPECT_EQ(italicRun, italic);
    EXPECT_EQ(bulletPara, bullets);
    EXPECT_NE(numberPara, numbers);
    EXPECT_EQ(style.ListStyles()[size_t(numberPara)], style.ListStyles()[size_t(numbers)]);
    EXPECT_TRUE(style.Text(hiddenRun).hidden);
    // The stream's paragraph style of the first item didn't come along with it.
    EXPECT_EQ(headingPara, 0);
    // Templates: "heading 1" by name, "Strong" which the target lacks keeps its look.
    const auto find = [&](const QString& text) {
        for (int i = 0; i < items.Count(); ++i)
            if (items.Item(i).text == text)
                return items.Item(i);
        return RichItem{};
    };
    const TextStyle& strong = style.Text(find("Title ").styleNo);
    EXPECT_TRUE(strong.bold);
    EXPECT_EQ(strong.styleTemplateId, -1);
    EXPECT_TRUE(strong.localProps & PropBit(RichProp::Bold));
    EXPECT_EQ(style.StyleTemplates().Count(), 2);

    // A second insert into an empty paragraph gives it the stream's first paragraph style,
    // now the heading's, whose template is the target's "heading 1".
    QTextDocument second;
    QTextCursor sc(&second);
    InsertStream(bytes, sc, style);
    const RichItem first = RichItems(style, RichData::Of(second)).Item(0);
    EXPECT_EQ(style.Para(first.paraStyleNo).styleTemplateId, 77);
    EXPECT_EQ(style.Para(first.paraStyleNo).outlineLevel, 1);

    // A refused stream inserts nothing.
    const QString text = doc.toPlainText();
    EXPECT_THROW(InsertStream("junk", c, style), RichStreamError);
    EXPECT_EQ(doc.toPlainText(), text);
}

// What outside writers give for a style value: the style files' text forms and the
// natural CBOR types (colours as 0xRRGGBB integers, flags as booleans or 0/1).
TEST(RichStream, StyleValuesReadInTheirTextAndCborForms)
{
    struct Case {
        const char* key;
        QCborValue value;
        std::function<bool(const TextStyle&, const ParaStyle&)> holds;
    };
    const auto bold = [](const TextStyle& t, const ParaStyle&) { return t.bold; };
    const auto notBold = [](const TextStyle& t, const ParaStyle&) { return !t.bold; };
    const auto blue = [](const TextStyle& t, const ParaStyle&) { return t.textColor == RichColor(0x0000FF); };
    const auto big = [](const TextStyle& t, const ParaStyle&) { return t.sizeHalfPoints == 24; };
    const auto noBack = [](const TextStyle& t, const ParaStyle&) { return !t.backColor; };
    const auto jump = [](const TextStyle& t, const ParaStyle&) { return t.jump; };
    const auto level2 = [](const TextStyle&, const ParaStyle& p) { return p.outlineLevel == 2; };
    const auto backed = [](const TextStyle&, const ParaStyle& p) { return p.backColor == RichColor(0x102030); };
    const Case cases[] = {
        {"Bold", "1", bold},         {"Bold", "true", bold},       {"Bold", "TRUE", bold},
        {"Bold", true, bold},        {"Bold", 1, bold},            {"Bold", "0", notBold},
        {"Bold", false, notBold},    {"Bold", 0, notBold},         {"TextColor", "#0000FF", blue},
        {"TextColor", 0x0000FF, blue}, {"TextBackColor", "none", noBack}, {"TextBackColor", QCborValue(nullptr), noBack},
        {"FontSize", 24, big},       {"FontSize", "24", big},      {"Jump", true, jump},
        {"Jump", "1", jump},         {"Jump", 1, jump},            {"OutlineLevel", 2, level2},
        {"OutlineLevel", "2", level2}, {"ParaBackColor", 0x102030, backed}, {"ParaBackColor", "#102030", backed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value.toDiagnosticNotation().toStdString());
        const bool para = QByteArray(c.key) == "OutlineLevel" || QByteArray(c.key) == "ParaBackColor";
        const QCborArray entry{QCborArray{1, QCborMap{{QString::fromLatin1(c.key), c.value}}}};
        const QCborMap item = para ? QCborMap{{"kind", "text"}, {"text", "x"}, {"para", QCborMap{{"style", 1}}}}
                                   : QCborMap{{"kind", "text"}, {"text", "x"}, {"style", 1}};
        RichStyle style;
        QTextDocument doc;
        LoadStream(Stream(QCborMap{{"mlrdoc", 1}, {para ? "paraStyles" : "textStyles", entry}, {"items", QCborArray{item}}}), doc, style);
        EXPECT_TRUE(c.holds(style.Text(1), style.Para(1)));
    }
    // Item colours as integers or as the style files' text.
    for (const QCborValue& colour : {QCborValue(0x102030), QCborValue("#102030")}) {
        RichStyle style;
        QTextDocument doc;
        LoadStream(StreamOfItems({QCborMap{{"kind", "line"}, {"lineColor", colour}}}), doc, style);
        EXPECT_EQ(View(style, doc).at(0).line.color, RichColor(0x102030));
    }
}

// Streams read one after another, with styles of the same size and other values, then
// the same again: each gets its own (a merged document reads one stream per topic).
TEST(RichStream, EachStreamReadsItsOwnStyles)
{
    for (const bool bold : {true, false, false, true, true}) {
        SCOPED_TRACE(bold);
        const QCborArray text{QCborArray{1, QCborMap{{"Bold", bold}}}};
        const QCborArray para{QCborArray{1, QCborMap{{"OutlineLevel", bold ? 2 : 3}}}};
        const QCborMap item{{"kind", "text"}, {"text", "x"}, {"style", 1}, {"para", QCborMap{{"style", 1}}}};
        const QByteArray bytes = Stream(QCborMap{{"mlrdoc", 1}, {"textStyles", text}, {"paraStyles", para}, {"items", QCborArray{item}}});
        RichStyle style;
        QTextDocument doc;
        LoadStream(bytes, doc, style);
        EXPECT_EQ(style.Text(1).bold, bold);
        EXPECT_EQ(style.Para(1).outlineLevel, bold ? 2 : 3);
        RichStyle direct;
        ASSERT_TRUE(ReadStreamForExport(bytes, direct).plain);
        EXPECT_EQ(direct.Text(1).bold, bold);
    }
}

// A refusal's detail names the places from the outside in and the key at fault.
TEST(RichStream, ARefusalNamesThePlaceAndTheKey)
{
    const QCborMap run{{"kind", "text"}, {"text", "x"}, {"para", QCborMap{{"style", "one"}}}};
    const QCborMap table{{"kind", "table"}, {"rows", 2}, {"columns", 1},
                         {"cells", QCborArray{QCborArray{}, QCborArray{QCborMap{{"kind", "text"}, {"text", "ok"}}, run}}}};
    const QCborArray badStyle{QCborArray{0, QCborMap{}}, QCborArray{3, QCborMap{{"Bold", "yes"}}}};
    const std::pair<QByteArray, QString> cases[] = {
        {StreamOfItems({QCborMap{{"kind", "text"}, {"text", "a"}}, table}),
         QStringLiteral("item 1: row 1, column 0: item 1: a paragraph has a bad \"style\"")},
        {Stream(QCborMap{{"mlrdoc", 1}, {"textStyles", badStyle}, {"items", QCborArray{}}}),
         QStringLiteral("style 3 of the text styles: the key \"Bold\" has a value it can't take")},
        {Stream(QCborMap{{"mlrdoc", 1}, {"textStyles", QCborArray{QCborArray{0, QCborMap{{"TextColor", 0x1000000}}}}}, {"items", QCborArray{}}}),
         QStringLiteral("style 0 of the text styles: the key \"TextColor\" has a value it can't take")},
        {Stream(QCborMap{{"mlrdoc", 1}, {"textStyles", QCborArray{QCborArray{0, QCborMap{{"Bold", 2}}}}}, {"items", QCborArray{}}}),
         QStringLiteral("style 0 of the text styles: the key \"Bold\" has a value it can't take")},
        {StreamOfItems({QCborMap{{"kind", "text"}, {"text", "a"}}, QCborMap{{"kind", "line"}, {"lineColor", "blue"}}}),
         QStringLiteral("item 1: an item has a bad \"lineColor\"")},
        // A list style's refusal names the list style and the level.
        {Stream(QCborMap{{"mlrdoc", 1},
                         {"listStyles", QCborArray{QCborArray{2, QCborMap{{"numbered", true},
                                                                          {"levels", QCborArray{QCborMap{{"type", "decimal"}},
                                                                                                QCborMap{{"type", "spiral"}}}}}}}},
                         {"items", QCborArray{}}}),
         QStringLiteral("list style 2: level 1: a list level has a bad \"type\"")},
        // Style files name the font FontFamily; another name is no key of a style.
        {Stream(QCborMap{{"mlrdoc", 1}, {"textStyles", QCborArray{QCborArray{2, QCborMap{{"FontName", "Arial"}}}}}, {"items", QCborArray{}}}),
         QStringLiteral("style 2 of the text styles: an unknown key \"FontName\"")},
    };
    for (const auto& [bytes, detail] : cases) {
        RichStyle style;
        QTextDocument doc;
        try {
            LoadStream(bytes, doc, style);
            ADD_FAILURE() << "loaded " << detail.toStdString();
        } catch (const RichStreamError& e) {
            EXPECT_EQ(e.Detail(), detail);
        }
    }
}

// The outside writer of tests/support/, written from the format page alone: its topic
// loads whole, the table's header row included, and saves as the same items.
TEST(RichStream, TheOutsideWritersTopicLoads)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("topic.cbor"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import sys; sys.path.insert(0, sys.argv[1]); import stream_writer; "
                                                            "open(sys.argv[2], 'wb').write(stream_writer._demo().to_bytes())"),
                                             mlrtest::SourceDir() + QStringLiteral("/tests/support"), file});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    RichStyle style;
    QTextDocument doc;
    LoadStream(bytes, doc, style);
    const std::vector<RichItem> all = View(style, doc);
    QStringList texts;
    int tables = 0, links = 0, bold = 0, headings = 0, listed = 0;
    for (const RichItem& item : all) {
        texts << item.text;
        tables += item.kind == RichItemKind::Table;
        links += item.linkTarget == QStringLiteral("urltopic,https://example.org/,") && style.Text(item.styleNo).jump;
        bold += item.text == QStringLiteral("bold words") && style.Text(item.styleNo).bold;
        headings += item.newParagraph && item.kind == RichItemKind::Text && style.Para(item.paraStyleNo).outlineLevel > 0;
        listed += item.list.InList();
    }
    EXPECT_EQ(headings, 2);
    EXPECT_EQ(bold, 1);
    EXPECT_EQ(links, 1);
    EXPECT_EQ(listed, 2);
    ASSERT_EQ(tables, 1);
    EXPECT_TRUE(texts.contains(QStringLiteral("Help \u4e2d\u6587 \u00df \U0001F600 < > & \" '")));
    for (const RichItem& item : all) {
        if (item.kind == RichItemKind::Table) {
            EXPECT_EQ(item.table.headerRows, 1);
        }
    }
    // Saved again and loaded, the same document.
    RichStyle again;
    QTextDocument copy;
    LoadStream(SaveStream(doc, style), copy, again);
    EXPECT_EQ(SaveStream(copy, again), SaveStream(doc, style));
}

namespace {

// What a stream says of every list paragraph, as Python's cbor2 reads it: the paragraph's
// text, level, and its level's marker type, marker text, marker size and indents.
QString ListParagraphs(const QByteArray& aStream)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lists.mlrdoc");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return "unwritable";
    file.write(aStream);
    file.close();
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import cbor2, sys\n"
                  "d = cbor2.loads(open(sys.argv[1], 'rb').read())\n"
                  "lists = dict((no, l) for no, l in d.get('listStyles', []))\n"
                  "for i in d['items']:\n"
                  "    l = i.get('para', {}).get('list')\n"
                  "    if l is None: continue\n"
                  "    lv = lists[l['no']]['levels'][l.get('level', 0)]\n"
                  "    print(i.get('text'), l.get('level', 0), lv['type'], lv['format'], lv['size'], lv['leftIndent'], lv['markerIndent'], lv['firstIndent'])\n",
                  path});
    if (!python.waitForFinished(-1) || python.exitCode() != 0)
        return QString::fromUtf8(python.readAllStandardError());
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

} // namespace

// A list of four items of each kind and level, first in its document or after a
// paragraph, stored, opened again as the editor opens a topic (inserted into an empty
// document) and stored once more: every item keeps its marker, size and indents in the
// stream, and on screen every marker is drawn in its item's font.
TEST(RichStream, ListsOfEveryKindAndLevelSurviveStoringAndOpening)
{
    struct Case {
        ListType type;
        const char* format;
        int level;
        bool first; // the list opens the document
    } cases[] = {
        {ListType::Bullet, "\u2022", 0, true},     {ListType::Bullet, "\u25E6", 1, false}, {ListType::Decimal, "%d.", 0, true},
        {ListType::LowerAlpha, "%d)", 2, false},   {ListType::UpperAlpha, "%d.", 0, false}, {ListType::LowerRoman, "(%d)", 1, true},
        {ListType::UpperRoman, "%d.", 3, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.format) + " level " + std::to_string(k.level) + (k.first ? " first" : " after text"));
        RichStyle style;
        ListStyle list;
        list.numbered = k.type != ListType::Bullet;
        for (int l = 0; l <= k.level; ++l) {
            ListLevel level;
            level.type = k.type;
            level.format = QString::fromUtf8(k.format);
            level.markerFontFamily = list.numbered ? "Arial" : "Symbol";
            level.markerSizeHalfPoints = 18 + 2 * l;
            level.leftIndent = 24 * (l + 1);
            level.markerIndent = 6 + 24 * l;
            level.firstIndent = -6;
            list.levels.push_back(level);
        }
        const int no = style.AppendList(list);
        QTextDocument doc;
        QTextCursor c(&doc);
        const QTextCharFormat text = CharFormatOf(style, 0);
        if (!k.first) {
            c.insertText("Intro", text);
            c.insertBlock();
        }
        for (int i = 1; i <= 4; ++i) {
            if (i > 1)
                c.insertBlock();
            c.insertText(QStringLiteral("item %1").arg(i), text);
            SetListMark(style, c, {no, k.level, -1});
        }
        const QByteArray stored = SaveStream(doc, style);
        const QString expected = ListParagraphs(stored);
        ASSERT_EQ(expected.count('\n'), 3) << expected.toStdString();

        QTextDocument opened;
        RichStyle openedStyle;
        QTextCursor at(&opened);
        InsertStream(stored, at, openedStyle);
        EXPECT_EQ(ListParagraphs(SaveStream(opened, openedStyle)), expected);
        // A marker is painted with its paragraph's own character format.
        for (QTextBlock b = opened.begin(); b.isValid(); b = b.next()) {
            if (!ListMarkOf(b).InList())
                continue;
            const QFont marker = b.charFormat().font(), first = b.begin().fragment().charFormat().font();
            EXPECT_EQ(marker.pointSizeF(), first.pointSizeF()) << b.text().toStdString();
            EXPECT_EQ(marker.family(), first.family()) << b.text().toStdString();
            EXPECT_EQ(b.blockFormat().leftMargin(), opened.lastBlock().blockFormat().leftMargin()) << b.text().toStdString();
            EXPECT_EQ(b.blockFormat().textIndent(), opened.lastBlock().blockFormat().textIndent()) << b.text().toStdString();
        }
    }
}

// A list as an author leaves it (three levels, a restart, a paragraph whose marker was
// removed, plain text between) goes through storing, opening and storing again paragraph
// by paragraph: list style, level, number and marker alike, and the second stream is the
// first's bytes.
TEST(RichStream, ListsKeepEveryParagraphsLevelNumberAndMarker)
{
    RichStyle style;
    const int numbers = style.FindOrAddList(DefaultListStyle(true));
    const int bullets = style.FindOrAddList(DefaultListStyle(false));
    const struct {
        const char* text;
        RichListMark mark;
        const char* marker; // as the view paints it
    } paragraphs[] = {
        {"Alpha", {numbers, 0}, "1."},
        {"Beta", {numbers, 1}, "a."},
        {"Gamma", {numbers, 2}, "i."},
        {"Delta", {numbers, 1}, "b."},
        {"Third", {numbers, 0}, "2."},
        {"Plain", {}, ""},
        {"Point", {bullets, 0}, "\u2022"},
        {"Fourth", {numbers, 0}, "3."},
        {"Restart", {numbers, 0, 7}, "7."},
        {"Deeper again", {numbers, 1}, "a."},
        {"Loose", {numbers, 0, -1, false}, ""},
        {"Last", {numbers, 0}, "8."},
    };
    QTextDocument doc;
    QTextCursor c(&doc);
    bool first = true;
    for (const auto& p : paragraphs) {
        if (!std::exchange(first, false))
            c.insertBlock();
        c.insertText(QString::fromUtf8(p.text), CharFormatOf(style, 0));
        SetListMark(style, c, p.mark);
    }
    using Row = std::tuple<QString, int, RichListMark, QString>;
    const auto rows = [](QTextDocument& d, const RichStyle& s) {
        std::vector<Row> out;
        for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
            out.emplace_back(b.text(), ParaStyleNoOf(s, b.blockFormat()), ListMarkOf(b), ListMarkerText(s, b));
        return out;
    };
    const std::vector<Row> before = rows(doc, style);
    ASSERT_EQ(before.size(), std::size(paragraphs));
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(std::get<2>(before[i]), paragraphs[i].mark) << paragraphs[i].text;
        EXPECT_EQ(std::get<3>(before[i]), QString::fromUtf8(paragraphs[i].marker)) << paragraphs[i].text;
    }
    const QByteArray stored = SaveStream(doc, style);
    QTextDocument opened;
    RichStyle openedStyle;
    QTextCursor at(&opened);
    InsertStream(stored, at, openedStyle);
    const std::vector<Row> after = rows(opened, openedStyle);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        // The list styles are renumbered in the order the stream meets them.
        const RichListMark want = std::get<2>(before[i]), got = std::get<2>(after[i]);
        EXPECT_EQ(got.InList(), want.InList()) << paragraphs[i].text;
        EXPECT_EQ(std::tuple(got.level, got.startFrom, got.marker), std::tuple(want.level, want.startFrom, want.marker))
            << paragraphs[i].text;
        EXPECT_EQ(std::get<3>(after[i]), std::get<3>(before[i])) << paragraphs[i].text;
        if (got.InList())
            EXPECT_EQ(openedStyle.ListStyles()[size_t(got.listNo)], style.ListStyles()[size_t(want.listNo)]) << paragraphs[i].text;
    }
    EXPECT_EQ(SaveStream(opened, openedStyle), stored);
}

// What a report takes in for print: a stream holds only the styles its items use, so the
// report view is left without the merged document's unused ones; runs and paragraphs
// that lost their style get the default one, and nothing else changes.
TEST(PrintForms, UsedStylesOnlyAndLostStylesRepaired)
{
    RichStyle style;
    TextStyle bold;
    bold.bold = true;
    TextStyle unused;
    unused.italic = true;
    unused.sizeHalfPoints = 40;
    ParaStyle unusedPara;
    unusedPara.leftIndent = 77;
    const int boldNo = style.FindOrAddText(bold);
    style.FindOrAddText(unused);
    style.FindOrAddPara(unusedPara);
    QTextDocument doc;
    QTextCursor c(&doc);
    RichItem run;
    run.text = QStringLiteral("bold words");
    run.styleNo = boldNo;
    run.newParagraph = true;
    InsertItem(style, c, run, false);

    RichStyle target;
    QTextDocument into;
    QTextCursor at(&into);
    InsertStream(SaveStream(doc, style), at, target);
    EXPECT_EQ(into.toPlainText(), "bold words");
    EXPECT_EQ(target.TextStyles().size(), 2u) << "entry 0 and the bold one";
    EXPECT_EQ(target.ParaStyles().size(), 1u);

    // Text Qt put in by itself carries no style number: it is given entry 0, the rest stays.
    QTextCursor end(&doc);
    end.movePosition(QTextCursor::End);
    end.insertBlock(QTextBlockFormat(), QTextCharFormat());
    end.insertText(QStringLiteral("loose"), QTextCharFormat());
    EXPECT_GE(NormalizeFormats(style, doc), 2) << "the loose run and its paragraph";
    EXPECT_EQ(NormalizeFormats(style, doc), 0) << "a sound document is left as it is";
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        EXPECT_TRUE(b.blockFormat().hasProperty(kParaStyleNoProperty)) << b.text().toStdString();
        const QTextCharFormat f = b.begin().fragment().charFormat();
        EXPECT_EQ(f.intProperty(kTextStyleNoProperty), b.text() == "loose" ? 0 : boldNo);
        EXPECT_EQ(f.fontWeight() == QFont::Bold, b.text() != "loose");
    }
}

namespace {

// The items a stream adds to a document that ends in a paragraph of text, inserted as a
// topic's content is (into an empty paragraph of its own), as the document gives them back.
// `aRead`: the stream as ReadStreamForExport read it, inserted in its place.
std::vector<RichItem> InsertedItems(const QByteArray& aStream, RichStyle& aStyle, QTextDocument& doc, const RichContent* aRead = nullptr)
{
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("before"), CharFormatOf(aStyle, 0));
    RichItem paragraph;
    paragraph.newParagraph = true;
    InsertItem(aStyle, c, paragraph, true);
    if (aRead)
        InsertContent(*aRead, c, aStyle);
    else
        InsertStream(aStream, c, aStyle);
    RichItems all(aStyle, RichData::Of(doc));
    std::vector<RichItem> items;
    for (int i = 1; i < all.Count(); ++i)
        items.push_back(all.Item(i));
    return items;
}

// The items as text, so that a difference reads in a failure.
std::string Described(const std::vector<RichItem>& anItems)
{
    QStringList out;
    for (const RichItem& i : anItems)
        out << QStringLiteral("[%1%2 s%3 \"%4\" tag=%5 name=%6 link=%7 cp=%8 p%9%10%11]")
                   .arg(i.newParagraph ? QStringLiteral("\u00b6") : QString())
                   .arg(int(i.kind))
                   .arg(i.styleNo)
                   .arg(i.text, i.tag, i.name, i.linkTarget, i.checkpoint ? i.checkpoint->name : QStringLiteral("-"))
                   .arg(i.paraStyleNo)
                   .arg(i.pageBreakBefore ? QStringLiteral(" break") : QString(), i.clearFloats ? QStringLiteral(" clear") : QString());
    return out.join(QLatin1Char(' ')).toStdString();
}

QCborMap StreamRun(const char* aText, int aStyle = 0) { return QCborMap{{"kind", "text"}, {"text", aText}, {"style", aStyle}}; }
QCborMap Para(QCborMap anItem, QCborMap aPara = {})
{
    anItem.insert(QStringLiteral("para"), aPara);
    return anItem;
}
QCborMap With(QCborMap anItem, const char* aKey, const QCborValue& aValue)
{
    anItem.insert(QLatin1String(aKey), aValue);
    return anItem;
}

// Text styles 1 to 3 bold, italic, underlined; 4 equal to 1, so both come to one number.
QByteArray PlainStream(const QCborArray& items)
{
    const QCborArray text{QCborArray{1, QCborMap{{"Bold", true}}}, QCborArray{2, QCborMap{{"Italic", true}}},
                          QCborArray{3, QCborMap{{"Underline", true}}}, QCborArray{4, QCborMap{{"Bold", true}}}};
    const QCborArray para{QCborArray{1, QCborMap{{"Alignment", 2}}}};
    return Stream(QCborMap{{"mlrdoc", 1}, {"textStyles", text}, {"paraStyles", para}, {"items", items}});
}

} // namespace

// A topic of plain paragraphs is exported without a document: its items must be those the
// document would give back, its styles merged alike, and the HTML written of them the same.
TEST(RichStream, PlainItemsAreWhatTheDocumentGivesBack)
{
    const QCborMap link = With(StreamRun("link", 1), "link", "topic,x,");
    const struct {
        const char* name;
        QCborArray items;
        bool plain;
    } cases[] = {
        {"runs of one format join", {Para(StreamRun("a", 1)), StreamRun("b", 1), StreamRun("c", 4), StreamRun("d", 2)}, true},
        {"links apart stay apart", {Para(link), With(StreamRun("other", 1), "link", "topic,y,"), link, StreamRun("plain")}, true},
        {"an empty run beside text goes", {Para(StreamRun("", 3), QCborMap{{"style", 1}, {"pageBreak", true}}), StreamRun("text", 2), StreamRun("")}, true},
        {"an empty paragraph keeps the last format",
         {Para(StreamRun("", 2), QCborMap{{"clearFloats", true}}), With(StreamRun("", 3), "checkpoint", QCborMap{{"name", "here"}}), Para(StreamRun("next"))},
         true},
        {"a checkpoint, a tag and a name on runs",
         {Para(With(With(StreamRun("tagged", 1), "tag", "t"), "checkpoint", QCborMap{{"name", "a"}, {"raise", true}})), With(StreamRun("named"), "name", "n")},
         true},
        {"styles outside the tables read 0", {Para(StreamRun("far", 40), QCborMap{{"style", 30}}), Para(StreamRun("near", 1), QCborMap{{"style", 1}})}, true},
        {"paragraph flags of a run inside a paragraph don't count", {Para(StreamRun("one")), With(StreamRun("two", 2), "para", QCborMap{}), StreamRun("three")}, true},
        {"a frame mark in a run", {Para(StreamRun("a\xEF\xB7\x90" "b"))}, false},
        {"the other frame mark far into a long run",
         {Para(StreamRun("a long run of text that goes on past the first stretch looked at, then \xEF\xB7\x91"))}, false},
        {"a long run without one", {Para(StreamRun("a long run of text that goes on past the first stretch looked at, then \xEF\xB7\x8F"))}, true},
        {"a first item that opens no paragraph", {StreamRun("loose"), Para(StreamRun("next"))}, false},
        {"a list paragraph", {Para(StreamRun("item"), QCborMap{{"list", QCborMap{{"no", 0}, {"level", 0}}}})}, false},
        {"a line", {Para(StreamRun("above")), Para(QCborMap{{"kind", "line"}})}, false},
        {"a table", {Para(StreamRun("above")), QCborMap{{"kind", "table"}, {"rows", 1}, {"columns", 1}, {"cells", QCborArray{QCborArray{}}}}}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = PlainStream(c.items);
        RichStyle viaDocument, direct;
        // Both targets hold an entry already, so the stream's are renumbered.
        viaDocument.FindOrAddText(TextStyle{.italic = true, .underline = true});
        direct = viaDocument;
        QTextDocument doc;
        const std::vector<RichItem> expected = InsertedItems(bytes, viaDocument, doc);
        const StreamForExport read = ReadStreamForExport(bytes, direct);
        const std::optional<std::vector<RichItem>>& items = read.plain;
        ASSERT_EQ(items.has_value(), c.plain);
        if (!items) {
            EXPECT_EQ(direct.TextStyles().size(), 2U) << "nothing merged";
            // Read once for the export, it goes into the document as its stream would.
            QTextDocument again;
            EXPECT_EQ(Described(InsertedItems(bytes, direct, again, &read.content)), Described(expected));
            EXPECT_EQ(direct.TextStyles(), viaDocument.TextStyles());
            continue;
        }
        EXPECT_EQ(Described(*items), Described(expected));
        EXPECT_EQ(*items, expected);
        EXPECT_EQ(direct.TextStyles(), viaDocument.TextStyles());
        EXPECT_EQ(direct.ParaStyles(), viaDocument.ParaStyles());
        // Written as the continuation of a document, the same HTML as the document's.
        std::vector<RichItem> all{RichItems(viaDocument, RichData::Of(doc)).Item(0)};
        all.insert(all.end(), items->begin(), items->end());
        HtmlWriter ofDocument(doc, viaDocument, {}), ofItems(doc, viaDocument, {});
        EXPECT_EQ(ofItems.ContinueItems(all).toStdString(), ofDocument.Continue().toStdString());
        EXPECT_EQ(ofItems.Css().toStdString(), ofDocument.Css().toStdString());
    }
}

// Changed bytes of a plain stream: what loads is either plain and the document's items, or
// left to the document; what doesn't load is refused alike.
TEST(RichStream, PlainItemsOfDamagedStreams)
{
    const QByteArray good = PlainStream({Para(StreamRun("first words", 1), QCborMap{{"style", 1}}), StreamRun("more", 2), Para(StreamRun("", 3)),
                                         Para(With(StreamRun("a link", 1), "link", "topic,x,")), StreamRun(" after")});
    QRandomGenerator gen(7);
    int plain = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray changed = good;
        for (int k = 0, n = 1 + int(gen.bounded(3)); k < n; ++k)
            changed[gen.bounded(int(changed.size()))] = char(gen.bounded(256));
        RichStyle viaDocument, direct;
        std::optional<std::vector<RichItem>> expected;
        QTextDocument doc;
        try {
            expected = InsertedItems(changed, viaDocument, doc);
        } catch (const RichStreamError&) {
        }
        std::optional<std::vector<RichItem>> items;
        try {
            items = ReadStreamForExport(changed, direct).plain;
        } catch (const RichStreamError&) {
            ASSERT_FALSE(expected) << changed.toHex().toStdString();
            continue;
        }
        ASSERT_TRUE(expected) << changed.toHex().toStdString();
        if (!items)
            continue;
        ++plain;
        ASSERT_EQ(Described(*items), Described(*expected)) << changed.toHex().toStdString();
        ASSERT_EQ(*items, *expected) << changed.toHex().toStdString();
        ASSERT_EQ(direct.TextStyles(), viaDocument.TextStyles()) << changed.toHex().toStdString();
    }
    EXPECT_GT(plain, 50) << "many changes still load as plain paragraphs";
}
