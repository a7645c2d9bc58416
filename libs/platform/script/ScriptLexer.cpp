/*
 * Turns script source into one flat vector of tokens, ending with Eof, in a single pass from left
 * to right. tokenize builds a Lexer, whose run loop switches between two modes: lexText copies
 * page text up to the next <%, while skipBlanks and lexToken deal with code. lexToken chooses by
 * the first character and hands numbers and strings to their own helpers. The methods share one
 * cursor (pos, line, col), whose parts must move together because tokens and errors take their
 * positions from it. Input that cannot be read, such as an open string or comment, ends the pass
 * with a LexError.
 */
#include "libs/platform/script/ScriptLexer.h"

#include <QHash>
#include <cmath>

namespace mlr::script {

namespace {

// Looked up with text that asciiLower has lowered, so the keys must be lower case. A word missing
// from the table, such as on, becomes a plain identifier; adding a word takes it away from scripts
// as a name.
const QHash<QString, Tok>& keywords()
{
    // Built on the first call and shared by later ones; C++ guards this initialisation when
    // several threads arrive together.
    static const QHash<QString, Tok> k = {
        {"and", Tok::KAnd}, {"array", Tok::KArray}, {"as", Tok::KAs}, {"begin", Tok::KBegin},
        {"case", Tok::KCase}, {"class", Tok::KClass}, {"const", Tok::KConst},
        {"constructor", Tok::KConstructor}, {"destructor", Tok::KDestructor}, {"div", Tok::KDiv},
        {"do", Tok::KDo}, {"downto", Tok::KDownto}, {"else", Tok::KElse}, {"end", Tok::KEnd},
        {"except", Tok::KExcept}, {"finally", Tok::KFinally}, {"for", Tok::KFor},
        {"function", Tok::KFunction}, {"if", Tok::KIf}, {"in", Tok::KIn}, {"is", Tok::KIs},
        {"mod", Tok::KMod}, {"nil", Tok::KNil}, {"not", Tok::KNot}, {"of", Tok::KOf}, {"or", Tok::KOr},
        {"out", Tok::KOut}, {"packed", Tok::KPacked}, {"procedure", Tok::KProcedure},
        {"program", Tok::KProgram}, {"property", Tok::KProperty}, {"raise", Tok::KRaise},
        {"record", Tok::KRecord}, {"repeat", Tok::KRepeat}, {"set", Tok::KSet}, {"shl", Tok::KShl},
        {"shr", Tok::KShr}, {"string", Tok::KString}, {"then", Tok::KThen}, {"to", Tok::KTo},
        {"try", Tok::KTry}, {"type", Tok::KType}, {"until", Tok::KUntil}, {"uses", Tok::KUses},
        {"var", Tok::KVar}, {"while", Tok::KWhile}, {"with", Tok::KWith}, {"xor", Tok::KXor},
        {"unit", Tok::KUnit}, {"interface", Tok::KInterface}, {"implementation", Tok::KImplementation},
        {"initialization", Tok::KInitialization}, {"finalization", Tok::KFinalization},
        {"label", Tok::KLabel}, {"goto", Tok::KGoto}, {"inherited", Tok::KInherited},
    };
    return k;
}

// Letters are judged by Unicode, so accented letters may appear in names. A digit is accepted only
// after the first character.
bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Lowers only A to Z by adding 32 ('A' is 65, 'a' is 97). Other letters stay as written, so names
// that differ in the case of an accented letter remain different tokens.
QString asciiLower(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return r;
}

// One object serves one pass: run moves the token vector out and leaves the cursor at the end. The
// source is held by reference and must outlive the object.
class Lexer {
public:
    Lexer(const QString& src, bool page) : s(src), n(src.size()), page(page) {}

