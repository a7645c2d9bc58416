// The report template pages of the template editor headless: page size, orientation and
// margins written to "template.info" (read back with Python's configparser), headers and
// footers, the cover page through the content editor's seam, the level previews with
// their lines, the text layout dialog in both modes, and a standard template shown
// read-only. Screenshots of the five pages and the dialog go to build/test-artifacts/.
#include "TemplateEditorWorld.h"

#include "gui/generation/TMlrReportLevelPreview.h"
#include "gui/generation/TMlrReportPages.h"
#include "gui/generation/TwinEditTemplate.h"
#include "gui/generation/TwinReportTemplateTextLayout.h"
#include "gui/platform/forms/TMlrColorDialog.h"
#include "tests/support/TestArtifacts.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using namespace tpledtest;

// Runs the work on the text layout dialog once it is shown modally.
void OnTextLayout(const std::function<void(TwinReportTemplateTextLayout&)>& aWork)
{
    // Queued before the dialog exists: the click that opens it blocks in the dialog's own event
    // loop, and the timer fires there. So call this just before that click. The work is copied
    // into the lambda because this function has returned by then.
    QTimer::singleShot(0, [aWork] {
        auto* d = qobject_cast<TwinReportTemplateTextLayout*>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "no text layout dialog";
            return;
        }
        // The work has to close the dialog itself, with a button or a key, or the click that
        // opened it doesn't return.
        aWork(*d);
    });
}

// The tests rely on these values. "Foo" is an unknown paper size, so the custom size of 5.5 x 8
// applies. "owner" and [notes] are keys the editor doesn't know and has to keep. The three
// toclevel sections differ in numbering, indent and page number, so that each preview line shows
// another setting.
const char* const kBookInfo = "[config]\nname=Book\ncategory=Documents\nextension=pdf\nPageSize=Foo\nPageWidth=5.5\nPageHeight=8\n"
                              "owner=keep\n\n[notes]\nx=1\n\n[HeadersAndFooters]\nfooter-EvenAsDefault=0\n\n"
                              "[toclevel1]\nNumberingFormat=R.r n.a\n\n[toclevel2]\nIndentLeft=40\nSpaceBefore=6\n\n[toclevel3]\nShowPageNumber=0\nIndentLeft=15\n\n"
                              "[level1]\nNumberingFormat=n\nShowPageNumber=1\n";

// Opens the editor on the user template "Book", with a standard "Default" beside it for the
// read-only test. Tests work through the real controls and then look at the presenter, the model
// or the files on disk.
class ReportPagesTest : public TemplateEditorTest {
protected:
    void SetUp() override
    {
        // Runs first because the folders, the templates and the presenter used below come from the
        // base.
        TemplateEditorTest::SetUp();
        ASSERT_TRUE(WriteFile(system + "/pdf/default/template.info", "[config]\nname=Default\ncategory=Documents\nextension=pdf\n"));
        book = user + "/pdf/Book/";
        ASSERT_TRUE(WriteFile(book + "template.info", kBookInfo));
        // The documents hold plain marker text, so a later comparison shows whether a file was
        // touched. No cover document is written, which lets one test check that it appears and
        // another that it doesn't.
        ASSERT_TRUE(WriteFile(book + "header-default.mlc", "opaque header bytes"));
        ASSERT_TRUE(WriteFile(book + "footer-even.mlc", "opaque even footer"));
        win = std::make_unique<TwinEditTemplate>(nullptr, templates.get());
        // The window has a presenter of its own. Sharing the fixture's Notify sends its questions
        // and errors to "messages" and answers them without a dialog.
        win->Presenter().Notify = presenter->Notify;
        win->show();
        Flush();
        Select("Book", "pdf");
    }
    void TearDown() override
    {
        // The window holds a plain pointer to the templates, so it goes before the base tears them
        // down.
        win.reset();
        // This hook and the colour runner below outlive the test, and the lambdas put there
        // capture the test's locals by reference. They are cleared here so that a later test can't
        // call into a finished one.
        EditTemplateHooks().editDocument = nullptr;
        mlr::forms::TMlrColorDialog::Runner() = nullptr;
        TemplateEditorTest::TearDown();
    }
    void Select(const QString& aName, const QString& aKind)
    {
        // The entry's index in the presenter is also its row in the combo box.
        win->cmbTemplate->setCurrentIndex(win->Presenter().FindEntry(aName, aKind));
        Flush();
    }
    TMlrReportPages& Pages() { return win->ReportPages(); }
    TMlrReportPages::PartControls& Part(TMlrReportPart aPart, TMlrReportPartCase aCase) { return Pages().Parts[{aPart, aCase}]; }
    // The model as saving would write it, into a copy of the template's file.
    QString SavedModelMd5(const QString& aName)
    {
        // The copy starts from kBookInfo each time, so two hashes differ only if the model does.
        // The template's own file isn't touched, and different names keep the copies apart.
        const QString copy = dir.filePath(aName + "/template.info");
        EXPECT_TRUE(WriteFile(copy, kBookInfo));
        win->Presenter().ReportTemplate().SaveToIniFile(copy);
        return Md5(copy);
    }

