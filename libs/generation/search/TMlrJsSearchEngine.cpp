#include "libs/generation/search/TMlrJsSearchEngine.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/generation/MlrScriptApi.h"
#include "libs/generation/MlrScriptApiBinder.h"
#include "libs/generation/MlrPageNames.h"
#include "libs/generation/TMlrGeneratorBase.h"
#include "libs/platform/html/MlrHtmlUtils.h"

#include <algorithm>
#include <array>
#include <memory>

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


// What each code below U+0100 is in a word: 0 for a separator (the listed ones and the
// zero), else the code itself, A to Z lower-cased. A site's whole text is looked up here,
// one look for both questions.
constexpr std::array<char16_t, 256> kWordUnits = [] {
    std::array<char16_t, 256> table{};
    for (int c = 1; c < 256; ++c)
        table[size_t(c)] = c >= 'A' && c <= 'Z' ? char16_t(c + 32) : char16_t(c);
    for (char16_t c : u"\t\n\r !\"$'()*+,-./:;<=>?[]\\^{}\u00A0")
        table[c] = 0; // the closing zero too
    return table;
}();

// The unit as it goes into a word; 0 for a separator.
char16_t WordUnit(char16_t c) { return c < 256 ? kWordUnits[c] : c; }

// FNV-1a over the code units: the words are short, and the table only needs them spread.
constexpr quint32 kWordHashStart = 2166136261u;
constexpr quint32 WordHashStep(quint32 aHash, char16_t aUnit) { return (aHash ^ aUnit) * 16777619u; }

size_t DigitCount(int aNumber)
{
    size_t n = 1;
    for (unsigned v = unsigned(aNumber); v >= 10; v /= 10)
        ++n;
    return n;
}

// Writes a non-negative number's digits at anOut and returns the end.
QChar* PutNumber(QChar* anOut, int aNumber)
{
    char16_t digits[12];
    int n = 0;
    unsigned v = unsigned(aNumber);
    do {
        digits[n++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0)
        *anOut++ = QChar(digits[--n]);
    return anOut;
}

QChar* Put(QChar* anOut, QStringView aText)
{
    std::copy(aText.begin(), aText.end(), anOut);
    return anOut + aText.size();
}

// How many counts are grouped at a time: the buffer is written at random, and one used
// again for each stretch of words costs far less than fresh memory for all of a large
// site's counts.
constexpr size_t kGroupedAtATime = size_t(1) << 19;

} // namespace

TMlrJsSearchEngine::TMlrJsSearchEngine() = default;

TMlrJsSearchEngine::~TMlrJsSearchEngine()
{
    try {
        DropCompactAhead();
        Settle();
    } catch (...) {
        // What could no longer be counted goes with the engine.
    }
}

void TMlrJsSearchEngine::Settle() const
{
    if (!FCounter.joinable())
        return;
    auto* self = const_cast<TMlrJsSearchEngine*>(this);
    {
        const std::lock_guard<std::mutex> lock(FQueueLock);
        self->FQueueClosed = true;
    }
    FQueueChanged.notify_all();
    FCounter.join();
    self->FQueueClosed = false;
    if (FCountFailure)
        std::rethrow_exception(std::exchange(self->FCountFailure, nullptr));
}

bool TMlrJsSearchEngine::BatchReady() const { return FQueue.size() >= kBatchTexts || FQueuedChars >= kBatchChars; }

void TMlrJsSearchEngine::Count()
{
    std::deque<TQueued> batch;
    std::unique_lock<std::mutex> lock(FQueueLock);
    for (;;) {
        FCounterWaiting = true;
        FQueueChanged.wait(lock, [&] { return FQueueClosed || (!FQueue.empty() && (FAdderWaiting || BatchReady())); });
        FCounterWaiting = false;
        if (FQueue.empty())
            return; // closed, and every text counted
        batch.swap(FQueue);
        const qsizetype chars = FQueuedChars;
        lock.unlock();
        for (const TQueued& next : batch) {
            try {
                if (!FCountFailure)
                    CountText(next.text, next.topic);
            } catch (...) {
                FCountFailure = std::current_exception();
            }
        }
        batch.clear();
        lock.lock();
        FQueuedChars -= chars;
        if (FAdderWaiting)
            FQueueChanged.notify_all();
    }
}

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

