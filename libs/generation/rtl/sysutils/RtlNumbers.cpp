// Conversions between numbers and text: the language's own IntToStr family and Format, and
// FormatFloat and StrToFloat with the format settings' separators.
#include "libs/generation/rtl/sysutils/RtlSysUtilsInternal.h"

#include <cmath>
#include <cstdio>

namespace mlr::rtl {

using namespace mlr::script;

namespace {

// A value as decimal digits: 0.digits x 10^exp, without trailing zeros; no digits is zero.
// Fifteen significant digits, as many as a Double holds, so 0.285 is 0.285 and not the
// binary value just below it.
struct Decimal {
    QString digits;
    int exp = 0;
};

Decimal toDecimal(double v)
{
    Decimal d;
    if (v == 0) return d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    const QString t = QString::fromLatin1(buf);
    const qsizetype e = t.indexOf(u'e');
    d.digits = t.left(e).remove(u'.');
    d.exp = t.mid(e + 1).toInt() + 1;
    while (d.digits.endsWith(u'0')) d.digits.chop(1);
    return d;
}

// Keeps `keep` leading digits, rounding half away from zero on the decimal digits.
void roundTo(Decimal& d, int keep)
{
    if (keep >= d.digits.size()) return;
    if (keep < 0) { d = {}; return; }
    const bool up = d.digits[keep].unicode() >= '5';
    d.digits.truncate(keep);
    if (up) {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (d.digits[i] == u'9') d.digits[i] = u'0';
            else { d.digits[i] = QChar(d.digits[i].unicode() + 1); break; }
        }
        if (i < 0) { d.digits.prepend(u'1'); ++d.exp; }
    }
    while (d.digits.endsWith(u'0')) d.digits.chop(1);
    if (d.digits.isEmpty()) d.exp = 0;
}

// What one section of a FormatFloat pattern asks for.
struct Section {
    QString text;
    int intPlaces = 0;      // 0 and # before the decimal point
    int fracPlaces = 0;     // 0 and # after it
    int minInt = 0;         // integer digits always shown (from the first 0 on)
    int minFrac = 0;        // fraction digits always shown (up to the last 0)
    bool thousands = false;
    bool scientific = false;
};

Section scanSection(const QString& text)
{
    Section s;
    s.text = text;
    bool point = false;
    int firstZero = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = text.indexOf(c, i + 1);
            i = end < 0 ? text.size() : end;
        } else if ((c == u'0' || c == u'#') && !s.scientific) {
            if (!point) {
                if (c == u'0' && firstZero < 0) firstZero = s.intPlaces;
                ++s.intPlaces;
            } else {
                ++s.fracPlaces;
                if (c == u'0') s.minFrac = s.fracPlaces;
            }
        } else if (c == u'.' && !point && !s.scientific) {
            point = true;
        } else if (c == u',') {
            s.thousands = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < text.size() && (text[i + 1] == u'+' || text[i + 1] == u'-')) {
            s.scientific = true;
        }
    }
    s.minInt = firstZero < 0 ? 0 : s.intPlaces - firstZero;
    return s;
}

QStringList splitSections(const QString& format)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

// The digits a section shows for a non-negative value: the integer part (without leading
// zeros beyond the ones asked for), the fraction and, in scientific form, the exponent.
struct Rendered {
    QString intDigits;
    QString fracDigits;
    int exponent = 0;
};

Rendered render(const Section& s, double absValue)
{
    Decimal d = toDecimal(absValue);
    Rendered r;
    if (s.scientific) {
        const int intPlaces = std::max(s.intPlaces, 1);
        roundTo(d, intPlaces + s.fracPlaces);
        if (!d.digits.isEmpty()) r.exponent = d.exp - intPlaces;
        QString all = d.digits.leftJustified(intPlaces, u'0');
        r.intDigits = all.left(intPlaces);
        r.fracDigits = all.mid(intPlaces, s.fracPlaces);
        // Leading zeros of the mantissa only stand where the pattern asks for them.
        while (r.intDigits.size() > s.minInt && r.intDigits.startsWith(u'0')) r.intDigits.remove(0, 1);
    } else {
        roundTo(d, d.exp + s.fracPlaces);
        if (d.exp > 0) r.intDigits = d.digits.left(d.exp).leftJustified(d.exp, u'0');
        r.fracDigits = d.exp >= 0 ? d.digits.mid(d.exp) : QString(-d.exp, u'0') + d.digits;
        r.fracDigits.truncate(s.fracPlaces);
    }
    while (r.fracDigits.size() < s.minFrac) r.fracDigits += u'0';
    while (r.fracDigits.size() > s.minFrac && r.fracDigits.endsWith(u'0')) r.fracDigits.chop(1);
    while (r.intDigits.size() < s.minInt) r.intDigits.prepend(u'0');
    return r;
}

