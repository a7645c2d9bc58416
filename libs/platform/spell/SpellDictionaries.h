#pragma once
// The program's spell checker: an ordered list of dictionary items, each enabled or not.
// A Hunspell item names a word list (".dic") and an affix file (".aff") and serves one
// language (a Windows locale id); the user item is a plain word list (UTF-8, one word per
// line) with language 0. Besides them the run keeps an ignore list.
//
// A word is misspelled when at least one enabled Hunspell item is loaded, none of the
// loaded enabled items accepts it, the enabled user item doesn't hold it and it isn't
// ignored. Without a loaded enabled Hunspell item nothing is misspelled.
//
// Loading: LoadEnabledDictionaries reads the enabled Hunspell items that aren't loaded yet
// on a worker thread (they are large: de_DE takes a good second). The finished Hunspell
// objects are handed to the GUI thread and used only there. A load started while another
// runs overtakes it: the earlier result is dropped. OnEnabledDictionariesLoaded runs on the
// GUI thread when the newest load has finished (also when it had nothing to read). Items
// that share their files share one loaded dictionary.
//
// Everything but the worker runs on the thread that created the checker. QtCore only.
#include "libs/platform/spell/SpellChecker.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace mlr::spell {

struct SpellDictionaryItem {
    bool isUser = false;
    QString wordListFile;
    QString affixFile; // empty for the user item
    int language = 0;
    bool enabled = false;
};

class SpellDictionaries : public QObject, public SpellChecker {
    Q_OBJECT
public:
    explicit SpellDictionaries(QObject* parent = nullptr);
    ~SpellDictionaries() override;

    // --- items (indexes in list order)
    int AddHunspellDictionary(const QString& aWordListFile, const QString& anAffixFile, int aLanguage, bool anEnabled);
    // The user word list: read now (a missing file is an empty list).
    int AddUserDictionary(const QString& aWordListFile, bool anEnabled);
    void Delete(int anIndex);
    int Count() const { return int(m_items.size()); }
    const SpellDictionaryItem& Item(int anIndex) const { return m_items.at(anIndex); }
    // The index of the user item, -1 when there is none.
    int UserDictionaryIndex() const;
    void SetEnabled(int anIndex, bool anEnabled);
    // Enabled items, the user item included.
    int ActiveCount() const;
    bool IsLoaded(int anIndex) const;

    // --- loading
    void LoadEnabledDictionaries();
    bool IsLoading() const { return m_loading; }
    // What the newest finished load couldn't read ("file: reason"), for the debug log.
    QStringList LoadErrors() const { return m_loadErrors; }
    std::function<void()> OnEnabledDictionariesLoaded;

    // --- words
    bool IsCorrect(const QString& aWord) override;
    bool IsMisspelled(const QString& aWord) { return !IsCorrect(aWord); }
    // The loaded enabled Hunspell items' suggestions, in item order, each once.
    QStringList Suggestions(const QString& aWord);
    // Appends the word to the user word list and its file (rewritten through a temporary
    // file); raises SpellDictionaryError when there is no user item or the file can't be
    // written (the word is then not added).
    void AddWord(const QString& aWord);
    void Ignore(const QString& aWord) { m_ignored.insert(aWord); }
    void ClearIgnoreList() { m_ignored.clear(); }
    bool IsIgnored(const QString& aWord) const { return m_ignored.contains(aWord); }
    QStringList UserWords() const { return m_userWords; }

    // The English name of a Windows locale id, from ICU ("German (Germany)"); the id as
    // text when ICU doesn't know it.
    static QString LanguageName(int aLocaleId);

private:
    using Key = std::pair<QString, QString>;
    static Key KeyOf(const SpellDictionaryItem& anItem) { return {anItem.affixFile, anItem.wordListFile}; }
    bool UserHolds(const QString& aWord) const;
    void Finish(quint64 aGeneration, std::map<Key, std::shared_ptr<HunspellDictionary>> aLoaded, QStringList anErrors);

    std::vector<SpellDictionaryItem> m_items;
    std::map<Key, std::shared_ptr<HunspellDictionary>> m_loaded;
    QStringList m_userWords;
    QSet<QString> m_userSet;
    QSet<QString> m_ignored;
    quint64 m_generation = 0;
    bool m_loading = false;
    QStringList m_loadErrors;
    QList<QPointer<QThread>> m_workers;
};

} // namespace mlr::spell