    std::vector<Token> run()
    {
        // Only a page starts in text mode. In a plain source nothing sets inText, so <% and %>
        // have no special meaning there.
        if (page) inText = true;
        for (;;) {
            if (inText) {
                lexText();
                if (pos >= n) break;
                continue;
            }
            skipBlanks();
            if (pos >= n) break;
            // Tested only between tokens, so a %> inside a string or a { } comment belongs to that
            // string or comment and does not end the code.
            if (page && s[pos] == u'%' && pos + 1 < n && s[pos + 1] == u'>') {
                Token t = start();
                pos += 2; col += 2;
                // Only the %> of a <%= leaves a token, because the end of the printed expression
                // has to be marked; after a plain code island just the mode changes.
                if (inPrint) { t.kind = Tok::PrintClose; out.push_back(t); inPrint = false; }
                inText = true;
                continue;
            }
            lexToken();
        }
        // The flag is still set when the source ran out before the closing mark. The position
        // reported is the end of the source, not that of the <%=.
        if (inPrint) throw LexError{QStringLiteral("Missing %> after <%="), line, col};
        Token e; e.kind = Tok::Eof; e.line = line; e.col = col;
        out.push_back(e);
        return std::move(out);
    }

private:
    // Must be called before the token's first character is consumed, or the token would carry the
    // position of its end.
    Token start() const { Token t; t.line = line; t.col = col; return t; }

    // Needed wherever the character may be a line break. Code that adds to pos and col directly
    // has just matched characters that are not line breaks.
    void advance()
    {
        if (s[pos] == u'\n') { ++line; col = 1; }
        else ++col;
        ++pos;
    }

    // Takes page text up to the next <% or the end of the source. For a<%=x%>b the first call
    // gives Text a and PrintOpen, and the call after the %> gives Text b.
    void lexText()
    {
        Token t = start();
        QString text;
        while (pos < n) {
            if (s[pos] == u'<' && pos + 1 < n && s[pos + 1] == u'%') break;
            text += s[pos];
            advance();
        }
        // Adjacent marks such as %><% leave no empty Text token behind.
        if (!text.isEmpty()) { t.kind = Tok::Text; t.text = text; out.push_back(t); }
        if (pos < n) {
            Token p = start();
            pos += 2; col += 2;
            inText = false;
            // The = must follow <% directly; after a blank it would be read as an ordinary Eq
            // token in code.
            if (pos < n && s[pos] == u'=') {
                ++pos; ++col;
                p.kind = Tok::PrintOpen;
                out.push_back(p);
                inPrint = true;
            }
        }
    }

    // Loops because a comment may be followed by more blanks or another comment. Comments of one
    // kind do not nest: the first closing mark ends them.
    void skipBlanks()
    {
        while (pos < n) {
            QChar c = s[pos];
            if (c.isSpace()) { advance(); continue; }
            if (c == u'/' && pos + 1 < n && s[pos + 1] == u'/') {
                while (pos < n && s[pos] != u'\n') {
                    // On a page a line comment stops in front of %>, which run must still see to
                    // return to text mode. Without this the comment would swallow the page text
                    // that follows on the line.
                    if (page && s[pos] == u'%' && pos + 1 < n && s[pos + 1] == u'>') return;
                    advance();
                }
                continue;
            }
            if (c == u'{') {
                // The opening position is kept because a missing end is noticed only at the end of
                // the source, far from the place to be reported.
                int l = line, cl = col;
                while (pos < n && s[pos] != u'}') advance();
                if (pos >= n) throw LexError{QStringLiteral("Unterminated comment"), l, cl};
                advance();
                continue;
            }
            if (c == u'(' && pos + 1 < n && s[pos + 1] == u'*') {
                int l = line, cl = col;
                // Both opening characters are passed first, so the star in (*) is not taken as
                // part of the closing mark.
                advance(); advance();
                while (pos + 1 < n && !(s[pos] == u'*' && s[pos + 1] == u')')) advance();
                if (pos + 1 >= n) throw LexError{QStringLiteral("Unterminated comment"), l, cl};
                advance(); advance();
                continue;
            }
            break;
        }
    }

