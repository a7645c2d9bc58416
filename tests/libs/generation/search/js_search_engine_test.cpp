// The search index's word rules and its JavaScript text, topic by topic. Without a project
// a topic's page is its id and its caption empty.
#include "libs/generation/search/TMlrJsSearchEngine.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <QRegularExpression>
#include <map>
#include <utility>
#include <vector>

namespace {

// The index handed on in pieces is the whole text, cut only between two code points.
// Returns the number of pieces.
int ExpectPiecesMakeTheWhole(const TMlrJsSearchEngine& anEngine, const char* aName)
{
    QString joined;
    int pieces = 0;
    anEngine.WriteJsData([&](const QString& aPiece) {
        ++pieces;
        EXPECT_FALSE(aPiece.isEmpty()) << aName;
        EXPECT_FALSE(aPiece.back().isHighSurrogate()) << aName << ": piece " << pieces << " ends inside a pair";
        joined += aPiece;
    });
    EXPECT_EQ(joined, anEngine.GetJsData()) << aName;
    return pieces;
}

struct Case {
    const char* name;
    std::vector<std::pair<QString, QString>> feeds; // (text, topic id)
    const char* js;
};

std::vector<Case> WordCases()
{
    const QString nbsp(QChar(0x00A0));
    return {
        {"empty index", {}, "var aTl=[];var oWl=[];window.bSearchDataLoaded=true;"},
        {"short words dropped, A-Z lower-cased", {{"a an the The THE", "t1"}},
         "var aTl=[['t1.html','']];var oWl=['the',[[0,3]]];window.bSearchDataLoaded=true;"},
        {"hyphen splits", {{"e-mail", "t1"}}, "var aTl=[['t1.html','']];var oWl=['mail',[[0,1]]];window.bSearchDataLoaded=true;"},
        {"accented initials stay apart", {{QString::fromUtf8("\xc3\x89t\xc3\xa9 \xc3\xa9t\xc3\xa9"), "t1"}},
         "var aTl=[['t1.html','']];var oWl=['\xc3\x89t\xc3\xa9',[[0,1]],'\xc3\xa9t\xc3\xa9',[[0,1]]];window.bSearchDataLoaded=true;"},
        {"a topic given twice keeps its number and adds up", {{"word", "t1"}, {"word other", "t2"}, {"word", "t1"}},
         "var aTl=[['t1.html',''],['t2.html','']];var oWl=['word',[[0,2],[1,1]],'other',[[1,1]]];window.bSearchDataLoaded=true;"},
        {"earlier topics given again go into their places, in topic order",
         {{"alpha beta", "t1"}, {"beta gamma", "t2"}, {"alpha", "t3"}, {"gamma beta", "t1"}, {"alpha alpha", "t2"}},
         "var aTl=[['t1.html',''],['t2.html',''],['t3.html','']];"
         "var oWl=['alpha',[[0,1],[1,2],[2,1]],'beta',[[0,2],[1,1]],'gamma',[[0,1],[1,1]]];window.bSearchDataLoaded=true;"},
        {"no-break space ends a word", {{"page" + nbsp + "twelve", "t1"}},
         "var aTl=[['t1.html','']];var oWl=['page',[[0,1]],'twelve',[[0,1]]];window.bSearchDataLoaded=true;"},
        {"empty arguments add nothing", {{"", "t1"}, {"words", ""}}, "var aTl=[];var oWl=[];window.bSearchDataLoaded=true;"},
        {"separators and word characters", {{"x#y_z(abc)&amp;{def}tilde~ok", "t1"}},
         "var aTl=[['t1.html','']];var oWl=['x#y_z',[[0,1]],'abc',[[0,1]],'&amp',[[0,1]],'def',[[0,1]],'tilde~ok',[[0,1]]];"
         "window.bSearchDataLoaded=true;"},
        {"a quote in a help id goes into the page name made safe", {{"abc", "it's"}},
         "var aTl=[['it_27s.html','']];var oWl=['abc',[[0,1]]];window.bSearchDataLoaded=true;"},
    };
}

TEST(JsSearchEngine, WordsAndTheirCounts)
{
    for (const Case& c : WordCases()) {
        TMlrJsSearchEngine engine;
        for (const auto& [text, topic] : c.feeds)
            engine.AddSearchData(text, topic);
        EXPECT_EQ(engine.GetJsData().toStdString(), std::string(c.js)) << c.name;
        EXPECT_EQ(engine.GetJsData(), engine.GetJsData()) << c.name << ": asking leaves the data";
        EXPECT_EQ(ExpectPiecesMakeTheWhole(engine, c.name), 1);
        engine.ClearSearchData();
        EXPECT_EQ(engine.GetJsData(), QStringLiteral("var aTl=[];var oWl=[];window.bSearchDataLoaded=true;")) << c.name;
    }
}

// Counts around and past what a count's byte holds, also when an earlier topic given
// again adds to one.
TEST(JsSearchEngine, LargeCountsComeWhole)
{
    const auto words = [](int n) { return QStringLiteral("word ").repeated(n); };
    const struct {
        int first, second, again; // "word" in t1, then in t2, then in t1 again
        const char* counts;
    } cases[] = {
        {254, 0, 0, "[[0,254]]"},    {255, 0, 0, "[[0,255]]"},          {256, 0, 0, "[[0,256]]"},
        {300, 1, 0, "[[0,300],[1,1]]"}, {200, 1, 100, "[[0,300],[1,1]]"}, {1, 600, 254, "[[0,255],[1,600]]"},
    };
    for (const auto& c : cases) {
        TMlrJsSearchEngine engine;
        engine.AddSearchData(words(c.first) + QStringLiteral("other"), QStringLiteral("t1"));
        if (c.second > 0)
            engine.AddSearchData(words(c.second), QStringLiteral("t2"));
        if (c.again > 0)
            engine.AddSearchData(words(c.again), QStringLiteral("t1"));
        const QString topics = c.second > 0 ? QStringLiteral("[['t1.html',''],['t2.html','']]") : QStringLiteral("[['t1.html','']]");
        const QString expected = QStringLiteral("var aTl=%1;var oWl=['word',%2,'other',[[0,1]]];window.bSearchDataLoaded=true;")
                                     .arg(topics, QString::fromLatin1(c.counts));
        EXPECT_EQ(engine.GetJsData(), expected) << c.first << " " << c.second << " " << c.again;
    }
}

// More words than the first table has room for, over two topics: each keeps its place in
// first-seen order and its counts, however often the table grows.
TEST(JsSearchEngine, ManyWordsKeepTheirOrderAndCounts)
{
    QStringList words;
    for (int i = 0; i < 20000; ++i)
        words << QStringLiteral("w%1").arg(i, 5, 10, QLatin1Char('0'));
    TMlrJsSearchEngine engine;
    engine.AddSearchData(words.join(QLatin1Char(' ')), QStringLiteral("t1"));
    engine.AddSearchData(words.mid(0, 10000).join(QLatin1Char(' ')) + QLatin1Char(' ') + words.first(), QStringLiteral("t2"));
    QString expected = QStringLiteral("var aTl=[['t1.html',''],['t2.html','']];var oWl=[");
    for (int i = 0; i < words.size(); ++i)
        expected += (i > 0 ? QStringLiteral(",'") : QStringLiteral("'")) + words[i] +
                    (i == 0 ? QStringLiteral("',[[0,1],[1,2]]") : i < 10000 ? QStringLiteral("',[[0,1],[1,1]]") : QStringLiteral("',[[0,1]]"));
    expected += QStringLiteral("];window.bSearchDataLoaded=true;");
    EXPECT_EQ(engine.GetJsData(), expected);
}

// More counts than are grouped at a time (half a million), with the first topic given
// again at the end: every word's counts still come whole, topics ascending, added up.
TEST(JsSearchEngine, ManyCountsComeWholeAndInTopicOrder)
{
    QStringList words;
    for (int i = 0; i < 1000; ++i)
        words << QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));
    const QString all = words.join(QLatin1Char(' '));
    const int topics = 600;
    TMlrJsSearchEngine engine;
    for (int k = 0; k < topics; ++k)
        engine.AddSearchData(all + QLatin1Char(' ') + words[k] + QLatin1Char(' ') + words[k], QStringLiteral("t%1").arg(k));
    engine.AddSearchData(words.last(), QStringLiteral("t0"));
    QString expected = QStringLiteral("var aTl=[");
    for (int k = 0; k < topics; ++k)
        expected += (k > 0 ? QStringLiteral(",['t") : QStringLiteral("['t")) + QString::number(k) + QStringLiteral(".html','']");
    expected += QStringLiteral("];var oWl=[");
    for (int i = 0; i < words.size(); ++i) {
        expected += (i > 0 ? QStringLiteral(",'") : QStringLiteral("'")) + words[i] + QStringLiteral("',[");
        for (int k = 0; k < topics; ++k) {
            const int count = 1 + (k == i ? 2 : 0) + (k == 0 && i == words.size() - 1 ? 1 : 0);
            expected += (k > 0 ? QStringLiteral(",[") : QStringLiteral("[")) + QString::number(k) + QLatin1Char(',') +
                        QString::number(count) + QLatin1Char(']');
        }
        expected += QLatin1Char(']');
    }
    expected += QStringLiteral("];window.bSearchDataLoaded=true;");
    EXPECT_EQ(engine.GetJsData(), expected);
    EXPECT_GT(ExpectPiecesMakeTheWhole(engine, "many counts"), 10);
}