    QString book;
    std::unique_ptr<TwinEditTemplate> win;
};

TEST_F(ReportPagesTest, PageSettingsAreWrittenOnSaveAndOtherKeysStay)
{
    ASSERT_EQ(win->cmbTemplate->currentText(), "[pdf] Book");
    ASSERT_EQ(win->lbGallery->count(), 5);
    const QStringList gallery = {"Page settings\nPage sizes and orientation", "Cover page\nLayout and content of the cover page",
                                 "Headers / Footers\nHeaders and footers settings", "Table of contents\nFont and paragraph settings",
                                 "Topic titles\nFont and paragraph settings"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(win->lbGallery->item(i)->text(), gallery[i]);
    auto& p = Pages();
    EXPECT_EQ(p.cmbPaperSize->count(), 41);
    EXPECT_EQ(p.cmbPaperSize->itemText(0), "A3");
    EXPECT_EQ(p.cmbPaperSize->itemText(35), "ps10X14");
    EXPECT_EQ(p.cmbPaperSize->currentText(), "Custom") << "an unknown size";
    EXPECT_TRUE(p.edCustomWidth->isEnabled());
    EXPECT_DOUBLE_EQ(p.edCustomWidth->value(), 5.5);
    EXPECT_TRUE(p.rbPortrait->isChecked());
    // kBookInfo has no margin keys, so this is the model's default.
    EXPECT_EQ(p.edMargins[TMlrReportPageValue::MarginTop]->value(), 80);
    EXPECT_FALSE(win->Presenter().Modified()) << "filling the pages changes nothing";

    win->ShowPage(TMlrTemplatePageId::tpPageSettings);
    EXPECT_EQ(win->lbGallery->currentRow(), 0) << "showing a page checks its gallery item";
    // A named size fixes both dimensions, which is why the custom boxes are disabled. The earlier
    // "Foo" counted as custom and left them enabled with 5.5.
    p.cmbPaperSize->setCurrentText("A4");
    EXPECT_FALSE(p.edCustomWidth->isEnabled());
    EXPECT_FALSE(p.edCustomHeight->isEnabled());
    EXPECT_TRUE(win->Presenter().Modified());
    p.rbLandscape->click();
    p.edMargins[TMlrReportPageValue::MarginTop]->setValue(2);
    // The box clamps -5 to 0, and the 0 is what the saved file has to hold further down.
    p.edMargins[TMlrReportPageValue::MarginBottom]->setValue(-5);
    EXPECT_EQ(p.edMargins[TMlrReportPageValue::MarginBottom]->value(), 0) << "never negative";
    EXPECT_EQ(IniValue(book + "template.info", "config", "PageSize"), "Foo") << "nothing written before saving";
    win->btnSave->click();
    Flush();
    EXPECT_FALSE(win->isVisible());
    // Four edited keys come back with their new values, and four others, two of them unknown to
    // the editor, with their old ones. So saving updates the file in place and doesn't write it
    // anew from the model.
    EXPECT_EQ(IniValues(book + "template.info", {"config/PageSize", "config/Landscape", "config/MarginTop", "config/MarginBottom",
                                                 "config/name", "config/owner", "config/category", "notes/x"}),
              QStringList({"A4", "1", "2", "0", "Book", "keep", "Documents", "1"}))
        << "the edited keys, and those of other parts of the system unchanged";
}

TEST_F(ReportPagesTest, SavingWithoutTheInfoFileIsAnErrorAndWritesNothing)
{
    Pages().rbLandscape->click();
    // Saving needs an existing "template.info", since it merges into it. With the file gone the
    // save is refused and doesn't create a new one, which would lack the name and category.
    ASSERT_TRUE(QFile::remove(book + "template.info"));
    messages.clear();
    win->btnSave->click();
    Flush();
    EXPECT_TRUE(win->isVisible()) << "the edits stay in the window";
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "An error occurred while saving the template: "
                           "Template.info file doesn't exist or is not writable for this template");
    EXPECT_TRUE(win->Presenter().Modified());
    EXPECT_FALSE(QFileInfo::exists(book + "template.info"));
    // The documents aren't written either, so a refused save leaves no half-saved template behind.
    EXPECT_FALSE(QFileInfo::exists(book + "cover.mlc"));
}