void TMlrJsSearchEngine::Grow()
{
    std::vector<TSlot> old(FSlots.empty() ? 4096 : FSlots.size() * 2);
    old.swap(FSlots);
    const size_t mask = FSlots.size() - 1;
    for (const TSlot& slot : old) {
        if (slot.word < 0)
            continue;
        size_t at = slot.hash & mask;
        while (FSlots[at].word >= 0)
            at = (at + 1) & mask;
        FSlots[at] = slot;
    }
}

void TMlrJsSearchEngine::TCountList::clear()
{
    FWords.clear();
    FCounts.clear();
    FLarge.clear();
    FSize = 0;
}

void TMlrJsSearchEngine::TCountList::push_back(qint32 aWord)
{
    if (FSize % kBlock == 0) {
        FWords.emplace_back(new qint32[kBlock]);
        FCounts.emplace_back(new quint8[kBlock]);
    }
    FWords.back()[FSize % kBlock] = aWord;
    FCounts.back()[FSize % kBlock] = 1;
    ++FSize;
}

void TMlrJsSearchEngine::TCountList::Increment(size_t k)
{
    quint8& c = FCounts[k / kBlock][k % kBlock];
    if (c < kLargeMark - 1) {
        ++c;
    } else if (c == kLargeMark - 1) {
        c = kLargeMark;
        FLarge.insert(quint32(k), kLargeMark);
    } else {
        ++FLarge[quint32(k)];
    }
}

template <class Visit>
void TMlrJsSearchEngine::ForEachCount(Visit aVisit) const
{
    // The runs' topics beside the counts, in one walk over both.
    size_t r = 0;
    size_t runEnd = 0;
    int topic = 0;
    size_t k = 0;
    FCounts.ForEach([&](const TCount& c) {
        while (k >= runEnd) {
            topic = FRuns[r].topic;
            runEnd = r + 1 < FRuns.size() ? FRuns[r + 1].from : FCounts.size();
            ++r;
        }
        aVisit(topic, c);
        ++k;
    });
}

void TMlrJsSearchEngine::CountWord(int aTopic, const char16_t* aChars, size_t aLength, quint32 aHash)
{
    if ((FWords.size() + 1) * 2 > FSlots.size())
        Grow();
    const size_t mask = FSlots.size() - 1;
    const size_t length = aLength;
    const auto same = [&](const TWord& w) {
        if (w.length != length)
            return false;
        const char16_t* chars = FChars.data() + w.from;
        for (size_t k = 0; k < length; ++k)
            if (chars[k] != aChars[k])
                return false;
        return true;
    };
    size_t at = aHash & mask;
    for (; FSlots[at].word >= 0; at = (at + 1) & mask)
        if (FSlots[at].hash == aHash && same(FWords[size_t(FSlots[at].word)]))
            break;
    TSlot& slot = FSlots[at];
    if (slot.word < 0) {
        slot = {aHash, qint32(FWords.size())};
        FWords.push_back({quint32(FChars.size()), quint32(length), -1, 0});
        FChars.insert(FChars.end(), aChars, aChars + length);
    }
    TWord& word = FWords[size_t(slot.word)];
    if (word.lastTopic == aTopic) {
        FCounts.Increment(word.lastCount);
        return;
    }
    // An earlier topic given again: its counts are merged when the index is written.
    if (aTopic < word.lastTopic)
        FCountsAscending = false;
    word.lastTopic = aTopic;
    word.lastCount = quint32(FCounts.size());
    FCounts.push_back(slot.word);
}

void TMlrJsSearchEngine::AddSearchData(const QString& aSearchData, const QString& aAssociatedTopicId)
{
    if (aSearchData.isEmpty() || aAssociatedTopicId.isEmpty())
        return;
    DropCompactAhead();
    if (!FCounter.joinable())
        FCounter = std::thread([this] { Count(); });
    std::unique_lock<std::mutex> lock(FQueueLock);
    if (FQueuedChars >= kQueuedChars) {
        FAdderWaiting = true;
        FQueueChanged.notify_all();
        FQueueChanged.wait(lock, [&] { return FQueuedChars < kQueuedChars; });
        FAdderWaiting = false;
    }
    FQueue.push_back({aSearchData, aAssociatedTopicId});
    FQueuedChars += aSearchData.size();
    const bool wake = FCounterWaiting && BatchReady();
    lock.unlock();
    // The counter is woken for a batch of texts, not for each: a wake for each topic cost
    // more than its counting.
    if (wake)
        FQueueChanged.notify_all();
}

