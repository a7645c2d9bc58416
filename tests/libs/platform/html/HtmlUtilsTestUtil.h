#pragma once
// Runs Python or headless Chromium on a list of texts and reads back what they computed.

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <string>

inline std::string str(const QString& s) { return s.toStdString(); }

inline QJsonArray ToJson(const QStringList& texts)
{
    QJsonArray a;
    for (const QString& t : texts) a.append(t);
    return a;
}

// The script gets the JSON list of texts as `texts` and prints one JSON value; the value
// comes back (null with a test failure when Python fails).
inline QJsonValue RunPython(const QString& body, const QStringList& texts)
{
    QTemporaryDir dir;
    const QString input = dir.filePath("in.json");
    QFile f(input);
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(ToJson(texts)).toJson());
    f.close();
    const QString code = QStringLiteral("import json, sys\ntexts = json.load(open(sys.argv[1], encoding='utf-8'))\n") + body;
    const auto r = mlrtest::RunProgram(QStringLiteral("python3"), {QStringLiteral("-c"), code, input});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonDocument doc = QJsonDocument::fromJson("[" + r.out + "]");
    return doc.isArray() ? doc.array().at(0) : QJsonValue();
}

inline QStringList Strings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& e : v.toArray()) out << e.toString();
    return out;
}

// Puts each HTML fragment into its own element of a page, lets Chromium compute the
// expression (with `el` the element, `s` the fragment's own text) for each and returns the
// results; empty when Chromium is not installed.
inline QStringList RunChromium(const QStringList& fragments, const QString& expression, bool fragmentsAreHtml)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) return {};
    QTemporaryDir dir;
    const QString data = QString::fromUtf8(QJsonDocument(ToJson(fragments)).toJson(QJsonDocument::Compact));
    // The page builds its elements from the JSON (as HTML or as text), so nothing of the
    // fragments is parsed by us; the results travel back in base64 to stay clear of any
    // escaping in the dumped page.
    const QString page =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><div id=\"cases\"></div>"
                       "<pre id=\"out\"></pre><script>\n"
                       "const data = %1; const out = [];\n"
                       "for (const s of data) { const el = document.createElement('div');"
                       " document.getElementById('cases').appendChild(el);"
                       " if (%2) el.innerHTML = s; else el.textContent = s;"
                       " out.push(String(%3)); }\n"
                       "const bytes = new TextEncoder().encode(JSON.stringify(out)); let bin = '';"
                       "for (const b of bytes) bin += String.fromCharCode(b);"
                       "document.getElementById('out').textContent = 'B64[' + btoa(bin) + ']';\n"
                       "</script></body></html>")
            .arg(data, fragmentsAreHtml ? QStringLiteral("true") : QStringLiteral("false"), expression);
    const QString file = dir.filePath("page.html");
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(page.toUtf8());
    f.close();
    const auto r = mlrtest::RunProgram(chromium,
                                       {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                        "--user-data-dir=" + dir.filePath("profile"), "--dump-dom",
                                        QUrl::fromLocalFile(file).toString()},
                                       {}, 120000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const qsizetype begin = r.out.indexOf("B64[");
    const qsizetype end = r.out.indexOf(']', begin);
    EXPECT_GE(begin, 0) << r.out.toStdString();
    if (begin < 0 || end < 0) return {};
    const QByteArray json = QByteArray::fromBase64(r.out.mid(begin + 4, end - begin - 4));
    return Strings(QJsonValue(QJsonDocument::fromJson(json).array()));
}