TEST_F(ReportPagesTest, PaperSizeNamesSelectTheirEntry)
{
    // Each pair is the stored name and the entry shown for it. Matching ignores case, so "a4"
    // finds "A4" and "PS11x17" finds "ps11X17". An empty or unknown name falls back to "Custom".
    const std::pair<const char*, const char*> cases[] = {{"", "Custom"}, {"Foo", "Custom"}, {"a4", "A4"},
                                                         {"PS11x17", "ps11X17"}, {"Custom", "Custom"}, {"Tabloid", "Tabloid"}};
    TMlrReportPagesPresenter& r = win->ReportPresenter();
    for (const auto& [stored, shown] : cases) {
        // Sets the model directly, past the combo box, so that only the lookup from stored name to
        // index is tested.
        r.Model().PageInfo().SetPaperSize(QString::fromUtf8(stored));
        EXPECT_EQ(TMlrReportPagesPresenter::PaperSizeNames()[r.PaperSizeIndex()], QString::fromUtf8(shown)) << stored;
        // The QByteArray makes this a comparison of text; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(r.CustomSizeEnabled(), QByteArray(shown) == "Custom") << stored;
    }
}

TEST_F(ReportPagesTest, HeadersFootersAndTheCover)
{
    auto& evenFooter = Part(TMlrReportPart::Footer, TMlrReportPartCase::EvenPages);
    auto& firstHeader = Part(TMlrReportPart::Header, TMlrReportPartCase::FirstPage);
    // The file's flag has the opposite sense of the box: EvenAsDefault=0 means the even pages have
    // a footer of their own, so "specific" is checked.
    ASSERT_TRUE(evenFooter.chkSpecific->isChecked()) << "footer-EvenAsDefault=0";
    EXPECT_TRUE(evenFooter.btnEdit->isEnabled());
    EXPECT_TRUE(evenFooter.btnClear->isEnabled());
    EXPECT_FALSE(firstHeader.chkSpecific->isChecked());
    EXPECT_FALSE(firstHeader.btnEdit->isEnabled());
    EXPECT_FALSE(firstHeader.btnClear->isEnabled());
    EXPECT_TRUE(Part(TMlrReportPart::Header, TMlrReportPartCase::Default).btnEdit->isEnabled());

    // Unticking goes back to the default footer and will be saved as footer-EvenAsDefault=1.
    // Ticking the first header below is saved as header-FirstAsDefault=0.
    evenFooter.chkSpecific->click();
    EXPECT_FALSE(evenFooter.btnEdit->isEnabled());
    EXPECT_FALSE(evenFooter.btnClear->isEnabled());
    firstHeader.chkSpecific->click();
    EXPECT_TRUE(firstHeader.btnEdit->isEnabled());

    // The content editor: not in snippet mode; only OK changes the document.
    QByteArray* edited = nullptr;
    int answer = mrCancel;
    // Stands in for the content editor. It notes the address of the document it was given, which
    // shows that the right part was passed, and changes it only when the answer is OK. The answer
    // is captured by reference, so the test can switch it between clicks.
    EditTemplateHooks().editDocument = [&](QWidget* anOwner, QByteArray& aDocument) {
        EXPECT_EQ(anOwner, win.get());
        edited = &aDocument;
        if (answer == mrOk)
            aDocument = "new cover";
        return answer;
    };
    // Clears the modified state left by the box clicks, so the checks below show the effect of the
    // content editor alone. Saving through the presenter leaves the window open.
    win->Presenter().Save();
    ASSERT_FALSE(win->Presenter().Modified());
    Pages().btnEditCover->click();
    EXPECT_EQ(edited, &win->Presenter().ReportTemplate().Cover().CoverRVF());
    EXPECT_FALSE(win->Presenter().Modified()) << "cancelled";
    answer = mrOk;
    Pages().btnEditCover->click();
    EXPECT_TRUE(win->Presenter().Modified());
    // The answer is still OK, so this header gets the same text as the cover; only the address
    // matters here.
    firstHeader.btnEdit->click();
    EXPECT_EQ(edited, &win->Presenter().ReportTemplate().HeadersInfo().FirstPageRVF());

    Part(TMlrReportPart::Header, TMlrReportPartCase::Default).btnClear->click();
    win->ShowPage(TMlrTemplatePageId::tpHeadersFooters);
    Shot(win.get(), "template_editor_report_headers_footers");
    win->btnSave->click();
    Flush();
    EXPECT_FALSE(win->isVisible());
    EXPECT_EQ(IniValues(book + "template.info", {"HeadersAndFooters/footer-EvenAsDefault", "HeadersAndFooters/header-FirstAsDefault"}),
              QStringList({"1", "0"}));
    // Clearing empties the document but keeps its file: wc prints "0" followed by the path, and
    // the section takes the part before the first space.
    EXPECT_EQ(tpledtest::Run("wc", {"-c", book + "header-default.mlc"}).section(QLatin1Char(' '), 0, 0), "0");
    EXPECT_EQ(tpledtest::Run("cat", {book + "cover.mlc"}), "new cover");
    EXPECT_EQ(tpledtest::Run("cat", {book + "footer-even.mlc"}), "opaque even footer") << "an unused document is kept";
}