void TMlrJsSearchEngine::CountText(const QString& aSearchData, const QString& aAssociatedTopicId)
{
    const int topic = TopicNumber(aAssociatedTopicId);
    if (FRuns.empty() || FRuns.back().topic != topic) {
        if (!FRuns.empty() && FRuns.back().from == FCounts.size())
            FRuns.back().topic = topic; // the last text counted nothing
        else
            FRuns.push_back({topic, quint32(FCounts.size())});
    }
    // First the words: each character ends the word or goes into it lower-cased (A to Z
    // only) and hashed, written through a pointer into room for the whole text (a push for
    // each character was most of the time here). The scratch buffers keep their capacity
    // from text to text.
    const char16_t* text = reinterpret_cast<const char16_t*>(aSearchData.constData());
    const char16_t* const end = text + aSearchData.size();
    if (FTextChars.size() < size_t(aSearchData.size()))
        FTextChars.resize(size_t(aSearchData.size()));
    char16_t* const chars = FTextChars.data();
    char16_t* out = chars;
    FTextWords.clear();
    for (;;) {
        char16_t c = 0;
        while (text != end && (c = WordUnit(*text)) == 0)
            ++text;
        if (text == end)
            break;
        char16_t* const from = out;
        quint32 hash = kWordHashStart;
        do {
            *out++ = c;
            hash = WordHashStep(hash, c);
        } while (++text != end && (c = WordUnit(*text)) != 0);
        if (out - from >= 3)
            FTextWords.push_back({quint32(from - chars), quint32(out - from), hash});
        else
            out = from;
    }
    // Then the counts. The slot a word probes first is asked of memory a few words ahead: a
    // large site's table doesn't stay in the cache, and a wait for each slot was most of
    // the counting.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < FTextWords.size(); ++i) {
        if (i + kAhead < FTextWords.size() && !FSlots.empty())
            __builtin_prefetch(&FSlots[FTextWords[i + kAhead].hash & (FSlots.size() - 1)]);
        const TTextWord& w = FTextWords[i];
        CountWord(topic, FTextChars.data() + w.from, w.length, w.hash);
    }
}

void TMlrJsSearchEngine::ClearSearchData()
{
    Settle();
    DropCompactAhead();
    FTopicReferenceList.clear();
    FTopicNumbers.clear();
    FSlots.clear();
    FChars.clear();
    FWords.clear();
    FCounts.clear();
    FRuns.clear();
    FCountsAscending = true;
}

// The index text goes out through this: into one string made to its size beforehand
// (GetJsData), or through a buffer handed on whenever the next item doesn't fit
// (WriteJsData). Items are asked room for whole, so a piece never ends inside a word and
// a pair of surrogates stays together.
class TMlrJsSearchEngine::TJsText {
public:
    // Into aWhole, sized already (kSlack beyond what is written, so an item may ask more
    // room than it takes).
    explicit TJsText(QString& aWhole) : FText(aWhole) { Rebase(); }
    // In pieces through aBuffer.
    TJsText(QString& aBuffer, const TPieces& aPieces) : FText(aBuffer), FPieces(&aPieces)
    {
        FText.resize(kPiece);
        Rebase();
    }
    static constexpr qsizetype kSlack = 32;
    static constexpr qsizetype kPiece = qsizetype(1) << 18;