// Words of pairs of surrogates, one of them longer than a piece, across many pieces: every
// cut falls between two code points and the pieces add up to the text.
TEST(JsSearchEngine, PiecesKeepPairsTogether)
{
    const QString face = QString::fromUcs4(U"\U0001F600");
    TMlrJsSearchEngine engine;
    QString text;
    for (int i = 0; i < 40000; ++i)
        text += face.repeated(1 + i % 7) + QString::number(i) + QLatin1Char(' ');
    engine.AddSearchData(text, QStringLiteral("t1"));
    engine.AddSearchData(face.repeated(200000) + QStringLiteral(" it's"), QStringLiteral("t2"));
    engine.AddSearchData(text, QStringLiteral("t3"));
    EXPECT_GT(ExpectPiecesMakeTheWhole(engine, "pairs"), 4);
}

// Each word's (topic, count) pairs, and the topic list, as an index text holds them.
struct TIndex {
    QString topics;
    std::map<QString, std::vector<std::pair<int, int>>> words;
    QStringList order;
    bool operator==(const TIndex& o) const { return topics == o.topics && words == o.words; }
};

TIndex ReadArrayForm(const QString& aJs)
{
    TIndex r;
    r.topics = aJs.section(QStringLiteral("var oWl=["), 0, 0);
    static const QRegularExpression word(QStringLiteral("'((?:[^'\\\\]|\\\\.)*)',\\[((?:\\[\\d+,\\d+\\],?)*)\\]"));
    static const QRegularExpression pair(QStringLiteral("\\[(\\d+),(\\d+)\\]"));
    for (auto m = word.globalMatch(aJs.section(QStringLiteral("var oWl=["), 1)); m.hasNext();) {
        const auto w = m.next();
        auto& list = r.words[w.captured(1)];
        r.order << w.captured(1);
        for (auto p = pair.globalMatch(w.captured(2)); p.hasNext();) {
            const auto n = p.next();
            list.emplace_back(n.captured(1).toInt(), n.captured(2).toInt());
        }
    }
    return r;
}