TEST_F(ReportPagesTest, PreviewLines)
{
    struct Case {
        TTextLayoutMode mode;
        int level;
        const char* text;
        const char* number;
    };
    const Case cases[] = {
        {TTextLayoutMode::tlmToc, 0, "I.ii 3.d  Level 1", "123"},
        {TTextLayoutMode::tlmToc, 1, " Level 2", "123"},
        {TTextLayoutMode::tlmToc, 2, " Level 3", ""},
        {TTextLayoutMode::tlmTitle, 0, "4  Title level 1", ""},
        {TTextLayoutMode::tlmTitle, 8, " Title level 9", ""},
    };
    for (const Case& c : cases) {
        TMlrReportLevelPreview* preview = c.mode == TTextLayoutMode::tlmToc ? Pages().pbTocPreview : Pages().pbTitlePreview;
        ASSERT_EQ(preview->Lines().size(), 9u);
        const TMlrReportPreviewLine& line = preview->Lines()[static_cast<size_t>(c.level)];
        EXPECT_EQ(line.Text, QString::fromUtf8(c.text));
        EXPECT_EQ(line.PageNumber, QString::fromUtf8(c.number)) << c.text;
        // The tag is the level counted from 0, the same index a click on the line passes on.
        EXPECT_EQ(line.Tag, c.level);
    }
    // The leader fills the line up to the number; a line without number has none.
    win->ShowPage(TMlrTemplatePageId::tpTocLevels);
    // The lines are measured when the page has been laid out, so the rectangles are read after
    // this.
    Flush();
    // Only a lower bound, because the exact count depends on the font's widths.
    EXPECT_GT(Pages().pbTocPreview->LeaderCount(0), 10);
    const QRect first = Pages().pbTocPreview->ParagraphRect(0), second = Pages().pbTocPreview->ParagraphRect(1);
    // toclevel2 has IndentLeft=40 and toclevel1 none, so the left edges lie 40 apart. Its
    // SpaceBefore=6 is the gap checked below.
    EXPECT_EQ(second.left() - first.left(), 40) << "the left indent";
    EXPECT_EQ(second.right(), first.right()) << "both end at the right edge";
    EXPECT_GE(second.top() - first.bottom(), 6) << "the space before";
    EXPECT_EQ(Pages().pbTocPreview->LeaderCount(2), 0);
    // Redrawn at another width: the lines are as wide as the preview.
    const int before = Pages().pbTocPreview->ParagraphRect(0).width();
    // The first width was copied before this, since the rectangles are computed again for the new
    // size.
    win->resize(win->width() + 200, win->height());
    Flush();
    EXPECT_GT(Pages().pbTocPreview->ParagraphRect(0).width(), before);
}

