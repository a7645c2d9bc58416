/*
 * Puts the text, colour and filter helpers into the script library. Each routine is a Pascal
 * header plus a lambda that reads its arguments by position and writes the result into the string
 * or integer slot of the call. Helpers that turn one string into another share
 * RegisterTextRoutine, while the others have their own lambda. The two filters share one strings
 * service, which may be null.
 */
#include "libs/generation/MlrScriptApiRoutines.h"

#include "libs/core/IMlrCliServiceStrings.h"
#include "libs/common/MlrException.h"
#include "libs/platform/html/MlrHtmlUtils.h"
#include "libs/platform/script/Script.h"

namespace {

using mlr::script::HostCall;

// The text routines take one string and give one.
void RegisterTextRoutine(mlr::script::Library& lib, const char* header, QString (*fn)(const QString&))
{
    // The function pointer is captured by value, since the lambda runs long after this
    // registration call has returned.
    lib.registerRoutine(QString::fromLatin1(header), [fn](HostCall& c) { c.result().s = fn(c.argStr(0)); });
}

// The service is tested on each call and not at registration, so a script that uses no filter
// works without one.
QString FilterAlphaNumeric(const std::shared_ptr<IMlrCliServiceStrings>& strings, const QString& text, bool keepSpaces,
                           bool keepUnderscore, bool keepDash)
{
    if (!strings)
        throw mlr::Exception(QStringLiteral("The strings service is not available"));
    return strings->FilterAlphaNumericString(text, keepSpaces, keepUnderscore, keepDash);
}

} // namespace

void RegisterScriptApiRoutines(mlr::script::Library& lib, std::shared_ptr<IMlrCliServiceStrings> strings)
{
    RegisterTextRoutine(lib, "function HTMLEncode(const AStr: string): string;", &mlr::HTMLEncode);
    // HTMLDecode can throw on its input, so it does not go through RegisterTextRoutine: the
    // exception is raised again in the script under its own class name and message.
    lib.registerRoutine(QStringLiteral("function HTMLDecode(const AStr: string): string;"), [](HostCall& c) {
        try {
            c.result().s = mlr::HTMLDecode(c.argStr(0));
        } catch (const mlr::Exception& e) {
            c.raise(e.ClassName(), e.Message());
        }
    });
    RegisterTextRoutine(lib, "function HTMLEscape(S: string): string;", &mlr::HTMLEscape);
    RegisterTextRoutine(lib, "function HTMLMarkInvisibles(S: string): string;", &mlr::HTMLMarkInvisibles);
    RegisterTextRoutine(lib, "function HTMLDirAuto(S: string): string;", &mlr::HTMLDirAuto);
    // The templates mostly give the export's own topic pieces, which the tokenizer reads
    // without the tree an HTML parser builds; the text is the same either way.
    lib.registerRoutine(QStringLiteral("function HTMLToText(HtmlInput: string): string;"), [](HostCall& c) {
        const QString html = c.argStr(0);
        std::optional<QString> plain = mlr::HTMLToTextOfPlainMarkup(html);
        c.result().s = plain ? *std::move(plain) : mlr::HTMLToText(html);
    });
    RegisterTextRoutine(lib, "function JSEncode(S: string): string;", &mlr::JSEncode);
    RegisterTextRoutine(lib, "function JSEscapeQuote(S: string): string;", &mlr::JSEscapeQuote);
    lib.registerRoutine(QStringLiteral("function HexToTColor(sColor : string) : TColor;"),
                        [](HostCall& c) { c.result().i = mlr::HexToTColor(c.argStr(0)); });
    // Both overloads share a name and differ only in the parameter type; this one narrows the
    // script integer to int for the C++ call.
    lib.registerRoutine(QStringLiteral("function TColorToHex(Color : TColor) : string; overload;"),
                        [](HostCall& c) { c.result().s = mlr::TColorToHex(int(c.argInt(0))); });
    lib.registerRoutine(QStringLiteral("function TColorToHex(Color : string) : string; overload;"),
                        [](HostCall& c) { c.result().s = mlr::TColorToHex(c.argStr(0)); });
    // FilterString is the short form with fixed flags: underscores are kept and dashes dropped,
    // the same as the defaults declared for FilterAlphaNumericString below.
    lib.registerRoutine(QStringLiteral("function FilterString(aStr: string; const doKeepSpaces: Boolean = False): string;"),
                        [strings](HostCall& c) { c.result().s = FilterAlphaNumeric(strings, c.argStr(0), c.argBool(1), true, false); });
    lib.registerRoutine(
        QStringLiteral("function FilterAlphaNumericString(aStr: string; const doKeepSpaces: Boolean = False; "
                       "const doKeepUnderscore: Boolean = True; const doKeepDash: Boolean = False): string;"),
        [strings](HostCall& c) {
            c.result().s = FilterAlphaNumeric(strings, c.argStr(0), c.argBool(1), c.argBool(2), c.argBool(3));
        });
}
