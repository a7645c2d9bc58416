/*
 * Checks words against one Hunspell dictionary and hides its byte encoding behind QString. A word
 * goes through Encode into the dictionary's encoding before Hunspell sees it, and suggestions
 * return through Decode. Dictionaries in UTF-8 use Qt's conversion; others get an ICU converter,
 * opened by the constructor and shared by both directions. Impl owns the C handles, and the public
 * class only forwards to it.
 */
#include "libs/platform/spell/SpellChecker.h"

#include <QFile>
#include <hunspell.h>
#include <unicode/ucnv.h>

namespace mlr::spell {

namespace {

// Accepts both spellings in upper or lower case, so "utf-8" takes the Qt path and needs no ICU
// converter.
bool IsUtf8(const QByteArray& anEncoding)
{
    const QByteArray e = anEncoding.toUpper();
    return e == "UTF-8" || e == "UTF8";
}

} // namespace

// Owns both C handles. Once the constructor has finished, converter is set exactly when utf8 is
// false, and Encode and Decode rely on that without testing it.
struct HunspellDictionary::Impl {
    Hunhandle* handle = nullptr;
    QByteArray encoding;
    bool utf8 = true;
    UConverter* converter = nullptr;

    ~Impl()
    {
        if (converter)
            ucnv_close(converter);
        if (handle)
            Hunspell_destroy(handle);
    }

    // The word in the dictionary's encoding; false when a character has no place in it.
    bool Encode(const QString& aWord, QByteArray& anOut)
    {
        if (utf8) {
            anOut = aWord.toUtf8();
            return true;
        }
        UErrorCode status = U_ZERO_ERROR;
        ucnv_reset(converter);
        // Sized for the worst case and cut back to the written length below: ICU's macro adds 10
        // characters of slack, so 5 letters in a one-byte encoding get 15 bytes.
        anOut.resize(UCNV_GET_MAX_BYTES_FOR_STRING(aWord.size(), ucnv_getMaxCharSize(converter)));
        const int32_t written = ucnv_fromUChars(converter, anOut.data(), static_cast<int32_t>(anOut.size()),
                                                reinterpret_cast<const UChar*>(aWord.utf16()),
                                                static_cast<int32_t>(aWord.size()), &status);
        // The stop callback set in the constructor makes a character without a counterpart arrive
        // here as a failure.
        if (U_FAILURE(status))
            return false;
        anOut.resize(written);
        return true;
    }

    QString Decode(const char* aText)
    {
        if (utf8)
            return QString::fromUtf8(aText);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = static_cast<int32_t>(qstrlen(aText));
        // Room for two UTF-16 units per input byte and a terminator: 6 bytes get 13 units.
        QString out(length * 2 + 1, Qt::Uninitialized);
        ucnv_reset(converter);
        const int32_t written = ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), aText,
                                              length, &status);
        // The null string returned here is dropped by Suggest, so one undecodable suggestion
        // doesn't cost the others.
        if (U_FAILURE(status))
            return QString();
        out.resize(written);
        return out;
    }
};

HunspellDictionary::HunspellDictionary(const QString& anAffixFile, const QString& aWordListFile) : d(std::make_unique<Impl>())
{
    for (const QString& file : {anAffixFile, aWordListFile})
        if (!QFile::exists(file))
            throw SpellDictionaryError("The dictionary file \"" + file.toStdString() + "\" doesn't exist");
    // A throw from here on leaks nothing: d is already built, so ~Impl closes what has been opened
    // although ~HunspellDictionary doesn't run.
    d->handle = Hunspell_create(QFile::encodeName(anAffixFile).constData(), QFile::encodeName(aWordListFile).constData());
    if (!d->handle)
        throw SpellDictionaryError("Hunspell can't load the dictionary \"" + aWordListFile.toStdString() + "\"");
    d->encoding = QByteArray(Hunspell_get_dic_encoding(d->handle));
    d->utf8 = IsUtf8(d->encoding);
    if (!d->utf8) {
        UErrorCode status = U_ZERO_ERROR;
        d->converter = ucnv_open(d->encoding.constData(), &status);
        if (U_FAILURE(status) || !d->converter)
            throw SpellDictionaryError("The dictionary's encoding \"" + d->encoding.toStdString() + "\" is unknown");
        // A character the encoding lacks stops the conversion instead of becoming a
        // substitute that might spell a word.
        ucnv_setFromUCallBack(d->converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
}

// Defined here because unique_ptr can delete Impl only where its type is complete.
HunspellDictionary::~HunspellDictionary() = default;

bool HunspellDictionary::IsCorrect(const QString& aWord)
{
    if (aWord.isEmpty())
        return true;
    QByteArray encoded;
    if (!d->Encode(aWord, encoded))
        return false;
    return Hunspell_spell(d->handle, encoded.constData()) != 0;
}

QStringList HunspellDictionary::Suggest(const QString& aWord)
{
    QStringList out;
    QByteArray encoded;
    if (aWord.isEmpty() || !d->Encode(aWord, encoded))
        return out;
    // Hunspell allocates the list and its strings; Decode copies each one into a QString before
    // the list goes back to Hunspell.
    char** list = nullptr;
    const int n = Hunspell_suggest(d->handle, &list, encoded.constData());
    for (int i = 0; i < n; ++i)
        if (const QString s = d->Decode(list[i]); !s.isEmpty())
            out << s;
    if (list)
        Hunspell_free_list(d->handle, &list, n);
    return out;
}

QString HunspellDictionary::Encoding() const { return QString::fromLatin1(d->encoding); }

QString DebianDictionaryFolder() { return QStringLiteral("/usr/share/hunspell"); }

std::unique_ptr<HunspellDictionary> OpenDebianDictionary(const QString& aName)
{
    const QString base = DebianDictionaryFolder() + QLatin1Char('/') + aName;
    // Only a missing file gives null. Files that exist but can't be loaded still raise
    // SpellDictionaryError from the constructor.
    if (!QFile::exists(base + QStringLiteral(".aff")) || !QFile::exists(base + QStringLiteral(".dic")))
        return nullptr;
    return std::make_unique<HunspellDictionary>(base + QStringLiteral(".aff"), base + QStringLiteral(".dic"));
}

} // namespace mlr::spell
