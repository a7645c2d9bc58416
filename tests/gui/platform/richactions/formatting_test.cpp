// Formatting through the actions, judged by readers no one here wrote: Python's zipfile
// and ElementTree on the DOCX writer's output, and LibreOffice's text conversion.
#include "RichActionsWorld.h"

namespace richactionstest {
namespace {

// Paragraphs and runs of word/document.xml as JSON: per paragraph its alignment, whether
// it has w:numPr, and its runs (text, bold, vertical alignment); the number of rows, grid
// spans and cell vertical alignments of tables.
const char* kReadDocx = R"PY(
import json, sys, zipfile
import xml.etree.ElementTree as ET
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))
paras = []
for p in root.iter(W + 'p'):
    ppr = p.find(W + 'pPr')
    jc = ppr.find(W + 'jc') if ppr is not None else None
    runs = []
    for r in p.iter(W + 'r'):
        rpr = r.find(W + 'rPr')
        text = ''.join(t.text or '' for t in r.iter(W + 't'))
        b = rpr is not None and rpr.find(W + 'b') is not None and rpr.find(W + 'b').get(W + 'val') in (None, '1', 'true')
        va = rpr.find(W + 'vertAlign') if rpr is not None else None
        runs.append({'text': text, 'bold': b, 'vertAlign': va.get(W + 'val') if va is not None else ''})
    paras.append({'jc': jc.get(W + 'val') if jc is not None else '',
                  'numPr': ppr is not None and ppr.find(W + 'numPr') is not None, 'runs': runs})
spans = [g.get(W + 'val') for g in root.iter(W + 'gridSpan')]
valigns = [v.get(W + 'val') for v in root.iter(W + 'vAlign')]
print(json.dumps({'paras': paras, 'rows': len(list(root.iter(W + 'tr'))), 'spans': spans, 'valigns': valigns}))
)PY";