// The compact form read as the search page reads it: a number's digits from two sets (the
// last one from the first), the gap to the topic before less one doubled, one more when the
// count less 2 follows.
TIndex ReadCompactForm(const QString& aJs)
{
    TIndex r;
    r.topics = aJs.section(QStringLiteral("window.oSi={w:'"), 0, 0);
    const QString words = aJs.section(QStringLiteral("window.oSi={w:'"), 1).section(QStringLiteral("',c:'"), 0, 0);
    const QString counts = aJs.section(QStringLiteral("',c:'"), 1).section(QStringLiteral("'};"), 0, 0);
    EXPECT_TRUE(aJs.endsWith(QStringLiteral("'};window.bSearchDataLoaded=true;"))) << aJs.right(60).toStdString();
    if (words.isEmpty())
        return r;
    const QString last = QStringLiteral("0123456789abcdefghijklmnopqrstuv"), more = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZwxyz_$");
    const QStringList w = words.split(QLatin1Char(' ')), c = counts.split(QLatin1Char(','));
    EXPECT_EQ(w.size(), c.size());
    for (qsizetype k = 0; k < w.size() && k < c.size(); ++k) {
        auto& list = r.words[w[k]];
        r.order << w[k];
        qint64 v = 0, topic = -1;
        bool count = false;
        for (QChar ch : c[k]) {
            if (more.contains(ch)) {
                v = v * 32 + more.indexOf(ch);
                continue;
            }
            EXPECT_TRUE(last.contains(ch)) << int(ch.unicode());
            v = v * 32 + last.indexOf(ch);
            if (count) {
                list.back().second = int(v + 2);
                count = false;
            } else {
                topic += v / 2 + 1;
                list.emplace_back(int(topic), 1);
                count = v % 2 == 1;
            }
            v = 0;
        }
        EXPECT_FALSE(count) << "a count ends the word's numbers";
    }
    return r;
}

