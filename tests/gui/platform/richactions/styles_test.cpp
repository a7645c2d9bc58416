// The Styles dialog on a working copy of the templates, style files, and the inspector.
#include "RichActionsWorld.h"
#include "gui/platform/richactions/RichStyleActions.h"

#include <vector>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace richactionstest {
namespace {

using namespace mlr::richtext;

// Adds nothing to the shared fixture. The first test drives the dialog from inside its answer and
// then checks where the accepted set went; the second follows the inspector as the caret moves.
class Styles : public RichActionsWorld {};

TEST_F(Styles, AddEditRenameDeleteAndStyleFiles)
{
    // A second style set beside the control's own. Both start with the same single template, so
    // the loop after the dialog can show that the changes reached both.
    RichStyle project;
    StyleTemplateSet start;
    StyleTemplate normal;
    normal.name = QStringLiteral("Normal");
    normal.kind = TemplateKind::Paragraph;
    start.Add(normal);
    project.AssignStyleTemplates(start);
    edit->Style().AssignStyleTemplates(start);
    panel->ProjectStyles = &project;
    panel->OnError = [this](const QString& m) { errors << m; };
    Type({QStringLiteral("Styled text")});
    const QString mls = dir.filePath(QStringLiteral("styles.mls"));
    // A folder where a style file is expected: opening it as a file fails, which gives LoadFrom an
    // unreadable path without touching permissions.
    QDir(dir.path()).mkdir(QStringLiteral("folder.mls"));
    Answering<TrvStylesForm>("richactions_styles", [&](TrvStylesForm& f) {
        EXPECT_EQ(f.lstStyles->count(), 1) << "no standard templates offered";
        const int note = f.AddStyle(QStringLiteral("Note"), TemplateKind::Paragraph);
        // Inside the answer a failed ASSERT leaves the lambda and not the test, so the checks
        // after Run are still carried out.
        ASSERT_GE(note, 0);
        EXPECT_TRUE(f.Set().FindById(note)->quickAccess) << "a new style is in the styles gallery";
        // A taken or empty name: the first free one, for the author to rename.
        const int unnamed = f.AddStyle(QStringLiteral("Note"), TemplateKind::Text);
        ASSERT_GE(unnamed, 0);
        EXPECT_EQ(f.Set().FindById(unnamed)->name, "Style1");
        EXPECT_EQ(f.txtName->text(), "Style1");
        // The empty name gets "Style2" because "Style1" is still taken by the style added just
        // before.
        EXPECT_EQ(f.Set().FindById(f.AddStyle(QString(), TemplateKind::Paragraph))->name, "Style2");
        EXPECT_TRUE(f.chkQuickAccess->isChecked());
        // The box acts on the style added last, which is the current one: unchecking it changes
        // "Style2", as the next line shows.
        f.chkQuickAccess->setChecked(false);
        EXPECT_FALSE(f.Set().FindByName(QStringLiteral("Style2"))->quickAccess);
        EXPECT_TRUE(f.DeleteStyle(unnamed));
        EXPECT_TRUE(f.DeleteStyle(f.Set().FindByName(QStringLiteral("Style2"))->id));
        const int code = f.AddStyle(QStringLiteral("Code"), TemplateKind::Text);
        // Copies the whole text style and changes one property, so that bold is the one difference
        // EditText is given.
        TextStyle bold = f.Set().FindById(note)->text;
        bold.bold = true;
        EXPECT_TRUE(f.EditText(note, bold));
        ParaStyle indented = f.Set().FindById(note)->para;
        indented.leftIndent = 30;
        EXPECT_TRUE(f.EditPara(note, indented));
        EXPECT_FALSE(f.EditPara(code, indented)) << "a character style has no paragraph";
        EXPECT_TRUE(f.RenameStyle(code, QStringLiteral("Source")));
        // "Note" belongs to another style, so the rename is refused; "Source" stays, and the
        // lookups by that name below rely on it.
        EXPECT_FALSE(f.RenameStyle(code, QStringLiteral("Note")));
        // The file now holds Normal, Note and Source. Deleting Source leaves two in the list, and
        // loading the file makes it three again.
        EXPECT_TRUE(f.SaveTo(mls));
        EXPECT_TRUE(f.DeleteStyle(f.Set().FindByName(QStringLiteral("Source"))->id));
        EXPECT_EQ(f.lstStyles->count(), 2);
        EXPECT_TRUE(f.LoadFrom(mls));
        EXPECT_EQ(f.lstStyles->count(), 3) << "the saved set is back";
        EXPECT_FALSE(f.LoadFrom(dir.filePath(QStringLiteral("folder.mls"))));
        EXPECT_EQ(f.lstStyles->count(), 3) << "a file that can't be read changes nothing";
    });
    Run("TrvActionStyleTemplates");
    // The failed load is the one thing reported. The refused rename and the taken and empty names
    // answer through return values and replacement names, without an error.
    EXPECT_EQ(errors.size(), 1);
    for (const RichStyle* s : {&edit->Style(), &project}) {
        const StyleTemplate* note = s->StyleTemplates().FindByName(QStringLiteral("Note"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->text.bold);
        // The value alone isn't enough: the bit in definedProps records that the template sets
        // bold itself.
        EXPECT_TRUE(note->definedProps & PropBit(RichProp::Bold));
        EXPECT_EQ(note->para.leftIndent, 30);
        EXPECT_NE(s->StyleTemplates().FindByName(QStringLiteral("Source")), nullptr);
    }
    // The changed templates are one undo step.
    Run("TrvActionUndo");
}

TEST_F(Styles, InspectorShowsTheStylesAtTheCaret)
{
    StyleTemplateSet set;
    StyleTemplate heading;
    heading.name = QStringLiteral("Title");
    heading.kind = TemplateKind::Both; // gives its runs its text properties
    heading.text.bold = true;
    // Marks bold as a property the template defines, next to giving it a value.
    heading.Define(RichProp::Bold);
    const int id = set.Add(heading);
    // The templates have to be in the control's style before ApplyStyleTemplate, which is given
    // that style and the template's id.
    edit->Style().AssignStyleTemplates(set);
    Type({QStringLiteral("Heading"), QStringLiteral("Body")});
    QTextCursor c = edit->textCursor();
    ApplyStyleTemplate(edit->Style(), c, id);
    CaretAt(3);
    edit->show();
    Run("TrvActionStyleInspector");
    auto& action = dynamic_cast<TrvActionStyleInspector&>(*A("TrvActionStyleInspector"));
    ASSERT_NE(action.Inspector(), nullptr);
    EXPECT_TRUE(A("TrvActionStyleInspector")->isChecked());
    EXPECT_TRUE(action.Inspector()->lblParagraph->text().contains(QStringLiteral("Title")));
    EXPECT_TRUE(action.Inspector()->lblText->text().contains(QStringLiteral("bold")));
    mlrtest::SaveArtifact(action.Inspector()->grab().toImage(), QStringLiteral("richactions_style_inspector"));
    // characterCount includes the closing paragraph separator, so one less is the last caret
    // position, at the end of "Body". The action isn't run again, so the inspector has to follow
    // the caret by itself.
    CaretAt(edit->Document().characterCount() - 1);
    EXPECT_FALSE(action.Inspector()->lblParagraph->text().contains(QStringLiteral("Title"))) << "follows the caret";
    // The same action switches the inspector off again, and its check mark goes with it.
    Run("TrvActionStyleInspector");
    EXPECT_FALSE(A("TrvActionStyleInspector")->isChecked());
}

} // namespace
} // namespace richactionstest

// Needs no control or panel, so it is a plain TEST, placed outside the namespaces and naming the
// function in full.
TEST(StyleTemplateNames, StandardLowerCaseNamesShowTitledAndOthersAsTheyStand)
{
    // The rows mark the limits: "heading 9" is titled but "heading 10" isn't, a standard name
    // inside a longer one ("my heading 1") doesn't count, and a name already in title case comes
    // back unchanged.
    for (const auto& [stored, shown] : std::vector<std::pair<QString, QString>>{
             {"heading 1", "Heading 1"},
             {"heading 9", "Heading 9"},
             {"footnote text", "Footnote Text"},
             {"page number", "Page Number"},
             {"No Spacing", "No Spacing"},
             {"heading 10", "heading 10"},
             {"my heading 1", "my heading 1"},
         })
        EXPECT_EQ(mlr::richactions::RichStyleTemplateDisplayName(stored), shown) << stored.toStdString();
}
