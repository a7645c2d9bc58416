#include "libs/generation/html/TMlrGeneratorBaseScriptHtml.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/MlrContentSeams.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/content/TMlrTopicsContent.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/common/MlrUtils.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/platform/console/Terminal.h"
#include "libs/generation/MlrGeneratorVariables.h"
#include "libs/platform/html/MlrHtmlUtils.h"
#include "libs/platform/htmlparser/HtmlTokenizer.h"
#include "libs/platform/ini/MlrIniFile.h"
#include "libs/platform/richtext/RichStream.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

using namespace mlr::htmlparser;
using namespace mlr::richtext;

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TMlrGeneratorBaseScriptHtml", aText); }

const QString kDefaultLinkFormatTopic = QStringLiteral("%helpid%.html");
const QString kDefaultLinkFormatAnchor = QStringLiteral("%helpid%.html#%anchorname%");

// What the export writes for a separator item (TMlrRVItemHtmlSepar).
QString SeparatorHtml(const QString& aTopicId, QChar aEdge)
{
    return QStringLiteral("<br class=\"_MlrHtmlSepar\" id=\"%1\"/>").arg(mlr::HTMLEscape(aTopicId + QStringLiteral("-C") + aEdge));
}

// Appends one of the program's items at the end of the document.
void Append(MlrRichDocument& anEditor, RichItem anItem, bool aNewParagraph)
{
    QTextCursor c(&anEditor.Document());
    c.movePosition(QTextCursor::End);
    anItem.newParagraph = aNewParagraph;
    InsertItem(anEditor.Style(), c, anItem, aNewParagraph && !anEditor.Document().isEmpty());
}

RichItem EndMarker()
{
    TMlrRVItemConditional marker(QStringLiteral("END"), 0);
    marker.SetOperation(QStringLiteral("END"));
    return marker.item;
}

// n / aBase as a whole percentage, halves to even.
qint64 PercentOf(qint64 n, qint64 aBase)
{
    const qint64 scaled = n * 100;
    qint64 q = scaled / aBase;
    const qint64 r2 = (scaled % aBase) * 2;
    if (r2 > aBase || (r2 == aBase && (q % 2) != 0))
        ++q;
    return q;
}

// The order the text and paragraph tables would have had if every topic had gone into one
// document first and the library items had been replaced afterwards, in one walk from the
// last item back to the first. A table holds its entries in the order they were first asked
// for (an equal entry is found, never added twice), so it follows from when each entry was
// first asked for: during any topic's insert, the earliest; else during the replacements
// of the last topic that asked for it, the first time in its walk.
class TStyleOrder {
public:
    explicit TStyleOrder(RichStyle& aStyle) : FStyle(aStyle), FTables{{{aStyle.TextStyles().size(), {}}, {aStyle.ParaStyles().size(), {}}}}
    {
        aStyle.numberGiven = [this](const RichStyle& aTables, bool aPara, int aNo) {
            if (&aTables == &FStyle)
                Note(FTables[aPara ? 1 : 0], aNo);
        };
    }
    ~TStyleOrder() { FStyle.numberGiven = nullptr; }
    TStyleOrder(const TStyleOrder&) = delete;
    TStyleOrder& operator=(const TStyleOrder&) = delete;

    void Start(int aTopic, bool isReplacing)
    {
        FTopic = aTopic;
        FReplacing = isReplacing;
    }

    // Empty where the tables are in that order already, or where an entry came in some
    // other way (the order can't be told then, the tables' own stands).
    StyleClassNumbers Numbers() const
    {
        StyleClassNumbers numbers;
        numbers.text = Order(FTables[0], FStyle.TextStyles().size());
        numbers.para = Order(FTables[1], FStyle.ParaStyles().size());
        return numbers;
    }

private:
    struct TAsked {
        bool inserted = false, replaced = false;
        qint64 insertedAt = 0, replacedAt = 0;
        int replacedTopic = -1;
    };
    struct TTable {
        size_t fixed; // the entries before the first topic keep their numbers
        std::vector<TAsked> added;
    };