// The compact form the search page reads holds the array form's topics and counts word for
// word, its words sorted (code unit by code unit), and comes the same whole or in pieces:
// over the word cases, counts past a digit's 32, topics hundreds apart, many words.
TEST(JsSearchEngine, TheCompactFormHoldsTheSameIndex)
{
    std::vector<Case> cases = WordCases();
    const QString many = QStringLiteral("word ").repeated(700) + QStringLiteral("other zeta alpha");
    cases.push_back({"large counts", {{many, "t1"}, {QStringLiteral("word word"), "t2"}, {QStringLiteral("alpha"), "t1"}}, ""});
    Case spread{"topics far apart", {}, ""};
    for (int k = 0; k < 3000; ++k)
        spread.feeds.emplace_back(k % 997 == 0 ? QStringLiteral("rare common") : k % 40 == 0 ? QStringLiteral("common x%1").arg(k % 7) : QStringLiteral("filler"),
                                  QStringLiteral("t%1").arg(k));
    cases.push_back(spread);
    for (const Case& c : cases) {
        TMlrJsSearchEngine engine;
        for (const auto& [text, topic] : c.feeds)
            engine.AddSearchData(text, topic);
        const QString compact = engine.GetCompactJsData();
        const TIndex read = ReadCompactForm(compact);
        const TIndex whole = ReadArrayForm(engine.GetJsData());
        EXPECT_TRUE(read == whole) << c.name << "\n" << compact.right(300).toStdString();
        EXPECT_EQ(read.words.size(), size_t(read.order.size())) << c.name << ": each word once";
        QStringList sorted = whole.order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(read.order, sorted) << c.name;
        QString joined;
        engine.WriteCompactJsData([&](const QString& aPiece) { joined += aPiece; });
        EXPECT_EQ(joined, compact) << c.name;
    }
}

// The compact form made while the array form is written holds what was added since too.
TEST(JsSearchEngine, TheCompactFormFollowsTextsAddedAfterTheArrayForm)
{
    TMlrJsSearchEngine engine;
    engine.AddSearchData(QStringLiteral("alpha beta"), QStringLiteral("t1"));
    (void)engine.GetJsData();
    engine.AddSearchData(QStringLiteral("latecomer alpha"), QStringLiteral("t2"));
    const TIndex read = ReadCompactForm(engine.GetCompactJsData());
    EXPECT_TRUE(read == ReadArrayForm(engine.GetJsData()));
    EXPECT_TRUE(read.order.contains(QStringLiteral("latecomer")));
    engine.ClearSearchData();
    EXPECT_EQ(engine.GetCompactJsData(), QStringLiteral("var aTl=[];window.oSi={w:'',c:''};window.bSearchDataLoaded=true;"));
}

} // namespace