    // Room for at most n characters at the returned place; Wrote tells where they end.
    QChar* Room(qsizetype n)
    {
        if (FAt + n > FSize)
            MakeRoom(n);
        return FBase + FAt;
    }
    void Wrote(const QChar* anEnd) { FAt = anEnd - FBase; }
    void Append(QStringView aText) { Wrote(std::copy(aText.begin(), aText.end(), Room(aText.size()))); }
    // The rest of the pieces handed on; the whole string cut to what was written.
    void Finish()
    {
        FText.truncate(FAt);
        if (FPieces && FAt > 0)
            (*FPieces)(FText);
        if (FPieces)
            FText = QString();
    }

private:
    void Rebase()
    {
        FBase = FText.data();
        FSize = FText.size();
    }
    void MakeRoom(qsizetype n)
    {
        if (FPieces && FAt > 0) {
            FText.truncate(FAt);
            (*FPieces)(FText);
            FAt = 0;
        }
        // A handler that kept the piece shares it: writing on makes this buffer its own.
        FText.resize(std::max(FPieces ? kPiece : FSize, FAt + n));
        Rebase();
    }

    QString& FText;
    const TPieces* FPieces = nullptr;
    QChar* FBase = nullptr;
    qsizetype FAt = 0;
    qsizetype FSize = 0;
};

QString TMlrJsSearchEngine::TopicListText() const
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
    r += QStringLiteral("];");
    return r;
}

static constexpr QStringView kJsTail = u"];window.bSearchDataLoaded=true;";

QString TMlrJsSearchEngine::GetJsData() const
{
    Settle();
    PrepareCompactAhead();
    const QString head = TopicListText() + QStringLiteral("var oWl=[");
    // Room for the word list at once, at most what is written: ",'word',[" and "]" with the
    // word's characters escaped, ",[topic,count]" for each count.
    size_t room = 0;
    for (const TWord& w : FWords)
        room += size_t(mlr::JSEscapeQuoteLength(CharsOf(w.from, w.length))) + 6;
    for (size_t r = 0; r < FRuns.size(); ++r) {
        const size_t end = r + 1 < FRuns.size() ? FRuns[r + 1].from : FCounts.size();
        room += (end - FRuns[r].from) * (4 + DigitCount(FRuns[r].topic));
    }
    FCounts.ForEach([&](const TCount& c) { room += DigitCount(c.count); });
    // Written through a pointer into room made at once: the list is most of a large site's
    // index, and an append for each piece of it cost more than the counting. Made to the
    // size (growing by resize would round it up to a power of two).
    QString r(head.size() + qsizetype(room) + kJsTail.size() + TJsText::kSlack, Qt::Uninitialized);
    TJsText text(r);
    text.Append(head);
    WriteWordList(text);
    text.Append(kJsTail);
    text.Finish();
    return r;
}

void TMlrJsSearchEngine::WriteJsData(const TPieces& aPieces) const
{
    Settle();
    PrepareCompactAhead();
    QString buffer;
    TJsText text(buffer, aPieces);
    text.Append(TopicListText());
    text.Append(u"var oWl=[");
    WriteWordList(text);
    text.Append(kJsTail);
    text.Finish();
}

template <class Visit>
void TMlrJsSearchEngine::ForEachWordCounts(Visit aVisit) const
{
    // The counts grouped by word, each group in the order counted (a counting sort), a
    // stretch of words at a time.
    std::vector<quint32> groupStart(FWords.size() + 1, 0);
    FCounts.ForEach([&](const TCount& c) { ++groupStart[size_t(c.word) + 1]; });
    size_t largestGroup = 0;
    for (size_t k = 1; k < groupStart.size(); ++k) {
        largestGroup = std::max(largestGroup, size_t(groupStart[k]));
        groupStart[k] += groupStart[k - 1];
    }
    const std::unique_ptr<TTopicCount[]> grouped(new TTopicCount[std::max(largestGroup, std::min(kGroupedAtATime, FCounts.size()))]);
    std::vector<quint32> next(groupStart.begin(), groupStart.end() - 1);
    for (size_t first = 0; first < FWords.size();) {
        // Words [first, last) whose counts fit the buffer together (at least one word).
        size_t last = first + 1;
        while (last < FWords.size() && groupStart[last + 1] - groupStart[first] <= kGroupedAtATime)
            ++last;
        const quint32 base = groupStart[first];
        // Read in order, written in place by word.
        ForEachCount([&, first = quint32(first), span = quint32(last - first)](int aTopic, const TCount& c) {
            if (quint32(c.word) - first < span)
                grouped[next[size_t(c.word)]++ - base] = {aTopic, c.count};
        });
        for (size_t w = first; w < last; ++w) {
            TTopicCount* from = grouped.get() + (groupStart[w] - base);
            TTopicCount* to = grouped.get() + (groupStart[w + 1] - base);
            if (!FCountsAscending) {
                // Topics ascending, the counts of a topic given more than once added up.
                std::stable_sort(from, to, [](const TTopicCount& a, const TTopicCount& b) { return a.topic < b.topic; });
                TTopicCount* merged = from;
                for (TTopicCount* it = from; it != to; ++it)
                    if (merged != from && (merged - 1)->topic == it->topic)
                        (merged - 1)->count += it->count;
                    else
                        *merged++ = *it;
                to = merged;
            }
            aVisit(w, from, to);
        }
        first = last;
    }
}