TEST_F(ReportPagesTest, ClickingALevelEditsItInTheTextLayoutDialog)
{
    win->ShowPage(TMlrTemplatePageId::tpTocLevels);
    Flush();
    TMlrReportLevelPreview* preview = Pages().pbTocPreview;
    const QRect level3 = preview->ParagraphRect(2);
    ASSERT_FALSE(level3.isEmpty());
    EXPECT_EQ(preview->LevelAt(level3.center()), 2);
    // A point just above the bottom edge lies below the ninth line; -1 means no level.
    EXPECT_EQ(preview->LevelAt(QPoint(2, preview->height() - 2)), -1);

    // A click outside the lines and tags outside 0 to 8 are ignored.
    auto& r = win->ReportPresenter();
    // The real dialog callback is kept and put back below, because the later part of the test
    // needs it. Until then a counter takes its place, so a wrongly accepted click is counted and
    // doesn't block in a modal dialog.
    const auto dialog = r.EditTextLayout;
    int opened = 0;
    r.EditTextLayout = [&](TMlrReportTemplateFontInfo&, TTextLayoutMode) {
        ++opened;
        return int(mrCancel);
    };
    QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(2, preview->height() - 2));
    EXPECT_FALSE(r.EditLevel(TTextLayoutMode::tlmToc, 9));
    EXPECT_FALSE(r.EditLevel(TTextLayoutMode::tlmTitle, -1));
    EXPECT_EQ(opened, 0);
    r.EditTextLayout = dialog;

    const QString saved = SavedModelMd5("before");
    // Both start at the opposite of what is expected, so the checks fail if the work on the dialog
    // didn't run.
    bool tocMode = false, alignmentShown = true;
    OnTextLayout([&](TwinReportTemplateTextLayout& d) {
        tocMode = d.grpPageNumber->isVisible();
        alignmentShown = d.pnlAlignment->isVisible() || d.chkPageBreakBefore->isVisible();
        EXPECT_EQ(d.HeaderTitle(), "Specify the text layout");
        EXPECT_EQ(d.HeaderSubtitle(), "Adjust font, paragraph and border settings.");
        EXPECT_EQ(d.windowTitle(), "Text layout");
        EXPECT_FALSE(d.chkShowPageNumber->isChecked()) << "toclevel3 has no page number";
        EXPECT_EQ(d.edIndentLeft->text(), "15");
        // Three kinds of input: a size that isn't a number falls back to 10, an empty indent
        // becomes 0, and a proper number is taken as it is.
        d.cmbSize->setEditText("abc");
        d.edIndentLeft->clear();
        d.edSpaceAfter->setText("7");
        Shot(&d, "report_text_layout_toc");
        d.btnOk->click();
    });
    // Returns only after the dialog has closed, so the model can be read right below.
    QTest::mouseClick(preview, Qt::LeftButton, {}, level3.center());
    EXPECT_TRUE(tocMode);
    EXPECT_FALSE(alignmentShown);
    TMlrReportTemplate& m = win->Presenter().ReportTemplate();
    const TMlrReportTemplateFontInfo& edited = *m.FontForTocLevels().Items()[2];
    // The 10 is the fallback for "abc"; the untouched levels checked in the loop have the default
    // of 12.
    EXPECT_EQ(edited.Size, 10);
    EXPECT_EQ(edited.IndentLeft, 0);
    EXPECT_EQ(edited.SpaceAfter, 7);
    EXPECT_EQ(edited.ItemName, "toclevel3");
    // The neighbours on both sides, the first and the last level: the edit must reach the clicked
    // level and no other.
    for (int i : {0, 1, 3, 8}) {
        EXPECT_EQ(m.FontForTocLevels().Items()[static_cast<size_t>(i)]->SpaceAfter, 0) << i;
        EXPECT_EQ(m.FontForTocLevels().Items()[static_cast<size_t>(i)]->Size, 12) << i;
    }
    EXPECT_TRUE(win->Presenter().Modified());
    EXPECT_NE(SavedModelMd5("after"), saved);

    // Many edits, then Esc: the model as it was, byte for byte.
    const QString edits = SavedModelMd5("edits");
    QList<QColor> chosen = {QColor(0x12, 0x34, 0x56), QColor(0xff, 0xee, 0xcc)};
    // Replaces the running of the colour dialog: each call takes the next colour and accepts it.
    // The first Choose gets the text colour, the second the background; the list holds exactly
    // these two.
    mlr::forms::TMlrColorDialog::Runner() = [&chosen](QColorDialog& c) {
        c.setCurrentColor(chosen.takeFirst());
        return true;
    };
    win->ShowPage(TMlrTemplatePageId::tpTitleLevels);
    Flush();
    OnTextLayout([&](TwinReportTemplateTextLayout& d) {
        EXPECT_FALSE(d.grpPageNumber->isVisible());
        EXPECT_TRUE(d.pnlAlignment->isVisible());
        EXPECT_TRUE(d.chkPageBreakBefore->isVisible());
        d.cmbSize->setEditText("30");
        d.btnBold->click();
        d.btnItalic->click();
        d.btnAlignJustify->click();
        d.btnColor->Choose();
        d.btnBackgroundColor->Choose();
        d.edIndentRight->setText("40");
        d.cmbNumberingFormat->setEditText("A) n.n-n/");
        d.chkPageBreakBefore->click();
        d.btnBorderTop->click();
        d.btnBorderLeft->click();
        d.edBorderSize->setText("3");
        d.edBorderOffsetLeft->setText("x");
        // Shows that the edits did reach the dialog's model. Without this, an unchanged template
        // after Esc would prove nothing. The colour 0x123456 has red in the highest byte, as built
        // from 12, 34 and 56.
        EXPECT_TRUE(d.model.Modified());
        EXPECT_EQ(d.model.FontInfo().Color, TMlrReportColor(0x123456));
        Shot(&d, "report_text_layout_title");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    const QRect title1 = Pages().pbTitlePreview->ParagraphRect(0);
    QTest::mouseClick(Pages().pbTitlePreview, Qt::LeftButton, {}, title1.center());
    // The dialog edits a copy of the level and hands it back only on OK, so Esc has nothing to
    // undo.
    EXPECT_EQ(SavedModelMd5("cancelled"), edits);
}

TEST_F(ReportPagesTest, TheDialogsControlsSetTheirFields)
{
    TMlrReportTemplateFontInfo info(QStringLiteral("level2"));
    // Set on purpose, to show that title mode leaves the number out of the preview; the same level
    // loaded in contents mode at the end shows "123".
    info.ShowPageNumber = true;
    TwinReportTemplateTextLayout d;
    // The dialog isn't run here. Loading fills the controls, and each change to them goes straight
    // to the dialog's model.
    d.Load(info, TTextLayoutMode::tlmTitle);
    EXPECT_TRUE(d.model.PreviewLine().PageNumber.isEmpty()) << "a title never shows a page number";
    EXPECT_EQ(d.model.PreviewLine().Text, "Topic title preview");
    const std::pair<QToolButton*, TMlrHorizontalAlignment> aligns[] = {{d.btnAlignLeft, TMlrHorizontalAlignment::hhaLeft},
                                                                        {d.btnAlignCenter, TMlrHorizontalAlignment::hhaCenter},
                                                                        {d.btnAlignRight, TMlrHorizontalAlignment::hhaRight},
                                                                        {d.btnAlignJustify, TMlrHorizontalAlignment::hhaJustify}};
    for (const auto& [button, value] : aligns) {
        button->click();
        EXPECT_EQ(static_cast<int>(d.model.FontInfo().Align), static_cast<int>(value)) << button->text().toStdString();
    }
    EXPECT_EQ(static_cast<int>(TMlrHorizontalAlignment::hhaCenter), 2);
    // Pairs each edit with the field it has to set, as a pointer to member, so an edit wired to a
    // neighbour's field is found.
    const std::pair<QLineEdit*, int TMlrReportTemplateFontInfo::*> pixels[] = {
        {d.edIndentLeft, &TMlrReportTemplateFontInfo::IndentLeft},
        {d.edIndentRight, &TMlrReportTemplateFontInfo::IndentRight},
        {d.edSpaceBefore, &TMlrReportTemplateFontInfo::SpaceBefore},
        {d.edSpaceAfter, &TMlrReportTemplateFontInfo::SpaceAfter},
        {d.edBorderSize, &TMlrReportTemplateFontInfo::BorderSize},
        {d.edBorderOffsetTop, &TMlrReportTemplateFontInfo::BorderOffsetTop},
        {d.edBorderOffsetBottom, &TMlrReportTemplateFontInfo::BorderOffsetBottom},
        {d.edBorderOffsetLeft, &TMlrReportTemplateFontInfo::BorderOffsetLeft},
        {d.edBorderOffsetRight, &TMlrReportTemplateFontInfo::BorderOffsetRight}};
    for (const auto& [edit, field] : pixels) {
        // Spaces around the number are ignored. "1.5" isn't a whole number and gives 0, not 1,
        // which also shows that the field follows the second change.
        edit->setText(" 17 ");
        EXPECT_EQ(d.model.FontInfo().*field, 17) << edit->objectName().toStdString();
        edit->setText("1.5");
        EXPECT_EQ(d.model.FontInfo().*field, 0) << edit->objectName().toStdString();
    }
    // Unlike the pixel fields, a size that can't be read becomes 10. "12pt" counts as unreadable
    // and isn't cut to 12, while the leading space in " 9" does no harm.
    const std::pair<const char*, int> sizes[] = {{"14", 14}, {"", 10}, {"12pt", 10}, {" 9", 9}};
    for (const auto& [text, size] : sizes) {
        d.cmbSize->setEditText(QString::fromUtf8(text));
        EXPECT_EQ(d.model.FontInfo().Size, size) << text;
    }
    EXPECT_EQ(TwinReportTemplateTextLayoutModel::NumberingFormats().size(), 9);
    d.cmbNumberingFormat->setCurrentIndex(7);
    EXPECT_EQ(d.model.FontInfo().NumberingFormat, "R.r n.a");
    EXPECT_EQ(d.model.PreviewLine().Text, "I.ii 3.d Topic title preview");
    d.btnBackgroundColor->menu()->actions()[1]->trigger();
    EXPECT_FALSE(d.model.FontInfo().BackgroundColor.has_value());
    // Changes only the dialog's copy. "info" still has the dot, which the second Load brings back.
    d.edLeaderChar->setText("-");
    d.Load(info, TTextLayoutMode::tlmToc);
    EXPECT_EQ(d.model.PreviewLine().PageNumber, "123");
    EXPECT_EQ(d.model.PreviewLine().Leader, ".") << "loading starts again from the level";
}

TEST_F(ReportPagesTest, AStandardTemplateIsReadOnly)
{
    Select("Default", "pdf");
    ASSERT_EQ(win->cmbTemplate->currentText(), "[pdf] Default (Standard)");
    auto& p = Pages();
    std::vector<QWidget*> controls = {p.cmbPaperSize, p.edCustomWidth, p.edCustomHeight, p.rbPortrait, p.rbLandscape,
                                      p.btnEditCover, p.pbTocPreview, p.pbTitlePreview};
    for (const auto& [value, box] : p.edMargins)
        controls.push_back(box);
    // The default parts have no "specific" box, so its pointer is null and is left out.
    for (const auto& [key, c] : p.Parts)
        for (QWidget* w : {static_cast<QWidget*>(c.chkSpecific), static_cast<QWidget*>(c.btnEdit), static_cast<QWidget*>(c.btnClear)})
            if (w)
                controls.push_back(w);
    // Eight single controls and six margins. Two parts with three cases each give six edit and six
    // clear buttons, but only four boxes, as the two default cases have none. The count guards
    // against a loop that checks too little.
    ASSERT_EQ(controls.size(), 8u + 6u + 4u + 6u + 6u);
    for (QWidget* w : controls)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    win->ShowPage(TMlrTemplatePageId::tpPageSettings);
    Shot(win.get(), "template_editor_report_standard");
    // Nothing reaches the model through the presenter either.
    auto& r = win->ReportPresenter();
    // These calls go past the disabled controls, so the presenter has to refuse them itself;
    // otherwise a standard template would become modified.
    r.SetPaperSizeIndex(0);
    r.SetLandscape(true);
    r.SetPageValue(TMlrReportPageValue::MarginTop, 3);
    r.SetSpecific(TMlrReportPart::Header, TMlrReportPartCase::EvenPages, true);
    r.ClearPart(TMlrReportPart::Header, TMlrReportPartCase::Default);
    EXPECT_FALSE(r.EditLevel(TTextLayoutMode::tlmToc, 1));
    EXPECT_FALSE(win->Presenter().Modified());
    messages.clear();
    // With nothing modified, closing asks no question.
    win->btnCancel->click();
    Flush();
    EXPECT_FALSE(win->isVisible());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

TEST_F(ReportPagesTest, ScreenshotsOfThePages)
{
    const std::pair<TMlrTemplatePageId, const char*> pages[] = {{TMlrTemplatePageId::tpPageSettings, "template_editor_report_page_settings"},
                                                                 {TMlrTemplatePageId::tpCoverPage, "template_editor_report_cover"},
                                                                 {TMlrTemplatePageId::tpHeadersFooters, "template_editor_report_headers"},
                                                                 {TMlrTemplatePageId::tpTocLevels, "template_editor_report_toc"},
                                                                 {TMlrTemplatePageId::tpTitleLevels, "template_editor_report_titles"}};
    for (const auto& [page, name] : pages) {
        win->ShowPage(page);
        EXPECT_FALSE(Shot(win.get(), QString::fromUtf8(name)).isEmpty());
    }
}

} // namespace
