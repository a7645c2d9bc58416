#pragma once
// The spell-check dictionaries of the program and their one spell checker.
//
// Dictionaries are described by ".info" files (INI, section "dictionary": locale, name,
// description, author, updated) beside a Hunspell word list (".dic") and affix file
// (".aff") of the same name, in the system folder (the program's "Dictionaries/") and
// then the user folder, so a locale described in both is the user's. The checker holds
// one Hunspell item per locale and the user dictionary "custom.dic" of the user folder
// (language 0), which is always left out when dictionaries are listed, counted or enabled.
// Which dictionaries are active is kept per project in the project meta
// "ActiveDictionaryList" (decimal locale ids).
//
// Live spelling runs in the editor that the rich-text commands act on while it has the
// focus; the other rich-text controls are checked as the user types (check-as-you-type)
// when they get the focus, unless their "Tag" is negative. The controls are reached
// through the live-spelling views the start-up hands in (SetLiveSpellViews); without them
// the dictionaries check words and mark none. The checker's dictionaries load on a
// worker; what follows a load runs on the GUI thread.
//
// InstallOOoDictionay installs an OpenOffice.org extension (".oxt"): it is unpacked by
// the checked zip layer into a fresh folder, its "dictionaries.xcu" names the spelling
// entry's files and locales, and the ".aff", the ".dic" and a new ".info" are copied into
// the user folder under temporary names and renamed when all are there (the ".info"
// last), so a failure leaves an installed dictionary of that name whole.
//
// One global instance, MlrDictionaries, made by the global object loader and reloaded at
// once. GUI thread only.
#include "libs/editor/IMlrLiveSpellViews.h"
#include "libs/editor/IMlrSpellChecker.h"
#include "libs/platform/spell/SpellDictionaries.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <map>
#include <memory>

class IMlrCliOptionsSettings;
class IMlrCliServiceDebugLogging;
class IMlrCliServiceEvents;
class IMlrCliServiceUserNotification;
class QObject;

struct TMlrDictionaryInfo {
    QString name;
    QString description;
    QString author;
    QDateTime updated;
    quint32 localeid = 0;
    QString dictionaryfile; // the ".dic"
    QString grammarfile;    // the ".aff"
    bool active = false;
};
using TMlrDictionaryInfoArray = QVector<TMlrDictionaryInfo>;

// The application around the dictionaries, filled by the loader: whether the action
// module exists, and the editor the rich-text commands act on (its control panel's default
// control; null when none).
struct TMlrDictionariesHooks {
    std::function<bool()> actionModuleExists;
    std::function<QObject*()> currentRichEditor;
};

class TMlrDictionaries : public IMlrSpellChecker {
public:
    TMlrDictionaries();
    ~TMlrDictionaries() override;
    TMlrDictionaries(const TMlrDictionaries&) = delete;
    TMlrDictionaries& operator=(const TMlrDictionaries&) = delete;

    mlr::spell::SpellDictionaries& SpellChecker() { return *FSpellChecker; }
    TMlrDictionariesHooks Hooks;
    // The rich-text controls' live spelling, whose focus changes it follows from then on;
    // null: none (no window).
    void SetLiveSpellViews(std::shared_ptr<IMlrLiveSpellViews> aViews);

    bool ReloadDictionaries();
    void ClearDictionaries();
    void DisableAllDictionaries();
    bool EnableDictionary(quint32 aLocaleId, bool DisabledOthers);
    bool EnableDictionaries(const QStringList& aLocalIdList, bool DisabledOthers);
    void SwitchDictionaryStatus(quint32 aLocalId);
    int GetActiveDictionariesCount();
    int GetDictionariesCount();
    TMlrDictionaryInfoArray GetActiveDictionariesList();
    TMlrDictionaryInfoArray GetDictionariesList();
    TMlrDictionaryInfo GetDictionaryInfo(quint32 aLocalId);
    void NotifyActiveDictionariesChange(const void* Sender, bool SaveToProject);
    void SaveActiveDictionariesToProject();
    void PauseLiveSpell();
    void UpdateLiveSpell() override;
    bool InstallOOoDictionay(const QString& aFileName);

    // Check-as-you-type: live spelling of the other rich-text controls when they get the
    // focus.
    bool CheckAsYouType() const { return FCheckAsYouType; }
    void SetCheckAsYouType(bool aValue);

    // The spelling entries of the editors' menus.
    bool IsMisspelled(const QString& aWord) override;
    void ClearLiveSpell(QObject* anEditor) override;
    QStringList Suggestions(const QString& aWord) override;
    void AddToUserDictionary(const QString& aWord) override;
    void IgnoreAll(const QString& aWord) override;

    // The end of a whole-document check: the program's own message in place of the
    // checker's.
    void DoOnSpellCheckerSpellingComplete();

    // The user dictionary's file name in the user folder.
    static QString UserDictionaryName() { return QStringLiteral("custom.dic"); }

private:
    void FixUserDictionary();
    void DoInitSpellChecker();
    void DoOnSpellCheckerEnabledDictionariesLoaded();
    // After "add" or "ignore all": the current editor asks again about the word.
    void DoOnSpellCheckerSpellFormAction(const QString& aWord);
    void ReadDescriptions(const QString& aFolder);
    // The dictionaries (or the active ones) in the checker's order, named by language.
    TMlrDictionaryInfoArray Listed(bool anActiveOnly) const;
    int Activate(const std::function<bool(quint32 aLocale)>& aWanted, bool DisabledOthers);
    void Log(const std::exception& e, const QString& aTitle) const;
    void LogText(const QString& aTitle) const;
    void Notify(const QString& aMessage, int aKind) const;
    // The rich-text control the live spelling serves (the current editor), null when none.
    QObject* CurrentEditor() const;
    void OnFocusChanged(QObject* aLeft, QObject* anEntered);
    // The spelling check a control's live spelling asks when it has none of its own.
    std::function<bool(const QString&)> MisspelledCheck() const;

    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    std::shared_ptr<IMlrCliServiceEvents> FSvcEvents;
    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;
    std::map<quint32, TMlrDictionaryInfo> FDictionaryList;
    std::unique_ptr<mlr::spell::SpellDictionaries> FSpellChecker;
    bool FUpdatingLiveSpell = false;
    bool FCheckAsYouType = false;
    std::shared_ptr<IMlrLiveSpellViews> FViews;
    std::shared_ptr<TMlrDictionaries*> FSelf = std::make_shared<TMlrDictionaries*>(this);
};

extern TMlrDictionaries* MlrDictionaries;
