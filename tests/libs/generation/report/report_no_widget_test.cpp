// Word (DOCX and RTF) and PDF builds run in this process, under the widget application the
// tests run on, make no widget at all, not even one that is gone again by their end: the
// merged report, its headers and footers are documents. Every widget announces itself with
// a Create event as it is constructed, which an application event filter sees.
#include "tests/libs/generation/report/ReportWorld.h"
#include "tests/support/TestPaths.h"

#include "libs/editor/MlrEditorComponents.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "libs/generation/report/TMlrGeneratorPdf.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QWidget>

using namespace gentest;

namespace {

class WidgetsMade : public QObject {
public:
    WidgetsMade() { qApp->installEventFilter(this); }
    ~WidgetsMade() override { qApp->removeEventFilter(this); }
    int count = 0;
    QStringList classes;

protected:
    bool eventFilter(QObject* anObject, QEvent* anEvent) override
    {
        if (anEvent->type() == QEvent::Create && anObject->isWidgetType()) {
            ++count;
            classes << QString::fromLatin1(anObject->metaObject()->className());
        }
        return false;
    }
};

class ReportsWithoutWidgets : public GenerationTest {};

TEST_F(ReportsWithoutWidgets, WordAndPdfBuildsMakeNone)
{
    {
        WidgetsMade probe;
        { QWidget widget; }
        ASSERT_EQ(probe.count, 1) << "the watch sees a widget made and gone";
    }
    GenWorld w;
    w.WithKeywordsAndTags();
    RegisterMlrRVItems();
    RegisterReportGenerators();
    mlr::richtext::RichStyle styleTemplates;
    TMlrHtmlViewImporter importer;
    TMlrOfficeConverter converter;
    TMlrEditorComponents components{&styleTemplates, &importer, &converter};
    w.objects.Make<TMlrEditor>(&MlrEditor);
    w.objects.Make<TMlrEditorHelper>(&MlrEditorHelper);
    w.objects.Publish(&MlrEditorComponents, &components);
    // A chapter with a picture and a section linking back to it: the pictures, links and
    // page numbers each output writes.
    const QString picture = AddPicture(w, QSize(320, 120), QStringLiteral("Harbour"));
    const QString chapter = w.AddTopic(QStringLiteral("Moorings"));
    const QString section = w.AddTopic(QStringLiteral("Fees"), chapter);
    w.topics->SetTopicContent(chapter, Content({{QStringLiteral("Boats moor at the quay.")}, {{}, {}, {}, picture}}));
    w.topics->SetTopicContent(section, Content({{QStringLiteral("Back to the moorings."), QStringLiteral("topiclink,") + chapter + ",,"}}));

    struct Case {
        const char* kind;
        const char* file;
        QByteArray magic;
    };
    const Case cases[] = {
        {"word", "report.docx", "PK\x03\x04"},
        {"word", "report.rtf", "{\\rtf1"},
        {"pdf", "report.pdf", "%PDF-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString kind = QString::fromLatin1(c.kind);
        w.builds->SetBuildKind(w.build, kind);
        const auto generatorClass = TMlrGeneratorBase::GetGeneratorClassFromBuildKind(kind);
        ASSERT_TRUE(generatorClass);
        const QString output = w.outputRoot + QLatin1Char('/') + QString::fromLatin1(c.file);
        const qsizetype widgetsBefore = QApplication::allWidgets().size();
        WidgetsMade made;
        {
            std::unique_ptr<TMlrGeneratorBase> generator = generatorClass();
            generator->GeneratorInfo().SetCurrentBuildId(w.build);
            ASSERT_TRUE(generator->Compile(output, mlrtest::BinDir() + QStringLiteral("/Templates/") + kind + QStringLiteral("/default")));
        }
        EXPECT_EQ(made.count, 0) << made.classes.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
        QFile written(output);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.read(c.magic.size()), c.magic);
    }
}

} // namespace
