// The editor services on whole documents, anchors, the caret and pictures: temporary
// documents without a widget, native streams in and out (a refused one is never saved over),
// topic contents appended, plain text and HTML with the running generator's settings.
#include "ServicesWorld.h"

#include "libs/platform/richtext/RichLists.h"
#include "tests/support/EditControls.h"

#include <QApplication>

#include <QTextBlock>
#include <QTextTable>

using namespace mlr::richtext;
using namespace editortest;

namespace {

class Services : public ServicesWorld {
protected:
    // Takes the item by value and returns the changed copy, so it can be wrapped around Run within
    // an Add call.
    static RichItem Anchored(RichItem anItem, const QString& aName)
    {
        anItem.checkpoint = RichCheckpoint{aName, QString(), false};
        return anItem;
    }
    // Positions count characters from the start of the document, and an inserted object such as a
    // picture takes one. Setting the position also drops any selection.
    static void CaretAt(MlrRichView& aView, int aPosition)
    {
        QTextCursor c(&aView.Document());
        c.setPosition(aPosition);
        aView.setTextCursor(c);
    }
};

TEST_F(Services, TemporaryDocumentsAreSetUpWithoutAWidget)
{
    StyleTemplateSet set = StyleTemplateSet::BuiltIn();
    // A template of its own makes this set differ from the built-in one, so the equality checks
    // below cannot pass on defaults.
    StyleTemplate own;
    own.name = QStringLiteral("Project note");
    set.Add(own);
    styleTemplates.ChangeStyleTemplates(set);

    // Counted before anything is created, so that a hidden widget made on the way would show up in
    // the comparison.
    const qsizetype widgets = QApplication::allWidgets().size();
    MlrRichDocument* doc = editor->CreateTemporaryDocument();
    ReportHelper* report = editor->CreateTemporaryReportHelper();
    ASSERT_TRUE(doc && report);
    EXPECT_EQ(QApplication::allWidgets().size(), widgets) << "no widget is made";
    // U+2019 is the typographic apostrophe; finding it among the delimiters shows that the
    // helper's setup ran on this document as well.
    EXPECT_TRUE(doc->Delimiters().contains(QChar(0x2019))) << "the helper's settings";
    EXPECT_TRUE(doc->PictureNeeded()) << "pictures come from the library";
    EXPECT_EQ(doc->Style().StyleTemplates(), set) << "the project's style templates";
    EXPECT_TRUE(doc->CanChange());
    EXPECT_FALSE(report->showAnchors);
    EXPECT_EQ(report->Style().StyleTemplates(), set);
    // A document measures without a widget: text laid out has a height.
    QTextCursor c(&doc->Document());
    InsertItem(doc->Style(), c, Run(QStringLiteral("Laid out without a view")), false);
    // The layout needs a width to break lines at; here it is set directly, where a view would take
    // it from its viewport.
    doc->Document().setTextWidth(400);
    EXPECT_GT(doc->Document().size().height(), 0);
    editor->DestroyTemporaryDocument(doc);
    editor->DestroyTemporaryReportHelper(report);
    // Both destroy calls must accept null and do nothing.
    editor->DestroyTemporaryDocument(nullptr);
    editor->DestroyTemporaryReportHelper(nullptr);
}

TEST_F(Services, ControlsOfTheWrongClassGetTheEmptyResult)
{
    QWidget plain;
    std::unique_ptr<MlrRichView> view(mlrtest::NewViewControl());
    Add(*view, Run(QStringLiteral("read only")), true);
    // A document that may not be edited is a viewer too.
    std::unique_ptr<MlrRichDocument> readOnly(editor->CreateTemporaryDocument());
    readOnly->SetEditable(false);
    // Starts with text in it, so the first pass shows that the call empties css even when it
    // refuses the control.
    QString css = QStringLiteral("left over");
    // The casts give the list a single element type; the services take a plain QObject and find
    // out for themselves what it is.
    for (QObject* w : {static_cast<QObject*>(&plain), static_cast<QObject*>(nullptr)}) {
        EXPECT_EQ(editor->GetContentAsHtml(w, css), QString());
        EXPECT_EQ(css, QString());
        EXPECT_EQ(editor->GetContentAsText(w), QString());
        EXPECT_FALSE(editor->SetContent(w, QByteArray("x")));
        EXPECT_TRUE(editor->GetAnchorList(w).isEmpty());
        EXPECT_EQ(editor->GetAnchorPosY(w, QStringLiteral("a")), 0);
        editor->Clear(w);
    }
    // A viewer is no editor: nothing is inserted into it.
    for (QObject* w : {static_cast<QObject*>(&plain), static_cast<QObject*>(view.get()), static_cast<QObject*>(readOnly.get()),
                       static_cast<QObject*>(nullptr)}) {
        // The stream comes from a real editor and is well formed, so a refusal can only be due to
        // the target.
        EXPECT_FALSE(editor->InsertStream(w, NewEditor().SaveToStream()));
        EXPECT_FALSE(editor->InsertFile(w, QStringLiteral("/etc/hostname")));
        EXPECT_FALSE(editor->InsertFileFromLibraryItem(w, snippet));
        editor->InsertTopicContent(w, alpha);
        editor->InsertCondition(w, QStringLiteral("IF"), QStringLiteral("PDF"));
        EXPECT_EQ(editor->GetCurrentPictureWidth(w), 0);
        EXPECT_EQ(editor->GetCurrentPictureAltText(w), QString());
    }
    // The viewer had text before the loop and must still have exactly that; the read-only document
    // was empty and stays so.
    EXPECT_EQ(editor->GetContentAsText(view.get()), QStringLiteral("read only"));
    EXPECT_EQ(editor->GetContentAsText(readOnly.get()), QString());
}

TEST_F(Services, StreamsInAndOut)
{
    MlrRichEdit& source = NewEditor();
    Add(source, Run(QStringLiteral("First")), true);
    Add(source, Run(QStringLiteral("Second")), true);
    QByteArray stream;
    editor->GetContentAsStream(&source, stream);
    ASSERT_FALSE(stream.isEmpty());

    MlrRichEdit& target = NewEditor();
    EXPECT_FALSE(editor->SetContent(&target, QByteArray())) << "no stream";
    EXPECT_TRUE(editor->SetContent(&target, stream));
    // Paragraphs are joined with CR LF, and the last one gets no break after it.
    EXPECT_EQ(editor->GetContentAsText(&target), QStringLiteral("First\r\nSecond"));
    EXPECT_FALSE(editor->InsertStream(&target, QByteArray())) << "an empty stream";
    EXPECT_EQ(editor->GetContentAsText(&target), QStringLiteral("First\r\nSecond")) << "and nothing changed";
    EXPECT_TRUE(editor->InsertStream(&target, stream));
    // After SetContent the caret stands behind "Second". The stream's first paragraph continues
    // the one at the caret, which gives "SecondFirst" without a break.
    EXPECT_TRUE(editor->GetContentAsText(&target).contains(QStringLiteral("SecondFirst"))) << "at the caret";

    editor->SetAsTopicContent(&source, alpha);
    EXPECT_EQ(w.topics->GetTopicContent(alpha).Content, source.SaveToStream());

    editor->Clear(&target);
    EXPECT_EQ(editor->GetContentAsText(&target), QString());
    // An empty Qt document still has one block, so a cleared control counts 1 and not 0.
    EXPECT_EQ(target.Document().blockCount(), 1);

    // A stream the control can't read leaves it refusing to save: nothing can be written
    // back over the stored bytes.
    EXPECT_FALSE(editor->SetContent(&target, QByteArray("not a native stream")));
    // The refusal is an exception and not an empty stream, because a caller that stored an empty
    // result would wipe the content it had failed to load.
    EXPECT_THROW(editor->GetContentAsStream(&target, stream), RichStreamError);
    EXPECT_THROW(editor->SetAsTopicContent(&target, beta), RichStreamError);
    EXPECT_FALSE(w.topics->GetTopicContent(beta).Content.size() > 0 && w.topicsContent->HasPendingContent(beta));
    // The exception is also logged, under the name and parameter types of the service method,
    // before it reaches the caller.
    EXPECT_TRUE(w.debugLog->exceptions.join("\n").contains(QStringLiteral("TMlrEditor.GetContentAsStream(OBJECT, STREAM)")))
        << w.debugLog->exceptions.join("\n").toStdString();
    // Clear ends the refusal: the control is knowingly empty from here on and no longer stands for
    // bytes it could not read.
    editor->Clear(&target);
    EXPECT_NO_THROW(editor->GetContentAsStream(&target, stream)) << "a cleared control saves again";
}

TEST_F(Services, TopicContentsAreAppendedAtTheEnd)
{
    MlrRichEdit& one = NewEditor();
    Add(one, Run(QStringLiteral("Alpha text")), true);
    w.topics->SetTopicContent(alpha, one.SaveToStream());
    // The length is given explicitly: two control bytes and the eight characters of " damaged"
    // make 10.
    w.topics->SetTopicContent(alpha1, QByteArray("\x01\x02 damaged", 10));

    MlrRichEdit& merged = NewEditor();
    Add(merged, Run(QStringLiteral("Start")), true);
    CaretAt(merged, 0); // not at the caret: at the end
    editor->InsertTopicContent(&merged, alpha);
    editor->InsertTopicContent(&merged, beta); // no content: nothing
    // One break separates the start from the appended text. Beta has no content, so it must not
    // leave an empty paragraph behind either.
    EXPECT_EQ(editor->GetContentAsText(&merged), QStringLiteral("Start\r\nAlpha text"));

    auto generator = KindGenerator::Of(QStringLiteral("html"));
    QStringList errors;
    // Collects messages of the error type alone, so warnings or progress cannot disturb the count
    // of two below.
    generator->OnLog = [&](TMlrGeneratorBase&, const QString& aText, TMlrGeneratorLogType aType) {
        if (aType == ltError)
            errors << aText;
    };
    {
        // Errors reach OnLog through the running generator, so both failing inserts have to happen
        // inside this scope.
        TMlrGeneratorBase::TRunScope scope(*generator);
        editor->InsertTopicContent(&merged, alpha1);
        // A read the server fails is no empty content either.
        w.server->fail = [](const QString& aCall) { return aCall == QLatin1String("GetTopicContent"); };
        editor->InsertTopicContent(&merged, alpha2);
        w.server->fail = nullptr;
    }
    EXPECT_EQ(editor->GetContentAsText(&merged), QStringLiteral("Start\r\nAlpha text")) << "unreadable contents add nothing";
    ASSERT_EQ(errors.size(), 2);
    // Errors come in the order of the calls, and each names the topic by its caption, so that a
    // user can tell which content is missing from the output.
    EXPECT_TRUE(errors[0].contains(QStringLiteral("\"Alpha one\""))) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].contains(QStringLiteral("\"Alpha two\""))) << errors[1].toStdString();
}

