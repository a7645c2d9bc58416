/*
 * Answers spelling questions from an ordered item list and a separate map of loaded Hunspell
 * objects keyed by their file pair. LoadEnabledDictionaries collects the missing keys, a worker
 * thread builds the objects, and Finish merges them on the owner's thread. IsCorrect and
 * Suggestions then look up the map per enabled item, so an item whose dictionary isn't loaded is
 * passed over. The user's words are held twice, as a list in file order and as a set for lookup,
 * and both must change together.
 */
#include "libs/platform/spell/SpellDictionaries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <unicode/uloc.h>

namespace mlr::spell {

namespace {

// An unreadable file gives an empty list, just like a missing one. Callers can't tell the two
// apart.
QStringList ReadWordList(const QString& aFile)
{
    QStringList words;
    QFile f(aFile);
    if (!f.open(QIODevice::ReadOnly))
        return words;
    QString text = QString::fromUtf8(f.readAll());
    // A byte order mark left after decoding must not stick to the first word, or looking that word
    // up would fail.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return of Windows line ends, so "Anna\r\n\r\nBerlin"
        // gives two words and no empty one.
        const QString w = line.trimmed();
        if (!w.isEmpty())
            words << w;
    }
    return words;
}

} // namespace

SpellDictionaries::SpellDictionaries(QObject* parent) : QObject(parent) {}

SpellDictionaries::~SpellDictionaries()
{
    // The worker holds a plain pointer to this object, so the object must outlive it. Threads
    // already deleted have turned into null pointers.
    for (const QPointer<QThread>& worker : std::as_const(m_workers))
        if (worker)
            worker->wait();
}

// Only lists the item; its files are read by the next LoadEnabledDictionaries. The returned index
// shifts down when an earlier item is deleted.
int SpellDictionaries::AddHunspellDictionary(const QString& aWordListFile, const QString& anAffixFile, int aLanguage, bool anEnabled)
{
    m_items.push_back({false, aWordListFile, anAffixFile, aLanguage, anEnabled});
    return Count() - 1;
}

int SpellDictionaries::AddUserDictionary(const QString& aWordListFile, bool anEnabled)
{
    m_items.push_back({true, aWordListFile, QString(), 0, anEnabled});
    // Read even when the item is disabled, so AddWord can recognise words the list already holds.
    m_userWords = ReadWordList(aWordListFile);
    m_userSet = QSet<QString>(m_userWords.begin(), m_userWords.end());
    return Count() - 1;
}

void SpellDictionaries::Delete(int anIndex)
{
    // A copy, because the erase destroys the original while its key is still needed. A bad index
    // throws from at() before anything has changed.
    const SpellDictionaryItem item = m_items.at(anIndex);
    m_items.erase(m_items.begin() + anIndex);
    if (item.isUser) {
        m_userWords.clear();
        m_userSet.clear();
        return;
    }
    // A loaded dictionary no other item uses goes with its last item.
    for (const SpellDictionaryItem& other : m_items)
        if (!other.isUser && KeyOf(other) == KeyOf(item))
            return;
    m_loaded.erase(KeyOf(item));
}

int SpellDictionaries::UserDictionaryIndex() const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[i].isUser)
            return i;
    return -1;
}

// Changes the flag only. Enabling doesn't load, and disabling keeps the loaded dictionary, so
// enabling it again needs no new read.
void SpellDictionaries::SetEnabled(int anIndex, bool anEnabled) { m_items.at(anIndex).enabled = anEnabled; }

int SpellDictionaries::ActiveCount() const
{
    int n = 0;
    for (const SpellDictionaryItem& item : m_items)
        n += item.enabled ? 1 : 0;
    return n;
}

bool SpellDictionaries::IsLoaded(int anIndex) const
{
    const SpellDictionaryItem& item = m_items.at(anIndex);
    // The user item counts as loaded because its words are read when it is added. A disabled
    // Hunspell item can be loaded too.
    return item.isUser || m_loaded.count(KeyOf(item)) > 0;
}

void SpellDictionaries::LoadEnabledDictionaries()
{
    // Each missing file pair once: three enabled items, two of them sharing files, give two reads.
    // A pair that a running load is still reading isn't in m_loaded yet, so it is wanted again;
    // dropping the overtaken result therefore loses nothing that is still enabled.
    std::vector<Key> wanted;
    for (const SpellDictionaryItem& item : m_items)
        if (!item.isUser && item.enabled && !m_loaded.count(KeyOf(item)) && std::find(wanted.begin(), wanted.end(), KeyOf(item)) == wanted.end())
            wanted.push_back(KeyOf(item));
    // Finish compares this number with the newest one. If load 2 starts while load 1 runs, the
    // result of load 1 arrives with 1 against 2 and is ignored, so m_loading stays set until load
    // 2 reports.
    const quint64 generation = ++m_generation;
    m_loading = true;
    if (wanted.empty()) {
        // Nothing to read: the end of loading still comes as a later call, as after a read.
        QMetaObject::invokeMethod(this, [this, generation] { Finish(generation, {}, {}); }, Qt::QueuedConnection);
        return;
    }
    // The worker reads the files and nothing else; the result comes back as a queued call.
    // The destructor waits for running workers, and Qt drops a call whose receiver is gone.
    QThread* worker = QThread::create([wanted, generation, target = this] {
        std::map<Key, std::shared_ptr<HunspellDictionary>> loaded;
        QStringList errors;
        for (const Key& key : wanted) {
            // Caught per dictionary, so one broken file becomes an error line and the others still
            // load.
            try {
                loaded[key] = std::make_shared<HunspellDictionary>(key.first, key.second);
            } catch (const SpellDictionaryError& e) {
                errors << key.second + QStringLiteral(": ") + QString::fromStdString(e.what());
            }
        }
        QMetaObject::invokeMethod(
            target, [target, generation, loaded = std::move(loaded), errors]() mutable { target->Finish(generation, std::move(loaded), errors); },
            Qt::QueuedConnection);
    });
    // The thread object frees itself through the event loop after finishing; its QPointer in
    // m_workers then turns null and is cleared out by the next load.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    m_workers.removeAll(nullptr);
    m_workers << worker;
    worker->start();
}

