// The editor services' inserts of library items and their contents, the refreshing of an
// item's occurrences, links, markers, page breaks and cell alignment.
#include "ServicesWorld.h"

#include "libs/common/MlrUtils.h"
#include "libs/platform/richtext/RichTables.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextTable>

using namespace mlr::richtext;
using namespace editortest;

namespace {

class ItemServices : public ServicesWorld {
protected:
    // Takes the item at Count() - 1, so the view must hold at least one. The cases that insert
    // nothing rely on an untouched editor still reporting an item of kind Text.
    RichItem LastItem(MlrRichView& aView)
    {
        RichItems items = aView.Items();
        return items.Item(items.Count() - 1);
    }
};

TEST_F(ItemServices, EachKindInsertsItsItem)
{
    const QString picture = AddPicture(likPicture, QStringLiteral("Shot"), MapPicture());
    const QString folder = w.AddItem(likFolder, QStringLiteral("Folder"));
    // The last two rows expect no insert: a folder is a library item without a form in a document,
    // and the missing id belongs to no item.
    struct Case {
        const char* name;
        QString id;
        int styleNo; // 0: nothing inserted
    } cases[] = {
        {"picture", picture, kPictureStyleNo},
        {"movie", movie, kMlrStyleLibMovie},
        {"document", document, kMlrStyleLibDocument},
        {"variable", variable, kMlrStyleLibVariable},
        {"HTML code", html, kMlrStyleLibHtmlCode},
        {"snippet", snippet, kMlrStyleLibSnippet},
        {"image map", imageMap, kMlrStyleImageMap},
        {"folder", folder, 0},
        {"no such item", missing, 0},
    };
    for (const Case& c : cases) {
        // A new editor for each case, so that the last item can come from this insert alone.
        MlrRichEdit& edit = NewEditor();
        editor->InsertLibraryItem(&edit, c.id, false);
        const RichItem item = LastItem(edit);
        if (c.styleNo == 0) {
            EXPECT_EQ(item.kind, RichItemKind::Text) << c.name;
            continue;
        }
        EXPECT_EQ(item.styleNo, c.styleNo) << c.name;
        EXPECT_EQ(item.name, c.id) << c.name;
        // The library kinds carry their id in both name and tag. A picture uses the ordinary
        // picture style and leaves the tag empty, so its name is the single link to the library.
        if (c.styleNo != kPictureStyleNo)
            EXPECT_EQ(TMlrRVItemBase::TagAsString(item.tag), c.id) << c.name;
        else
            EXPECT_TRUE(item.tag.isEmpty()) << "a plain picture is known by its name";
    }
    MlrRichEdit& edit = NewEditor();
    editor->InsertLibraryItem(&edit, variable, false);
    EXPECT_EQ(LastItem(edit).text, QStringLiteral("ProductName")) << "a variable's label is its caption";
    // Replacing only the content keeps the picture where it is, with a new name.
    const QString other = AddPicture(likPicture, QStringLiteral("Other"), MapPicture());
    // The variable is item 0 and this picture becomes item 1. The next call passes true and swaps
    // the picture in place, so the count stays 2; an ordinary insert would have made it 3.
    editor->InsertLibraryItem(&edit, picture, false);
    editor->InsertLibraryItem(&edit, other, true);
    RichItems items = edit.Items();
    EXPECT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Item(1).name, other);
}

