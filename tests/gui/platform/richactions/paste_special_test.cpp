// Paste special: the dialog lists what the clipboard offers and the control can read, and
// only the chosen format reaches the control.
#include "RichActionsWorld.h"

#include <QClipboard>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QTextBlock>

namespace richactionstest {
namespace {

// The RTF and the text say different things, so the document shows which one arrived.
const QByteArray kRtf = QByteArrayLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 From RTF \\b heavy\\b0  words\\par}");
const QString kText = QStringLiteral("From the text");

// Offer puts data on the clipboard, PasteAs runs the action and answers its dialog, and Plain,
// AnyBold and IsBold read from the document what arrived.
class PasteSpecial : public RichActionsWorld {
protected:
    void TearDown() override
    {
        // The clipboard belongs to the application and not to the fixture, so an offer left on it
        // would still be there for the next test.
        QApplication::clipboard()->clear();
        RichActionsWorld::TearDown();
    }
    static void Offer(const std::function<void(QMimeData&)>& fill)
    {
        // The clipboard takes ownership in setMimeData, so the object is created with a bare new
        // and must not be deleted here.
        auto* data = new QMimeData;
        fill(*data);
        QApplication::clipboard()->setMimeData(data);
    }
    static void OfferRtfAndText()
    {
        // Both formats sit on one QMimeData, because a second setMimeData would replace the first
        // offer instead of adding to it.
        Offer([](QMimeData& d) {
            d.setData(QStringLiteral("text/rtf"), kRtf);
            d.setText(kText);
        });
    }
    // Runs the action choosing caption (empty: Cancel); answers the captions listed.
    QStringList PasteAs(const QString& caption, const char* artifact = "richactions_paste_special")
    {
        // Filled through the reference in the answer while the action runs. If the dialog doesn't
        // come up the list stays empty, which a caller comparing it sees as a mismatch.
        QStringList listed;
        Answering<TrvPasteSpecialForm>(artifact, [&](TrvPasteSpecialForm& f) {
            for (int i = 0; i < f.lstFormats->count(); ++i)
                listed << f.lstFormats->item(i)->text();
            if (!caption.isEmpty()) {
                // An expectation and not an assertion: a caption that isn't offered is reported
                // with its name, and the captions gathered are still returned.
                EXPECT_TRUE(f.ChooseFormat(caption)) << caption.toStdString();
            }
        }, !caption.isEmpty());
        Run("TrvActionPasteSpecial");
        return listed;
    }
    QString Plain() const { return edit->Document().toPlainText(); }
    // Whether any run of the document is bold.
    bool AnyBold() const
    {
        // A fragment is a stretch of text with one character format, so testing each fragment once
        // covers each character. An empty document answers false too, so a test should also check
        // that text arrived.
        for (QTextBlock b = edit->Document().begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().fontWeight() >= QFont::Bold)
                    return true;
        return false;
    }
    bool IsBold(const QString& text) const
    {
        // The first fragment holding the text decides. Text that crosses a format change lies in
        // no single fragment: "heavy words" wouldn't be found once "heavy" alone is bold.
        for (QTextBlock b = edit->Document().begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().text().contains(text))
                    return it.fragment().charFormat().fontWeight() >= QFont::Bold;
        // Without this failure, EXPECT_FALSE(IsBold(...)) would pass for text that is missing
        // altogether.
        ADD_FAILURE() << "no run holds " << text.toStdString();
        return false;
    }
};

// With both formats on offer, a paste that took the RTF in spite of the choice would bring the
// word "RTF" and a bold run, and each has its own check.
TEST_F(PasteSpecial, PlainTextBringsOnlyTheTextUnformatted)
{
    OfferRtfAndText();
    PasteAs(QStringLiteral("Plain text"));
    EXPECT_TRUE(Plain().contains(kText)) << Plain().toStdString();
    EXPECT_FALSE(Plain().contains(QStringLiteral("RTF"))) << Plain().toStdString();
    EXPECT_FALSE(AnyBold());
}

TEST_F(PasteSpecial, RtfKeepsBoldAndIsOneUndoStep)
{
    OfferRtfAndText();
    PasteAs(QStringLiteral("Rich Text Format (RTF)"));
    // In the source, the first space after \b0 ends the control word and the second belongs to the
    // text, so exactly one space stands between "heavy" and "words".
    EXPECT_TRUE(Plain().contains(QStringLiteral("From RTF heavy words"))) << Plain().toStdString();
    EXPECT_FALSE(Plain().contains(kText));
    EXPECT_TRUE(IsBold(QStringLiteral("heavy")));
    EXPECT_FALSE(IsBold(QStringLiteral("words")));
    // The document was empty before the paste, so a single undo has to empty it again. Text and
    // formatting inserted as separate steps would leave something behind.
    edit->Undo();
    EXPECT_TRUE(Plain().isEmpty()) << Plain().toStdString();
}

TEST_F(PasteSpecial, CancelChangesNothing)
{
    Type({QStringLiteral("Kept as it is")});
    OfferRtfAndText();
    // Compared with the state before the dialog and not with a fixed value, since typing may have
    // left a step to undo.
    const bool couldUndo = edit->CanUndo();
    PasteAs(QString());
    EXPECT_EQ(Plain(), QStringLiteral("Kept as it is"));
    EXPECT_EQ(edit->CanUndo(), couldUndo);
}

TEST_F(PasteSpecial, ListsOnlyTheFormatsOffered)
{
    // QImage leaves the pixels of a new image uninitialised, hence the fill.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QByteArray native = [this] {
        // The control's own copy gives its native stream.
        edit->SetOptions(edit->Options() | mlr::richtext::RichOption::CopyNative);
        Type({QStringLiteral("Native words")});
        // One word of the two is selected, so the stream holds "Native" alone, which is what the
        // paste at the end expects.
        SelectText(QStringLiteral("Native"));
        edit->copy();
        return QApplication::clipboard()->mimeData()->data(QString::fromLatin1(mlr::richtext::kNativeMimeType));
    }();
    // An empty stream would make the last case and its paste meaningless, so the test stops here.
    ASSERT_FALSE(native.isEmpty()) << "the control copies no native stream";
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        QStringList listed;
    };
    // The lists are compared in order as well as content. The pastes after the loop pick cases[3]
    // and cases[4] by position, so a new case belongs at the end.
    const std::vector<Case> cases = {
        {"text", [](QMimeData& d) { d.setText(kText); }, {QStringLiteral("Plain text")}},
        {"rtf under its other type",
         [](QMimeData& d) { d.setData(QStringLiteral("application/rtf"), kRtf); },
         {QStringLiteral("Rich Text Format (RTF)")}},
        {"html and text",
         [](QMimeData& d) {
             d.setHtml(QStringLiteral("<b>x</b>"));
             d.setText(QStringLiteral("x"));
         },
         {QStringLiteral("HTML"), QStringLiteral("Plain text")}},
        {"picture", [&](QMimeData& d) { d.setImageData(picture); }, {QStringLiteral("Picture")}},
        {"native and text",
         [&](QMimeData& d) {
             d.setData(QString::fromLatin1(mlr::richtext::kNativeMimeType), native);
             d.setText(kText);
         },
         {QStringLiteral("Manulore Format"), QStringLiteral("Plain text")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Offer(c.fill);
        // The empty caption cancels the dialog, so no case pastes anything.
        EXPECT_EQ(PasteAs(QString(), "richactions_paste_special_cases"), c.listed);
    }
    // The chosen picture arrives as a picture item, the native stream as its text.
    Offer(cases[3].fill);
    // Clearing first lets the next check compare the whole document with what was pasted.
    edit->clear();
    PasteAs(QStringLiteral("Picture"), "richactions_paste_special_cases");
    // Qt's plain text shows an inline object as this one character, so equality means one object
    // and no text beside it.
    EXPECT_EQ(Plain(), QString(QChar::ObjectReplacementCharacter));
    Offer(cases[4].fill);
    edit->clear();
    PasteAs(QStringLiteral("Manulore Format"), "richactions_paste_special_cases");
    EXPECT_EQ(Plain(), QStringLiteral("Native"));
    // Nothing the control can read: the action is off.
    Offer([](QMimeData& d) { d.setData(QStringLiteral("application/x-unknown"), "data"); });
    panel->UpdateActions();
    EXPECT_FALSE(A("TrvActionPasteSpecial")->isEnabled());
}

TEST_F(PasteSpecial, GermanTexts)
{
    OfferRtfAndText();
    panel->SetLanguage(RichActionLanguage::German);
    EXPECT_EQ(A("TrvActionPasteSpecial")->text(), QStringLiteral("Inhalte einfügen..."));
    QString title;
    Answering<TrvPasteSpecialForm>("richactions_paste_special_de", [&](TrvPasteSpecialForm& f) {
        // Read while the dialog is open, so setting the language back to English below doesn't
        // affect it.
        title = f.windowTitle();
        EXPECT_TRUE(f.ChooseFormat(QStringLiteral("Unformatierter Text")));
    });
    Run("TrvActionPasteSpecial");
    panel->SetLanguage(RichActionLanguage::English);
    EXPECT_EQ(title, QStringLiteral("Inhalte einfügen"));
    EXPECT_EQ(Plain(), kText);
}

} // namespace
} // namespace richactionstest
