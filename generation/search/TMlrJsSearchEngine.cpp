#include "generation/search/TMlrJsSearchEngine.h"

#include "content/MlrContentObjects.h"
#include "content/TMlrTopics.h"
#include "generation/MlrScriptApi.h"
#include "generation/MlrScriptApiBinder.h"
#include "generation/MlrPageNames.h"
#include "generation/TMlrGeneratorBase.h"
#include "platform/html/MlrHtmlUtils.h"

#include <algorithm>

using mlr::HTMLEncode;
using mlr::JSEncode;
using mlr::JSEscapeQuote;

TMlrJsSearchEngine* MlrJsSearchEngine = nullptr;

namespace {

QString PageName(const QString& aTopicId)
{
    if (TMlrGeneratorBase* generator = TMlrGeneratorBase::CurrentGenerator())
        return generator->TopicPageName(aTopicId);
    return SafePageName(MlrTopics ? MlrTopics->GetTopicHelpId(aTopicId) : aTopicId);
}


bool IsSeparator(char16_t c)
{
    if (c == 0x00A0)
        return true;
    if (c >= 256)
        return false;
    switch (c) {
    case 0: case 9: case 10: case 13: case ' ': case '!': case '"': case '$': case '\'': case '(': case ')': case '*':
    case '+': case ',': case '-': case '.': case '/': case ':': case ';': case '<': case '=': case '>': case '?':
    case '[': case ']': case '\\': case '^': case '{': case '}':
        return true;
    default:
        return false;
    }
}

QString LowerAToZ(QStringView aWord)
{
    QString r = aWord.toString();
    for (QChar& c : r)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(char16_t(c.unicode() + 32));
    return r;
}

} // namespace

TMlrJsSearchEngine::TMlrJsSearchEngine() { RegisterMlrJsSearchEngineScriptApi(); }

int TMlrJsSearchEngine::TopicNumber(const QString& aTopicId)
{
    const auto it = FTopicNumbers.constFind(aTopicId);
    if (it != FTopicNumbers.constEnd())
        return it.value();
    const int n = int(FTopicReferenceList.size());
    FTopicReferenceList << aTopicId;
    FTopicNumbers.insert(aTopicId, n);
    return n;
}

void TMlrJsSearchEngine::CountWord(const QString& aWord, int aTopic)
{
    auto it = FWordIndex.constFind(aWord);
    int index;
    if (it == FWordIndex.constEnd()) {
        index = int(FSearchData.size());
        FWordIndex.insert(aWord, index);
        FSearchData.push_back({aWord, {}});
    } else {
        index = it.value();
    }
    auto& counts = FSearchData[size_t(index)].counts;
    if (!counts.empty() && counts.back().first == aTopic) {
        ++counts.back().second;
        return;
    }
    if (counts.empty() || counts.back().first < aTopic) {
        counts.emplace_back(aTopic, 1);
        return;
    }
    // An earlier topic given again.
    auto at = std::lower_bound(counts.begin(), counts.end(), aTopic, [](const auto& p, int t) { return p.first < t; });
    if (at != counts.end() && at->first == aTopic)
        ++at->second;
    else
        counts.insert(at, {aTopic, 1});
}

void TMlrJsSearchEngine::AddSearchData(const QString& aSearchData, const QString& aAssociatedTopicId)
{
    if (aSearchData.isEmpty() || aAssociatedTopicId.isEmpty())
        return;
    const int topic = TopicNumber(aAssociatedTopicId);
    const QStringView text(aSearchData);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsSeparator(text[i].unicode()))
            continue;
        if (i - start >= 3)
            CountWord(LowerAToZ(text.mid(start, i - start)), topic);
        start = i + 1;
    }
}

void TMlrJsSearchEngine::ClearSearchData()
{
    FTopicReferenceList.clear();
    FTopicNumbers.clear();
    FWordIndex.clear();
    FSearchData.clear();
}

QString TMlrJsSearchEngine::GetJsData() const
{
    QString r = QStringLiteral("var aTl=[");
    for (qsizetype i = 0; i < FTopicReferenceList.size(); ++i) {
        const QString& id = FTopicReferenceList[i];
        if (i > 0)
            r += QLatin1Char(',');
        const QString caption = MlrTopics ? JSEncode(HTMLEncode(MlrTopics->GetTopicCaption(id))) : QString();
        if (MlrTopics && MlrTopics->GetTopicKind(id) == tkLinkUrl)
            r += QStringLiteral("['%1','%2']").arg(JSEncode(MlrTopics->GetTopicUrlLink(id)), caption);
        else
            // The page the running build wrote; escaped all the same, as any name is.
            r += QStringLiteral("['%1.html','%2']").arg(JSEscapeQuote(PageName(id)), caption);
    }
    r += QStringLiteral("];var oWl=[");
    bool first = true;
    for (const TWordCounts& w : FSearchData) {
        if (!first)
            r += QLatin1Char(',');
        first = false;
        r += QLatin1Char('\'') + JSEscapeQuote(w.word) + QStringLiteral("',[");
        for (size_t k = 0; k < w.counts.size(); ++k) {
            if (k > 0)
                r += QLatin1Char(',');
            r += QStringLiteral("[%1,%2]").arg(w.counts[k].first).arg(w.counts[k].second);
        }
        r += QLatin1Char(']');
    }
    r += QStringLiteral("];window.bSearchDataLoaded=true;");
    return r;
}

namespace {

void Register(mlr::script::Library& lib)
{
    namespace api = mlr::scriptapi;
    using api::Bind;
    using S = TMlrJsSearchEngine;
    mlr::script::ClassInfo* cls = api::RegisterGlobalClass<S>(lib, "TMlrJsSearchEngine", "TObject", "MlrJsSearchEngine", &MlrJsSearchEngine);
    api::RegisterMembers(lib, cls, {
        {"procedure AddSearchData(aSearchData: string; aAssociatedTopicId: string);", Bind(&S::AddSearchData)},
        {"procedure ClearSearchData;", Bind(&S::ClearSearchData)},
        {"function GetJsData: string;", Bind(&S::GetJsData)},
    });
}

} // namespace

void RegisterMlrJsSearchEngineScriptApi()
{
    static const bool registered = [] {
        mlr::scriptapi::AddScriptApiExtension(&Register);
        return true;
    }();
    (void)registered;
}