TEST_F(ItemServices, LibraryContentsByExtension)
{
    QTemporaryDir dir;
    QFile page(dir.filePath("help.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<p>External <b>page</b></p>");
    page.close();
    // aContent has two meanings: for an embedded item it is the content itself, for an external
    // one it is the path of the file to link to.
    const auto item = [&](const QString& aCaption, const QString& anExtension, int aSource, const QByteArray& aContent) {
        const QString id = w.AddItem(likSnippet, aCaption, aSource);
        w.items->SetItemExtension(id, anExtension);
        if (aSource == lisEmbedded)
            w.items->SetItemContent(id, aContent);
        else
            w.items->SetItemUrlFile(id, QString::fromUtf8(aContent));
        return id;
    };
    // The extension chooses the reader. "RTF" in capitals shows that case does not matter, and
    // "xyz" falls back to plain text with a warning. The external file that does not exist is
    // refused and leaves the editor empty.
    struct Case {
        const char* name;
        QString id;
        bool inserted;
        QString text;
    } cases[] = {
        {"embedded windows-1252 text", item("Ansi", "txt", lisEmbedded, "caf\xe9"), true, QStringLiteral("café")},
        {"embedded RTF", item("Rtf", "RTF", lisEmbedded, "{\\rtf1 Rich {\\i text}}"), true, "Rich text"},
        {"embedded HTML", item("Html", "htm", lisEmbedded, "<p>Inline page</p>"), true, "Inline page"},
        {"an external page", item("Linked", "html", lisExternalFile, page.fileName().toUtf8()), true, "External page"},
        {"an external file that is gone", item("Gone", "rtf", lisExternalFile, dir.filePath("gone.rtf").toUtf8()), false, ""},
        {"an unknown type goes in as text", item("Odd", "xyz", lisEmbedded, "odd but readable"), true, "odd but readable"},
    };
    auto generator = KindGenerator::Of(QStringLiteral("html"));
    // The warning about the unknown type is collected by the running generator, so the scope has
    // to cover the inserts.
    TMlrGeneratorBase::TRunScope scope(*generator);
    // Listed before the first insert, so that the comparison at the end shows any temporary copy
    // left behind, whichever case made it.
    const QStringList before = QDir(mlr::GetVolatileTempFolder()).entryList(QDir::Files);
    for (const Case& c : cases) {
        MlrRichEdit& edit = NewEditor();
        EXPECT_EQ(editor->InsertFileFromLibraryItem(&edit, c.id), c.inserted) << c.name;
        EXPECT_EQ(editor->GetContentAsText(&edit).trimmed(), c.text) << c.name;
    }
    // The whole list is compared, so the other cases, the file that is gone among them, must add
    // no warning of their own.
    EXPECT_EQ(generator->Warnings,
              QStringList{"The format of the \"Odd\" library item is unknown. Importing it as a text file instead."});
    EXPECT_EQ(QDir(mlr::GetVolatileTempFolder()).entryList(QDir::Files), before) << "the temporary copy is gone";
}

TEST_F(ItemServices, AConverterReadsACopyThatIsDeletedAfterwards)
{
    QTemporaryDir dir;
    const QString seen = dir.filePath("seen");
    const QString fake = dir.filePath("soffice");
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The loop leaves the last argument in $last, and the script notes it in the seen file; the
    // checks below count on the document's path being passed last. Exit code 3 then reports a
    // failed conversion.
    script.write(QStringLiteral("#!/bin/sh\nfor a; do last=$a; done\necho \"$last\" > '%1'\nexit 3\n").arg(seen).toUtf8());
    script.close();
    QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The program is given by its path, so PATH plays no part here.
    TMlrOfficeConverter failing(fake);
    components.RVOfficeConverter = &failing;
    const QString id = w.AddItem(likDocument, QStringLiteral("Minutes"));
    w.items->SetItemExtension(id, QStringLiteral("doc"));
    w.items->SetItemContent(id, QByteArray("minutes as text"));
    MlrRichEdit& edit = NewEditor();
    // The conversion fails, yet the insert succeeds: the content goes in as text instead.
    EXPECT_TRUE(editor->InsertFileFromLibraryItem(&edit, id));
    EXPECT_EQ(editor->GetContentAsText(&edit), QStringLiteral("minutes as text")) << "a failed conversion: as text";
    QFile copy(seen);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << "the converter ran";
    // The path was noted while the converter ran, so it can be examined although the file should
    // be gone by now.
    const QString path = QString::fromUtf8(copy.readAll()).trimmed();
    EXPECT_TRUE(path.startsWith(mlr::GetVolatileTempFolder())) << path.toStdString();
    // The copy's name is 32 upper-case hex digits followed by the item's own extension, from which
    // a converter can tell the format.
    EXPECT_TRUE(QFileInfo(path).fileName().contains(QRegularExpression(QStringLiteral("^[0-9A-F]{32}\\.doc$"))));
    EXPECT_FALSE(QFileInfo::exists(path)) << "deleted after the conversion";
    components.RVOfficeConverter = &converter;
}

// Items are matched by their library item id, the hyperlink tail aside: a variable that
// links to a topic takes the new caption too.
TEST_F(ItemServices, UpdatingAnItemRefreshesEveryOccurrence)
{
    MlrRichEdit& edit = NewEditor();
    Add(edit, Made<TMlrRVItemLibVariable>(variable, QStringLiteral("ProductName")), true);
    RichItem linked = Made<TMlrRVItemLibVariable>(variable, QStringLiteral("ProductName"));
    // The tag is the item id, then "#/" and the link to beta. Only the part before that tail
    // equals the id passed to UpdateLibraryItem, so comparing whole tags would miss this
    // occurrence.
    linked.tag = variable + QStringLiteral("#/topiclink,") + beta + QStringLiteral(",,\\#");
    Add(edit, linked);
    // An item with another id, there to show that the update leaves it alone.
    RichItem other = Made<TMlrRVItemLibVariable>(movie, QStringLiteral("Intro video"));
    Add(edit, other);
    w.items->SetItemCaption(variable, QStringLiteral("Brand"));
    // The caption is changed in the library first; the update reads it from there and rewrites the
    // labels in the document.
    editor->UpdateLibraryItem(&edit, variable);
    RichItems items = edit.Items();
    EXPECT_EQ(items.Item(0).text, QStringLiteral("Brand"));
    EXPECT_EQ(items.Item(1).text, QStringLiteral("Brand"));
    EXPECT_EQ(items.Item(1).tag, linked.tag) << "the link stays";
    EXPECT_EQ(items.Item(2).text, QStringLiteral("Intro video"));
}

TEST_F(ItemServices, LinksMarkersAndPageBreaks)
{
    MlrRichEdit& edit = NewEditor();
    editor->InsertHyperLinkToTopicId(&edit, QStringLiteral("see Beta"), beta);
    editor->InsertHyperLinkToUrl(&edit, QStringLiteral(" and the site"), QStringLiteral("https://example.org/"));
    editor->InsertCondition(&edit, QStringLiteral("if not"), QStringLiteral("pdf,word"));
    RichItems items = edit.Items();
    ASSERT_EQ(items.Count(), 3);
    // Link tags are comma-separated: the kind, the target, then two fields that are empty here. A
    // topic link keeps the topic's id and not its file name, which is worked out on export.
    EXPECT_EQ(items.Item(0).tag, QStringLiteral("topiclink,") + beta + QStringLiteral(",,"));
    EXPECT_TRUE(edit.Style().Text(items.Item(0).styleNo).jump);
    EXPECT_EQ(items.Item(1).tag, QStringLiteral("urltopic,https://example.org/,,"));
    const RichItem marker = items.Item(2);
    EXPECT_EQ(marker.styleNo, kMlrStyleConditional);
    // The operation and the condition are put in upper case for text and tag, while the name keeps
    // both as they were given, joined by a blank.
    EXPECT_EQ(marker.text, QStringLiteral("IF NOT"));
    EXPECT_EQ(marker.tag, QStringLiteral("PDF,WORD"));
    EXPECT_EQ(marker.name, QStringLiteral("if not pdf,word"));

    QString css;
    {
        auto generator = KindGenerator::Of(QStringLiteral("html"));
        // The href is checked while the html generator is running; beta's id has then become the
        // file name b.html.
        TMlrGeneratorBase::TRunScope scope(*generator);
        const QString page = editor->GetContentAsHtml(&edit, css);
        EXPECT_TRUE(page.contains(QStringLiteral("href=\"b.html\""))) << page.toStdString();
    }

    editor->TogglePageBreak(&edit);
    EXPECT_TRUE(edit.Items().Item(0).pageBreakBefore);
    editor->TogglePageBreak(&edit);
    EXPECT_FALSE(edit.Items().Item(0).pageBreakBefore);
    // The second toggle has cleared the flag, so this call is seen to set it by itself.
    editor->InsertPageBreakBeforeCurrentItem(&edit);
    EXPECT_TRUE(edit.Items().Item(0).pageBreakBefore);
}

TEST_F(ItemServices, CellAlignmentSetsBothDirections)
{
    MlrRichEdit& edit = NewEditor();
    QTextTable* table = AddTable(edit, 2, 2);
    AddToCell(edit, table, 1, 1, Run(QStringLiteral("corner")));
    // The cell to align is the one that holds the caret, so the caret has to be placed in it
    // first.
    edit.setTextCursor(table->cellAt(1, 1).firstCursorPosition());
    editor->SetCurrentCellsAlignment(&edit, mlrHVaBottomRight);
    const RichTableProps props = TablePropsOf(table);
    // Cells are numbered row by row: row 1, column 1 of a table two columns wide is 1 * 2 + 1 = 3.
    EXPECT_EQ(props.cells[3].vAlign, CellVAlign::Bottom);
    EXPECT_EQ(props.cells[0].vAlign, CellVAlign::Default) << "only the edited cell";
    // The two directions are stored apart: vertical alignment belongs to the cell, horizontal
    // alignment to the style of the paragraph inside it.
    const int para = ParaStyleNoOf(edit.Style(), table->cellAt(1, 1).firstCursorPosition().blockFormat());
    EXPECT_EQ(edit.Style().Para(para).alignment, ParaAlignment::Right);
    editor->SetCurrentCellsAlignment(&edit, mlrHVaCenter);
    EXPECT_EQ(TablePropsOf(table).cells[3].vAlign, CellVAlign::Middle);

    // Outside tables nothing changes.
    MlrRichEdit& plain = NewEditor();
    Add(plain, Run(QStringLiteral("text")), true);
    editor->SetCurrentCellsAlignment(&plain, mlrHVaTopCenter);
    EXPECT_EQ(plain.Style().Para(plain.Items().Item(0).paraStyleNo).alignment, ParaAlignment::Left);
}

TEST_F(ItemServices, AStyleTemplateGoesOnTheSelection)
{
    // Has to come before NewEditor, because an editor receives a copy of the templates when it is
    // set up.
    styleTemplates.ChangeStyleTemplates(StyleTemplateSet::BuiltIn());
    MlrRichEdit& edit = NewEditor();
    Add(edit, Run(QStringLiteral("Title")), true);
    Add(edit, Run(QStringLiteral("Body")), true);
    const StyleTemplate* heading = edit.Style().StyleTemplates().FindByName(QStringLiteral("heading 1"));
    ASSERT_NE(heading, nullptr) << "the project's templates were copied";
    QTextCursor c(&edit.Document());
    // A new cursor starts at position 0, so keeping the anchor while moving to the end of the
    // block selects "Title" and leaves the second paragraph out.
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit.setTextCursor(c);
    editor->ApplyStyleToSelection(&edit, 999); // no template has that id: nothing
    // -1 is the id of a paragraph without a template, so the unknown id has left the paragraph as
    // it was.
    EXPECT_EQ(edit.Style().Para(edit.Items().Item(0).paraStyleNo).styleTemplateId, -1);
    editor->ApplyStyleToSelection(&edit, heading->id);
    RichItems items = edit.Items();
    EXPECT_EQ(edit.Style().Para(items.Item(0).paraStyleNo).styleTemplateId, heading->id);
    EXPECT_EQ(edit.Style().Para(items.Item(1).paraStyleNo).styleTemplateId, -1) << "only the selection";
}

} // namespace
