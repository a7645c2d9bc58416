// The equation item: parsing the linear form, MathML judged by Python's html.parser and
// headless Chromium, OMML in the DOCX, and editing with the dialog.
#include "RichActionsWorld.h"
#include "gui/platform/richactions/RichEquation.h"
#include "libs/platform/richtext/RichHtml.h"
#include "libs/platform/richtext/RichRtfWriter.h"
#include "tests/support/TestArtifacts.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace richactionstest {
namespace {

// Follows an equation from its linear text form to the outputs: HTML with MathML, DOCX with OMML,
// RTF with a picture, and the editor's own dialog. Most tests insert the action's default
// equation, a=b+c, and hand the written file to a reader outside the program. The table test skips
// the editor and feeds the parser's result straight to the MathML writer. The editing test changes
// the expression through a double click and takes it back with one undo.
class Equation : public RichActionsWorld {
protected:
    // Builds a new writer on each call from the document, its styles and the editor's hooks, so
    // the result shows the document as it is at that moment.
    QString Html()
    {
        mlr::richtext::HtmlWriter w(edit->Document(), edit->Style(), edit->hooks);
        return w.Html();
    }
};

// The elements under <math> in document order, as "tag:text" (text only for leaves).
const char* kReadMath = R"PY(
import json, sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(); self.depth = None; self.out = []; self.stack = []
    def handle_starttag(self, tag, attrs):
        if tag == 'math': self.depth = 0; return
        if self.depth is not None: self.stack.append(tag); self.out.append(tag)
    def handle_endtag(self, tag):
        if tag == 'math': self.depth = None; return
        if self.depth is not None and self.stack: self.stack.pop()
    def handle_data(self, data):
        if self.depth is not None and self.stack: self.out[-1] += ':' + data
p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())
print(json.dumps({'math': p.out}))
)PY";

TEST_F(Equation, InsertedEquationIsMathMlThatBrowsersKeep)
{
    Type({QStringLiteral("Sum: ")});
    // Position 5 is right behind "Sum: ", so the equation follows text in the same paragraph.
    CaretAt(5);
    Run("TrvActionInsertEquation");
    const QString html = Html();
    const QString path = dir.filePath(QStringLiteral("eq.html"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArrayLiteral("<!DOCTYPE html><html><body>") + html.toUtf8() + QByteArrayLiteral("</body></html>"));
    // Closing flushes the buffered bytes; the Python process opens the same path next and could
    // otherwise read a short file.
    f.close();
    // The script adds character data to the element it listed last, so <mi>a</mi> comes back as
    // "mi:a". Text outside <math>, such as "Sum: ", is dropped, and so is text directly under
    // <math>.
    const QJsonObject parsed = Python(QString::fromUtf8(kReadMath), {path});
    QStringList math;
    for (const QJsonValue& v : parsed[QStringLiteral("math")].toArray())
        math << v.toString();
    EXPECT_EQ(math, (QStringList{QStringLiteral("mi:a"), QStringLiteral("mo:="), QStringLiteral("mi:b"), QStringLiteral("mo:+"),
                                 QStringLiteral("mi:c")}));

    // The parser's verdict above is already in, so without Chromium only the browser part is
    // skipped. GTEST_SKIP returns from the test at once.
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    // The profile directory lies in the test's own folder, which keeps the run apart from a
    // browser the user has open. With --dump-dom the page is printed as the browser serialises it
    // after parsing.
    const auto r = mlrtest::RunProgram(QStringLiteral("chromium"),
                                       {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                        QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("chrome")),
                                        QStringLiteral("--dump-dom"), QUrl::fromLocalFile(path).toString()},
                                       {}, 120000);
    const QString dom = QString::fromUtf8(r.out);
    // Only the start of the tag is matched, which leaves its attributes open; the sequence of
    // leaves below is matched exactly.
    EXPECT_TRUE(dom.contains(QStringLiteral("<math"))) << dom.toStdString();
    EXPECT_TRUE(dom.contains(QStringLiteral("<mi>a</mi><mo>=</mo><mi>b</mi><mo>+</mo><mi>c</mi>"))) << dom.toStdString();
}

