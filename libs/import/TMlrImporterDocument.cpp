#include "libs/import/TMlrImporterDocument.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "libs/import/MlrImportLinks.h"
#include "libs/import/MlrImportLoad.h"
#include "libs/platform/richtext/RichEditing.h"
#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichStream.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <algorithm>
#include <climits>
#include <map>

using namespace mlr::richtext;

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TMlrImporterDocument", aText); }

constexpr int kNoKey = INT_MIN;

// A section's range in the document, end excluded.
struct Span {
    int start, end;
};

Span SpanOf(RichItems& anItems, const TMlrImporterDocumentSection& aSection)
{
    const int n = anItems.Count();
    const int start = aSection.FSelStart < n ? anItems.Range(aSection.FSelStart).first + aSection.FOffsetStart
                                             : (n > 0 ? anItems.Range(n - 1).second : 0);
    const int end = aSection.FSelEnd >= 0 ? anItems.Range(aSection.FSelEnd).first + aSection.FOffsetEnd : 0;
    return {start, end};
}

// The section holding a document position, -1 for none (the text above the first heading).
// The spans follow each other in document order: a binary search, so that a document of many
// sections and links costs no more than its size.
int SectionAt(const std::vector<Span>& aSpans, int aPosition)
{
    const auto after = std::upper_bound(aSpans.begin(), aSpans.end(), aPosition, [](int p, const Span& s) { return p < s.start; });
    if (after == aSpans.begin())
        return -1;
    const Span& span = *(after - 1);
    return aPosition >= span.start && aPosition < span.end ? static_cast<int>(after - 1 - aSpans.begin()) : -1;
}

} // namespace

TMlrImporterDocument::TMlrImporterDocument(const QString& aFileName)
    : TMlrImporterBase(aFileName), FSplitLevels(DefaultSplitLevels())
{
}

TMlrImporterDocument::~TMlrImporterDocument() = default;

std::vector<TMlrImporterDocumentSplitLevel> TMlrImporterDocument::DefaultSplitLevels()
{
    std::vector<TMlrImporterDocumentSplitLevel> levels;
    for (int i = 0; i < 9; ++i)
        levels.push_back({20 - i, i + 1});
    return levels;
}

std::vector<std::unique_ptr<TMlrImporterDocumentSection>> TMlrImporterDocument::FindSections(
    MlrRichDocument& aView, TMlrImporterDocumentSplitMode aMode, const std::vector<TMlrImporterDocumentSplitLevel>& aLevels)
{
    RichItems items = aView.Items();
    const RichStyle& style = aView.Style();
    const int n = items.Count();
    // Items, keys and lengths up front: the walk reads items forward from each heading.
    std::vector<RichItem> item(static_cast<size_t>(n));
    std::vector<int> key(static_cast<size_t>(n), kNoKey);
    std::vector<int> length(static_cast<size_t>(n), 0);
    int paraNo = 0;
    for (int i = 0; i < n; ++i) {
        RichItem& it = item[static_cast<size_t>(i)] = items.Item(i);
        const auto range = items.Range(i);
        length[static_cast<size_t>(i)] = range.second - range.first;
        if (it.newParagraph)
            paraNo = it.paraStyleNo;
        if (it.kind == RichItemKind::Table || it.kind == RichItemKind::Line)
            continue;
        if (aMode == smOutlineLevel) {
            key[static_cast<size_t>(i)] = style.Para(paraNo).outlineLevel;
        } else {
            const int textNo = it.kind == RichItemKind::Text ? it.styleNo : it.kind == RichItemKind::Custom ? it.textStyleNo : -1;
            if (textNo >= 0)
                key[static_cast<size_t>(i)] = style.Text(textNo).sizeHalfPoints / 2;
        }
    }
    auto levelOf = [&](int aKey) {
        if (aKey == kNoKey)
            return -1;
        for (size_t l = 0; l < aLevels.size(); ++l)
            if ((aMode == smOutlineLevel ? aLevels[l].OutlineLevel : aLevels[l].FontSize) == aKey)
                return static_cast<int>(l);
        return -1;
    };
    auto textOf = [](const RichItem& it) {
        return it.kind == RichItemKind::Text || it.kind == RichItemKind::Custom ? it.text : QString();
    };

    std::vector<std::unique_ptr<TMlrImporterDocumentSection>> sections;
    int endItem = n - 1;
    bool afterHeading = false;
    for (int i = n - 1; i >= 0; --i) {
        const int level = levelOf(key[static_cast<size_t>(i)]);
        if (level < 0 || !item[static_cast<size_t>(i)].newParagraph) {
            afterHeading = false;
            continue;
        }
        QString title;
        int j = i;
        for (; j < n && key[static_cast<size_t>(j)] == key[static_cast<size_t>(i)]; ++j) {
            const RichItem& it = item[static_cast<size_t>(j)];
            title = it.newParagraph ? textOf(it) : title + textOf(it);
        }
        if (!afterHeading) {
            auto section = std::make_unique<TMlrImporterDocumentSection>();
            section->FLevel = level;
            section->FSelStart = j;
            section->FOffsetStart = 0;
            section->FSelEnd = endItem;
            section->FOffsetEnd = endItem >= 0 ? length[static_cast<size_t>(endItem)] : 0;
            section->FTitle = title;
            section->FHeadingItem = i;
            sections.insert(sections.begin(), std::move(section));
        }
        endItem = i - 1;
        afterHeading = true;
    }
    return sections;
}