void TMlrJsSearchEngine::WriteWordList(TJsText& aText) const
{
    // Each topic's "[number," once: the numbers repeat for every word of the topic.
    constexpr int kTopicText = 12;
    const size_t topics = size_t(FTopicReferenceList.size());
    std::vector<char16_t> topicText(topics * kTopicText);
    std::vector<quint8> topicLength(topics);
    for (size_t t = 0; t < topics; ++t) {
        QChar* at = reinterpret_cast<QChar*>(topicText.data() + t * kTopicText);
        *at = QLatin1Char('[');
        QChar* end = PutNumber(at + 1, int(t));
        *end++ = QLatin1Char(',');
        topicLength[t] = quint8(end - at);
    }
    // What one count takes at most: ",", "[topic," and "count]".
    constexpr qsizetype kCountRoom = 1 + kTopicText + 11;
    static_assert(kCountRoom <= TJsText::kSlack);
    ForEachWordCounts([&](size_t w, const TTopicCount* from, const TTopicCount* to) {
        const QStringView word = CharsOf(FWords[w].from, FWords[w].length);
        QChar* out = aText.Room(mlr::JSEscapeQuoteLength(word) + 6);
        if (w > 0)
            *out++ = QLatin1Char(',');
        *out++ = QLatin1Char('\'');
        out = mlr::JSEscapeQuoteTo(out, word);
        out = Put(out, u"',[");
        aText.Wrote(out);
        for (const TTopicCount* it = from; it != to; ++it) {
            out = aText.Room(kCountRoom);
            if (it != from)
                *out++ = QLatin1Char(',');
            const char16_t* text = topicText.data() + size_t(it->topic) * kTopicText;
            for (int k = 0, n = topicLength[size_t(it->topic)]; k < n; ++k)
                *out++ = QChar(text[k]);
            if (unsigned(it->count) < 10)
                *out++ = QChar(char16_t(u'0' + it->count));
            else
                out = PutNumber(out, it->count);
            *out++ = QLatin1Char(']');
            aText.Wrote(out);
        }
        out = aText.Room(1);
        *out++ = QLatin1Char(']');
        aText.Wrote(out);
    });
}

namespace {

// The digits of the compact index, 32 values each: the last digit of a number from the
// first set, the others from the second, so numbers need no separator. Neither set holds
// a quote, a backslash, a blank or a comma.
constexpr char kLastDigits[] = "0123456789abcdefghijklmnopqrstuv";
constexpr char kMoreDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZwxyz_$";

void PutCompactNumber(std::string& anOut, quint32 aNumber)
{
    char digits[8];
    int n = 0;
    digits[n++] = kLastDigits[aNumber & 31];
    for (aNumber >>= 5; aNumber != 0; aNumber >>= 5)
        digits[n++] = kMoreDigits[aNumber & 31];
    while (n > 0)
        anOut += digits[--n];
}

} // namespace