TEST_F(Equation, LinearFormBecomesMathMl)
{
    struct Case {
        const char* expression;
        const char* mathMl;
    };
    // Braces and parentheses both group, but only parentheses are shown: {a+b}^2 becomes an <mrow>
    // without braces under the <msup>, while (a+b)/c keeps both parentheses as <mo> inside the
    // numerator's <mrow>. The parentheses of sqrt(x) belong to the function and vanish. Greek
    // names turn into their letters.
    const Case cases[] = {
        {"a=b+c", "<mi>a</mi><mo>=</mo><mi>b</mi><mo>+</mo><mi>c</mi>"},
        {"x^2", "<msup><mi>x</mi><mn>2</mn></msup>"},
        {"a_1", "<msub><mi>a</mi><mn>1</mn></msub>"},
        {"1/2", "<mfrac><mn>1</mn><mn>2</mn></mfrac>"},
        {"(a+b)/c", "<mfrac><mrow><mo>(</mo><mi>a</mi><mo>+</mo><mi>b</mi><mo>)</mo></mrow><mi>c</mi></mfrac>"},
        {"sqrt(x)", "<msqrt><mi>x</mi></msqrt>"},
        {"alpha+Omega", "<mi>\u03B1</mi><mo>+</mo><mi>\u03A9</mi>"},
        {"{a+b}^2", "<msup><mrow><mi>a</mi><mo>+</mo><mi>b</mi></mrow><mn>2</mn></msup>"},
        // What doesn't parse stays visible.
        {"a)", "<mi>a</mi><mo>)</mo>"},
        {"^", "<mo>^</mo>"},
        {"<", "<mo>&lt;</mo>"},
    };
    // The table holds just the inside of the <math> element; the wrapper with its namespace is
    // added here. The expression is printed on failure to tell which row it was.
    for (const Case& c : cases)
        EXPECT_EQ(mlr::richactions::EquationMathMl(mlr::richactions::ParseEquation(QString::fromUtf8(c.expression))),
                  QStringLiteral("<math xmlns=\"http://www.w3.org/1998/Math/MathML\">") + QString::fromUtf8(c.mathMl) + QStringLiteral("</math>"))
            << c.expression;
}

TEST_F(Equation, DocxHoldsOmmlAndRtfAPicture)
{
    Run("TrvActionInsertEquation");
    const char* readOmml = R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET
M = '{http://schemas.openxmlformats.org/officeDocument/2006/math}'
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))
maths = list(root.iter(M + 'oMath'))
print(json.dumps({'count': len(maths), 'text': ''.join(t.text or '' for m in maths for t in m.iter(M + 't'))}))
)PY";
    // The script joins the text of the m:t elements, so the check holds whether the writer puts
    // a=b+c into one run or several.
    const QJsonObject doc = Python(QString::fromUtf8(readOmml), {WriteDocx()});
    EXPECT_EQ(doc[QStringLiteral("count")].toInt(), 1);
    EXPECT_EQ(doc[QStringLiteral("text")].toString(), QStringLiteral("a=b+c"));
    mlr::richtext::RtfWriter rtf(edit->Document(), edit->Style(), edit->hooks);
    // RTF gets the equation as an embedded PNG, which is recognised by its control words rather
    // than by its pixels.
    EXPECT_TRUE(rtf.Write().contains("\\pict\\pngblip"));
}

TEST_F(Equation, DoubleClickEditsWithALivePreview)
{
    Run("TrvActionInsertEquation");
    mlr::richtext::RichItemRef ref{mlr::richtext::RichData::Of(edit->Document()), 0};
    // The equation is the only thing inserted, so it is expected as item 0. The reference is
    // resolved again through Item() at each check below and thus shows the current expression, not
    // a copy from here.
    ASSERT_EQ(edit->Item(ref).styleNo, mlr::richactions::kEquationStyleNo);
    // Takes the place of running the dialog: it gets the finished form, and returning true accepts
    // it. It must be in place before the double click, which opens the dialog.
    TMlrRichActionPanel::Runner() = [](QDialog& d) {
        auto& form = dynamic_cast<mlr::richactions::TrvEquationForm&>(d);
        EXPECT_EQ(form.txtExpression->text(), QStringLiteral("a=b+c"));
        // The image is a value of its own, so setText() below can't change it while the label
        // moves on to the new preview.
        const QImage before = form.lblPreview->pixmap().toImage();
        form.txtExpression->setText(QStringLiteral("E=m c^2 + sqrt(alpha/2)"));
        const QImage after = form.lblPreview->pixmap().toImage();
        EXPECT_NE(before, after) << "the preview follows the text";
        // The new expression is longer than a=b+c, so a preview that was really drawn again has to
        // be wider.
        EXPECT_GT(after.width(), before.width());
        // Sizes the dialog to its content, with the wider preview, before it is shown and grabbed.
        d.adjustSize();
        d.show();
        mlrtest::SaveArtifact(d.grab().toImage(), QStringLiteral("richactions_equation"));
        return true;
    };
    // The double click on the item as a person makes it.
    edit->show();
    edit->Format();
    // The rectangle comes from the layout, so showing and formatting have to happen first.
    const QRect caret = edit->cursorRect(QTextCursor(&edit->Document()));
    // The document starts with the equation, so a point 4 pixels right of the first caret
    // position, at half the caret's height, lies on it.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(caret.left() + 4, caret.center().y()), QPointF(), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit->viewport(), &dbl);
    // sendEvent() returns after the event has been handled, so the dialog has been answered and
    // the new expression stored by now.
    EXPECT_EQ(edit->Item(ref).extra.value(QStringLiteral("expression")).toString(), QStringLiteral("E=m c^2 + sqrt(alpha/2)"));
    // One undo step back to the first expression.
    Run("TrvActionUndo");
    EXPECT_EQ(edit->Item(ref).extra.value(QStringLiteral("expression")).toString(), QStringLiteral("a=b+c"));
    QImage shot(edit->viewport()->size(), QImage::Format_ARGB32);
    edit->viewport()->render(&shot);
    mlrtest::SaveArtifact(shot, QStringLiteral("richactions_equation_in_editor"));
}

} // namespace
} // namespace richactionstest
