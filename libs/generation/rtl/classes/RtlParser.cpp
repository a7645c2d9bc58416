// TParser: the run-time library's tokenizer of form text (symbols, quoted strings with #nn
// characters, integers with $hex, floats with a type suffix, single characters).

#include "libs/generation/rtl/classes/RtlClassesInternal.h"
#include "libs/common/MlrUtils.h"

namespace mlr::rtl::classes {

namespace {

// Codes 1 to 5 cannot be mistaken for a single-character token, which returns the character's own
// code: skipBlanks consumes everything up to 32 before a token starts.
constexpr char16_t toEOF = 0, toSymbol = 1, toString = 2, toInteger = 3, toFloat = 4, toWString = 5;

// Holds the whole source as decoded text and one current token. next advances, the other methods
// interpret the span from tokenStart to pos, and the destructor binding turns tokenStart back into
// a byte position for the stream.
struct Parser : RtlObject {
    using RtlObject::RtlObject;
    Ref<Obj> stream;          // the source, left at the current token when the parser goes
    int64_t origin = 0;       // its position when the parser started
    // 3 when the source opened with a UTF-8 byte order mark. tokenOffset adds it because measuring
    // src covers only the decoded text.
    int bomBytes = 0;
    QString src;
    // Just past the current token. HexToBinary and TokenComponentIdent go on scanning from here.
    qsizetype pos = 0;
    qsizetype tokenStart = 0;
    char16_t token = toEOF;
    char16_t floatType = 0;
    int line = 1;
    // Contents of the last string token with quotes and # codes resolved, which a slice of src
    // could not give.
    QString stringValue;