bool TMlrImporterDocument::DoImport()
{
    FSections.clear();
    if (!QFileInfo(FileName()).isFile()) {
        DoError(Tr("Error importing file - Input file doesn't exist"));
        return false;
    }
    if (!FSplit) {
        QString error;
        if (!MlrImportAsOneTopic(FileName(), error)) {
            DoError(error);
            return false;
        }
        return true;
    }
    if (!MlrEditor || !MlrTopics) {
        DoError(Tr("Error importing file - The document couldn't be read: %1").arg(Tr("no project is open")));
        return false;
    }
    // Links to anchors of the same page read now point at the current topic: DoSplit points
    // them at the topics made for their sections.
    const QString loadTopic = MlrTopics->GetCurrentTopic();
    MlrRichDocument* editor = MlrEditor->CreateTemporaryDocument();
    const auto destroy = qScopeGuard([&] { MlrEditor->DestroyTemporaryDocument(editor); });
    MlrImportPrepareEditor(editor, FileName());
    QString reason;
    if (!MlrImportLoadFile(editor, FileName(), reason)) {
        DoError(Tr("Error importing file - The document couldn't be read: %1").arg(reason));
        return false;
    }
    return DoSplit(*editor, loadTopic);
}

bool TMlrImporterDocument::DoSplit(MlrRichDocument& aView, const QString& aLoadTopic)
{
    FSections = FindSections(aView, FSplitMode, FSplitLevels);
    if (FSections.empty()) {
        DoError(Tr("Error importing file - No heading of the chosen split levels was found"));
        return false;
    }
    // One line per section; a title that is empty once trimmed (a picture, blanks) gets the
    // caption of a new topic, so that every section has its topic.
    QStringList lines;
    for (const auto& section : FSections) {
        QString title = MlrImportCaption(section->FTitle);
        if (title.isEmpty())
            title = Tr("New topic");
        lines << QString(section->FLevel, QLatin1Char('\t')) + title;
    }
    QStringList ids;
    MlrTopics->CreateMultipleTopics(lines, MlrTopics->GetProjectTopic(), &ids);
    if (ids.size() != static_cast<int>(FSections.size())) {
        for (const QString& id : ids)
            MlrTopics->DeleteTopic(id);
        DoError(Tr("Error importing file - The document couldn't be read: %1").arg(Tr("the topics can't be made")));
        return false;
    }
    for (size_t s = 0; s < FSections.size(); ++s)
        FSections[s]->FTopicId = ids[static_cast<int>(s)];

    RichItems items = aView.Items();
    std::vector<Span> spans, headed;
    for (const auto& section : FSections) {
        spans.push_back(SpanOf(items, *section));
        headed.push_back({items.Range(section->FHeadingItem).first, std::max(spans.back().end, spans.back().start)});
    }

    // Same-page anchor links: to the topic whose section holds the anchor, else their own.
    if (MlrEditorHelper) {
        // Each anchor's section, and whether it sits on the section's heading, which is the
        // topic's caption and not its content: a link to it goes to the topic's top.
        struct Place {
            int section;
            bool onHeading;
        };
        std::map<QString, Place> anchorSection;
        IterateItems(aView.Style(), RichData::Of(aView.Document()), [&](RichItems& in, int index) {
            const RichItem it = in.Item(index);
            if (it.checkpoint && !it.checkpoint->name.isEmpty() && !anchorSection.count(it.checkpoint->name)) {
                const int at = in.Range(index).first, section = SectionAt(headed, at);
                anchorSection[it.checkpoint->name] = {section, section >= 0 && at < spans[static_cast<size_t>(section)].start};
            }
            return true;
        });
        // Writers that mark no anchors in the document (pandoc's RTF) still link to the ids
        // they make of the headings: the title in lower case, runs of other characters as "-".
        static const QRegularExpression nonWord(QStringLiteral("[^\\w]+"));
        std::map<QString, int> titleIds;
        for (size_t s = 0; s < FSections.size(); ++s) {
            const QString id = FSections[s]->FTitle.simplified().toLower().replace(nonWord, QStringLiteral("-"));
            titleIds.emplace(id, titleIds.count(id) ? -1 : static_cast<int>(s));
        }
        // One edit block: the layout hears of the changes once.
        aView.IterateItems([&](RichItems& in, int index) {
            RichItem it = in.Item(index);
            if (it.tag.isEmpty() || (it.kind != RichItemKind::Text && it.kind != RichItemKind::Picture))
                return true;
            TMlrHyperlinkInfo link = MlrEditorHelper->GetHyperlinkInfoFromString(it.tag);
            if (link.Kind != mlkTopic || link.Param1 != aLoadTopic || link.Param2.isEmpty())
                return true;
            const int own = SectionAt(spans, in.Range(index).first);
            if (own < 0)
                return true;
            const auto found = anchorSection.find(link.Param2);
            int target = own;
            if (found != anchorSection.end() && found->second.section >= 0) {
                target = found->second.section;
                if (found->second.onHeading)
                    link.Param2.clear();
            } else {
                // An anchor the document doesn't have: the top of the section its id names,
                // else of the link's own topic.
                if (const auto titled = titleIds.find(link.Param2); titled != titleIds.end() && titled->second >= 0)
                    target = titled->second;
                link.Param2.clear();
            }
            link.Param1 = FSections[static_cast<size_t>(target)]->FTopicId;
            it.tag = MlrEditorHelper->SetHyperlinkInfoToString(link);
            in.SetItem(index, it);
            return true;
        });
    }

    if (TMlrImportRunLinks* run = TMlrImportRunLinks::Current())
        run->AddFile(FileName(), ids);
    for (size_t s = 0; s < FSections.size(); ++s)
        MlrImportStoreContent(FSections[s]->FTopicId, aView, spans[s].start, std::max(spans[s].start, spans[s].end));
    return true;
}
