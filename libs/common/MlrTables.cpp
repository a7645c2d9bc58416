/*
 * Holds fixed tables of character sets, locales and paper sizes with the lookups over them, and
 * asks ICU for what the tables don't cover: locale ids, locale names and display names. The table
 * lookups scan from the top and answer an unknown key with a fallback or an empty result, not an
 * error. The language list is the only state that changes: BuildLanguageList fills it,
 * LanguageList hands it out and FreeLanguageList deletes it, without any locking between them.
 * Locale names use "-" here and "_" inside ICU, so the functions that talk to ICU convert at their
 * borders.
 */
#include "libs/common/MlrTables.h"

#include <unicode/uloc.h>

#include <memory>

namespace mlr {

// The number after the description is the charset that FindCharset searches for, followed by its
// code page and HTML name. The declared size must match the rows: a missing row would leave a
// zeroed entry at the end.
const TMlrCharsetInfo CharsetTable[13] = {
    {"ANSI_CHARSET", "Western European", 0, 1252, "windows-1252"},
    {"SHIFTJIS_CHARSET", "Japanese", 128, 932, "shift-jis"},
    {"HANGUL_CHARSET", "Korean", 129, 949, "euc-kr"},
    {"GB2312_CHARSET", "Chinese Simplified", 134, 936, "gb2312"},
    {"CHINESEBIG5_CHARSET", "Chinese Traditional", 136, 950, "big5"},
    {"GREEK_CHARSET", "Greek", 161, 1253, "windows-1253"},
    {"TURKISH_CHARSET", "Turkish", 162, 1254, "windows-1254"},
    {"HEBREW_CHARSET", "Hebrew", 177, 1255, "windows-1255"},
    {"ARABIC_CHARSET", "Arabic", 178, 1256, "windows-1256"},
    {"BALTIC_CHARSET", "Baltic", 186, 1257, "windows-1257"},
    {"RUSSIAN_CHARSET", "Cyrillic", 204, 1251, "windows-1251"},
    {"THAI_CHARSET", "Thai", 222, 874, "windows-874"},
    {"EE_CHARSET", "Central European", 238, 1250, "windows-1250"},
};

namespace {
// Returns null for a charset without a row; both callers then fall back to the Western European
// values.
const TMlrCharsetInfo* FindCharset(int charset)
{
    for (const auto& row : CharsetTable)
        if (row.Charset == charset)
            return &row;
    return nullptr;
}
} // namespace

// 128 gives 932; a number not in the table gives 1252.
int CharsetToCodePage(int charset)
{
    const auto* row = FindCharset(charset);
    return row ? row->CodePage : 1252;
}

QString CharsetToHtmlName(int charset)
{
    const auto* row = FindCharset(charset);
    return QString::fromLatin1(row ? row->HtmlName : "windows-1252");
}

// Names must be in lower case and unique, because GetLocaleInfoFromCode lowers its input and then
// compares exactly. Ids may repeat: "no-no" and "nb-no" are both 1044. A code page of 0, as for
// "ja", is passed on as it stands, so callers have to expect it.
const TMlrLocaleRow LocaleTable[161] = {
    {"af", 1078, 1252},
    {"am", 1118, 0},
    {"ar-sa", 1025, 1256},
    {"ar-iq", 2049, 1256},
    {"ar-eg", 3073, 1256},
    {"ar-ly", 4097, 1256},
    {"ar-dz", 5121, 1256},
    {"ar-ma", 6145, 1256},
    {"ar-tn", 7169, 1256},
    {"ar-om", 8193, 1256},
    {"ar-ye", 9217, 1256},
    {"ar-sy", 10241, 1256},
    {"ar-jo", 11265, 1256},
    {"ar-lb", 12289, 1256},
    {"ar-kw", 13313, 1256},
    {"ar-ae", 14337, 1256},
    {"ar-bh", 15361, 1256},
    {"ar-qa", 16385, 1256},
    {"as", 1101, 0},
    {"az-az", 1068, 1254},
    {"be", 1059, 1251},
    {"bg", 1026, 1251},
    {"bn", 1093, 0},
    {"bo", 1105, 0},
    {"bs", 5146, 0},
    {"ca", 1027, 1252},
    {"cs", 1029, 1250},
    {"cy", 1106, 0},
    {"da", 1030, 1252},
    {"de-de", 1031, 1252},
    {"de-ch", 2055, 1252},
    {"de-at", 3079, 1252},
    {"de-lu", 4103, 1252},
    {"de-li", 5127, 1252},
    {"dv", 1125, 0},
    {"el", 1032, 1253},
    {"en-us", 1033, 1252},
    {"en-gb", 2057, 1252},
    {"en-au", 3081, 1252},
    {"en-ca", 4105, 1252},
    {"en-nz", 5129, 1252},
    {"en-ie", 6153, 1252},
    {"en-za", 7177, 1252},
    {"en-jm", 8201, 1252},
    {"en-cb", 9225, 1252},
    {"en-bz", 10249, 1252},
    {"en-tt", 11273, 1252},
    {"en-ph", 13321, 1252},
    {"en-in", 16393, 0},
    {"es-es", 1034, 1252},
    {"es-mx", 2058, 1252},
    {"es-gt", 4106, 1252},
    {"es-cr", 5130, 1252},
    {"es-pa", 6154, 1252},
    {"es-do", 7178, 1252},
    {"es-ve", 8202, 1252},
    {"es-co", 9226, 1252},
    {"es-pe", 10250, 1252},
    {"es-ar", 11274, 1252},
    {"es-ec", 12298, 1252},
    {"es-cl", 13322, 1252},
    {"es-uy", 14346, 1252},
    {"es-py", 15370, 1252},
    {"es-bo", 16394, 1252},
    {"es-sv", 17418, 1252},
    {"es-hn", 18442, 1252},
    {"es-ni", 19466, 1252},
    {"es-pr", 20490, 1252},
    {"et", 1061, 1257},
    {"eu", 1069, 1252},
    {"fa", 1065, 1256},
    {"fi", 1035, 1252},
    {"fo", 1080, 1252},
    {"fr-fr", 1036, 1252},
    {"fr-be", 2060, 1252},
    {"fr-ca", 3084, 1252},
    {"fr-ch", 4108, 1252},
    {"fr-lu", 5132, 1252},
    {"gd", 1084, 0},
    {"gd-ie", 2108, 0},
    {"gl", 1110, 1252},
    {"gn", 1140, 0},
    {"gu", 1095, 0},
    {"he", 1037, 1255},
    {"hi", 1081, 0},
    {"hr", 1050, 1250},
    {"hu", 1038, 1250},
    {"hy", 1067, 0},
    {"id", 1057, 1252},
    {"is", 1039, 1252},
    {"it-it", 1040, 1252},
    {"it-ch", 2064, 1252},
    {"ja", 1041, 0},
    {"ka", 1079, 0},
    {"kk", 1087, 1251},
    {"km", 1107, 0},
    {"kn", 1099, 0},
    {"ko", 1042, 0},
    {"ks", 1120, 0},
    {"la", 1142, 0},
    {"lo", 1108, 0},
    {"lt", 1063, 1257},
    {"lv", 1062, 1257},
    {"mi", 1153, 0},
    {"mk", 1071, 1251},
    {"ml", 1100, 0},
    {"mn", 1104, 1251},
    {"mr", 1102, 0},
    {"ms-my", 1086, 1252},
    {"ms-bn", 2110, 1252},
    {"mt", 1082, 0},
    {"my", 1109, 0},
    {"ne", 1121, 0},
    {"nl-nl", 1043, 1252},
    {"nl-be", 2067, 1252},
    {"no-no", 1044, 1252},
    {"nb-no", 1044, 1252},
    {"nn-no", 2068, 1252},
    {"or", 1096, 0},
    {"pa", 1094, 0},
    {"pl", 1045, 1250},
    {"pt-br", 1046, 1252},
    {"pt-pt", 2070, 1252},
    {"rm", 1047, 0},
    {"ro", 1048, 1250},
    {"ro-mo", 2072, 0},
    {"ru", 1049, 1251},
    {"ru-mo", 2073, 0},
    {"sa", 1103, 0},
    {"sb", 1070, 0},
    {"sd", 1113, 0},
    {"si", 1115, 0},
    {"sk", 1051, 1250},
    {"sl", 1060, 1250},
    {"so", 1143, 0},
    {"sq", 1052, 1250},
    {"sr-sp", 2074, 1250},
    {"sv-se", 1053, 1252},
    {"sv-fi", 2077, 1252},
    {"sw", 1089, 1252},
    {"ta", 1097, 0},
    {"te", 1098, 0},
    {"tg", 1064, 0},
    {"th", 1054, 0},
    {"tk", 1090, 0},
    {"tn", 1074, 0},
    {"tr", 1055, 1254},
    {"ts", 1073, 0},
    {"tt", 1092, 1251},
    {"uk", 1058, 1251},
    {"ur", 1056, 1256},
    {"uz-uz", 1091, 1254},
    {"vi", 1066, 1258},
    {"xh", 1076, 0},
    {"yi", 1085, 0},
    {"zh-tw", 1028, 0},
    {"zh-c", 2052, 0},
    {"zh-h", 3076, 0},
    {"zh-s", 4100, 0},
    {"zh-m", 5124, 0},
    {"zu", 1077, 0},};

// Looks for the full name and for the bare language in one pass. "de" is tried as "de-de" and
// finds 1031; "ja-jp" has no row of its own and falls back to "ja" with 1041.
TMlrLocaleInfo GetLocaleInfoFromCode(const QString& code)
{
    QString full, shortCode;
    if (code.size() == 2) {
        shortCode = code.toLower();
        // Doubling the language finds the main country where both codes are the same, as in
        // "fr-fr" or "it-it".
        full = shortCode + QLatin1Char('-') + shortCode;
    } else {
        full = code.toLower();
        shortCode = full.left(2);
    }
    const TMlrLocaleRow* fullRow = nullptr;
    const TMlrLocaleRow* shortRow = nullptr;
    for (const auto& row : LocaleTable) {
        const QLatin1String name(row.Name);
        if (name == full)
            fullRow = &row;
        if (name == shortCode)
            shortRow = &row;
    }
    // The full name wins wherever its row stands in the table, so the regional variant is
    // preferred to the bare language.
    const TMlrLocaleRow* hit = fullRow ? fullRow : shortRow;
    // With neither row found, the caller gets a default-constructed info.
    if (!hit)
        return {};
    return {QString::fromLatin1(hit->Name), hit->Lcid, hit->CodePageId};
}

// Indexed by the value of TMlrPaperSize, so rows and enumerators must keep the same order. The
// last enumerator is the custom size and has no row, hence the count less one. Sizes are in
// inches, width before height: A4 with 8.2677 by 11.6929 is 210 by 297 mm.
const TMlrPaperSizeInfo PaperSizeTable[PaperSizeCount - 1] = {
    {"A3", 11.6929, 16.5354},
    {"A4", 8.2677, 11.6929},
    {"A4Small", 8.2677, 11.6929},
    {"A5", 5.8267, 8.2677},
    {"B4", 9.8425, 13.8976},
    {"B5", 6.9291, 9.8425},
    {"CSheet", 17.0, 22.0},
    {"DSheet", 22.0, 34.0},
    {"Env10", 4.125, 9.5},
    {"Env11", 4.5, 10.375},
    {"Env12", 4.75, 11.0},
    {"Env14", 5.0, 11.5},
    {"EnvB4", 9.8425, 13.8976},
    {"EnvB5", 6.9291, 9.8425},
    {"EnvB6", 6.9291, 4.9212},
    {"EnvC3", 12.7559, 18.0314},
    {"EnvC4", 9.0157, 12.7559},
    {"EnvC5", 6.3779, 9.0157},
    {"EnvC6", 4.4881, 6.3779},
    {"EnvC65", 4.4881, 9.0157},
    {"EnvDL", 4.3307, 8.6614},
    {"EnvItaly", 4.3307, 9.0551},
    {"EnvMonarch", 3.875, 7.5},
    {"EnvPersonal", 3.625, 6.5},
    {"ESheet", 34.0, 44.0},
    {"Executive", 7.25, 10.5},
    {"FanfoldStdGerman", 8.5, 12.0},
    {"FanfoldUS", 14.875, 11.0},
    {"Folio", 8.5, 13.0},
    {"ISOB4", 9.8425, 13.8976},
    {"Ledger", 17.0, 11.0},
    {"Legal", 8.5, 14.0},
    {"Letter", 8.5, 11.0},
    {"LetterSmall", 8.5, 11.0},
    {"Note", 8.5, 11.0},
    {"ps10X14", 10.0, 14.0},
    {"ps11X17", 11.0, 17.0},
    {"Quarto", 8.4645, 10.8267},
    {"Statement", 5.5, 8.5},
    {"Tabloid", 11.0, 17.0},};

// Everything outside the table, negative values included, is called "Custom".
QString PaperSizeName(TMlrPaperSize size)
{
    const int i = static_cast<int>(size);
    if (i >= 0 && i < PaperSizeCount - 1)
        return QString::fromLatin1(PaperSizeTable[i].Name);
    return QStringLiteral("Custom");
}

std::optional<TMlrPaperSize> PaperSizeFromName(const QString& name)
{
    // Runs one past the table on purpose: for the last value PaperSizeName gives "Custom", so that
    // name is found too. "a4" gives the value 1, and an unknown name gives nothing.
    for (int i = 0; i < PaperSizeCount; ++i) {
        const auto size = static_cast<TMlrPaperSize>(i);
        if (PaperSizeName(size).compare(name, Qt::CaseInsensitive) == 0)
            return size;
    }
    return std::nullopt;
}

// The texts "Text files" and "*.txt" become "Text files|*.txt"; the order is the caller's.
QString BuildDialogFilter(const QStringList& texts)
{
    return texts.join(QLatin1Char('|'));
}

QString BuildDialogFilter(std::initializer_list<QString> texts)
{
    // The explicit QStringList picks the other overload; passing the initializer list on would
    // call this one again.
    return BuildDialogFilter(QStringList(texts));
}

namespace {
// Returns a reference to the pointer so that building and freeing can replace it. The list it
// points to is owned here and deleted only by FreeLanguageList.
TMlrLanguageList*& LanguageListPtr()
{
    static TMlrLanguageList* list = nullptr;
    return list;
}
} // namespace

// Before the list is built and after it is freed this gives an empty list, so callers need no null
// test. Don't keep the reference across BuildLanguageList or FreeLanguageList, since both delete
// the list behind it.
const TMlrLanguageList& LanguageList()
{
    static const TMlrLanguageList empty;
    const auto* list = LanguageListPtr();
    return list ? *list : empty;
}

// Collects the English name and id of each ICU locale that passes the tests below, in ICU's own
// order. The new list is complete before the old one is deleted.
void BuildLanguageList()
{
    auto list = std::make_unique<TMlrLanguageList>();
    // Keeps each id to one entry, for the case that several ICU locales share it.
    QList<int> seen;
    const int32_t count = uloc_countAvailable();
    for (int32_t i = 0; i < count; ++i) {
        const char* id = uloc_getAvailable(i);
        // ICU gives 0 for a locale without an id, so the next test drops those as well.
        const int lcid = static_cast<int>(uloc_getLCID(id));
        // Only specific locales (with a sub-language) have a language abbreviation of their own.
        if (lcid <= 0x3FF || seen.contains(lcid))
            continue;
        // ICU maps some locales to a neighbour's id (en_AS to en_US): keep only the locale
        // that the id stands for.
        if (LcidToLocaleName(lcid).replace(QLatin1Char('-'), QLatin1Char('_')) != QLatin1String(id))
            continue;
        // A name longer than the buffer makes ICU set an error, and that locale is left out rather
        // than listed with a cut name.
        UChar buf[256];
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n = uloc_getDisplayName(id, "en", buf, 256, &err);
        if (U_FAILURE(err) || n <= 0)
            continue;
        // Marked as seen only once its name was found, so a locale that failed doesn't block
        // another with the same id.
        seen << lcid;
        list->append({QString::fromUtf16(reinterpret_cast<const char16_t*>(buf), n), lcid});
    }
    // Must come before the assignment: it deletes whatever the pointer holds, which afterwards
    // would be the new list.
    FreeLanguageList();
    LanguageListPtr() = list.release();
}

void FreeLanguageList()
{
    delete LanguageListPtr();
    // Without the reset, LanguageList would hand out the deleted list and a second call would
    // delete it twice.
    LanguageListPtr() = nullptr;
}

// "de-DE" is passed on as "de_DE" and gives 1031. The result is 0 for an empty name and for one
// ICU has no id for.
int LocaleNameToLcid(const QString& name)
{
    if (name.isEmpty())
        return 0;
    QByteArray id = name.toLatin1();
    id.replace('-', '_');
    return static_cast<int>(uloc_getLCID(id.constData()));
}

// The reverse of LocaleNameToLcid: 1031 gives "de-DE". An id that ICU can't map gives an empty
// name.
QString LcidToLocaleName(int lcid)
{
    // Has to be tested before the cast below, which would turn a negative id into a large unsigned
    // one.
    if (lcid <= 0)
        return QString();
    char buf[ULOC_FULLNAME_CAPACITY];
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = uloc_getLocaleForLCID(static_cast<uint32_t>(lcid), buf, sizeof buf, &err);
    if (U_FAILURE(err) || n <= 0)
        return QString();
    return QString::fromLatin1(buf, n).replace(QLatin1Char('_'), QLatin1Char('-'));
}

// Gives the name of a locale in English or, with native set, in its own language: "de-DE" is
// "German (Germany)" or "Deutsch (Deutschland)". An empty result means that the name couldn't be
// resolved, so callers can use it to test a typed code.
QString LocaleDisplayName(const QString& name, bool native)
{
    if (name.isEmpty())
        return QString();
    QByteArray id = name.toLatin1();
    id.replace('-', '_');
    char canonical[ULOC_FULLNAME_CAPACITY];
    UErrorCode err = U_ZERO_ERROR;
    // Brings the spelling into ICU's form first, so that the language code read below can be
    // compared exactly with the display name.
    uloc_canonicalize(id.constData(), canonical, sizeof canonical, &err);
    if (U_FAILURE(err))
        return QString();
    // ICU names any well-formed code; a language it doesn't know comes back as the code.
    UChar lang[128];
    // Reset before each further call, because ICU functions do nothing when the error code they
    // are given already holds a failure.
    err = U_ZERO_ERROR;
    const int32_t ln = uloc_getDisplayLanguage(canonical, "en", lang, 128, &err);
    char langCode[16];
    UErrorCode err2 = U_ZERO_ERROR;
    uloc_getLanguage(canonical, langCode, sizeof langCode, &err2);
    // For a made-up language such as "xx" the display name is "xx" again, equal to its code, and
    // the locale is rejected.
    if (U_FAILURE(err) || ln <= 0 ||
        QString::fromUtf16(reinterpret_cast<const char16_t*>(lang), ln) == QLatin1String(langCode))
        return QString();
    UChar buf[256];
    err = U_ZERO_ERROR;
    const int32_t n = uloc_getDisplayName(canonical, native ? canonical : "en", buf, 256, &err);
    if (U_FAILURE(err) || n <= 0)
        return QString();
    // The length is passed along because ICU leaves out the terminating zero when the text fills
    // the buffer exactly.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buf), n);
}

} // namespace mlr
