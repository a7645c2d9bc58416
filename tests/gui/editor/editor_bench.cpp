// Benchmark (not a test): 10,000 sample-like topics merged into one document and loaded
// while a report generator runs, as the report generators will lay out a whole manual.
// Each topic has its topic markers, a heading, a paragraph with two variables, a snippet
// box, a conditional section and P pictures in the paragraph (by library item id, as
// topic contents store them); every 55th topic an image map and a table. The pictures get
// the generators' light placeholders, one per picture name as the document's picture cache
// keeps them.
//
// "bench_editor" runs itself for P = 0, 1 and 4 and prints one line each: the times of
// the load (with the items' after-loading step), of making the placeholders and of the
// layout, and the load's peak memory: it grows by the text fragment of each picture item,
// never by pixels, which no placeholder holds.
// "bench_editor P [topics]" is one such run.
#include "BenchMemory.h"
#include "EditorWorld.h"
#include "libs/editor/MlrRVUtils.h"
#include "tests/support/TestPaths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTextTable>
#include <QTemporaryDir>
#include <cstdio>
#include <map>

using namespace mlr::richtext;
using namespace editortest;

namespace {

QImage Screenshot(int n)
{
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(QColor(0x20 * n, 0x80, 0xC0));
    return image;
}

QByteArray MergedStream(EditorLibrary& lib, const QStringList& pictures, int topics, int picturesPerTopic)
{
    RichStyle style;
    QTextDocument doc;
    QTextCursor c(&doc);
    auto put = [&](RichItem item, bool para) { InsertItem(style, c, item, para && !doc.isEmpty()); };
    auto run = [&](const QString& text, bool para) {
        RichItem r;
        r.text = text;
        r.newParagraph = para;
        put(r, para);
    };
    auto library = [&](auto object, const QString& id) {
        object.item.tag = object.item.name = id;
        put(object.item, false);
    };
    for (int t = 0; t < topics; ++t) {
        const QString topicId = QStringLiteral("%1").arg(t, 32, 16, QLatin1Char('0'));
        run(QStringLiteral("Topic %1: working with ledgers").arg(t), true);
        put(TMlrRVItemInvisibleTopicBeginner(topicId, 0).item, false);
        run(QStringLiteral("This page of the "), true);
        library(TMlrRVItemLibVariable(QStringLiteral("ProductName"), 0), lib.variable);
        run(QStringLiteral(" guide explains a task step by step, and where "), false);
        library(TMlrRVItemLibVariable(QStringLiteral("ProductName"), 0), lib.variable);
        run(QStringLiteral(" keeps what you enter."), false);
        for (int p = 0; p < picturesPerTopic; ++p) {
            RichItem picture;
            picture.kind = RichItemKind::Picture;
            picture.styleNo = kPictureStyleNo;
            picture.name = pictures[(t + p) % pictures.size()];
            picture.picture.graphicClass = QStringLiteral("PNG");
            put(picture, false);
        }
        run(QString(), true);
        library(TMlrRVItemLibSnippet(QStringLiteral("Warning note"), 0), lib.snippet);
        if (t % 55 == 0) {
            put(TMlrRVItemImageMap(lib.imageMap).item, false);
            RichItem table;
            table.kind = RichItemKind::Table;
            table.styleNo = kTableStyleNo;
            table.newParagraph = true;
            QTextTable* tt = InsertItem(style, c, table, true, 4, 3);
            for (int r = 0; r < 4; ++r)
                for (int col = 0; col < 3; ++col)
                    tt->cellAt(r, col).firstCursorPosition().insertText(QStringLiteral("cell %1.%2").arg(r).arg(col));
            c.movePosition(QTextCursor::End);
        }
        run(QString(), true);
        TMlrRVItemConditional marker(QStringLiteral("IF"), 0);
        marker.SetCondition(QStringLiteral("PDF,WORD"));
        put(marker.item, false);
        run(QStringLiteral("Printed edition only."), false);
        put(TMlrRVItemConditional(QStringLiteral("END"), 0).item, false);
        put(TMlrRVItemInvisibleTopicSeparator(topicId, 0).item, false);
    }
    return SaveStream(doc, style);
}

int RunOne(int picturesPerTopic, int topics)
{
    EditorLibrary lib;
    QStringList pictures;
    for (int n = 0; n < 4; ++n)
        pictures << lib.AddPicture(likPicture, QStringLiteral("Screenshot %1").arg(n), Screenshot(n));
    const QByteArray stream = MergedStream(lib, pictures, topics, picturesPerTopic);
    ResetPeak();
    const long before = PeakKiB();

    FamilyGenerator report(TMlrGeneratorFamily::Report);
    const TMlrGeneratorBase::TRunScope running(report);
    QElapsedTimer t;
    t.start();
    RichStyle style;
    QTextDocument doc;
    InstallObjectHandler(doc);
    LoadStream(stream, doc, style);
    const qint64 loadMs = t.restart();

    // One placeholder per picture name, as the document's picture cache will hold them.
    std::map<QString, std::shared_ptr<TMlrGeneratorGraphic>> graphics;
    int pictureItems = 0;
    IterateRVItems(style, RichData::Of(doc), [&](RichItems& items, int i) {
        const RichItem item = items.Item(i);
        if (item.kind != RichItemKind::Picture)
            return true;
        ++pictureItems;
        auto& g = graphics[item.name];
        if (!g) {
            g = std::make_shared<TMlrGeneratorGraphic>();
            g->SetAssociatedLibItemId(item.name);
        }
        return true;
    });
    const qint64 graphicsMs = t.restart();

    doc.setTextWidth(700);
    const QSizeF size = doc.documentLayout()->documentSize();
    const qint64 layoutMs = t.restart();
    std::printf("%6d topics %2d pictures each (%6d items, %zu placeholders): load %6lld ms, placeholders %5lld ms, "
                "layout %6lld ms, %7.0f px high; peak %7ld KiB (%7ld before loading, stream %lld KiB)\n",
                topics, picturesPerTopic, pictureItems, graphics.size(), static_cast<long long>(loadMs),
                static_cast<long long>(graphicsMs), static_cast<long long>(layoutMs), size.height(), PeakKiB(), before,
                static_cast<long long>(stream.size() / 1024));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    mlrtest::UsePrivateFolders(tmp.path());
    QGuiApplication app(argc, argv);
    if (argc > 1)
        return RunOne(QByteArray(argv[1]).toInt(), argc > 2 ? QByteArray(argv[2]).toInt() : 10000);
    return RunEachInItsOwnProcess({"0", "1", "4"});
}
