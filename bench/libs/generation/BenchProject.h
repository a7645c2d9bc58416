#pragma once
// The benchmark project of the HTML family: twenty chapters with sections, five paragraphs of
// sixty words per topic from a seeded list of 3,000 words, one link to the next topic, a
// keyword on every tenth. The contents are written through the document model, the topic
// rows straight into the project file.
#include "tests/libs/generation/html/HtmlWorld.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <cstdio>
#include <map>

namespace benchproject {

using namespace htmltest;

inline QStringList WordList()
{
    static const char* const syllables[] = {"ka", "lo", "mi", "ter", "san", "po", "ri", "ven", "da", "lu", "gor", "ne", "tal",
                                            "shi", "bra", "qui", "mon", "es", "ul", "fa", "zen", "dor", "pi", "ra"};
    QRandomGenerator rng(3000);
    QStringList words;
    QSet<QString> seen;
    while (words.size() < 3000) {
        QString w;
        const int n = 2 + int(rng.bounded(3));
        for (int i = 0; i < n; ++i)
            w += QLatin1String(syllables[rng.bounded(int(std::size(syllables)))]);
        if (!seen.contains(w)) {
            seen.insert(w);
            words << w;
        }
    }
    return words;
}

struct Topic {
    QString id, helpId, caption, parent; // parent: a chapter's is empty
    QStringList paragraphs;
    bool keyword = false;
};

// Twenty chapters; under them sections of ten topics, the first of each ten the section
// the other nine sit in.
inline std::vector<Topic> Outline(int aCount)
{
    const QStringList words = WordList();
    QRandomGenerator rng(42);
    std::vector<Topic> topics;
    for (int i = 1; i <= aCount; ++i) {
        Topic t;
        t.id = QStringLiteral("T%1").arg(i, 31, 16, QLatin1Char('0')).toUpper();
        t.helpId = QStringLiteral("topic_%1").arg(i);
        t.caption = QStringLiteral("Topic %1").arg(i);
        if (i > 20) {
            const int k = i - 21; // topics after the chapters
            const int section = k / 10;
            const int first = 21 + section * 10;
            t.parent = i == first ? topics[size_t(section % 20)].id : topics[size_t(first - 1)].id;
        }
        for (int p = 0; p < 5; ++p) {
            QStringList text;
            for (int w = 0; w < 60; ++w)
                text << words[int(rng.bounded(3000))];
            t.paragraphs << text.join(QLatin1Char(' ')) + QLatin1Char('.');
        }
        t.keyword = i % 10 == 0;
        topics.push_back(t);
    }
    return topics;
}

inline void RunSql(const QString& aProject, const QString& aSql)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {aProject});
    sqlite.waitForStarted();
    sqlite.write(aSql.toUtf8());
    sqlite.closeWriteChannel();
    sqlite.waitForFinished(-1);
    if (sqlite.exitCode() != 0)
        std::printf("sqlite3: %s\n", sqlite.readAllStandardError().constData());
}

// The topic rows by sqlite3, the contents and keywords through the content objects; the
// project is closed afterwards, so the program can open it.
inline void WriteProject(HtmlWorld& w, const std::vector<Topic>& aTopics)
{
    w.builds->SetBuildName(w.build, QStringLiteral("Web"));
    w.builds->SetBuildOutput(w.build, w.outputRoot + QStringLiteral("/web/index.html"));
    const QString root = w.topics->GetProjectTopic();
    const QString project = w.projects->GetProjectId();
    w.projects->SaveProject();
    w.projects->CloseProject();
    QString sql = QStringLiteral("BEGIN;");
    for (size_t i = 0; i < aTopics.size(); ++i) {
        const Topic& t = aTopics[i];
        sql += QStringLiteral("INSERT INTO topics (idtopics, idparent, `order`, kind, caption, helpid, helpcontext, visibility, idproject) "
                              "VALUES ('%1', '%2', %3, 0, '%4', '%5', %3, 0, '%6');")
                   .arg(t.id, t.parent.isEmpty() ? root : t.parent)
                   .arg(i + 1)
                   .arg(t.caption, t.helpId, project);
    }
    sql += QStringLiteral("COMMIT;");
    RunSql(w.projectFile, sql);
    w.projects->OpenProject(w.projectFile, false);

    QString keyword;
    for (size_t i = 0; i < aTopics.size(); ++i) {
        const Topic& t = aTopics[i];
        std::vector<Part> parts;
        for (const QString& p : t.paragraphs)
            parts.push_back(Para(p));
        if (i + 1 < aTopics.size()) {
            parts.push_back(Text(QStringLiteral(" Next: ")));
            parts.push_back(LinkTo(aTopics[i + 1].caption, QStringLiteral("topiclink,%1,,").arg(aTopics[i + 1].id)));
        }
        w.SetContent(t.id, parts);
        if (t.keyword) {
            const QString k = w.keywords->CreateKeyword();
            w.keywords->SetKeywordCaption(k, QStringLiteral("keyword %1").arg(i + 1));
            w.topicsKeywords->AssociateTopicWithKeyword(t.id, k);
        }
    }
    w.projects->SaveProject();
    w.projects->CloseProject();
}

inline void WriteText(const QString& aPath, const QString& aText)
{
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile f(aPath);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(aText.toUtf8());
}

} // namespace benchproject