QString compose(const Section& s, const Rendered& r, bool minus, const mlr::TMlrFormatSettings& fs)
{
    QString out;
    if (minus) out += u'-';
    const QString& ip = r.intDigits;
    const qsizetype offset = ip.size() - s.intPlaces;
    int intSeen = 0, fracSeen = 0;
    bool inFrac = false, intDone = false;
    auto emitInt = [&](qsizetype from, qsizetype to) {
        for (qsizetype j = std::max<qsizetype>(from, 0); j <= to && j < ip.size(); ++j) {
            out += ip[j];
            const qsizetype left = ip.size() - 1 - j;
            if (s.thousands && left > 0 && left % 3 == 0) out += fs.ThousandSeparator;
        }
    };
    auto finishInt = [&] {
        if (!intDone && s.intPlaces == 0) emitInt(0, ip.size() - 1);
        intDone = true;
    };
    const QString& f = s.text;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = f.indexOf(c, i + 1);
            out += f.mid(i + 1, (end < 0 ? f.size() : end) - i - 1);
            i = end < 0 ? f.size() : end;
        } else if (c == u'0' || c == u'#') {
            if (!inFrac) {
                const int k = intSeen++;
                emitInt(k == 0 ? 0 : k + offset, k + offset);
            } else {
                const int k = fracSeen++;
                if (k < r.fracDigits.size()) out += r.fracDigits[k];
            }
        } else if (c == u'.' && !inFrac) {
            finishInt();
            inFrac = true;
            if (!r.fracDigits.isEmpty()) out += fs.DecimalSeparator;
        } else if (c == u',') {
            // marks grouping only
        } else if ((c == u'E' || c == u'e') && s.scientific && i + 1 < f.size() && (f[i + 1] == u'+' || f[i + 1] == u'-')) {
            finishInt();
            out += c;
            const bool plus = f[i + 1] == u'+';
            ++i;
            int width = 0;
            while (i + 1 < f.size() && f[i + 1] == u'0' && width < 4) { ++width; ++i; }
            if (r.exponent < 0) out += u'-';
            else if (plus) out += u'+';
            out += QString::number(std::abs(r.exponent)).rightJustified(width, u'0');
            inFrac = true;   // what follows the exponent is text
            fracSeen = s.fracPlaces;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString FormatFloat(const QString& format, double value, const mlr::TMlrFormatSettings& fs)
{
    // Values with more than seventeen integer digits are beyond any pattern: they take the
    // general form, as the run-time library does.
    if (format.isEmpty() || std::isnan(value) || std::isinf(value) || toDecimal(value).exp > 17) return floatToStr(value);
    const QStringList sections = splitSections(format);
    const double absValue = std::fabs(value);
    // The section follows the sign of the value as it is (so -0.001 in "0.00" is "-0.00");
    // an empty negative or zero section falls back to the first, with the sign.
    int pick = 0;
    if (value == 0) {
        if (sections.size() > 2 && !sections[2].isEmpty()) pick = 2;
    } else if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        pick = 1;
    }
    const Section s = scanSection(sections[pick]);
    const Rendered r = render(s, absValue);
    const bool minus = pick == 0 && value < 0;
    return compose(s, r, minus, fs);
}

std::optional<double> TextToFloat(const QString& text, const mlr::TMlrFormatSettings& fs)
{
    const QString t = text.trimmed();
    QString norm;
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) norm += t[i++];
    int mantissaDigits = 0;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) { norm += t[i++]; ++mantissaDigits; }
    if (t.mid(i).startsWith(fs.DecimalSeparator) && !fs.DecimalSeparator.isEmpty()) {
        norm += u'.';
        i += fs.DecimalSeparator.size();
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) { norm += t[i++]; ++mantissaDigits; }
    }
    if (mantissaDigits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        norm += u'e';
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) norm += t[i++];
        int expDigits = 0;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) { norm += t[i++]; ++expDigits; }
        if (expDigits == 0) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    bool ok = false;
    const double v = norm.toDouble(&ok);
    if (!ok || std::isinf(v)) return std::nullopt;
    return v;
}

namespace {

const RoutineDecl kNumbers[] = {
    {"function IntToStr(Value: Int64): string;", "The language's own routine.", {}},
    {"function IntToHex(Value: Int64; Digits: Integer): string;", "The language's own routine.", {}},
    {"function StrToInt(const S: string): Integer;", "Decimal, $hex or 0xhex; EConvertError otherwise. The language's own routine.", {}},
    {"function StrToIntDef(const S: string; Default: Integer): Integer;", "The language's own routine.", {}},
    {"function FloatToStr(Value: Extended): string;", "Fifteen significant digits. The language's own routine.", {}},
    {"function Format(const Format: string; const Args: array of const): string;",
     "d u x s f e g n m p with index, width and precision. The language's own routine, shared with the program's printf.", {}},
    {"function FormatFloat(const Format: string; Value: Extended): string;",
     "Sections for positive, negative and zero values; 0 # . , E+ E- e+ e- and quoted text.",
     [](HostCall& c) { c.result().s = FormatFloat(c.argStr(0), c.argReal(1), FormatSettings()); }},
    {"function StrToFloat(const S: string): Extended;", "The settings' decimal separator; no thousand separators; EConvertError otherwise.",
     [](HostCall& c) {
         const auto v = TextToFloat(c.argStr(0), FormatSettings());
         if (!v) c.raise(QStringLiteral("EConvertError"), QStringLiteral("'%1' is not a valid floating point value").arg(c.argStr(0)));
         c.result().d = *v;
     }},
    {"procedure GetFormatSettings;",
     "The settings are fixed (English, United States: M/d/yyyy, h:mm:ss AMPM, '.' and ','), so there is nothing to reload.",
     [](HostCall&) {}},
    {"procedure FreeAndNil(var Obj);", "The language's own routine.", {}},
};

} // namespace

std::span<const RoutineDecl> NumberRoutines() { return kNumbers; }

} // namespace mlr::rtl
