#pragma once
// The analyzer over the editor tests' world (in-memory project server, the editor
// services, one library item of every kind), with keywords, builds with their settings and
// a template root of its own. Topic contents are built in temporary editors and stored
// through the topic content store, as the editor would.
#include "tests/gui/editor/ServicesWorld.h"

#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrTemplates.h"
#include "libs/import/TMlrAnalyzerReporters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <optional>
#include <QTemporaryDir>
#include <QTextTable>

namespace analyzertest {

using namespace mlr::richtext;

// Writes a file, making its folders.
inline void WriteFile(const QString& aPath, const QByteArray& aText)
{
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile f(aPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(aText) != aText.size())
        throw std::runtime_error("the test can't write its file");
}

class AnalyzerWorld : public editortest::ServicesWorld {
protected:
    AnalyzerWorld()
    {
        w.objects.Make<TMlrBuildsEx>(&MlrBuildsEx, &w.Clone(QStringLiteral("tbl_builds")));
        buildsMeta = w.objects.Make<TMlrBuildsMeta>(&MlrBuildsMeta, &w.Clone(QStringLiteral("tbl_buildsmeta")));
        keywords = w.objects.Make<TMlrKeywords>(&MlrKeywords, &w.Clone(QStringLiteral("tbl_keywords")));
        topicsKeywords = w.objects.Make<TMlrTopicsKeywords>(&MlrTopicsKeywords, &w.Clone(QStringLiteral("tbl_topics_keywords")));
        templates = w.objects.Make<TMlrTemplates>(&MlrTemplates, FRoots.path() + QStringLiteral("/system"),
                                                  FRoots.path() + QStringLiteral("/user"));
        // The in-memory project has no keyword root of its own.
        mlr::data::MemTable& roots = w.Clone(QStringLiteral("tbl_keywords"));
        roots.Append();
        roots.SetValue(mlr::schema::keywords::idkeywords, ProjectKeywordId);
        roots.SetValue(mlr::schema::keywords::idparent, NoParentId);
        roots.SetValue(mlr::schema::keywords::caption, QStringLiteral("Keywords"));
        roots.Post();
    }
    // The world's four topics (alpha, alpha1, alpha2, beta) all of that kind.
    void SetWorldTopicsKind(TMlrTopicKind aKind)
    {
        for (const QString& id : {alpha, alpha1, alpha2, beta})
            w.topics->SetTopicKind(id, aKind);
    }

    // A normal topic under the project topic.
    QString AddTopic(const QString& aCaption, int aKind = tkNormal)
    {
        const QString id = w.topics->CreateTopic();
        w.topics->SetTopicCaption(id, aCaption);
        if (aKind != tkNormal)
            w.topics->SetTopicKind(id, aKind);
        return id;
    }
    // A template of the kind in the system root, with a "libpicture" variable "logo".
    void AddTemplate(const QString& aKind, const QString& aFolder, const QString& aName)
    {
        WriteFile(FRoots.path() + QStringLiteral("/system/%1/%2/template.info").arg(aKind, aFolder),
                  QStringLiteral("[config]\nname=%1\nextension=htm\n[var_logo]\nname=Logo\nkind=libpicture\n"
                                 "[var_title]\nname=Title\nkind=string\n").arg(aName).toUtf8());
    }
    QString AddKeyword(const QString& aCaption, const QString& aParent = QString())
    {
        const QString id = keywords->CreateKeyword();
        keywords->SetKeywordCaption(id, aCaption);
        if (!aParent.isEmpty())
            keywords->MoveKeyword(id, aParent, TMlrKeywordsAttachMode::mkamAddChild);
        return id;
    }

    // Documents.
    int LinkStyle(MlrRichView& aView)
    {
        TextStyle link;
        link.jump = true;
        link.underline = true;
        return aView.Style().FindOrAddText(link);
    }
    static RichItem LinkRun(int aStyle, const QString& aText, const QString& aTarget)
    {
        RichItem r = Run(aText);
        r.styleNo = aStyle;
        r.linkTarget = aTarget;
        return r;
    }
    static RichItem Anchored(RichItem anItem, const QString& aName, const QString& aTag = QString())
    {
        anItem.checkpoint = RichCheckpoint{aName, aTag, false};
        return anItem;
    }
    // A 1 x 1 table in a cell: before what the cell holds, or after it in a paragraph of its
    // own.
    static QTextTable* AddNestedTable(MlrRichView& aView, QTextTable* aTable, int r, int c, bool atEnd)
    {
        RichItem table;
        table.kind = RichItemKind::Table;
        table.styleNo = kTableStyleNo;
        table.newParagraph = true;
        QTextCursor at = atEnd ? aTable->cellAt(r, c).lastCursorPosition() : aTable->cellAt(r, c).firstCursorPosition();
        return InsertItem(aView.Style(), at, table, atEnd, 1, 1);
    }
    void Store(MlrRichView& aView, const QString& aTopicId) { w.topics->SetTopicContent(aTopicId, aView.SaveToStream()); }

    TMlrBuildsMeta* buildsMeta = nullptr;
    TMlrKeywords* keywords = nullptr;
    TMlrTopicsKeywords* topicsKeywords = nullptr;
    TMlrTemplates* templates = nullptr;

private:
    QTemporaryDir FRoots;
};

// An analyzer with the five reporters of the project analyzer window, in its order.
struct FiveReporters {
    TMlrAnalyzer analyzer;
    TMlrAnalyzerReporterCounter counter{&analyzer};
    TMlrAnalyzerReporterLinks links{&analyzer};
    TMlrAnalyzerReporterLibraryItems libraryItems{&analyzer};
    TMlrAnalyzerReporterKeywords keywords{&analyzer};
    TMlrAnalyzerReporterWordsAndSpelling words{&analyzer};
};

// Records every call it gets, in order, as text.
class RecordingReporter : public TMlrAnalyzerReporter {
public:
    using TMlrAnalyzerReporter::TMlrAnalyzerReporter;
    void Starting() override { calls << QStringLiteral("Starting"); }
    void ProcessWholeDocument(MlrRichDocument& RVEditor, const QString& aTopicId) override
    {
        calls << QStringLiteral("Document ") + aTopicId;
        editor = &RVEditor;
    }
    void CallBack(const QString& TopicId, RichItems& RVData, const RichItem& Item, int ItemNo, bool& doContinue) override
    {
        calls << QStringLiteral("%1 %2").arg(TopicId, Name(Item));
        if (stopAt && *stopAt == Name(Item))
            doContinue = false;
        if (onCall)
            onCall();
    }
    bool DoSaveBack() override
    {
        calls << QStringLiteral("SaveBack");
        return saveBack;
    }
    // A run by its text, a picture by its name, a table as "table", a custom item by its
    // style number.
    static QString Name(const RichItem& anItem)
    {
        switch (anItem.kind) {
        case RichItemKind::Text:
            return anItem.text;
        case RichItemKind::Picture:
            return QStringLiteral("picture ") + anItem.name;
        case RichItemKind::Table:
            return QStringLiteral("table");
        default:
            return QString::number(anItem.styleNo);
        }
    }
    QStringList calls;
    std::optional<QString> stopAt;
    bool saveBack = false;
    std::function<void()> onCall;
    QPointer<MlrRichDocument> editor;
};

} // namespace analyzertest
