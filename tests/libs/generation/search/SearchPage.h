#pragma once
// The search page of a generated site as headless Chromium runs it.
#include "tests/support/TestSupport.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace searchtest {

// The page's DOM after its scripts ran.
inline QString Dom(const QString& aFile, const QString& aQuery = QString())
{
    QUrl url = QUrl::fromLocalFile(aFile);
    if (!aQuery.isEmpty())
        url.setQuery(aQuery);
    const auto r = mlrtest::RunProgram(QStringLiteral("chromium"), {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                                       QStringLiteral("--disable-gpu"), QStringLiteral("--dump-dom"), url.toString()}, {}, 60000);
    return QString::fromUtf8(r.out);
}

// The addresses the search page lists for the query, in order, blank-separated (without
// the "?highlight=" that asks the page to mark the words); aNoneFound tells whether it
// says that nothing was found.
inline QString Listed(const QString& aSearchPage, const QString& aQuery, bool& aNoneFound)
{
    const QString dom = Dom(aSearchPage, aQuery);
    const qsizetype start = dom.indexOf(QStringLiteral("<div id=\"results\">"));
    const QString box = start < 0 ? QString() : dom.mid(start, dom.indexOf(QStringLiteral("</div>"), start) - start);
    aNoneFound = box.contains(QStringLiteral("No topics found."));
    QStringList listed;
    qsizetype at = 0;
    while ((at = box.indexOf(QStringLiteral("href=\""), at)) >= 0) {
        at += 6;
        listed << box.mid(at, box.indexOf(QLatin1Char('"'), at) - at).section(QLatin1Char('?'), 0, 0);
    }
    return listed.join(QLatin1Char(' '));
}

} // namespace searchtest