    // Reads past the end yield NUL, which is in none of the character classes below, so the
    // scanning loops stop there without a bounds check of their own.
    QChar at(qsizetype i) const { return i < src.size() ? src[i] : QChar(u'\0'); }
    static bool identStart(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
    static bool identChar(QChar c) { return identStart(c) || (c >= u'0' && c <= u'9'); }
    static bool digit(QChar c) { return c >= u'0' && c <= u'9'; }
    static bool hexDigit(QChar c) { return digit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

    [[noreturn]] void error(HostCall& c, const QString& message) const
    {
        c.raise(QStringLiteral("EParserError"), QStringLiteral("%1 on line %2").arg(message).arg(line));
    }

    // Blanks are all characters up to 32, control characters and NUL included. Only the line feed
    // counts a line, so a CR LF pair counts once.
    void skipBlanks()
    {
        while (pos < src.size()) {
            QChar ch = src[pos];
            if (ch == u'\n') ++line;
            else if (ch.unicode() > 32) return;
            ++pos;
        }
    }

    // Scans one token from pos and stores it in token, tokenStart and pos. A bad string raises
    // before token is updated, so token then still holds the previous kind.
    char16_t next(HostCall& c)
    {
        skipBlanks();
        qsizetype p = pos;
        tokenStart = p;
        QChar ch = at(p);
        char16_t result;
        if (identStart(ch)) {
            ++p;
            while (identChar(at(p))) ++p;
            result = toSymbol;
        } else if (ch == u'#' || ch == u'\'') {
            bool wide = false;
            stringValue.clear();
            // Quoted pieces and # codes that touch form a single token: 'ab'#13#10'cd' gives six
            // characters.
            for (;;) {
                if (at(p) == u'#') {
                    ++p;
                    uint32_t code = 0;
                    while (digit(at(p))) {
                        // Capping after each digit keeps the next multiplication far from
                        // overflow: 65535 * 10 + 9 still fits in 32 bits.
                        code = std::min<uint32_t>(code * 10 + uint32_t(at(p).unicode() - u'0'), 0xFFFF);
                        ++p;
                    }
                    if (code > 127) wide = true;
                    stringValue += QChar(char16_t(code));
                } else if (at(p) == u'\'') {
                    ++p;
                    for (;;) {
                        QChar q = at(p);
                        // The size check tells the real end of the text from a NUL character
                        // inside the string. A quoted piece cannot span lines.
                        if (p >= src.size() || q == u'\n' || q == u'\r') {
                            pos = p;
                            error(c, QStringLiteral("Invalid string constant"));
                        }
                        if (q == u'\'') {
                            ++p;
                            // A quote followed by another stands for one quote. In 'it''s' p moves
                            // to the second quote, the loop does not break, one quote is appended
                            // and p then passes the second, giving it's.
                            if (at(p) != u'\'') break;
                        }
                        if (q.unicode() > 127) wide = true;
                        stringValue += q;
                        ++p;
                    }
                } else {
                    break;
                }
            }
            result = wide ? toWString : toString;
        } else if (ch == u'$') {
            // The $ stays in the token text, where TokenInt uses it to choose base 16.
            ++p;
            while (hexDigit(at(p))) ++p;
            result = toInteger;
        } else if (ch == u'-' || digit(ch)) {
            ++p;
            while (digit(at(p))) ++p;
            result = toInteger;
            // The plain digits are already consumed, so entering the loop means a point, exponent
            // or sign follows and the token is a float. The order of these characters is not
            // checked: 1.2.3 becomes one token and TokenFloat rejects it.
            while (digit(at(p)) || at(p) == u'.' || at(p) == u'e' || at(p) == u'E' || at(p) == u'+' || at(p) == u'-') {
                ++p;
                result = toFloat;
            }
            // A type suffix makes even a whole number a float: 12s gives toFloat, floatType 's'
            // and the text 12.
            QChar t = at(p);
            if (t == u'c' || t == u'C' || t == u'd' || t == u'D' || t == u's' || t == u'S') {
                result = toFloat;
                floatType = t.unicode();
                ++p;
            } else {
                floatType = 0;
            }
        } else {
            result = ch.unicode();
            // At the end of the text ch is NUL, which equals toEOF, and pos stays put, so further
            // calls keep returning toEOF.
            if (p < src.size()) ++p;
        }
        pos = p;
        token = result;
        return result;
    }

    QString tokenText() const
    {
        if (token == toString || token == toWString) return stringValue;
        qsizetype end = pos;
        // The suffix lies inside the token span but is not part of the number. The token kind is
        // tested first because floatType can still hold the suffix of an earlier number.
        if (token == toFloat && floatType) --end;
        return src.mid(tokenStart, end - tokenStart);
    }

    // Returns only on an exact match. The cases need no break because error does not return.
    void checkToken(HostCall& c, char16_t t) const
    {
        if (token == t) return;
        switch (t) {
        case toSymbol: error(c, QStringLiteral("Identifier expected"));
        case toString: case toWString: error(c, QStringLiteral("String expected"));
        case toInteger: case toFloat: error(c, QStringLiteral("Number expected"));
        default: error(c, QStringLiteral("'%1' expected").arg(QChar(t)));
        }
    }

    // The source's bytes up to the current token.
    int64_t tokenOffset() const { return origin + bomBytes + src.left(tokenStart).toUtf8().size(); }

    void forEachChild(const std::function<void(Obj*)>& f) const override
    {
        if (stream) f(stream.get());
    }
    void dropChildren() override { stream.reset(); }
    void destroy() override
    {
        stream.reset();
        src.clear();
    }

    // Pascal identifiers ignore case. A quoted string with the same text does not match, since the
    // token kind must be toSymbol.
    bool symbolIs(const QString& s) const
    {
        return token == toSymbol && QString::compare(tokenText(), s, Qt::CaseInsensitive) == 0;
    }
};

Parser* parser(HostCall& c) { return self<Parser>(c); }

} // namespace

void registerParser(Library& lib)
{
    defineClass(lib, "TParser", "TObject", make<Parser>, {
        {"constructor Create(Stream: TStream);", [](HostCall& c) {
            Parser* p = parser(c);
            Instance* stream = argObject(c, 0);
            // Must come before readAll, which moves the stream to its end.
            p->origin = StreamAccess::position(c, stream);
            QByteArray bytes = StreamAccess::readAll(c, stream);
            p->bomBytes = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
            p->src = mlr::DecodeTextFile(bytes);
            p->stream = c.arg(0).o;
            // The first token is scanned at once, so Token is valid right after Create, and a
            // malformed string at the start raises from the constructor.
            p->next(c);
        }},
        // As the run-time library's parser does, the source stream is left at the token the
        // parser stopped on.
        {"destructor Destroy;", [](HostCall& c) {
            Parser* p = parser(c);
            // The seek has to precede the teardown, because destroy drops the stream and empties
            // src, which tokenOffset measures. A stream already freed by the script is left alone.
            if (p && !p->freed && p->stream) {
                auto* stream = static_cast<Instance*>(p->stream.get());
                if (!dynamic_cast<RtlObject*>(stream) || !static_cast<RtlObject*>(stream)->freed)
                    StreamAccess::seek(c, stream, p->tokenOffset());
            }
            destroyBinding(c);
        }},
        {"procedure CheckToken(T: Char);", [](HostCall& c) { parser(c)->checkToken(c, char16_t(c.argInt(0))); }},
        {"procedure CheckTokenSymbol(const S: string);", [](HostCall& c) {
            if (!parser(c)->symbolIs(c.argStr(0))) parser(c)->error(c, QStringLiteral("%1 expected").arg(c.argStr(0)));
        }},
        {"procedure Error(const Ident: string);", [](HostCall& c) { parser(c)->error(c, c.argStr(0)); }},
        {"procedure ErrorStr(const Message: string);", [](HostCall& c) { parser(c)->error(c, c.argStr(0)); }},
        {"procedure HexToBinary(Stream: TStream);", [](HostCall& c) {
            Parser* p = parser(c);
            Instance* out = argObject(c, 0);
            // Starts at pos, directly after the current token, and reads raw digit pairs up to the
            // closing brace or the end of the text.
            p->skipBlanks();
            QByteArray bytes;
            while (p->pos < p->src.size() && p->src[p->pos] != u'}') {
                // Blanks may separate pairs but not split one: "0A ff" gives the bytes 10 and 255.
                // A lone last digit fails too, as at returns NUL for its partner.
                if (!Parser::hexDigit(p->at(p->pos)) || !Parser::hexDigit(p->at(p->pos + 1)))
                    p->error(c, QStringLiteral("Invalid binary value"));
                bytes.append(char(p->src.mid(p->pos, 2).toInt(nullptr, 16)));
                p->pos += 2;
                p->skipBlanks();
            }
            // Written in one go after all pairs have been checked, so a bad digit raises before
            // anything reaches the output stream. The call to next then makes the brace the
            // current token.
            StreamAccess::writeAll(c, out, bytes);
            p->next(c);
        }},
        {"function NextToken: Char;", [](HostCall& c) { c.result().i = parser(c)->next(c); }},
        {"function SourcePos: Longint;", [](HostCall& c) { c.result().i = parser(c)->tokenStart; }},
        {"function TokenComponentIdent: string;", [](HostCall& c) {
            Parser* p = parser(c);
            p->checkToken(c, toSymbol);
            // Extends the current symbol over directly attached .Name parts, with no blanks
            // allowed around the dots.
            qsizetype q = p->pos;
            while (p->at(q) == u'.') {
                ++q;
                if (!Parser::identStart(p->at(q))) {
                    p->pos = q;
                    p->error(c, QStringLiteral("Identifier expected"));
                }
                do ++q; while (Parser::identChar(p->at(q)));
            }
            // Moving pos widens the current token itself, so tokenText returns the full dotted
            // name here and in later calls until next runs.
            p->pos = q;
            c.result().s = p->tokenText();
        }},
        {"function TokenFloat: Extended;", [](HostCall& c) {
            bool ok = false;
            double d = parser(c)->tokenText().toDouble(&ok);
            // The token kind is not checked, only whether the text converts, so an integer token
            // such as 12 is accepted as well.
            if (!ok) c.raise(QStringLiteral("EConvertError"), QStringLiteral("'%1' is not a valid floating point value").arg(parser(c)->tokenText()));
            c.result().d = d;
        }},
        {"function TokenInt: Int64;", [](HostCall& c) {
            QString t = parser(c)->tokenText();
            bool ok = false;
            // Hex digits are read as unsigned and reinterpreted, so $FFFFFFFFFFFFFFFF gives -1. A
            // value beyond 64 bits clears ok and raises.
            int64_t v = t.startsWith(u'$') ? int64_t(t.mid(1).toULongLong(&ok, 16)) : t.toLongLong(&ok);
            if (!ok) c.raise(QStringLiteral("EConvertError"), QStringLiteral("'%1' is not a valid integer value").arg(t));
            c.result().i = v;
        }},
        {"function TokenString: string;", [](HostCall& c) { c.result().s = parser(c)->tokenText(); }},
        {"function TokenSymbolIs(const S: string): Boolean;", [](HostCall& c) { c.result().i = parser(c)->symbolIs(c.argStr(0)); }},
        {"property FloatType: Char;", [](HostCall& c) { c.result().i = parser(c)->floatType; }},
        {"property SourceLine: Integer;", [](HostCall& c) { c.result().i = parser(c)->line; }},
        {"property Token: Char;", [](HostCall& c) { c.result().i = parser(c)->token; }},
    });
}

} // namespace mlr::rtl::classes
