// MlrEditor as template scripts see it: a script makes a temporary editor (a document, no
// widget), fills it with a topic's content and prints its text and HTML; a viewer takes no
// content; a stream round trip through TMemoryStream;
// what a run leaves behind is destroyed when it ends.
#include "tests/gui/editor/ServicesWorld.h"

#include "libs/generation/TMlrCliServiceScripter.h"
#include "libs/generation/TMlrCliServiceScripter_Registration.h"
#include "libs/generation/html/MlrEditorScriptApi.h"

#include <QApplication>

using namespace mlr::richtext;
using namespace editortest;

namespace {

// Runs script sources in a real script host against the services world. The constructor gives
// topic alpha one known sentence, and RunScript returns whatever the script printed, or the
// messages if it failed, so a test can compare a single string.
class EditorScripts : public ServicesWorld {
protected:
    EditorScripts()
        : host(w.debugLog, std::make_shared<TMlrCliServiceScripter_Pax_Registration>(w.debugLog), w.notification)
    {
        // As the program does once its editor exists.
        RegisterMlrEditorScriptApi();
        // Runs after RegisterMlrEditorScriptApi, so the editor's routines are already registered
        // when the host sets itself up.
        host.RegisterAll();
        // Output may arrive in several calls, so it is appended. The document count is overwritten
        // at each print and therefore ends up as the count at the script's last WriteLn, while the
        // run is still going on.
        connection = host.OnPrint().Subscribe([this](QString s) {
            printed += s;
            aliveAtPrint = LiveScriptDocuments();
        });
        MlrRichEdit& source = NewEditor();
        Add(source, Run(QStringLiteral("Harbour fees are paid monthly.")), true);
        w.topics->SetTopicContent(alpha, source.SaveToStream());
    }
    // Compile and run errors come back as text in place of, or after, the printed output. A
    // failing comparison then shows the script's own message.
    QString RunScript(QString aSource)
    {
        // The topic's id is known only at run time, so the script sources carry a placeholder for
        // it.
        aSource.replace(QStringLiteral("%ALPHA%"), alpha);
        // Lets one test run several scripts without mixing their output.
        printed.clear();
        host.LoadFromString(aSource, QStringLiteral("editor"));
        if (!host.CompileScript(true))
            return QStringLiteral("compile: ") + Messages(host.GetMessagesCompile());
        const bool ok = host.RunScript(true);
        // What was printed before a runtime error is kept in front of the message, which shows how
        // far the script got.
        return ok ? printed : printed + QStringLiteral("run: ") + Messages(host.GetMessagesRuntime());
    }
    static QString Messages(const TMlrScriptMessageList& aList)
    {
        QStringList lines;
        for (const TMlrScriptMessage& m : aList)
            lines << QStringLiteral("(%1, %2): %3").arg(m.line).arg(m.col).arg(m.msg);
        return lines.join(QLatin1Char('\n'));
    }
    // The documents scripts made that are still alive: they belong to the application object.
    static qsizetype LiveScriptDocuments()
    {
        // Direct children only, so a document owned by some other object below the application is
        // not counted.
        return QCoreApplication::instance()->findChildren<MlrRichDocument*>(QString(), Qt::FindDirectChildrenOnly).size();
    }

