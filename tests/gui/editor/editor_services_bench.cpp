// Benchmark (not a test): the editor part of the HTML export pipeline on a generated
// project, as the HTML-based generators run it. Every topic's content is a heading, a
// paragraph with a variable and a variable linked to the next topic, a snippet (a text
// library item), a section for PDF only and one for the other builds; every 50th topic a
// picture. The steps, each timed:
//   append      a temporary editor gets, per topic, its start separator, an END marker, the
//               topic's content (InsertTopicContent), another END marker, its end separator
//               and the topic separator, all appended at the end;
//   conditions  ProcessConditionalsForCurrentBuild for an html build;
//   library     ReplaceLibraryItems (variables to text and links, snippets to their text);
//   export      GetContentAsHtml.
// "bench_editor_services" runs itself for 2,500 and 10,000 topics, one process each, and
// prints one line each with the peak resident memory; "bench_editor_services N" is one run.
#include "BenchMemory.h"
#include "HelperWorld.h"
#include "libs/editor/MlrEditorComponents.h"
#include "libs/editor/TMlrEditor.h"
#include "tests/support/TestPaths.h"
#include "tests/support/EditControls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace mlr::richtext;
using namespace editortest;

namespace {

void Append(MlrRichView& aView, const RichItem& anItem, bool aNewParagraph = false)
{
    QTextCursor c(&aView.Document());
    c.movePosition(QTextCursor::End);
    RichItem item = anItem;
    item.newParagraph = aNewParagraph;
    InsertItem(aView.Style(), c, item, aNewParagraph && !aView.Document().isEmpty());
}

RichItem Text(const QString& aText)
{
    RichItem r;
    r.text = aText;
    return r;
}

template <class T>
RichItem Library(const QString& anId, const QString& aLabel, const QString& aTail = QString())
{
    T object(aLabel, 0);
    object.item.tag = anId + aTail;
    object.item.name = anId;
    return object.item;
}

RichItem Marker(const QString& anOperation, const QString& aCondition)
{
    TMlrRVItemConditional m(anOperation, 0);
    m.SetOperation(anOperation);
    m.SetCondition(aCondition);
    return m.item;
}

int RunOne(int topicCount)
{
    EditorLibrary lib;
    mlrtest::GlobalObjects objects;
    objects.Make<TMlrEditorHelper>(&MlrEditorHelper);
    TMlrEditor* editor = objects.Make<TMlrEditor>(&MlrEditor);
    RichStyle styleSet;
    TMlrHtmlViewImporter importer;
    TMlrOfficeConverter converter;
    TMlrEditorComponents components{&styleSet, &importer, &converter};
    objects.Publish(&MlrEditorComponents, &components);
    lib.w.items->SetItemExtension(lib.snippet, QStringLiteral("txt"));
    lib.w.items->SetItemContent(lib.snippet, QByteArray("Keep every receipt for six years."));
    const QString picture = lib.AddPicture(likPicture, QStringLiteral("Screenshot"), MapPicture());

    // The project: topics with their contents pending in the content store.
    QStringList captions;
    for (int t = 0; t < topicCount; ++t)
        captions << QStringLiteral("Topic %1").arg(t);
    QStringList ids;
    lib.w.topics->CreateMultipleTopics(captions, lib.w.topics->GetProjectTopic(), &ids);
    {
        MlrRichEdit* source = mlrtest::NewEditControl();
        for (int t = 0; t < topicCount; ++t) {
            editor->Clear(source);
            Append(*source, Text(QStringLiteral("Topic %1: working with ledgers").arg(t)), true);
            Append(*source, Text(QStringLiteral("This page of the ")), true);
            Append(*source, Library<TMlrRVItemLibVariable>(lib.variable, QStringLiteral("ProductName")));
            Append(*source, Text(QStringLiteral(" guide explains one task; the next page is ")));
            Append(*source, Library<TMlrRVItemLibVariable>(lib.variable, QStringLiteral("ProductName"),
                                                           QStringLiteral("#/topiclink,") + ids.value(t + 1) + QStringLiteral(",,\\#")));
            Append(*source, Text(QStringLiteral(".")));
            Append(*source, Library<TMlrRVItemLibSnippet>(lib.snippet, QStringLiteral("Warning note")), true);
            Append(*source, Marker(QStringLiteral("IF"), QStringLiteral("PDF")), true);
            Append(*source, Text(QStringLiteral("Printed edition only.")));
            Append(*source, Marker(QStringLiteral("ELSE"), QString()));
            Append(*source, Text(QStringLiteral("Online edition.")));
            Append(*source, Marker(QStringLiteral("END"), QString()));
            if (t % 50 == 0) {
                RichItem p;
                p.kind = RichItemKind::Picture;
                p.styleNo = kPictureStyleNo;
                p.name = picture;
                Append(*source, p, true);
            }
            lib.w.topics->SetTopicContent(ids[t], source->SaveToStream());
        }
        delete source;
    }

    QTemporaryDir out;
    KindGenerator generator(QStringLiteral("html"), TMlrGeneratorFamily::Html);
    generator.SetFileName(out.filePath(QStringLiteral("index.html")));
    const TMlrGeneratorBase::TRunScope running(generator);
    ResetPeak();
    const long before = PeakKiB();
    QElapsedTimer timer;
    timer.start();
    MlrRichEdit* merged = mlrtest::NewEditControl();
    for (const QString& id : ids) {
        Append(*merged, TMlrRVItemHtmlSepar(id + QStringLiteral("-CS"), 0).item);
        Append(*merged, Marker(QStringLiteral("END"), QString()));
        editor->InsertTopicContent(merged, id);
        Append(*merged, Marker(QStringLiteral("END"), QString()));
        Append(*merged, TMlrRVItemHtmlSepar(id + QStringLiteral("-CE"), 0).item);
        Append(*merged, TMlrRVItemInvisibleTopicSeparator(id, 0).item);
    }
    const qint64 appendMs = timer.restart();
    const long appendPeak = PeakKiB();
    editor->ProcessConditionalsForCurrentBuild(merged);
    const qint64 conditionsMs = timer.restart();
    const bool replaced = editor->ReplaceLibraryItems(merged);
    const qint64 libraryMs = timer.restart();
    QString css;
    const QString html = editor->GetContentAsHtml(merged, css);
    const qint64 exportMs = timer.restart();
    const int characters = merged->Document().characterCount();
    delete merged;
    std::printf("%6d topics (%8d characters, HTML %6lld KiB%s): append %6lld ms, conditions %5lld ms, library %6lld ms, "
                "export %6lld ms; peak %7ld KiB (%7ld before, %7ld after appending)\n",
                topicCount, characters, static_cast<long long>(html.size() / 1024), replaced ? "" : ", items not replaced",
                static_cast<long long>(appendMs), static_cast<long long>(conditionsMs), static_cast<long long>(libraryMs),
                static_cast<long long>(exportMs), PeakKiB(), before, appendPeak);
    return html.contains(QStringLiteral("Online edition.")) && !html.contains(QStringLiteral("Printed edition only.")) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    mlrtest::UsePrivateFolders(tmp.path());
    QApplication app(argc, argv);
    if (argc > 1)
        return RunOne(QByteArray(argv[1]).toInt());
    return RunEachInItsOwnProcess({"2500", "10000"});
}
