#pragma once
// Titles of debug-log entries: "Class.Method(\"text\", 3, True, OBJECT)".
//
// Texts are quoted, numbers bare, Booleans True/False, and values without a short text
// (objects, editors, lists, streams, attach modes) become an upper-case placeholder.
// Secrets are wrapped in Secret so that a title never carries a password.

#include <QString>
#include <QStringList>
#include <initializer_list>

namespace mlr {

enum class TitlePlaceholder { Object, Editor, List, Stream, AttachMode, Password };

// A secret value: shown in titles only as PASSWORD.
struct Secret {
    const QString& value;
};

// Texts are quoted only when a title is made: most operations succeed, and a title is
// made only for one that failed.
class TitleArg {
public:
    TitleArg(const QString& s) : m_text(s), m_quoted(true) {}
    TitleArg(const char* s) : m_text(QString::fromUtf8(s)), m_quoted(true) {}
    TitleArg(bool b) : m_text(b ? QStringLiteral("True") : QStringLiteral("False")) {}
    TitleArg(int n) : m_text(QString::number(n)) {}
    TitleArg(unsigned n) : m_text(QString::number(n)) {}
    TitleArg(long long n) : m_text(QString::number(n)) {}
    TitleArg(unsigned long long n) : m_text(QString::number(n)) {}
    TitleArg(long n) : m_text(QString::number(n)) {}
    TitleArg(unsigned long n) : m_text(QString::number(n)) {}
    TitleArg(double d) : m_text(QString::number(d)) {}
    TitleArg(TitlePlaceholder p);
    TitleArg(Secret) : TitleArg(TitlePlaceholder::Password) {}

    QString Text() const { return m_quoted ? QLatin1Char('"') + m_text + QLatin1Char('"') : m_text; }

private:
    QString m_text;
    bool m_quoted = false;
};

// "Class.Method" alone, or "Class.Method(a, b)" with arguments.
QString DebugTitle(const QString& classAndMethod, std::initializer_list<TitleArg> args = {});

} // namespace mlr