TEST_F(Services, PlainTextOfParagraphsCellsAndItems)
{
    MlrRichEdit& edit = NewEditor();
    Add(edit, Run(QStringLiteral("Use ")), true);
    Add(edit, Made<TMlrRVItemLibVariable>(variable, QStringLiteral("ProductName")));
    Add(edit, Marker(QStringLiteral("IF"), QStringLiteral("PDF")));
    Add(edit, Made<TMlrRVItemLibSnippet>(snippet, QStringLiteral("Warning note")));
    Add(edit, Run(QStringLiteral(" daily") + QChar(QChar::LineSeparator) + QStringLiteral("and weekly")));
    QTextTable* table = AddTable(edit, 1, 2);
    AddToCell(edit, table, 0, 0, Run(QStringLiteral("left")));
    AddToCell(edit, table, 0, 1, Run(QStringLiteral("right")));
    // Traced through: "Use " and the variable's label run together, the marker and the snippet add
    // nothing, and the line separator inside " daily and weekly" becomes CR LF like a paragraph
    // end. Cells of a row are parted by a tab, and the row ends with CR LF.
    EXPECT_EQ(editor->GetContentAsText(&edit), QStringLiteral("Use ProductName daily\r\nand weekly\r\nleft\tright\r\n"));
}

TEST_F(Services, HtmlFollowsTheRunningGenerator)
{
    MlrRichEdit& edit = NewEditor();
    ListStyle bullets;
    bullets.levels.push_back(ListLevel{});
    // AppendList returns the number under which the style stores the list; an item joins the list
    // by carrying that number.
    const int list = edit.Style().AppendList(bullets);
    RichItem item = Run(QStringLiteral("listed"));
    item.list.listNo = list;
    Add(edit, item, true);
    QString css;
    const QString plain = editor->GetContentAsHtml(&edit, css);
    EXPECT_TRUE(plain.contains(QStringLiteral("<li"))) << "without a generator list markers are never text: " << plain.toStdString();
    EXPECT_FALSE(css.isEmpty());

    auto generator = KindGenerator::Of(QStringLiteral("epub"));
    TMlrTemplateInfo info;
    // A template variable with the default "1" turns numbering as text on. The generator hands it
    // to the export, which then writes list markers as text and no li elements.
    TMlrTemplateVariableInfo numbering;
    numbering.id = QStringLiteral("NumberingAsText");
    numbering.kind = QStringLiteral("bool");
    numbering.default_ = QStringLiteral("1");
    info.variables.push_back(numbering);
    generator->GeneratorInfo().SetTemplateInfo(info);
    QStringList progress;
    // Progress arrives as messages of the volatile type; the others are ignored, so the first and
    // the last entry are the two ends of the export.
    generator->OnLog = [&](TMlrGeneratorBase&, const QString& aText, TMlrGeneratorLogType aType) {
        if (aType == ltVolatile)
            progress << aText;
    };
    Add(edit, Run(QString()), true); // an empty paragraph: <br> in HTML, <br/> in XHTML
    QString html;
    {
        TMlrGeneratorBase::TRunScope scope(*generator);
        // The same document as before, apart from the empty paragraph, so the differences in the
        // HTML come from the generator being active.
        html = editor->GetContentAsHtml(&edit, css);
    }
    EXPECT_FALSE(html.contains(QStringLiteral("<li"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<br/>"))) << "XHTML for EPUB: " << html.toStdString();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.front(), QStringLiteral("Progress: 0%"));
    EXPECT_EQ(progress.back(), QStringLiteral("Progress: 100%"));
    // The handler belongs to a finished export; if it stayed attached, later work on this control
    // would still call it.
    EXPECT_FALSE(edit.hooks.progress) << "the progress handler is detached afterwards";
}

TEST_F(Services, AnchorsInDocumentOrderWithCells)
{
    MlrRichEdit& edit = NewEditor();
    Add(edit, Anchored(Run(QStringLiteral("top")), QStringLiteral("first")), true);
    QTextTable* table = AddTable(edit, 2, 2);
    // Cell (0,1) comes before (1,0) in the document because cells run row by row, and the list
    // below has to follow that order.
    AddToCell(edit, table, 0, 1, Anchored(Run(QStringLiteral("cell")), QStringLiteral("in cell 0,1")));
    AddToCell(edit, table, 1, 0, Anchored(Run(QStringLiteral("cell")), QStringLiteral("in cell 1,0")));
    // The filler pushes the last anchor well down the page: thirty paragraphs of more than 10
    // pixels each put it beyond 300.
    for (int i = 0; i < 30; ++i)
        Add(edit, Run(QStringLiteral("filler line %1").arg(i)), true);
    Add(edit, Anchored(Run(QStringLiteral("bottom")), QStringLiteral("last")), true);

    EXPECT_EQ(editor->GetAnchorList(&edit), (QStringList{"first", "in cell 0,1", "in cell 1,0", "last"}));
    // An unknown name gives 0, the top of the document, and not an error.
    EXPECT_EQ(editor->GetAnchorPosY(&edit, QStringLiteral("unknown")), 0);
    EXPECT_EQ(editor->GetAnchorPosY(&edit, QStringLiteral("LAST")), 0) << "names compare exactly";
    const int cell01 = editor->GetAnchorPosY(&edit, QStringLiteral("in cell 0,1"));
    const int cell10 = editor->GetAnchorPosY(&edit, QStringLiteral("in cell 1,0"));
    const int last = editor->GetAnchorPosY(&edit, QStringLiteral("last"));
    EXPECT_LT(editor->GetAnchorPosY(&edit, QStringLiteral("first")), cell01);
    EXPECT_LT(cell01, cell10);
    EXPECT_LT(cell10, last);
    EXPECT_GT(last, 30 * 10);

    // Position 1 is inside "top", the item that carries the first anchor.
    CaretAt(edit, 1);
    EXPECT_EQ(editor->GetCurrentAnchorName(&edit), QStringLiteral("first"));
    editor->RemoveCurrentAnchor(&edit);
    EXPECT_EQ(editor->GetCurrentAnchorName(&edit), QString());
    editor->InsertAnchorBeforeCurrentItem(&edit, QString()); // an empty name: nothing
    EXPECT_EQ(editor->GetCurrentAnchorName(&edit), QString());
    editor->InsertAnchorBeforeCurrentItem(&edit, QStringLiteral("again"));
    // The new anchor sits on the first item again, so it leads the list. value(0) gives an empty
    // string if the list is empty, so a failure shows up as a mismatch and not as a crash.
    EXPECT_EQ(editor->GetAnchorList(&edit).value(0), QStringLiteral("again"));
}

TEST_F(Services, TheCaretMovesToAPointAndToTheEnd)
{
    MlrRichEdit& edit = NewEditor();
    edit.resize(400, 1000); // no scrolling: viewport points are document points
    for (int i = 0; i < 5; ++i)
        Add(edit, Run(QStringLiteral("line %1").arg(i)), true);
    editor->MoveCarretToEnd(&edit);
    // characterCount includes the final paragraph separator, so the last place the caret can stand
    // is one less.
    EXPECT_EQ(edit.textCursor().position(), edit.Document().characterCount() - 1);
    editor->MoveCaretTo(&edit, 2, 2);
    EXPECT_EQ(edit.textCursor().blockNumber(), 0);
    const QTextBlock third = edit.Document().findBlockByNumber(3);
    const QRectF box = edit.Document().documentLayout()->blockBoundingRect(third);
    // Aims at the middle of the line, away from the borders, where rounding to whole pixels could
    // hit a neighbour.
    editor->MoveCaretTo(&edit, 2, int(box.center().y()));
    EXPECT_EQ(edit.textCursor().blockNumber(), 3);
}

TEST_F(Services, PictureProperties)
{
    const QString id = AddPicture(likPicture, QStringLiteral("Wide"), QImage(100, 50, QImage::Format_RGB32));
    MlrRichEdit& edit = NewEditor();
    Add(edit, Run(QStringLiteral("see ")), true);
    Add(edit, Picture(id));
    // "see " takes positions 0 to 3 and the picture one more, so 5 is just behind it; the picture
    // before the caret counts as the current one.
    CaretAt(edit, 5); // after the picture
    EXPECT_EQ(editor->GetCurrentPictureWidth(&edit), 100);
    EXPECT_EQ(editor->GetCurrentPictureHeight(&edit), 50);
    // The picture is 100 by 50. With proportions kept, a width of 200 gives a height of 100, and a
    // height of 25 then gives a width of 50.
    editor->SetCurrentPictureWidth(&edit, 200, true);
    EXPECT_EQ(editor->GetCurrentPictureWidth(&edit), 200);
    EXPECT_EQ(editor->GetCurrentPictureHeight(&edit), 100);
    editor->SetCurrentPictureHeight(&edit, 25, true);
    EXPECT_EQ(editor->GetCurrentPictureWidth(&edit), 50);
    editor->SetCurrentPictureWidth(&edit, 80, false);
    EXPECT_EQ(editor->GetCurrentPictureHeight(&edit), 25) << "without proportions the height stays";

    editor->SetCurrentPictureAltText(&edit, QStringLiteral("A wide picture"));
    editor->SetCurrentPictureBackColor(&edit, 0x102030);
    editor->SetCurrentPictureMarginLeftRight(&edit, 4);
    editor->SetCurrentPictureMarginTopBottom(&edit, 6);
    editor->SetCurrentPicturePadding(&edit, 2);
    editor->SetCurrentPictureVAlign(&edit, mlrVaRight);
    EXPECT_EQ(editor->GetCurrentPictureAltText(&edit), QStringLiteral("A wide picture"));
    EXPECT_EQ(editor->GetCurrentPictureBackColor(&edit), RichColor(0x102030));
    EXPECT_EQ(editor->GetCurrentPictureMarginLeftRight(&edit), 4);
    EXPECT_EQ(editor->GetCurrentPictureMarginTopBottom(&edit), 6);
    EXPECT_EQ(editor->GetCurrentPicturePadding(&edit), 2);
    EXPECT_EQ(editor->GetCurrentPictureVAlign(&edit), mlrVaRight);

    CaretAt(edit, 2); // in the text: no picture
    EXPECT_EQ(editor->GetCurrentPictureWidth(&edit), 0);
    // With the caret in text the setter has nothing to act on. Back at the picture the padding is
    // still 2, so the 9 did not land there.
    editor->SetCurrentPicturePadding(&edit, 9);
    CaretAt(edit, 5);
    EXPECT_EQ(editor->GetCurrentPicturePadding(&edit), 2);
}

TEST_F(Services, PictureChangesAreUndoable)
{
    const QString id = AddPicture(likPicture, QStringLiteral("Wide"), QImage(100, 50, QImage::Format_RGB32));
    // A control of its own, set up by the helper like the others, so that the undo limit can be
    // changed for this test alone.
    MlrRichEdit edit;
    helper->SetupEditorProperties(&edit);
    edit.SetUndoLimit(-1);
    Add(edit, Picture(id), true);
    CaretAt(edit, 1);
    editor->SetCurrentPictureWidth(&edit, 200, true);
    ASSERT_TRUE(edit.CanUndo());
    edit.Undo();
    // The getter reads the picture at the caret, so the caret is put behind it again, wherever the
    // undo has left it.
    CaretAt(edit, 1);
    EXPECT_EQ(editor->GetCurrentPictureWidth(&edit), 100);
}

TEST_F(Services, ParagraphBreaksBecomeLineBreaks)
{
    // A single paragraph has no break to convert and must come out unchanged.
    MlrRichEdit& one = NewEditor();
    Add(one, Run(QStringLiteral("only one")), true);
    editor->ConvertParagraphBreaksToLineBreaks(&one, false);
    EXPECT_EQ(one.Document().toPlainText(), QStringLiteral("only one"));

    MlrRichEdit& edit = NewEditor();
    ListStyle bullets;
    bullets.levels.push_back(ListLevel{});
    const int list = edit.Style().AppendList(bullets);
    Add(edit, Run(QStringLiteral("a")), true);
    Add(edit, Run(QStringLiteral("b")), true);
    for (const char* text : {"item 1", "item 2"}) {
        RichItem item = Run(QString::fromLatin1(text));
        item.list.listNo = list;
        Add(edit, item, true);
    }
    Add(edit, Run(QStringLiteral("c")), true);
    // Five paragraphs go in: a, b, item 1, item 2, c. A paragraph joins the one before it unless
    // it is itself a list item, so b joins a, both items stay apart, and c joins item 2, which
    // leaves three.
    editor->ConvertParagraphBreaksToLineBreaks(&edit, false);
    const QChar br(QChar::LineSeparator);
    EXPECT_EQ(edit.Document().blockCount(), 3) << "list paragraphs keep their own starts";
    EXPECT_EQ(edit.Document().findBlockByNumber(0).text(), QStringLiteral("a") + br + QStringLiteral("b"));
    EXPECT_EQ(edit.Document().findBlockByNumber(2).text(), QStringLiteral("item 2") + br + QStringLiteral("c"));
}

} // namespace