    void Note(TTable& aTable, int aNo)
    {
        ++FCount;
        if (aNo < 0 || size_t(aNo) < aTable.fixed)
            return;
        const size_t at = size_t(aNo) - aTable.fixed;
        if (at >= aTable.added.size())
            aTable.added.resize(at + 1);
        TAsked& asked = aTable.added[at];
        if (!FReplacing && !asked.inserted) {
            asked.inserted = true;
            asked.insertedAt = FCount;
        } else if (FReplacing && FTopic > asked.replacedTopic) {
            asked.replaced = true;
            asked.replacedTopic = FTopic;
            asked.replacedAt = FCount;
        }
    }

    static std::vector<int> Order(const TTable& aTable, size_t aSize)
    {
        const std::vector<TAsked>& added = aTable.added;
        if (aTable.fixed + added.size() != aSize)
            return {};
        std::vector<size_t> order(added.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        const auto key = [&](size_t i) {
            const TAsked& a = added[i];
            return a.inserted ? std::tuple(0, qint64(0), a.insertedAt) : std::tuple(a.replaced ? 1 : 2, -qint64(a.replacedTopic), a.replacedAt);
        };
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
        bool moved = false;
        std::vector<int> numbers(aSize);
        for (size_t i = 0; i < aTable.fixed; ++i)
            numbers[i] = int(i);
        for (size_t rank = 0; rank < order.size(); ++rank) {
            numbers[aTable.fixed + order[rank]] = int(aTable.fixed + rank);
            moved = moved || order[rank] != rank;
        }
        return moved ? numbers : std::vector<int>();
    }

    RichStyle& FStyle;
    std::array<TTable, 2> FTables;
    int FTopic = 0;
    bool FReplacing = false;
    qint64 FCount = 0;
};

// Empties a document to what a new one holds: one paragraph without formats of its own.
void EmptyDocument(QTextDocument& aDocument)
{
    QTextCursor c(&aDocument);
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.removeSelectedText();
    c.setBlockFormat(QTextBlockFormat());
    c.setBlockCharFormat(QTextCharFormat());
    c.endEditBlock();
}

} // namespace

TMlrGeneratorBaseScriptHtml::TMlrGeneratorBaseScriptHtml()
    : FLinkFormatTopic(kDefaultLinkFormatTopic), FLinkFormatAnchor(kDefaultLinkFormatAnchor)
{
}

TMlrGeneratorBaseScriptHtml::~TMlrGeneratorBaseScriptHtml() = default;

void TMlrGeneratorBaseScriptHtml::AddCustomVariables(TMlrTemplateVariableInfoArray& aVariableList) const
{
    TMlrGeneratorBaseScript::AddCustomVariables(aVariableList);
    AddHtmlExportVariables(aVariableList);
}

TMlrGeneratorBaseScriptHtml::TStoredPiece::TStoredPiece(QStringView aText)
{
    if (QtPrivate::isLatin1(aText))
        FNarrow = aText.toLatin1();
    else
        FWide = aText.toString();
}

QString TMlrGeneratorBaseScriptHtml::GetHtmlPieceFromTopicPart(const QString& aTopicPart) const
{
    const auto it = FHtmlPieces.constFind(aTopicPart);
    return it == FHtmlPieces.constEnd() ? QString() : it->Text();
}

void TMlrGeneratorBaseScriptHtml::AddHtmlPiece(const QString& aKey, QStringView aHtml)
{
    if (aKey.isEmpty())
        return;
    if (aKey == FHtmlCurrentPiece) {
        FCutPiece += aHtml;
        return;
    }
    TStoredPiece& stored = FHtmlPieces[aKey];
    QString text = stored.Text();
    text += aHtml;
    stored = TStoredPiece(text);
}

