#pragma once
// Spell checking of single words. SpellChecker is the one seam the program checks words
// through: whoever owns the dictionaries hands out an object of it, and its users never
// learn what stands behind it.
//
// HunspellDictionary is one Hunspell dictionary (an ".aff" and a ".dic" file). Hunspell
// takes words in the dictionary's own encoding (its SET line); a word with a character that
// encoding can't hold can't be in the dictionary, so it is misspelled. GUI thread only
// (Hunspell's handle isn't safe to share between threads). QtCore only.

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace mlr::spell {

class SpellChecker {
public:
    virtual ~SpellChecker() = default;
    // True when the word is spelled correctly; an empty word is.
    virtual bool IsCorrect(const QString& aWord) = 0;
};

class SpellDictionaryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HunspellDictionary : public SpellChecker {
public:
    // Raises SpellDictionaryError when a file is missing or Hunspell refuses them.
    HunspellDictionary(const QString& anAffixFile, const QString& aWordListFile);
    ~HunspellDictionary() override;
    HunspellDictionary(const HunspellDictionary&) = delete;
    HunspellDictionary& operator=(const HunspellDictionary&) = delete;

    bool IsCorrect(const QString& aWord) override;
    // Hunspell's suggestions for a word, in its order; none for a word the encoding can't
    // hold.
    QStringList Suggest(const QString& aWord);
    // The encoding name of the dictionary's SET line ("UTF-8", "ISO8859-1", ...).
    QString Encoding() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The folder Debian's dictionary packages install to (hunspell-en-us puts en_US there).
QString DebianDictionaryFolder();
// A dictionary of that folder by its name ("en_US"); null when its files aren't there.
std::unique_ptr<HunspellDictionary> OpenDebianDictionary(const QString& aName);

} // namespace mlr::spell