    // Expects pos to be inside the source and not on a blank or comment, which run ensures by
    // calling skipBlanks first. Adds exactly one token or throws.
    void lexToken()
    {
        Token t = start();
        QChar c = s[pos];
        if (isIdentStart(c)) {
            int b = pos;
            while (pos < n && isIdentPart(s[pos])) advance();
            t.raw = s.mid(b, pos - b);
            t.text = asciiLower(t.raw);
            auto it = keywords().find(t.text);
            t.kind = it == keywords().end() ? Tok::Ident : it.value();
            out.push_back(t);
            return;
        }
        // A $ begins a number only in front of a hex digit; otherwise it falls through to the
        // illegal character error.
        if (c.isDigit() || (c == u'$' && pos + 1 < n && isHex(s[pos + 1]))) { lexNumber(t); return; }
        if (c == u'\'' || c == u'#') { lexString(t); return; }
        auto two = [&](QChar a, QChar b) { return s[pos] == a && pos + 1 < n && s[pos + 1] == b; };
        struct P { char a, b; Tok k; };
        // Pairs are tried before single characters, or := would come out as Colon and Eq. The
        // spellings (. and .) give the same tokens as the square brackets.
        static const P pairs[] = {{':', '=', Tok::Assign}, {'<', '>', Tok::Ne}, {'<', '=', Tok::Le},
                                  {'>', '=', Tok::Ge}, {'.', '.', Tok::DotDot}, {'(', '.', Tok::LBracket},
                                  {'.', ')', Tok::RBracket}};
        for (const P& p : pairs)
            if (two(QChar(p.a), QChar(p.b))) {
                t.kind = p.k; advance(); advance(); out.push_back(t); return;
            }
        switch (c.unicode()) {
        case '+': t.kind = Tok::Plus; break;
        case '-': t.kind = Tok::Minus; break;
        case '*': t.kind = Tok::Star; break;
        case '/': t.kind = Tok::Slash; break;
        case '=': t.kind = Tok::Eq; break;
        case '<': t.kind = Tok::Lt; break;
        case '>': t.kind = Tok::Gt; break;
        case '(': t.kind = Tok::LParen; break;
        case ')': t.kind = Tok::RParen; break;
        case '[': t.kind = Tok::LBracket; break;
        case ']': t.kind = Tok::RBracket; break;
        case '.': t.kind = Tok::Dot; break;
        case ',': t.kind = Tok::Comma; break;
        case ';': t.kind = Tok::Semi; break;
        case ':': t.kind = Tok::Colon; break;
        case '^': t.kind = Tok::Caret; break;
        case '@': t.kind = Tok::At; break;
        default:
            throw LexError{QStringLiteral("Illegal character '%1'").arg(c), line, col};
        }
        advance();
        out.push_back(t);
    }