void SpellDictionaries::Finish(quint64 aGeneration, std::map<Key, std::shared_ptr<HunspellDictionary>> aLoaded, QStringList anErrors)
{
    if (aGeneration != m_generation)
        return; // overtaken by a newer load
    for (auto& [key, dictionary] : aLoaded)
        m_loaded.emplace(key, std::move(dictionary));
    m_loadErrors = anErrors;
    // Cleared before the callback, so the callback sees a finished state and may start another
    // load itself.
    m_loading = false;
    if (OnEnabledDictionariesLoaded)
        OnEnabledDictionariesLoaded();
}

bool SpellDictionaries::UserHolds(const QString& aWord) const
{
    if (m_userSet.contains(aWord))
        return true;
    // A word written in lower case in the list is right at the start of a sentence too.
    const QString lower = aWord.toLower();
    // Only the first letter may differ. With "haus" in the list, "Haus" passes because "aus"
    // equals "aus", while "HAUS" fails on "AUS". With "Berlin" in the list, "berlin" fails because
    // it is already lower case.
    return lower != aWord && m_userSet.contains(lower) && aWord.mid(1) == lower.mid(1);
}

// The first loaded dictionary that accepts the word ends the search. The user item is only noted
// on the way and asked last, since its words matter only when a Hunspell dictionary is there to
// reject the word.
bool SpellDictionaries::IsCorrect(const QString& aWord)
{
    if (aWord.isEmpty() || m_ignored.contains(aWord))
        return true;
    bool anyLoaded = false;
    bool userEnabled = false;
    for (const SpellDictionaryItem& item : m_items) {
        if (!item.enabled)
            continue;
        if (item.isUser) {
            userEnabled = true;
            continue;
        }
        const auto it = m_loaded.find(KeyOf(item));
        if (it == m_loaded.end())
            continue;
        anyLoaded = true;
        if (it->second->IsCorrect(aWord))
            return true;
    }
    // Nothing loaded means nothing to judge by, so text isn't marked as wrong while the first load
    // is still running.
    if (!anyLoaded)
        return true;
    return userEnabled && UserHolds(aWord);
}

QStringList SpellDictionaries::Suggestions(const QString& aWord)
{
    QStringList out;
    // Items with the same files share one object; remembering the objects already asked avoids
    // running the slow suggestion search twice.
    std::vector<HunspellDictionary*> asked;
    for (const SpellDictionaryItem& item : m_items) {
        if (item.isUser || !item.enabled)
            continue;
        const auto it = m_loaded.find(KeyOf(item));
        if (it == m_loaded.end() || std::find(asked.begin(), asked.end(), it->second.get()) != asked.end())
            continue;
        asked.push_back(it->second.get());
        for (const QString& s : it->second->Suggest(aWord))
            if (!out.contains(s))
                out << s;
    }
    return out;
}

void SpellDictionaries::AddWord(const QString& aWord)
{
    const int user = UserDictionaryIndex();
    if (user < 0)
        throw SpellDictionaryError("There is no user dictionary to add the word to");
    const QString word = aWord.trimmed();
    if (word.isEmpty() || m_userSet.contains(word))
        return;
    const QString file = m_items[user].wordListFile;
    // The file is read again instead of writing m_userWords, so words put into it since the last
    // read survive the rewrite.
    QStringList words = ReadWordList(file);
    if (!words.contains(word))
        words << word;
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    // Without a successful commit QSaveFile leaves the old file as it was. Memory is updated only
    // afterwards, so after a failure the list and the set still match the old state.
    if (!out.open(QIODevice::WriteOnly) || out.write((words.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0 || !out.commit())
        throw SpellDictionaryError("The user dictionary \"" + file.toStdString() + "\" can't be written: " + out.errorString().toStdString());
    m_userWords = words;
    m_userSet = QSet<QString>(words.begin(), words.end());
}

QString SpellDictionaries::LanguageName(int aLocaleId)
{
    char locale[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLocaleForLCID(static_cast<uint32_t>(aLocaleId), locale, sizeof locale, &status);
    if (U_FAILURE(status) || !locale[0])
        return QString::number(aLocaleId);
    // Longer names fail with a buffer overflow status. A name of exactly 256 units only raises a
    // warning, which is why the length is capped at 255 below.
    UChar name[256] = {};
    status = U_ZERO_ERROR;
    const int32_t n = uloc_getDisplayName(locale, "en", name, 256, &status);
    if (U_FAILURE(status) || n <= 0)
        return QString::number(aLocaleId);
    return QString(reinterpret_cast<const QChar*>(name), std::min<int32_t>(n, 255));
}

} // namespace mlr::spell
