// Inserting files: each readable kind lands at the caret as one undo step; what can't be
// read is reported and leaves the document as it was.
#include "RichActionsWorld.h"
#include "gui/platform/richactions/RichInsertActions.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>

namespace richactionstest {
namespace {

using namespace mlr::richtext;

// Gives the insert tests a short loaded document with the caret in its middle and a list that
// collects the panel's error messages. Tests write their input files into the temporary folder and
// call the insert methods of the actions with a path, so no file dialog is involved. The return
// value, the messages and the document's stream are then checked together.
class Insert : public RichActionsWorld {
protected:
    // The base has to be set up first, as the panel and the editor are used right after it.
    // Loading the stream also leaves nothing to undo, which a later test relies on. Position 6 is
    // just before "end".
    void SetUp() override
    {
        RichActionsWorld::SetUp();
        panel->OnError = [this](const QString& m) { errors << m; };
        Type({QStringLiteral("Start end")});
        edit->LoadFromStream(edit->SaveToStream());
        CaretAt(6);
    }
    // The file is closed when f goes out of scope, so the bytes are on disk before the caller
    // passes the path on. EXPECT is used because ASSERT can't stand in a function that returns a
    // value.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Fetches the action by name and casts it to its class; a different class would throw instead
    // of giving a null pointer.
    TrvActionInsertFile& File() { return dynamic_cast<TrvActionInsertFile&>(*A("TrvActionInsertFile")); }
};

TEST_F(Insert, EachKindOfFileLandsAtTheCaretAsOneStep)
{
    // A native stream of another document.
    MlrRichEdit other;
    QTextCursor oc = other.textCursor();
    InsertTypedText(oc, QStringLiteral("NATIVE"));
    struct Case {
        QString name;
        QByteArray bytes;
        QString expected;
    };
    // The expected text is only a piece of what arrives. "HTML page" runs across a plain and a
    // bold part, so the tags have to go while the space between the words stays.
    const Case cases[] = {
        {QStringLiteral("a.mlc"), other.SaveToStream(), QStringLiteral("NATIVE")},
        {QStringLiteral("a.rtf"), QByteArrayLiteral("{\\rtf1\\ansi {\\b RTFBOLD} text\\par}"), QStringLiteral("RTFBOLD")},
        {QStringLiteral("a.txt"), QByteArrayLiteral("PLAIN line"), QStringLiteral("PLAIN line")},
        {QStringLiteral("a.html"), QByteArrayLiteral("<html><body><p>HTML <b>page</b></p></body></html>"), QStringLiteral("HTML page")},
    };
    for (const Case& c : cases) {
        const QByteArray before = edit->SaveToStream();
        EXPECT_TRUE(File().InsertFile(*edit, Write(c.name, c.bytes))) << c.name.toStdString();
        EXPECT_TRUE(edit->Document().toPlainText().contains(c.expected)) << c.name.toStdString() << ": " << edit->Document().toPlainText().toStdString();
        // The old beginning has to be there still, so the file was added to the document and
        // didn't replace it.
        EXPECT_TRUE(edit->Document().toPlainText().startsWith(QStringLiteral("Start"))) << c.name.toStdString();
        // One undo has to remove the whole insertion, whatever number of paragraphs or styles it
        // brought. It also gives the next kind of file the same starting document.
        Run("TrvActionUndo");
        EXPECT_EQ(edit->SaveToStream(), before) << c.name.toStdString();
        // The undo may leave the caret elsewhere, so it is put back for the next case.
        CaretAt(6);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// An RTF picture that can't be decoded is left out, the rest inserted, and the author is
// told which picture went.
TEST_F(Insert, WhatTheRtfCouldntShowIsSaid)
{
    const QString path = Write(QStringLiteral("pict.rtf"), QByteArrayLiteral("{\\rtf1\\ansi KEPT {\\pict\\macpict\\picw2\\pich2\n00ff00ff} TEXT\\par}"));
    // A picture left out doesn't make the insertion fail: the result is still true, and the loss
    // is told through the one message checked below.
    EXPECT_TRUE(File().InsertFile(*edit, path));
    EXPECT_TRUE(edit->Document().toPlainText().contains(QStringLiteral("KEPT"))) << edit->Document().toPlainText().toStdString();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Macintosh PICT"))) << errors[0].toStdString();
}

TEST_F(Insert, WordDocumentsGoThroughLibreOffice)
{
    // A DOCX from the facade's own writer, read back through soffice's RTF.
    MlrRichEdit other;
    QTextCursor oc = other.textCursor();
    InsertTypedText(oc, QStringLiteral("From Word"));
    const QString docx = dir.filePath(QStringLiteral("w.docx"));
    DocxWriter w(other.Document(), other.Style(), other.hooks);
    ASSERT_TRUE(w.Write(docx));
    // The collected messages are printed on failure, as the return value alone doesn't say why the
    // conversion went wrong.
    EXPECT_TRUE(File().InsertFile(*edit, docx)) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(edit->Document().toPlainText().contains(QStringLiteral("From Word"))) << edit->Document().toPlainText().toStdString();
}

TEST_F(Insert, WhatCantBeReadIsReportedAndChangesNothing)
{
    const QByteArray before = edit->SaveToStream();
    // A folder with a document's extension exists and passes a test by name, but can't be read as
    // a file.
    QDir(dir.path()).mkdir(QStringLiteral("folder.rtf"));
    const QString cases[] = {
        Write(QStringLiteral("broken.mlc"), QByteArrayLiteral("\xA1\x63not a stream")),
        dir.filePath(QStringLiteral("folder.rtf")),
        dir.filePath(QStringLiteral("missing.txt")),
        Write(QStringLiteral("garbage.docx"), QByteArrayLiteral("PK\x03\x04 this is no zip")),
    };
    for (const QString& path : cases) {
        // Cleared for each case, so that exactly one message per failed file is counted and not
        // the sum.
        errors.clear();
        EXPECT_FALSE(File().InsertFile(*edit, path)) << path.toStdString();
        EXPECT_EQ(errors.size(), 1) << path.toStdString();
        EXPECT_EQ(edit->SaveToStream(), before) << path.toStdString();
    }
    // The enabled state is brought up to date before it is read. A disabled Undo shows that the
    // failed attempts left no step behind, not even an empty one that the stream comparison
    // couldn't see.
    panel->UpdateActions();
    EXPECT_FALSE(A("TrvActionUndo")->isEnabled());
}

TEST_F(Insert, PictureOnTheBaseLineKeepsItsFileName)
{
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString png = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(image.save(png));
    auto& action = dynamic_cast<TrvActionInsertPicture&>(*A("TrvActionInsertPicture"));
    // The default extension doesn't limit what can be inserted: the picture below is a PNG.
    EXPECT_EQ(action.DefaultExt, QStringLiteral("bmp"));
    ASSERT_TRUE(action.InsertPicture(*edit, png));
    // Right after the insertion the current item is the new picture, so it can be read without
    // searching for it.
    const RichItem item = edit->Item(edit->CurrentItem());
    EXPECT_EQ(item.kind, RichItemKind::Picture);
    EXPECT_EQ(item.picture.placement, PicturePlacement::Baseline);
    // The item keeps the absolute path of the file, not just its name.
    EXPECT_EQ(item.picture.imageFileName, QFileInfo(png).absoluteFilePath());
    // A name ending in .png isn't enough: content that can't be decoded gives false and one
    // message.
    EXPECT_FALSE(action.InsertPicture(*edit, Write(QStringLiteral("no.png"), "not a picture")));
    EXPECT_EQ(errors.size(), 1);
}

} // namespace
} // namespace richactionstest

namespace richactionstest {
namespace {

// Puts a link on existing words, edits it and removes it again, first through the standard form
// and then through a handler that takes its place. A link has two parts that must agree: the
// target on the item and the jump flag of its text style.
class Hyperlink : public RichActionsWorld {};

TEST_F(Hyperlink, StandardFormLinksTheSelectionAndEditsItAgain)
{
    Type({QStringLiteral("See the manual here")});
    SelectText(QStringLiteral("manual"));
    Answering<TrvHyperlinkForm>("richactions_hyperlink", [](TrvHyperlinkForm& f) {
        EXPECT_EQ(f.txtText->text(), QStringLiteral("manual"));
        EXPECT_TRUE(f.txtTarget->text().isEmpty());
        f.txtTarget->setText(QStringLiteral("https://example.org/manual"));
    });
    Run("TrvActionInsertHyperlink");
    // The selected word itself became the link, so the text must be the same as before, with
    // nothing inserted or doubled.
    EXPECT_EQ(edit->Document().toPlainText(), QStringLiteral("See the manual here"));
    const auto link = edit->Item(edit->CurrentItem());
    EXPECT_EQ(link.linkTarget, QStringLiteral("https://example.org/manual"));
    EXPECT_TRUE(edit->Style().Text(link.styleNo).jump);
    // At the link again: the form starts from it.
    CaretAt(10);
    // "manual" covers positions 8 to 14, so the caret at 10 is inside the link with nothing
    // selected, and the whole link is edited.
    Answering<TrvHyperlinkForm>("richactions_hyperlink_edit", [](TrvHyperlinkForm& f) {
        EXPECT_EQ(f.txtTarget->text(), QStringLiteral("https://example.org/manual"));
        f.txtTarget->setText(QStringLiteral("#details"));
    });
    Run("TrvActionInsertHyperlink");
    CaretAt(10);
    EXPECT_EQ(edit->Item(edit->CurrentItem()).linkTarget, QStringLiteral("#details"));
    EXPECT_EQ(edit->Document().toPlainText(), QStringLiteral("See the manual here"));
    // The program's own window takes the standard form's place.
    auto& action = dynamic_cast<TrvActionInsertHyperlink&>(*A("TrvActionInsertHyperlink"));
    bool asked = false;
    // The handler is asked with insertNew false because the caret is at a link. Returning false
    // cancels, so the link is still there for the next step.
    action.OnHyperlinkForm = [&](bool insertNew, QString&, QString&) {
        asked = true;
        EXPECT_FALSE(insertNew);
        return false;
    };
    Run("TrvActionInsertHyperlink");
    EXPECT_TRUE(asked);
    // An emptied target clears the link; the words stay.
    action.OnHyperlinkForm = [&](bool, QString&, QString& target) {
        target.clear();
        return true;
    };
    CaretAt(10);
    Run("TrvActionInsertHyperlink");
    EXPECT_EQ(edit->Document().toPlainText(), QStringLiteral("See the manual here"));
    CaretAt(10);
    const auto cleared = edit->Item(edit->CurrentItem());
    // Both parts of the link have to go: a style that still had the jump flag would leave a link
    // without a target.
    EXPECT_TRUE(cleared.linkTarget.isEmpty());
    EXPECT_FALSE(edit->Style().Text(cleared.styleNo).jump);
}

} // namespace
} // namespace richactionstest