QString TMlrJsSearchEngine::CompactWordsText() const
{
    // Each word's counts as numbers: the gap to the topic before less one, doubled, plus
    // one when a count of 2 or more follows (as the count less 2); a count of 1 is not
    // written. Most counts are 1 and most gaps small: a digit or two a count, where the
    // array form takes eight characters and the reader's page makes an array of each.
    std::vector<std::string> counts(FWords.size());
    ForEachWordCounts([&](size_t w, const TTopicCount* from, const TTopicCount* to) {
        std::string& out = counts[w];
        int before = -1;
        for (const TTopicCount* it = from; it != to; ++it) {
            const quint32 gap = quint32(it->topic - before - 1);
            before = it->topic;
            PutCompactNumber(out, (gap << 1) | (it->count > 1 ? 1u : 0u));
            if (it->count > 1)
                PutCompactNumber(out, quint32(it->count - 2));
        }
    });
    // The words sorted, so that those a typed prefix begins lie together.
    std::vector<quint32> order(FWords.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = quint32(k);
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        return CharsOf(FWords[a].from, FWords[a].length) < CharsOf(FWords[b].from, FWords[b].length);
    });
    QString whole, buffer;
    const TPieces gather = [&](const QString& aPiece) { whole += aPiece; };
    TJsText text(buffer, gather);
    text.Append(u"window.oSi={w:'");
    for (size_t k = 0; k < order.size(); ++k) {
        const QStringView word = CharsOf(FWords[order[k]].from, FWords[order[k]].length);
        QChar* out = text.Room(mlr::JSEscapeQuoteLength(word) + 1);
        if (k > 0)
            *out++ = QLatin1Char(' ');
        text.Wrote(mlr::JSEscapeQuoteTo(out, word));
    }
    text.Append(u"',c:'");
    for (size_t k = 0; k < order.size(); ++k) {
        const std::string& c = counts[order[k]];
        QChar* out = text.Room(qsizetype(c.size()) + 1);
        if (k > 0)
            *out++ = QLatin1Char(',');
        for (char d : c)
            *out++ = QLatin1Char(d);
        text.Wrote(out);
    }
    text.Append(u"'};window.bSearchDataLoaded=true;");
    text.Finish();
    return whole;
}

void TMlrJsSearchEngine::PrepareCompactAhead() const
{
    // The compact form is asked for right after the array form: it is made meanwhile, from
    // the same counts (only read by both).
    if (!FCompactAhead.valid())
        FCompactAhead = std::async(std::launch::async, [this] { return CompactWordsText(); });
}

void TMlrJsSearchEngine::DropCompactAhead()
{
    if (FCompactAhead.valid())
        FCompactAhead.wait();
    FCompactAhead = {};
}

void TMlrJsSearchEngine::WriteCompactJsData(const TPieces& aPieces) const
{
    Settle();
    const QString words = FCompactAhead.valid() ? FCompactAhead.get() : CompactWordsText();
    FCompactAhead = {};
    QString buffer;
    TJsText text(buffer, aPieces);
    text.Append(TopicListText());
    text.Append(words);
    text.Finish();
}

QString TMlrJsSearchEngine::GetCompactJsData() const
{
    QString r;
    WriteCompactJsData([&](const QString& aPiece) { r += aPiece; });
    return r;
}

namespace {

// An index text: in pieces to a script that writes it straight into a file, else whole.
mlr::scriptapi::Binding IndexText(void (TMlrJsSearchEngine::*aWrite)(const TMlrJsSearchEngine::TPieces&) const,
                                  QString (TMlrJsSearchEngine::*aWhole)() const)
{
    return mlr::scriptapi::Binding([aWrite, aWhole](mlr::script::HostCall& c) {
        const TMlrJsSearchEngine* self = mlr::scriptapi::Self<TMlrJsSearchEngine>(c);
        if (const auto* pieces = c.textPieces())
            (self->*aWrite)(*pieces);
        else
            c.result().s = (self->*aWhole)();
    }, 0);
}

void Register(mlr::script::Library& lib)
{
    namespace api = mlr::scriptapi;
    using api::Bind;
    using S = TMlrJsSearchEngine;
    mlr::script::ClassInfo* cls = api::RegisterGlobalClass<S>(lib, "TMlrJsSearchEngine", "TObject", "MlrJsSearchEngine", &MlrJsSearchEngine);
    api::RegisterMembers(lib, cls, {
        {"procedure AddSearchData(aSearchData: string; aAssociatedTopicId: string);", Bind(&S::AddSearchData)},
        {"procedure ClearSearchData;", Bind(&S::ClearSearchData)},
        {"function GetJsData: string;", IndexText(&S::WriteJsData, &S::GetJsData)},
        {"function GetCompactJsData: string;", IndexText(&S::WriteCompactJsData, &S::GetCompactJsData)},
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