    TMlrCliServiceScripter_Pax host;
    // Declared after host and so destroyed before it. The callback uses this fixture's members, so
    // the subscription must not outlive the fixture.
    mlr::events::Connection connection;
    QString printed;
    // No real count can be -1, so a script that printed nothing cannot pass a check on this value
    // by accident.
    qsizetype aliveAtPrint = -1;
};

TEST_F(EditorScripts, ATopicsTextAndHtml)
{
    // Both counts are compared with their values before the run, since the fixture itself may
    // already have documents and widgets.
    const qsizetype before = LiveScriptDocuments();
    const qsizetype widgets = QApplication::allWidgets().size();
    // The second CreateTemporaryEditor drops its result on purpose: nothing in the script can free
    // that editor, and the end of the run has to. It stands before the last WriteLn so that the
    // count taken at that print includes it.
    const QString out = RunScript(QStringLiteral("var e: TMlrRichEdit; v: TMlrRichView; css, html: string;\n"
                                                 "begin\n"
                                                 "  e := MlrEditor.CreateTemporaryEditor;\n"
                                                 "  MlrEditor.InsertTopicContent(e, '%ALPHA%');\n"
                                                 "  WriteLn(MlrEditor.GetContentAsText(e));\n"
                                                 "  html := MlrEditor.GetContentAsHtml(e, css);\n"
                                                 "  WriteLn(html);\n"
                                                 "  WriteLn(Length(css) > 0);\n"
                                                 "  v := MlrEditor.CreateTemporaryViewer;\n"
                                                 "  MlrEditor.InsertTopicContent(v, '%ALPHA%');\n"
                                                 "  MlrEditor.CreateTemporaryEditor;\n"
                                                 "  WriteLn(MlrEditor.GetContentAsText(v) = '');\n"
                                                 "end."));
    // WriteLn ends its lines with CR LF. Only the start of the output is compared, so the HTML may
    // go on after the paragraph.
    EXPECT_TRUE(out.startsWith(QStringLiteral("Harbour fees are paid monthly.\r\n<p>Harbour fees are paid monthly.</p>")))
        << out.toStdString();
    // The last line printed is the comparison of the viewer's text with '', so TRUE here means
    // that the viewer stayed empty after InsertTopicContent.
    EXPECT_TRUE(out.trimmed().endsWith(QStringLiteral("TRUE"))) << out.toStdString();
    // The three are e, v and the editor whose result was dropped.
    EXPECT_EQ(aliveAtPrint, before + 3) << "two editors and a viewer while the run lasts";
    EXPECT_EQ(LiveScriptDocuments(), before) << "the editors and the viewer the run left behind are gone";
    EXPECT_EQ(QApplication::allWidgets().size(), widgets) << "they are documents, no widgets";
}

TEST_F(EditorScripts, StreamsAndCallsOnWrongObjects)
{
    // Writing leaves the stream's position at its end, so the script sets it back to 0 before
    // SetContent reads it. The script also frees the anchor list and the stream itself.
    const QString out = RunScript(QStringLiteral("var a, b: TMlrRichEdit; s: TMemoryStream; l: TStringList;\n"
                                                 "begin\n"
                                                 "  a := MlrEditor.CreateTemporaryEditor;\n"
                                                 "  b := MlrEditor.CreateTemporaryEditor;\n"
                                                 "  MlrEditor.InsertTopicContent(a, '%ALPHA%');\n"
                                                 "  MlrEditor.InsertAnchorBeforeCurrentItem(a, 'top');\n"
                                                 "  s := TMemoryStream.Create;\n"
                                                 "  MlrEditor.GetContentAsStream(a, s);\n"
                                                 "  s.Position := 0;\n"
                                                 "  WriteLn(MlrEditor.SetContent(b, s));\n"
                                                 "  WriteLn(MlrEditor.GetContentAsText(b));\n"
                                                 "  l := MlrEditor.GetAnchorList(b);\n"
                                                 "  WriteLn(l.Count);\n"
                                                 "  WriteLn(MlrEditor.GetAnchorPosY(b, 'nowhere'));\n"
                                                 "  WriteLn(MlrEditor.InsertStream(s, s));\n"
                                                 "  MlrEditor.DestroyTemporaryEditor(a);\n"
                                                 "  WriteLn(MlrEditor.GetContentAsText(a) = '');\n"
                                                 "  l.Free; s.Free;\n"
                                                 "  MlrEditor.DestroyTemporaryEditor(b);\n"
                                                 "end."));
    // In order: SetContent succeeded; the text survived the round trip; so did the one anchor; an
    // unknown anchor has position 0; InsertStream given a stream where an editor belongs returns
    // FALSE; and the text of an editor already destroyed is empty.
    EXPECT_EQ(out, QStringLiteral("TRUE\r\nHarbour fees are paid monthly.\r\n1\r\n0\r\nFALSE\r\nTRUE\r\n"));
}

// The paragraph commands work on a script's editor as on the topic editor: the page break
// travels in the stream, a second toggle takes it away, and a viewer takes none.
TEST_F(EditorScripts, PageBreaksOnATemporaryEditor)
{
    // The HTML and the style sheet are searched as one string, so the test holds whether the page
    // break is written inline or as a style rule.
    const QString out = RunScript(QStringLiteral("var e, f: TMlrRichEdit; v: TMlrRichView; s: TMemoryStream; css: string;\n"
                                                 "begin\n"
                                                 "  e := MlrEditor.CreateTemporaryEditor;\n"
                                                 "  MlrEditor.InsertTopicContent(e, '%ALPHA%');\n"
                                                 "  MlrEditor.InsertPageBreakBeforeCurrentItem(e);\n"
                                                 "  s := TMemoryStream.Create;\n"
                                                 "  MlrEditor.GetContentAsStream(e, s);\n"
                                                 "  s.Position := 0;\n"
                                                 "  f := MlrEditor.CreateTemporaryEditor;\n"
                                                 "  MlrEditor.SetContent(f, s);\n"
                                                 "  WriteLn(Pos('page-break-before', MlrEditor.GetContentAsHtml(f, css) + css) > 0);\n"
                                                 "  MlrEditor.TogglePageBreak(f);\n"
                                                 "  WriteLn(Pos('page-break-before', MlrEditor.GetContentAsHtml(f, css) + css) > 0);\n"
                                                 "  v := MlrEditor.CreateTemporaryViewer;\n"
                                                 "  MlrEditor.InsertTopicContent(v, '%ALPHA%');\n"
                                                 "  MlrEditor.TogglePageBreak(v);\n"
                                                 "  WriteLn(Pos('page-break-before', MlrEditor.GetContentAsHtml(v, css) + css) > 0);\n"
                                                 "  s.Free;\n"
                                                 "end."));
    // TRUE for the break that came through the stream into f, FALSE after the toggle removed it,
    // and FALSE for the viewer, where the toggle had no effect.
    EXPECT_EQ(out, QStringLiteral("TRUE\r\nFALSE\r\nFALSE\r\n")) << out.toStdString();
}

} // namespace
