#pragma once
// Tokens of the script language. Identifiers and keywords are compared without regard to
// the case of the letters A to Z; `text` holds them in lower case and `raw` as written.
//
// In template-page mode the source starts as page text: text outside <% %> becomes a Text
// token, `<%=` a PrintOpen token whose expression ends with the PrintClose token of its
// `%>`; a plain `<%` and `%>` vanish, so code islands join into one program.

#include <QString>
#include <vector>

namespace mlr::script {

enum class Tok {
    Eof, Ident, Int, Real, Str,
    Plus, Minus, Star, Slash, Eq, Ne, Lt, Le, Gt, Ge, LParen, RParen, LBracket, RBracket,
    Dot, DotDot, Comma, Semi, Colon, Assign, Caret, At,
    Text, PrintOpen, PrintClose,
    // keywords
    KAnd, KArray, KAs, KBegin, KCase, KClass, KConst, KConstructor, KDestructor, KDiv, KDo, KDownto,
    KElse, KEnd, KExcept, KFinally, KFor, KFunction, KIf, KIn, KIs, KMod, KNil, KNot, KOf, KOr,
    KOut, KPacked, KProcedure, KProgram, KProperty, KRaise, KRecord, KRepeat, KSet, KShl, KShr,
    KString, KThen, KTo, KTry, KType, KUntil, KUses, KVar, KWhile, KWith, KXor, KUnit,
    KInterface, KImplementation, KInitialization, KFinalization, KLabel, KGoto, KInherited
};

struct Token {
    Tok kind = Tok::Eof;
    QString text;      // identifiers: lower case; strings and page text: the value
    QString raw;       // identifiers as written
    int64_t ival = 0;
    double rval = 0;
    int line = 1;
    int col = 1;
};

struct LexError {
    QString message;
    int line;
    int col;
};

// Splits a whole source into tokens; throws LexError.
std::vector<Token> tokenize(const QString& source, bool templatePage);

const char* tokenName(Tok t);

} // namespace mlr::script
