#pragma once
// The editor helper over the editor tests' library, with a small topic tree and test
// generators of each output kind the links depend on.
#include "EditorWorld.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "tests/support/BuildTagsRule.h"

#include <QTemporaryDir>

namespace editortest {

// A generator of one build kind; HTML-based ones may carry their own link formats.
class KindGenerator : public TMlrGeneratorBase {
public:
    KindGenerator(const QString& aKind, TMlrGeneratorFamily aFamily, bool isXhtml = false) : FFamily(aFamily), FXhtml(isXhtml)
    {
        FKind = aKind;
        OnLog = [this](TMlrGeneratorBase&, const QString& aText, TMlrGeneratorLogType aType) {
            if (aType == ltWarning)
                Warnings << aText;
        };
    }
    static std::unique_ptr<KindGenerator> Of(const QString& aKind)
    {
        const bool html = aKind == QLatin1String("html") || aKind == QLatin1String("chm") || aKind == QLatin1String("epub");
        const bool report = aKind == QLatin1String("pdf") || aKind == QLatin1String("word");
        return std::make_unique<KindGenerator>(aKind, html ? TMlrGeneratorFamily::Html
                                                           : report ? TMlrGeneratorFamily::Report : TMlrGeneratorFamily::Other,
                                               aKind == QLatin1String("epub"));
    }
    TMlrGeneratorFamily GeneratorFamily() const override { return FFamily; }
    bool IsXhtmlOutput() const override { return FXhtml; }
    QString LinkFormatTopic() const override { return TopicFormat.isEmpty() ? TMlrGeneratorBase::LinkFormatTopic() : TopicFormat; }
    QString LinkFormatAnchor() const override
    {
        return AnchorFormat.isEmpty() ? TMlrGeneratorBase::LinkFormatAnchor() : AnchorFormat;
    }

    QString TopicFormat, AnchorFormat;
    QStringList Warnings;

private:
    TMlrGeneratorFamily FFamily;
    bool FXhtml;
};

// Topics under the project topic: Alpha (help id a-b) with Alpha one (a1) and Alpha two
// (a2), then Beta (b); Beta is the default topic.
class HelperWorld : public EditorWorld {
protected:
    HelperWorld()
    {
        topicsEx = w.objects.Make<TMlrTopicsEx>(&MlrTopicsEx, &w.Clone(QStringLiteral("tbl_topics")), &tagsRule);
        helper = w.objects.Make<TMlrEditorHelper>(&MlrEditorHelper);
        QStringList ids;
        w.topics->CreateMultipleTopics({QStringLiteral("Alpha"), QStringLiteral("\tAlpha one"), QStringLiteral("\tAlpha two"),
                                        QStringLiteral("Beta")},
                                       w.topics->GetProjectTopic(), &ids);
        alpha = ids.value(0);
        alpha1 = ids.value(1);
        alpha2 = ids.value(2);
        beta = ids.value(3);
        w.topics->SetTopicHelpId(alpha, QStringLiteral("a-b"));
        w.topics->SetTopicHelpId(alpha1, QStringLiteral("a1"));
        w.topics->SetTopicHelpId(alpha2, QStringLiteral("a2"));
        w.topics->SetTopicHelpId(beta, QStringLiteral("b"));
        w.projects->SetProjectDefaultTopic(beta);
    }

    mlrtest::BuildTagsRule tagsRule;
    TMlrTopicsEx* topicsEx = nullptr;
    TMlrEditorHelper* helper = nullptr;
    QString alpha, alpha1, alpha2, beta;
};

} // namespace editortest