    static bool isHex(QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

    // Reads a hexadecimal integer, a decimal integer or a real. A sign in front is not part of the
    // literal; it has already become a Plus or Minus token.
    void lexNumber(Token& t)
    {
        int b = pos;
        if (s[pos] == u'$') {
            advance();
            uint64_t v = 0;
            int digits = 0;
            while (pos < n && isHex(s[pos])) {
                v = v * 16 + uint64_t(QString(s[pos]).toInt(nullptr, 16));
                ++digits;
                advance();
            }
            // Sixteen hex digits fill 64 bits, and leading zeros count towards that limit. The
            // cast keeps the bit pattern, so $FFFFFFFFFFFFFFFF becomes -1.
            if (digits > 16) throw LexError{QStringLiteral("Integer constant too large"), t.line, t.col};
            t.kind = Tok::Int; t.ival = int64_t(v);
            out.push_back(t);
            return;
        }
        while (pos < n && s[pos].isDigit()) advance();
        bool real = false;
        // A digit is required after the point so that 1..5 gives Int, DotDot, Int and the range is
        // not broken up.
        if (pos + 1 < n && s[pos] == u'.' && s[pos + 1].isDigit()) {
            real = true;
            advance();
            while (pos < n && s[pos].isDigit()) advance();
        }
        if (pos < n && (s[pos] == u'e' || s[pos] == u'E')) {
            // Reading the e is only an attempt. Without digits after it the cursor goes back, so
            // 12else gives the number 12 and the keyword else. The line needs no saving, as no
            // line break is passed.
            int save = pos, sc = col;
            advance();
            if (pos < n && (s[pos] == u'+' || s[pos] == u'-')) advance();
            if (pos < n && s[pos].isDigit()) {
                real = true;
                while (pos < n && s[pos].isDigit()) advance();
            } else { pos = save; col = sc; }
        }
        QString lit = s.mid(b, pos - b);
        if (real) {
            t.kind = Tok::Real; t.rval = lit.toDouble();
        } else {
            bool ok = false;
            t.ival = lit.toLongLong(&ok);
            // Conversion fails above 9223372036854775807. Such a literal becomes a Real, so
            // 9223372036854775808 is accepted, with the precision of a double.
            if (!ok) {
                t.kind = Tok::Real; t.rval = lit.toDouble();
            } else t.kind = Tok::Int;
        }
        out.push_back(t);
    }

    // Joins quoted pieces and # codes that touch each other into one Str token: 'a'#13#10'b' gives
    // a string of four characters. A blank between the pieces ends the token.
    void lexString(Token& t)
    {
        QString v;
        for (;;) {
            if (pos < n && s[pos] == u'\'') {
                advance();
                for (;;) {
                    if (pos >= n || s[pos] == u'\n')
                        throw LexError{QStringLiteral("Unterminated string"), t.line, t.col};
                    if (s[pos] == u'\'') {
                        // Two quotes inside a literal stand for one, so 'it''s' yields it's; a
                        // single quote closes the piece.
                        if (pos + 1 < n && s[pos + 1] == u'\'') { v += u'\''; advance(); advance(); continue; }
                        advance();
                        break;
                    }
                    v += s[pos];
                    advance();
                }
            } else if (pos < n && s[pos] == u'#') {
                advance();
                // Both digit loops stop as soon as the value passes 0x10FFFF, the last Unicode
                // code point. That keeps a long run of digits from overflowing, and the check
                // after them rejects the value.
                uint v32 = 0;
                bool any = false;
                if (pos < n && s[pos] == u'$') {
                    advance();
                    while (pos < n && isHex(s[pos])) { v32 = v32 * 16 + uint(QString(s[pos]).toInt(nullptr, 16)); advance(); any = true; if (v32 > 0x10FFFF) break; }
                } else {
                    while (pos < n && s[pos].isDigit()) { v32 = v32 * 10 + uint(s[pos].digitValue()); advance(); any = true; if (v32 > 0x10FFFF) break; }
                }
                if (!any || v32 > 0x10FFFF) throw LexError{QStringLiteral("Invalid character code"), t.line, t.col};
                // Codes above 0xFFFF take two UTF-16 units, so #$1F600 adds two QChars to the
                // string.
                if (v32 > 0xFFFF) v += QString::fromUcs4(reinterpret_cast<const char32_t*>(&v32), 1);
                else v += QChar(char16_t(v32));
            } else break;
        }
        t.kind = Tok::Str;
        t.text = v;
        out.push_back(t);
    }

    const QString& s;
    int n;
    int pos = 0;
    int line = 1;
    int col = 1;
    bool page;
    bool inText = false;
    bool inPrint = false;
    std::vector<Token> out;
};

} // namespace

std::vector<Token> tokenize(const QString& source, bool templatePage)
{
    return Lexer(source, templatePage).run();
}

// Operators and marks have their own cases, so the default is reached only by keywords not listed.
// A new token that is not a keyword needs a case here, or it would be called one. The results are
// literals and need no freeing.
const char* tokenName(Tok t)
{
    switch (t) {
    case Tok::Eof: return "end of file";
    case Tok::Ident: return "identifier";
    case Tok::Int: case Tok::Real: return "number";
    case Tok::Str: return "string";
    case Tok::Plus: return "'+'"; case Tok::Minus: return "'-'"; case Tok::Star: return "'*'";
    case Tok::Slash: return "'/'"; case Tok::Eq: return "'='"; case Tok::Ne: return "'<>'";
    case Tok::Lt: return "'<'"; case Tok::Le: return "'<='"; case Tok::Gt: return "'>'";
    case Tok::Ge: return "'>='"; case Tok::LParen: return "'('"; case Tok::RParen: return "')'";
    case Tok::LBracket: return "'['"; case Tok::RBracket: return "']'"; case Tok::Dot: return "'.'";
    case Tok::DotDot: return "'..'"; case Tok::Comma: return "','"; case Tok::Semi: return "';'";
    case Tok::Colon: return "':'"; case Tok::Assign: return "':='"; case Tok::Caret: return "'^'";
    case Tok::At: return "'@'"; case Tok::Text: return "page text"; case Tok::PrintOpen: return "'<%='";
    case Tok::PrintClose: return "'%>'";
    case Tok::KBegin: return "'BEGIN'"; case Tok::KEnd: return "'END'"; case Tok::KDo: return "'DO'";
    case Tok::KThen: return "'THEN'"; case Tok::KOf: return "'OF'"; case Tok::KTo: return "'TO'";
    case Tok::KUntil: return "'UNTIL'"; case Tok::KExcept: return "'EXCEPT'";
    case Tok::KFinally: return "'FINALLY'";
    default: return "keyword";
    }
}

} // namespace mlr::script
