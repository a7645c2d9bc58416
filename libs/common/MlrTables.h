#pragma once
// The program's fixed tables (character sets, locales, paper sizes), the two enumerations
// that report templates store by name, the language list and the dialog-filter builder.
// QtCore only: the server library uses the same tables.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

namespace mlr {

struct TMlrCharsetInfo {
    const char* ConstantName;
    const char* DisplayName;
    int Charset;     // the font character-set number
    int CodePage;    // its ANSI code page
    const char* HtmlName;
};
// 13 rows, Western European first.
extern const TMlrCharsetInfo CharsetTable[13];

// The code page of a font character set; 1252 for one not in the table.
int CharsetToCodePage(int charset);
// The HTML character-set name of a font character set; "windows-1252" for one not in the table.
QString CharsetToHtmlName(int charset);

struct TMlrLocaleInfo {
    QString Name;       // lower case: "fr" or "fr-ca"
    int Lcid = 0;       // Windows locale id
    int CodePageId = 0; // ANSI code page, 0 where the locale has none
};
struct TMlrLocaleRow {
    const char* Name;
    int Lcid;
    int CodePageId;
};
extern const TMlrLocaleRow LocaleTable[161];

// The locale row of a language code: "de" is looked up as "de-de", then "de"; "DE-AT" as
// "de-at", then "de". An empty record when no row matches.
TMlrLocaleInfo GetLocaleInfoFromCode(const QString& code);

enum class TMlrHorizontalAlignment { mhaLeft, mhaRight, mhaCenter, mhaJustify };

enum class TMlrPaperSize {
    A3, A4, A4Small, A5, B4, B5, CSheet, DSheet, Env10, Env11, Env12, Env14, EnvB4, EnvB5, EnvB6,
    EnvC3, EnvC4, EnvC5, EnvC6, EnvC65, EnvDL, EnvItaly, EnvMonarch, EnvPersonal, ESheet, Executive,
    FanfoldStdGerman, FanfoldUS, Folio, ISOB4, Ledger, Legal, Letter, LetterSmall, Note, ps10X14,
    ps11X17, Quarto, Statement, Tabloid, Custom
};
constexpr int PaperSizeCount = 41;

struct TMlrPaperSizeInfo {
    const char* Name; // the member's name, as report templates store it
    double Width;     // inches
    double Height;
};
// One row per paper size except Custom, in member order.
extern const TMlrPaperSizeInfo PaperSizeTable[PaperSizeCount - 1];

// The member's name ("A4", "ps11X17", "Custom").
QString PaperSizeName(TMlrPaperSize size);
// The member of a name, compared without regard to case; none for an unknown name.
std::optional<TMlrPaperSize> PaperSizeFromName(const QString& name);

// Joins "Description|patterns" texts with "|" into one file-dialog filter.
QString BuildDialogFilter(std::initializer_list<QString> texts);
QString BuildDialogFilter(const QStringList& texts);

// The languages that may be chosen for a project: the display name (language and
// country, in English) with its Windows locale id, one per specific locale known to ICU,
// in ICU's order. Empty until BuildLanguageList.
using TMlrLanguageList = QList<QPair<QString, int>>;
const TMlrLanguageList& LanguageList();
void BuildLanguageList();
void FreeLanguageList();

// The Windows locale id of an ICU or BCP 47 locale name ("de_AT", "de-AT", "de"); 0 when unknown.
int LocaleNameToLcid(const QString& name);
// The BCP 47 name of a Windows locale id ("de-AT"); empty when unknown.
QString LcidToLocaleName(int lcid);

// The display name of a locale ("German (Austria)"): in English, or with `native` in the
// locale's own language. Empty for an unknown locale.
QString LocaleDisplayName(const QString& name, bool native);

} // namespace mlr
