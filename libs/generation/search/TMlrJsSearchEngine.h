#pragma once
// The data of a web site's in-browser search, built while the templates run: scripts feed
// the text of each topic they generate, then ask for one JavaScript text (a topic list aTl
// and a word list oWl of [topic number, count] pairs) that the site's pages load.
//
// Words come out in the order they were first seen, the topics of a word in ascending
// number, so a build's output is the same every time. Besides the listed separators the
// no-break space ends a word: authors put it between words, and gluing both into one would
// make either unfindable.
#include <QHash>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class TMlrJsSearchEngine {
public:
    TMlrJsSearchEngine();
    ~TMlrJsSearchEngine();
    TMlrJsSearchEngine(const TMlrJsSearchEngine&) = delete;
    TMlrJsSearchEngine& operator=(const TMlrJsSearchEngine&) = delete;

    // Adds the words of the text (3 code units or more, A to Z lower-cased) to the topic;
    // nothing when either argument is empty. The words are counted on a thread of the
    // engine's own while the caller goes on (a site's pages are written meanwhile), in the
    // order the texts came; every other call waits until all are counted.
    void AddSearchData(const QString& aSearchData, const QString& aAssociatedTopicId);
    void ClearSearchData();
    // The whole index as JavaScript, without blanks or line breaks; the data stays.
    QString GetJsData() const;
    // The same text handed on in pieces, so a large site's index (tens of MB) never stands
    // in memory whole: a script that writes it straight into a file takes this way.
    using TPieces = std::function<void(const QString&)>;
    void WriteJsData(const TPieces& aPieces) const;
    // The same data in the form the site's search page reads fastest: the same topic list,
    // then window.oSi with the words sorted in one blank-separated text (w) and their
    // counts in one comma-separated text of compact numbers (c), word by word.
    QString GetCompactJsData() const;
    void WriteCompactJsData(const TPieces& aPieces) const;

    // Topic ids in the order first given: the position is the topic's number.
    const QStringList& TopicReferenceList() const
    {
        Settle();
        return FTopicReferenceList;
    }

private:
    // The counting of what AddSearchData handed on: texts wait in FQueue, at most
    // kQueuedChars of them, for the thread that counts them (started at the first text,
    // ended by Settle, which waits for it to count the rest).
    void CountText(const QString& aSearchData, const QString& aAssociatedTopicId);
    void Count();
    void Settle() const;
    bool BatchReady() const;
    static constexpr qsizetype kQueuedChars = qsizetype(4) << 20;
    static constexpr qsizetype kBatchChars = qsizetype(1) << 18;
    static constexpr size_t kBatchTexts = 64;
    struct TQueued {
        QString text, topic;
    };
    mutable std::mutex FQueueLock;
    mutable std::condition_variable FQueueChanged;
    std::deque<TQueued> FQueue;
    qsizetype FQueuedChars = 0;
    bool FQueueClosed = false;
    bool FCounterWaiting = false;
    bool FAdderWaiting = false;
    mutable std::thread FCounter;
    // What the counting thread raised (memory running out), raised again by Settle.
    mutable std::exception_ptr FCountFailure;
    // The compact form's text after the topic list, made on a thread of its own while the
    // array form is written (until the data changes).
    QString CompactWordsText() const;
    void PrepareCompactAhead() const;
    void DropCompactAhead();
    mutable std::future<QString> FCompactAhead;

    class TJsText;
    // "var aTl=[...];": the topics.
    QString TopicListText() const;
    void WriteWordList(TJsText& aText) const;
    struct TTopicCount {
        int topic, count;
    };
    // aVisit(word number, first, end) for each word in order with its topics' counts,
    // topics ascending.
    template <class Visit>
    void ForEachWordCounts(Visit aVisit) const;
    // A slot of the open-addressed table: the word's hash and number (-1: a free slot).
    // Small, so the table of a large site's words stays in the processor's cache while
    // the texts stream past; a probe reads the word itself only when the hashes agree.
    struct TSlot {
        quint32 hash = 0;
        qint32 word = -1;
    };
    // A word: where its characters are, and the topic and place of its last count.
    struct TWord {
        quint32 from = 0;
        quint32 length = 0;
        qint32 lastTopic = -1;
        quint32 lastCount = 0;
    };
    // One word's count in one topic. Counts are kept in the order counted, one after the
    // other, and grouped by word when the index is written; a word's counts are then in
    // ascending topic order unless an earlier topic was given again. The topic is that of
    // the run the count is in: texts come a topic at a time, and a count need not repeat it.
    struct TCount {
        qint32 word = 0;
        qint32 count = 0;
    };
    // The counts in five bytes each, a large site holding millions of them: the word in one
    // array, the count in a byte of another (255 standing for 255 or more, whose count is
    // kept by its place in FLarge). Both grow a block at a time, moving nothing they hold.
    class TCountList {
    public:
        size_t size() const { return FSize; }
        void clear();
        void push_back(qint32 aWord);
        void Increment(size_t k);
        // aVisit(const TCount&) for each count in order.
        template <class Visit>
        void ForEach(Visit aVisit) const
        {
            for (size_t b = 0, k = 0; k < FSize; ++b) {
                const qint32* words = FWords[b].get();
                const quint8* counts = FCounts[b].get();
                for (size_t i = 0; i < kBlock && k < FSize; ++i, ++k)
                    aVisit(TCount{words[i], counts[i] == kLargeMark ? FLarge.value(quint32(k)) : counts[i]});
            }
        }

    private:
        static constexpr size_t kBlock = size_t(1) << 16;
        static constexpr quint8 kLargeMark = 255;
        std::vector<std::unique_ptr<qint32[]>> FWords;
        std::vector<std::unique_ptr<quint8[]>> FCounts;
        QHash<quint32, qint32> FLarge;
        size_t FSize = 0;
    };
    // The counts from `from` up to the next run's are of the topic.
    struct TRun {
        qint32 topic = 0;
        quint32 from = 0;
    };
    int TopicNumber(const QString& aTopicId);
    // Counts the word (lower-cased, its hash given).
    void CountWord(int aTopic, const char16_t* aChars, size_t aLength, quint32 aHash);
    void Grow();
    // Calls aVisit(topic, count) for each count in the order counted.
    template <class Visit>
    void ForEachCount(Visit aVisit) const;
    QStringView CharsOf(quint32 aFrom, quint32 aLength) const { return QStringView(FChars.data() + aFrom, qsizetype(aLength)); }

    QStringList FTopicReferenceList;
    QHash<QString, int> FTopicNumbers;
    std::vector<TSlot> FSlots; // the size a power of two
    // The words' characters side by side, and the words in first-seen order.
    std::vector<char16_t> FChars;
    std::vector<TWord> FWords;
    TCountList FCounts;
    std::vector<TRun> FRuns;
    bool FCountsAscending = true;
    // Scratch for the text being added: its words lower-cased side by side, and where each
    // is with its hash.
    struct TTextWord {
        quint32 from, length, hash;
    };
    std::vector<char16_t> FTextChars;
    std::vector<TTextWord> FTextWords;
};

// The program's one instance (made and freed by the global object loader).
extern TMlrJsSearchEngine* MlrJsSearchEngine;

// Adds TMlrJsSearchEngine and MlrJsSearchEngine to the template script API (once per process):
// the start-up does, beside making the engine; an engine made on its own stays out of scripts.
void RegisterMlrJsSearchEngineScriptApi();