bool TMlrGeneratorBaseScriptHtml::SettingIsTrue(const QString& anId) const
{
    QVariant value = const_cast<TMlrGeneratorBaseScriptHtml*>(this)->GeneratorInfo().GetCustomSettingValue(anId);
    if (!value.isValid())
        value = GeneratorVariableDefault(Kind(), anId);
    const QString text = value.toString().trimmed();
    return value.typeId() == QMetaType::Bool ? value.toBool() : (text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
}

void TMlrGeneratorBaseScriptHtml::ReadLinkFormats()
{
    FLinkFormatTopic = kDefaultLinkFormatTopic;
    FLinkFormatAnchor = kDefaultLinkFormatAnchor;
    const QString info = TemplatePath() + QStringLiteral("template.info");
    if (!QFileInfo(info).isFile())
        return;
    mlr::ini::IniFile ini;
    try {
        ini.LoadFromFile(info);
    } catch (const std::exception& e) {
        // An unreadable description leaves the defaults, as a missing one does.
        if (auto* log = DebugLogging())
            log->LogException(e, QStringLiteral("TMlrGeneratorBaseScriptHtml.ReadLinkFormats"));
        return;
    }
    const QString topic = ini.Value(QStringLiteral("config"), QStringLiteral("linkformattopic"), kDefaultLinkFormatTopic);
    const QString anchor = ini.Value(QStringLiteral("config"), QStringLiteral("linkformatanchor"), kDefaultLinkFormatAnchor);
    FLinkFormatTopic = topic.isEmpty() ? kDefaultLinkFormatTopic : topic;
    FLinkFormatAnchor = anchor.isEmpty() ? kDefaultLinkFormatAnchor : anchor;
}

bool TMlrGeneratorBaseScriptHtml::DoBeforeCompile()
{
    if (!TMlrGeneratorBaseScript::DoBeforeCompile())
        return false;
    FHtmlPieces.clear();
    if (MlrProjects && MlrTopics) {
        const QString defaultTopic = MlrProjects->GetProjectDefaultTopic();
        if (defaultTopic.isEmpty())
            Log(Tr("No default topic setup for this project: this could cause problems with the generated documentation."), ltWarning);
        else if (MlrTopics->GetTopicKind(defaultTopic) != tkNormal)
            Log(Tr("Default topic is not a normal topic: this could cause problems with the generated documentation."), ltWarning);
    }
    ReadLinkFormats();

    // A document, not a control: a build makes no widget and lays out nothing it doesn't measure.
    MlrRichDocument* editor = MlrEditor ? MlrEditor->CreateTemporaryDocument() : nullptr;
    if (!editor) {
        Log(Tr("The HTML export can't start: no temporary editor could be created."), ltError);
        return false;
    }
    std::unique_ptr<HtmlWriter> writer;
    auto destroy = qScopeGuard([&editor, &writer] {
        writer.reset();
        if (editor && MlrEditor)
            MlrEditor->DestroyTemporaryDocument(editor);
    });
    // Each topic is built and changed once: no undo steps to keep.
    editor->Document().setUndoRedoEnabled(false);
    DoBeforeAddTopics(editor);
    Log(Tr("Preparing topics") + QStringLiteral("..."), ltInfo);
    QStringList topics;
    if (MlrTopics && MlrTopicsEx)
        for (QString topic = MlrTopicsEx->GetTopicNextGenerated(MlrTopics->GetProjectTopic(), false); !topic.isEmpty();
             topic = MlrTopicsEx->GetTopicNextGenerated(topic, false))
            topics << topic;

    // One topic at a time in the same document, emptied before each, so that no document
    // or HTML of all topics ever stands in memory: the writer carries what it numbers across
    // the topics (pictures, used styles, list counters) as over one document, and the style
    // tables grow as one document's would. Only the order in which the library items of
    // the topics add styles differs (one topic's right after its insert, not all of them
    // after every topic's): the classes are renumbered at the end where that changed them.
    writer = MlrEditor->CreateHtmlWriter(editor);
    if (!writer) {
        Log(Tr("The HTML export can't start: no temporary editor could be created."), ltError);
        return false;
    }
    // Declared after the guard: an exception unhooks it before the editor goes.
    std::optional<TStyleOrder> styleOrder;
    styleOrder.emplace(editor->Style());
    bool stepsLogged = false;
    const auto logSteps = [&] {
        if (stepsLogged)
            return;
        stepsLogged = true;
        Log(Tr("Replacing library items"), ltInfo);
    };
    FChm = mlr::SameTextAscii(Kind(), QStringLiteral("chm"));
    FImgInches = FChm && SettingIsTrue(QStringLiteral("SaveImgSizeAsInches"));
    bool allReplaced = true;
    int lastPercent = -1;
    DoBeforeParseHtml();
    const bool plainKept = MlrEditor->KeepsTextOutsideConditions();
    // The contents are read a batch at a time: one server call for many topics, and no
    // more of them in memory than a batch.
    constexpr qsizetype kBatch = 256;
    std::vector<TMlrTopicContent> contents;
    for (qsizetype k = 0; k < topics.size(); ++k) {
        const QString& topic = topics[k];
        if (k % kBatch == 0)
            contents = MlrTopics->GetTopicContents(topics.mid(k, kBatch));
        Log(Tr("Preparing") + QLatin1Char(' ') + mlr::console::VisibleLine(MlrTopics->GetTopicCaption(topic)), ltVolatile);
        styleOrder->Start(int(k), false);
        const size_t at = size_t(k % kBatch);
        // A topic of plain paragraphs needs no document: its items are what the document
        // would give back, with no conditional section or library item to process, and the
        // writer carries on over them as over the document.
        std::optional<StreamForExport> read;
        if (plainKept && at < contents.size())
            read = MlrEditor->ReadTopicForExport(editor, topic, contents[at]);
        if (read && read->plain) {
            logSteps();
            styleOrder->Start(int(k), true);
            WalkSeparators(topic);
            if (k == 0) {
                Log(Tr("Extracting HTML content") + QStringLiteral("..."), ltInfo);
                Progress(TMlrProgressStage::Starting, 0);
            }
            // The start separator's export makes the topic the running generator's current
            // one, which navigation links within it are written for.
            if (IMlrExportContext* running = RunningExportContext(); running && running->Family() == TMlrGeneratorFamily::Html)
                running->Info().SetCurrentTopic(topic);
            // What the document's export holds between the separators: the end of the start
            // separator's paragraph, the topic's paragraphs with the lists they leave open
            // closed, the start of the end separator's paragraph.
            CutStretch(topic, QStringLiteral("</p>\n") + writer->ContinueItems(*read->plain) + QStringLiteral("<p>"));
            if (const int percent = int((k + 1) * 100 / topics.size()); percent != lastPercent) {
                lastPercent = percent;
                Progress(TMlrProgressStage::Running, percent);
            }
            continue;
        }
        EmptyDocument(editor->Document());
        // Edit blocks around the appends and around the replacements: outside one, Qt lays
        // out the changed text after each edit and at each cursor placed in it. Each block
        // is ended before the document's items are walked: Qt links the tables inserted in a
        // block into the document's frames only when the block ends, and a walk before that
        // meets their cells as loose paragraphs.
        QTextCursor block(&editor->Document());
        block.beginEditBlock();
        // The start separator alone in a paragraph of the default style ("<p><br .../></p>"),
        // the END marker in a paragraph of its own (which writes nothing), so a file's text
        // inserted at the caret doesn't join the separator's paragraph; the END markers
        // around the content keep a conditional section inside its topic.
        Append(*editor, TMlrRVItemHtmlSepar(topic + QStringLiteral("-CS"), 0).item, true);
        Append(*editor, EndMarker(), true);
        if (MlrTopics->GetTopicKind(topic) == tkLinkFile)
            MlrEditor->MoveCarretToEnd(editor);
        InsertCountingUnreadable([&] {
            // Read once: what the plain way read is inserted as it is.
            if (read)
                MlrEditor->InsertReadTopicContent(editor, topic, contents[at], read->content);
            else if (at < contents.size())
                MlrEditor->InsertReadTopicContent(editor, topic, contents[at]);
            else
                MlrEditor->InsertTopicContent(editor, topic);
        });
        Append(*editor, EndMarker(), true);
        Append(*editor, TMlrRVItemHtmlSepar(topic + QStringLiteral("-CE"), 0).item, false);
        Append(*editor, TMlrRVItemInvisibleTopicSeparator(topic, 0).item, false);
        block.endEditBlock();
        block.beginEditBlock();
        MlrEditor->ProcessConditionalsForCurrentBuild(editor);
        logSteps();
        styleOrder->Start(int(k), true);
        allReplaced = MlrEditor->ReplaceLibraryItems(editor) && allReplaced;
        block.endEditBlock();
        block = QTextCursor();
        if (k == 0) {
            Log(Tr("Extracting HTML content") + QStringLiteral("..."), ltInfo);
            Progress(TMlrProgressStage::Starting, 0);
        }
        CutTopic(topic, writer->Continue());
        if (const int percent = int((k + 1) * 100 / topics.size()); percent != lastPercent) {
            lastPercent = percent;
            Progress(TMlrProgressStage::Running, percent);
        }
    }
    DoAfterParseHtml();
    if (topics.isEmpty()) {
        // The steps of an empty project, as those of an empty document.
        logSteps();
        Log(Tr("Extracting HTML content") + QStringLiteral("..."), ltInfo);
        Progress(TMlrProgressStage::Starting, 0);
    }
    if (!allReplaced)
        Log(Tr("Some library items couldn't be replaced. Make sure associated files are available and handled by Manulore."), ltWarning);
    Progress(TMlrProgressStage::Ending, 100);
    // Where one document's walk of the library items would have left it.
    if (!topics.isEmpty())
        MlrTopics->SetCurrentTopic(topics.first());
    const StyleClassNumbers numbers = styleOrder->Numbers();
    styleOrder.reset();
    RenumberPieces(topics, numbers);
    QString css = writer->Css(numbers);
    FDefaultFontSize = editor->Style().TextStyles().empty() ? 10 : editor->Style().Text(0).sizeHalfPoints / 2;
    destroy.dismiss();
    writer.reset();
    MlrEditor->DestroyTemporaryDocument(editor);
    editor = nullptr;
    DoProcessCss(css);
    AddHtmlPiece(QStringLiteral("_Style"), css);
    return true;
}

void TMlrGeneratorBaseScriptHtml::WalkSeparators(const QString& aTopicId)
{
    // What the library items' walk does in a topic without items of its own: it meets the
    // separators from the last, the invisible one making the topic current (links within the
    // topic are written for it), and names the current topic as it changes.
    if (!MlrTopics)
        return;
    const QString before = MlrTopics->GetCurrentTopic();
    Log(QStringLiteral("Updating topic \"%1\"").arg(MlrTopics->GetTopicCaption(before)), ltVolatile);
    MlrTopics->SetCurrentTopic(aTopicId);
    if (MlrTopics->GetCurrentTopic() != before)
        Log(QStringLiteral("Updating topic \"%1\"").arg(MlrTopics->GetTopicCaption(MlrTopics->GetCurrentTopic())), ltVolatile);
}

bool TMlrGeneratorBaseScriptHtml::DoAfterCompile()
{
    FHtmlPieces.clear();
    return TMlrGeneratorBaseScript::DoAfterCompile();
}

void TMlrGeneratorBaseScriptHtml::DoProcessCss(QString& aCss)
{
    if (!SettingIsTrue(QStringLiteral("FontSizeAsPercent")))
        return;
    Log(Tr("Converting font sizes to percent") + QStringLiteral("..."), ltInfo);
    FFirstReplace = true;
    const bool keepFirst = SettingIsTrue(QStringLiteral("NormalStyleExport"));
    const qint64 base = FDefaultFontSize > 0 ? FDefaultFontSize : 10;
    static const QRegularExpression size(QStringLiteral("(font-size\\s*:\\s*)(\\d+)\\s*pt(\\s*;)"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(aCss.size());
    qsizetype last = 0;
    for (auto it = size.globalMatch(aCss); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool first = FFirstReplace;
        FFirstReplace = false;
        bool ok = false;
        const qint64 n = m.captured(2).toLongLong(&ok);
        if ((first && keepFirst) || !ok || n > (std::numeric_limits<qint64>::max() / 100))
            continue;
        out += QStringView(aCss).mid(last, m.capturedStart() - last);
        out += m.captured(1) + QString::number(PercentOf(n, base)) + QLatin1Char('%') + m.captured(3);
        last = m.capturedEnd();
    }
    out += QStringView(aCss).mid(last);
    aCss = out;
}

void TMlrGeneratorBaseScriptHtml::CutTopic(const QString& aTopicId, const QString& aHtml)
{
    // The topic's HTML opens with its start separator's paragraph and closes with its end
    // separator's: what an HTML code item writes between them, even text that looks like a
    // separator, stays inside the topic.
    const QString start = SeparatorHtml(aTopicId, QLatin1Char('S'));
    const QString end = SeparatorHtml(aTopicId, QLatin1Char('E'));
    const qsizetype startAt = aHtml.indexOf(start);
    if (startAt < 0)
        return; // nothing of the topic reached the export
    const qsizetype contentAt = startAt + start.size();
    const qsizetype endAt = aHtml.lastIndexOf(end);
    if (endAt < contentAt) {
        if (auto* log = DebugLogging())
            log->LogWarning(QStringLiteral("TMlrGeneratorBaseScriptHtml.CutTopic: no end separator for %1").arg(aTopicId));
        return;
    }
    CutStretch(aTopicId, QStringView(aHtml).mid(contentAt, endAt - contentAt));
}

void TMlrGeneratorBaseScriptHtml::RenumberPieces(const QStringList& aTopicIds, const StyleClassNumbers& aNumbers)
{
    if (aNumbers.IsEmpty())
        return;
    for (const QString& topic : aTopicIds) {
        const auto piece = FHtmlPieces.find(topic + QStringLiteral("-C"));
        if (piece == FHtmlPieces.end())
            continue;
        const QString text = piece->Text();
        const QString renumbered = RenumberStyleClasses(text, aNumbers);
        if (renumbered.constData() != text.constData())
            *piece = TStoredPiece(renumbered);
    }
}

void TMlrGeneratorBaseScriptHtml::CutStretch(const QString& aTopicId, QStringView aStretch)
{
    FHtmlCurrentPiece = aTopicId + QStringLiteral("-C");
    // The appends go into a buffer kept from topic to topic, and the piece is stored at its
    // own size when it is whole: grown token by token in place it took up to twice its room,
    // and a large site holds every topic's piece until the templates are done.
    FCutPiece.truncate(0);
    const auto done = qScopeGuard([this] { FHtmlCurrentPiece.clear(); });
    AddHtmlPiece(FHtmlCurrentPiece, QString());
    // The "<p>" that opens the end separator's paragraph stays out of the tokenizer, so a
    // comment left open closes before it and the finishing cut still finds it.
    const bool framed = aStretch.endsWith(QLatin1String("<p>"));
    if (framed)
        aStretch.chop(3);
    const auto leftOpen = [&](const char* aText) {
        Log(Tr(aText).arg(MlrTopics ? mlr::console::VisibleLine(MlrTopics->GetTopicCaption(aTopicId)) : aTopicId), ltWarning);
    };
    HtmlTokenizer tokenizer(aStretch);
    HtmlToken token;
    while (tokenizer.Next(token)) {
        switch (token.kind) {
        case HtmlTokenKind::Comment:
            AddHtmlPiece(FHtmlCurrentPiece, QStringLiteral("<!-- ") + token.data.toString() + QStringLiteral(" -->"));
            if (!token.closed)
                leftOpen(QT_TRANSLATE_NOOP("TMlrGeneratorBaseScriptHtml",
                                           "An HTML comment was left open in the topic \"%1\": it was closed at the end of the topic."));
            break;
        case HtmlTokenKind::Php:
            AddHtmlPiece(FHtmlCurrentPiece, QStringLiteral("<?php ") + token.data.toString() + QStringLiteral(" ?>"));
            if (!token.closed)
                leftOpen(QT_TRANSLATE_NOOP("TMlrGeneratorBaseScriptHtml",
                                           "A PHP block was left open in the topic \"%1\": it was closed at the end of the topic."));
            break;
        case HtmlTokenKind::StartTag:
        case HtmlTokenKind::SelfClosingTag:
            if (token.NameIs(QLatin1String("br")) && token.closed) {
                // Separators of the export are cut above; one met here is an HTML code
                // item's text and goes in as any line break.
                AddHtmlPiece(FHtmlCurrentPiece, QLatin1Char('<') + token.Source().toString() + QStringLiteral("/>"));
                break;
            }
            if (token.kind == HtmlTokenKind::StartTag && token.NameIs(QLatin1String("a"))) {
                if (const auto href = HtmlTokenizer::Attribute(token, QLatin1String("href"))) {
                    AddHtmlPiece(FHtmlCurrentPiece, RewriteLink(token.code, href->value));
                    break;
                }
            }
            if (FImgInches && token.NameIs(QLatin1String("img"))) {
                AddHtmlPiece(FHtmlCurrentPiece, ImgWithInches(token.code));
                break;
            }
            AddHtmlPiece(FHtmlCurrentPiece, token.code);
            break;
        default: AddHtmlPiece(FHtmlCurrentPiece, token.code); break;
        }
    }
    if (framed)
        AddHtmlPiece(FHtmlCurrentPiece, QStringLiteral("<p>"));
    // Finished (after what an earlier cut of the topic left): without the "<p>" of the end
    // separator's paragraph and the "</p>" of the start separator's, with the line end the
    // writer put after it.
    TStoredPiece& stored = FHtmlPieces[FHtmlCurrentPiece];
    if (!stored.IsEmpty())
        FCutPiece.prepend(stored.Text());
    if (FCutPiece.size() > 2) {
        if (FCutPiece.endsWith(QLatin1String("<p>")))
            FCutPiece.chop(3);
        if (FCutPiece.startsWith(QLatin1String("</p>")))
            FCutPiece.remove(0, FCutPiece.startsWith(QLatin1String("</p>\n")) ? 5 : 4);
    }
    stored = TStoredPiece(FCutPiece);
}

QString TMlrGeneratorBaseScriptHtml::RewriteLink(QStringView aCode, QStringView aHref) const
{
    QString value = aHref.toString();
    try {
        value = mlr::HTMLDecode(value);
    } catch (const std::exception&) {
        // Left as it was written.
    }
    // Percent sequences only: "+" is a plus sign in a link ("C++.html").
    value = mlr::URLEncode(mlr::PercentDecodeFull(value));
    if (FChm)
        value = mlr::FixChmLinkTarget(value);
    // Back inside an attribute: the "&" that HTMLDecode undid, so XHTML stays well-formed.
    value.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    return mlr::ReplaceHrefValue(aCode.toString(), value);
}

QString TMlrGeneratorBaseScriptHtml::ImgWithInches(QStringView aCode) const
{
    HtmlToken tag;
    HtmlTokenizer tokenizer(aCode);
    if (!tokenizer.Next(tag) || !tag.IsTag())
        return aCode.toString();
    QString size;
    for (const char* side : {"width", "height"}) {
        const auto attribute = HtmlTokenizer::Attribute(tag, QLatin1String(side));
        bool ok = false;
        const int n = attribute ? attribute->value.toInt(&ok) : 0;
        const bool digits = attribute && !attribute->value.isEmpty()
            && std::all_of(attribute->value.begin(), attribute->value.end(), [](QChar c) { return c.isDigit(); });
        if (ok && digits && n > 0)
            size += QLatin1String(side) + QLatin1Char(':') + QString::number(n / 96.0, 'f', 3) + QStringLiteral("in;");
    }
    static const QRegularExpression sizes(QStringLiteral("\\s+(?:width|height)=\"\\d+[A-Za-z]*\""),
                                          QRegularExpression::CaseInsensitiveOption);
    QString code = aCode.toString();
    code.remove(sizes);
    if (size.isEmpty())
        return code;
    const qsizetype style = code.indexOf(QLatin1String("style=\""), 0, Qt::CaseInsensitive);
    if (style >= 0)
        return code.insert(style + 7, size);
    qsizetype close = code.size() - (code.endsWith(QLatin1Char('>')) ? 1 : 0);
    if (code.mid(0, close).endsWith(QLatin1Char('/')))
        --close;
    while (close > 0 && code[close - 1].isSpace())
        --close;
    return code.insert(close, QStringLiteral(" style=\"") + size + QLatin1Char('"'));
}
