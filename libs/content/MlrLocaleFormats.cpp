#include "libs/content/MlrLocaleFormats.h"
#include "libs/common/MlrTables.h"

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/smpdtfmt.h>

#include <QHash>
#include <QMutex>

#include <memory>
#include <vector>

namespace {

// --- ICU patterns as tokens --------------------------------------------------------------

// One piece of an ICU pattern: a run of one pattern letter, quoted text, or other text.
struct Token {
    enum Kind { Field, Quoted, Text } kind;
    QString text; // a field's run, a quoted text without its quotes, other text as written
};

bool IsAsciiLetter(QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')); }

std::vector<Token> Tokenize(const QString& p)
{
    std::vector<Token> tokens;
    auto addText = [&](Token::Kind kind, const QString& text) {
        if (!tokens.empty() && tokens.back().kind == kind && kind != Token::Field)
            tokens.back().text += text;
        else
            tokens.push_back({kind, text});
    };
    for (int i = 0; i < p.size();) {
        const QChar c = p[i];
        if (c == QLatin1Char('\'')) {
            // '' is a quote character; 'text' is literal text, '' inside it a quote too.
            if (i + 1 < p.size() && p[i + 1] == QLatin1Char('\'')) {
                addText(Token::Quoted, QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString text;
            int j = i + 1;
            while (j < p.size()) {
                if (p[j] == QLatin1Char('\'')) {
                    if (j + 1 < p.size() && p[j + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += p[j++];
            }
            addText(Token::Quoted, text);
            i = j + 1;
            continue;
        }
        if (IsAsciiLetter(c)) {
            int n = 1;
            while (i + n < p.size() && p[i + n] == c)
                ++n;
            tokens.push_back({Token::Field, QString(n, c)});
            i += n;
            continue;
        }
        addText(Token::Text, QString(c));
        ++i;
    }
    return tokens;
}

QString Untokenize(const std::vector<Token>& tokens)
{
    QString out;
    for (const Token& t : tokens) {
        switch (t.kind) {
        case Token::Field:
        case Token::Text: out += t.text; break;
        case Token::Quoted: out += QLatin1Char('\'') + QString(t.text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); break;
        }
    }
    return out;
}

bool IsBlank(QChar c) { return c.isSpace() || c == QChar(0x202F) || c == QChar(0x00A0); }

void ChopBlanks(QString& s)
{
    while (!s.isEmpty() && IsBlank(s.back()))
        s.chop(1);
}

void DropLeadingBlanks(QString& s)
{
    int n = 0;
    while (n < s.size() && IsBlank(s[n]))
        ++n;
    s.remove(0, n);
}

// Removes a field the Delphi letters can't show, with the blanks that set it apart and the
// brackets left empty around it ("H:mm:ss (zzzz)" gives "H:mm:ss").
void DropField(std::vector<Token>& tokens, size_t i)
{
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i));
    Token* before = i > 0 && tokens[i - 1].kind == Token::Text ? &tokens[i - 1] : nullptr;
    Token* after = i < tokens.size() && tokens[i].kind == Token::Text ? &tokens[i] : nullptr;
    if (before)
        ChopBlanks(before->text);
    if (after && (!before || before->text.isEmpty() || i == 0))
        DropLeadingBlanks(after->text);
    if (before && after && before->text.endsWith(QLatin1Char('(')) && after->text.startsWith(QLatin1Char(')'))) {
        before->text.chop(1);
        after->text.remove(0, 1);
        ChopBlanks(before->text);
        if (before->text.isEmpty())
            DropLeadingBlanks(after->text);
    }
}

// The names of the era of today's dates (the Christian era, AD) as ICU's era fields show
// it: abbreviated (G to GGG), wide (GGGG), narrow (GGGGG).
struct EraNames {
    QString abbreviated, wide, narrow;
};

// The pattern made into one the Delphi letters can say. An era becomes its name as text:
// the dates a project shows are of this era, and the Delphi letters have none.
QString Expressible(const QString& anIcuPattern, bool isShortDate, const EraNames& era)
{
    std::vector<Token> tokens = Tokenize(anIcuPattern);
    for (size_t i = 0; i < tokens.size();) {
        Token& t = tokens[i];
        if (t.kind != Token::Field) {
            ++i;
            continue;
        }
        const QChar c = t.text[0];
        const QString& eraName = t.text.size() <= 3 ? era.abbreviated : t.text.size() == 4 ? era.wide : era.narrow;
        if (c == QLatin1Char('G') && !eraName.isEmpty()) {
            t = Token{Token::Quoted, eraName};
            ++i;
            continue;
        }
        if (QStringLiteral("GzZvVOXx").contains(c)) {
            DropField(tokens, i);
            continue;
        }
        if (c == QLatin1Char('a') || c == QLatin1Char('b') || c == QLatin1Char('B'))
            t.text = QStringLiteral("a"); // day periods: the AM/PM marker
        else if (isShortDate && c == QLatin1Char('y'))
            t.text = QStringLiteral("y"); // Windows' short dates show the whole year
        ++i;
    }
    // Blanks left at either end by a dropped field.
    while (!tokens.empty() && tokens.front().kind == Token::Text) {
        DropLeadingBlanks(tokens.front().text);
        if (!tokens.front().text.isEmpty())
            break;
        tokens.erase(tokens.begin());
    }
    while (!tokens.empty() && tokens.back().kind == Token::Text) {
        ChopBlanks(tokens.back().text);
        if (!tokens.back().text.isEmpty())
            break;
        tokens.pop_back();
    }
    return Untokenize(tokens);
}

void AppendLiteral(QString& out, const QString& text)
{
    if (text.isEmpty())
        return;
    if (text.contains(QLatin1Char('"')))
        out += QLatin1Char('\'') + text + QLatin1Char('\'');
    else
        out += QLatin1Char('"') + text + QLatin1Char('"');
}

// The Delphi letters of one ICU field; empty when they have none.
QString DelphiField(const QString& run)
{
    const int n = static_cast<int>(run.size());
    switch (run[0].unicode()) {
    case 'd': return n == 1 ? QStringLiteral("d") : QStringLiteral("dd");
    case 'M':
    case 'L': return QString(qMin(n, 4), QLatin1Char('m'));
    case 'y': return n == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    case 'E': return n <= 3 ? QStringLiteral("ddd") : QStringLiteral("dddd");
    case 'c':
    case 'e': return n <= 2 ? QString() : n == 3 ? QStringLiteral("ddd") : QStringLiteral("dddd");
    case 'h':
    case 'H':
    case 'K':
    case 'k': return n == 1 ? QStringLiteral("h") : QStringLiteral("hh");
    case 'm': return n == 1 ? QStringLiteral("n") : QStringLiteral("nn");
    case 's': return n == 1 ? QStringLiteral("s") : QStringLiteral("ss");
    case 'S': return QStringLiteral("zzz");
    case 'a': return QStringLiteral("AMPM");
    default: return QString();
    }
}

// The first character of the pattern that separates fields: neither a letter, a blank,
// quoted nor an invisible mark (a right-to-left mark sits beside Arabic separators).
QString FirstSeparator(const QString& anIcuPattern, const QString& fallback)
{
    for (const Token& t : Tokenize(anIcuPattern)) {
        if (t.kind != Token::Text)
            continue;
        for (QChar c : t.text) {
            const QChar::Category cat = c.category();
            if (!IsBlank(c) && cat != QChar::Other_Format && cat != QChar::Mark_NonSpacing && cat != QChar::Mark_Enclosing)
                return QString(c);
        }
    }
    return fallback;
}

// --- ICU data ----------------------------------------------------------------------------

QString ToQString(const icu::UnicodeString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

QString Pattern(const icu::DateFormat* format)
{
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format);
    if (!simple)
        return QString();
    icu::UnicodeString p;
    simple->toPattern(p);
    return ToQString(p);
}

QStringList Names(const icu::UnicodeString* list, int32_t count, int32_t first, int32_t wanted)
{
    QStringList out;
    for (int32_t i = first; i < first + wanted; ++i)
        out << (i < count ? ToQString(list[i]) : QString());
    return out;
}

} // namespace

QString IcuPatternToDelphiPattern(const QString& anIcuPattern)
{
    QString out;
    QString literal;
    auto flush = [&] {
        AppendLiteral(out, literal);
        literal.clear();
    };
    for (const Token& t : Tokenize(anIcuPattern)) {
        switch (t.kind) {
        case Token::Quoted: literal += t.text; break;
        case Token::Field: {
            const QString field = DelphiField(t.text);
            if (field.isEmpty()) {
                literal += t.text; // a letter Delphi would read is kept as text
            } else {
                flush();
                out += field;
            }
            break;
        }
        case Token::Text:
            for (QChar c : t.text) {
                if (c.isLetter()) {
                    literal += c;
                    continue;
                }
                flush();
                if (c == QLatin1Char('"'))
                    out += QStringLiteral("'\"'");
                else if (c == QLatin1Char('\''))
                    out += QStringLiteral("\"'\"");
                else
                    out += c;
            }
            break;
        }
    }
    flush();
    return out;
}

namespace {

TMlrLocaleFormats ReadLocaleFormats(int aLcid)
{
    QString name = mlr::LcidToLocaleName(aLcid);
    // Dates here are Gregorian whatever calendar the locale prefers, as the formatter's are.
    auto localeOf = [](const QString& bcp47) {
        QByteArray id = bcp47.toLatin1();
        id.replace('-', '_');
        return icu::Locale::createFromName((id + "@calendar=gregorian").constData());
    };
    icu::Locale locale = localeOf(name);
    if (name.isEmpty() || locale.isBogus() || QLatin1String(locale.getLanguage()).isEmpty()) {
        name = QStringLiteral("en-US");
        locale = localeOf(name);
    }
    std::unique_ptr<icu::DateFormat> shortDate(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    std::unique_ptr<icu::DateFormat> longDate(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
    std::unique_ptr<icu::DateFormat> shortTime(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    std::unique_ptr<icu::DateFormat> longTime(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));

    TMlrLocaleFormats f;
    f.LocaleName = name;
    f.IcuLocale = QString::fromLatin1(locale.getName());
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(shortDate.get());
    const icu::DateFormatSymbols* symbols = simple ? simple->getDateFormatSymbols() : nullptr;
    EraNames era;
    if (symbols) {
        int32_t count = 0;
        // Index 1: the era of the years after 1 BC.
        const icu::UnicodeString* eras = symbols->getEras(count);
        era.abbreviated = count > 1 ? ToQString(eras[1]) : QString();
        eras = symbols->getEraNames(count);
        era.wide = count > 1 ? ToQString(eras[1]) : QString();
        eras = symbols->getNarrowEras(count);
        era.narrow = count > 1 ? ToQString(eras[1]) : QString();
    }
    f.IcuShortDatePattern = Expressible(Pattern(shortDate.get()), true, era);
    f.IcuLongDatePattern = Expressible(Pattern(longDate.get()), false, era);
    f.IcuShortTimePattern = Expressible(Pattern(shortTime.get()), false, era);
    f.IcuLongTimePattern = Expressible(Pattern(longTime.get()), false, era);
    f.ShortDateFormat = IcuPatternToDelphiPattern(f.IcuShortDatePattern);
    f.LongDateFormat = IcuPatternToDelphiPattern(f.IcuLongDatePattern);
    f.ShortTimeFormat = IcuPatternToDelphiPattern(f.IcuShortTimePattern);
    f.LongTimeFormat = IcuPatternToDelphiPattern(f.IcuLongTimePattern);
    f.DateSeparator = FirstSeparator(f.IcuShortDatePattern, QStringLiteral("/"));
    f.TimeSeparator = FirstSeparator(f.IcuShortTimePattern, QStringLiteral(":"));

    if (!symbols)
        return f;
    using S = icu::DateFormatSymbols;
    int32_t n = 0;
    const icu::UnicodeString* list = symbols->getAmPmStrings(n);
    const QStringList markers = Names(list, n, 0, 2);
    f.TimeAMString = markers[0];
    f.TimePMString = markers[1];
    // Weekday lists start at index 1 with Sunday.
    // The Delphi letters have one weekday name of each length: the stand-alone one (ICU's
    // c and ccc fields) where the locale's patterns show that one, as Finnish does
    // ("keskiviikko 16. joulukuuta", not the in-sentence "keskiviikkona").
    bool standaloneShort = false, standaloneLong = false;
    for (const QString* pattern : {&f.IcuShortDatePattern, &f.IcuLongDatePattern}) {
        for (const Token& t : Tokenize(*pattern)) {
            if (t.kind == Token::Field && t.text[0] == QLatin1Char('c')) {
                standaloneShort = standaloneShort || t.text.size() == 3;
                standaloneLong = standaloneLong || t.text.size() == 4;
            }
        }
    }
    list = symbols->getWeekdays(n, standaloneShort ? S::STANDALONE : S::FORMAT, S::ABBREVIATED);
    f.ShortDayNames = Names(list, n, 1, 7);
    list = symbols->getWeekdays(n, standaloneLong ? S::STANDALONE : S::FORMAT, S::WIDE);
    f.LongDayNames = Names(list, n, 1, 7);
    list = symbols->getMonths(n, S::FORMAT, S::ABBREVIATED);
    f.ShortMonthNames = Names(list, n, 0, 12);
    list = symbols->getMonths(n, S::STANDALONE, S::WIDE);
    f.LongMonthNames = Names(list, n, 0, 12);
    list = symbols->getMonths(n, S::FORMAT, S::WIDE);
    f.GenitiveMonthNames = Names(list, n, 0, 12);
    return f;
}

} // namespace

TMlrLocaleFormats GetLocaleFormats(int aLcid)
{
    // Every date a run shows asks for them: ICU's formats are built once per locale.
    static QMutex lock;
    static QHash<int, TMlrLocaleFormats> known;
    QMutexLocker locker(&lock);
    auto it = known.constFind(aLcid);
    if (it == known.constEnd())
        it = known.insert(aLcid, ReadLocaleFormats(aLcid));
    return *it;
}