// Converts the document to UTF-8 text and returns it. LibreOffice names the result after its
// input, so the document has to be called topic.docx for topic.txt to be found. A timeout is
// recorded as a failure, but the function still goes on to read the file.
QString SofficeText(const QString& docx, const QString& outDir)
{
    const auto r = mlrtest::RunOffice(
        {QStringLiteral("--convert-to"), QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"), outDir, docx}, 180000);
    EXPECT_TRUE(r.finished) << "soffice timed out";
    return QString::fromUtf8(mlrtest::ReadFile(outDir + QStringLiteral("/topic.txt")));
}

// Formats text by running actions on a selection, asks the actions whether they show as checked,
// and then reads the saved DOCX with the script above. The script returns what stands in the XML,
// so the tests depend on the markup and not on the editor's view of it.
class Formatting : public RichActionsWorld {};

TEST_F(Formatting, BoldCentreBulletsAndSuperscriptReachWordAsWordReadsThem)
{
    Type({QStringLiteral("Ledger entries"), QStringLiteral("Centred title"), QStringLiteral("First item"),
          QStringLiteral("Second item"), QStringLiteral("Area in m2")});
    SelectText(QStringLiteral("Ledger"));
    Run("TrvActionFontBold");
    EXPECT_TRUE(A("TrvActionFontBold")->isChecked());
    // Alignment belongs to the paragraph, so selecting one word of it is enough to centre the
    // whole line.
    SelectText(QStringLiteral("Centred"));
    Run("TrvActionAlignCenter");
    EXPECT_TRUE(A("TrvActionAlignCenter")->isChecked());
    EXPECT_FALSE(A("TrvActionAlignLeft")->isChecked());
    const QString plain = edit->Document().toPlainText();
    // Runs from the start of "First" to three characters into "Second", so it touches both
    // paragraphs, the second only in part, and no others. Both must become list items.
    Select(static_cast<int>(plain.indexOf(QStringLiteral("First"))), static_cast<int>(plain.indexOf(QStringLiteral("Second")) + 3));
    Run("TrvActionParaBullets");
    EXPECT_TRUE(A("TrvActionParaBullets")->isChecked());
    EXPECT_FALSE(A("TrvActionParaNumbering")->isChecked());
    // Selects the last character alone, the 2 of "m2". The text was taken before the bullets were
    // set, so this counts on bullets adding no characters to the document.
    Select(static_cast<int>(plain.size()) - 1, static_cast<int>(plain.size()));
    Run("TrvActionSuperscript");
    EXPECT_TRUE(A("TrvActionSuperscript")->isChecked());

    const QString docx = WriteDocx();
    const QJsonObject doc = Python(QString::fromUtf8(kReadDocx), {docx});
    const QJsonArray paras = doc[QStringLiteral("paras")].toArray();
    // Stops the test here if the count is off, since the checks below index paragraphs 0 to 4.
    ASSERT_EQ(paras.size(), 5);
    bool ledgerBold = false, restPlain = true;
    // The bold word has to come out as a run of its own with exactly this text. If it were merged
    // with its neighbours, the comparison would never match and ledgerBold would stay false.
    for (const QJsonValue& run : paras[0].toObject()[QStringLiteral("runs")].toArray()) {
        const QJsonObject r = run.toObject();
        if (r[QStringLiteral("text")].toString() == QLatin1String("Ledger"))
            ledgerBold = r[QStringLiteral("bold")].toBool();
        else if (r[QStringLiteral("bold")].toBool())
            restPlain = false;
    }
    EXPECT_TRUE(ledgerBold);
    EXPECT_TRUE(restPlain);
    EXPECT_EQ(paras[1].toObject()[QStringLiteral("jc")].toString(), QStringLiteral("center"));
    // A paragraph that isn't centred may carry another value or no w:jc at all, which the script
    // gives as an empty string; both pass.
    EXPECT_NE(paras[0].toObject()[QStringLiteral("jc")].toString(), QStringLiteral("center"));
    // The total of two, together with the checks on paragraphs 2 and 3, proves that the other
    // three are no list items.
    int listed = 0;
    for (const QJsonValue& p : paras)
        listed += p.toObject()[QStringLiteral("numPr")].toBool() ? 1 : 0;
    EXPECT_EQ(listed, 2);
    EXPECT_TRUE(paras[2].toObject()[QStringLiteral("numPr")].toBool());
    EXPECT_TRUE(paras[3].toObject()[QStringLiteral("numPr")].toBool());
    const QJsonArray last = paras[4].toObject()[QStringLiteral("runs")].toArray();
    // Guards last() below, which must not be called on an empty array.
    ASSERT_FALSE(last.isEmpty());
    EXPECT_EQ(last.last().toObject()[QStringLiteral("text")].toString(), QStringLiteral("2"));
    EXPECT_EQ(last.last().toObject()[QStringLiteral("vertAlign")].toString(), QStringLiteral("superscript"));

    const QString text = SofficeText(docx, dir.path());
    // Each piece is looked for from the place where the one before it was found, which checks the
    // order as well. A missing piece gives -1 and fails, but leaves the position alone, so the
    // later pieces are still judged on their own.
    qsizetype at = 0;
    for (const char* piece : {"Ledger entries", "Centred title", "First item", "Second item", "Area in m2"}) {
        const qsizetype found = text.indexOf(QLatin1String(piece), at);
        EXPECT_GE(found, at) << piece << " in order in: " << text.toStdString();
        if (found >= 0)
            at = found;
    }
}

TEST_F(Formatting, TableRowsBelowMergeAndBottomAlignmentReachWord)
{
    // Answers the table dialog with three rows and two columns; true accepts it.
    TMlrRichActionPanel::Runner() = [](QDialog& d) {
        auto& form = dynamic_cast<TrvInsertTableForm&>(d);
        form.seRows->setValue(3);
        form.seColumns->setValue(2);
        return true;
    };
    Run("TrvActionInsertTable");
    QTextTable* table = edit->textCursor().currentTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows(), 3);
    ASSERT_EQ(table->columns(), 2);
    // Two rows selected: two new rows below them.
    Select(table->cellAt(0, 0).firstPosition(), table->cellAt(1, 0).firstPosition());
    // A selection across cells is what makes the next action see two rows. Two selected rows give
    // two new ones, so 3 becomes 5: the new rows are 2 and 3, and the old last row moves to 4.
    ASSERT_TRUE(edit->textCursor().hasComplexSelection());
    Run("TrvActionTableInsertRowsBelow");
    EXPECT_EQ(table->rows(), 5);
    // Merges the two cells of the first row, which Word's format expresses as one cell with a
    // gridSpan of 2.
    Select(table->cellAt(0, 0).firstPosition(), table->cellAt(0, 1).firstPosition());
    Run("TrvActionTableMergeCells");
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
    // Row 4 is the last one after the insertion, and its cells are not part of the merge.
    CaretAt(table->cellAt(4, 1).firstPosition());
    Run("TrvActionTableCellVAlignBottom");
    EXPECT_TRUE(A("TrvActionTableCellVAlignBottom")->isChecked());

    const QJsonObject doc = Python(QString::fromUtf8(kReadDocx), {WriteDocx()});
    EXPECT_EQ(doc[QStringLiteral("rows")].toInt(), 5);
    // Exactly one span is expected, so cells that aren't merged must be written without a
    // gridSpan.
    EXPECT_EQ(doc[QStringLiteral("spans")].toArray().size(), 1);
    EXPECT_EQ(doc[QStringLiteral("spans")].toArray().first().toString(), QStringLiteral("2"));
    EXPECT_TRUE(doc[QStringLiteral("valigns")].toArray().contains(QStringLiteral("bottom")));
}

} // namespace
} // namespace richactionstest
