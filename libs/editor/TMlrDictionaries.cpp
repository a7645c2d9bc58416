/*
 * Keeps the dictionary descriptions on disk, the spell checker, the open project and the marks in
 * rich-text controls in step with one another. A reload reads the descriptions into
 * FDictionaryList, keyed by locale, registers them with FSpellChecker and then gives an open
 * project its stored choice back. Code that changes the active set pauses live spelling first,
 * switches the checker's items and ends in NotifyActiveDictionariesChange, which settles the user
 * dictionary, stores the choice if asked and raises the event. The end of a load comes back
 * through a callback that refreshes the marks. An installation writes its files into the user
 * folder and ends in a reload, so new dictionaries take the same path as old ones.
 */
#include "libs/editor/TMlrDictionaries.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/common/DebugTitle.h"
#include "libs/common/MlrTables.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/ini/MlrIniFile.h"
#include "libs/platform/zip/ZipReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

TMlrDictionaries* MlrDictionaries = nullptr;

namespace {

// The reload handler captures nothing and finds its target here, so it does nothing once the
// instance that registered last is gone.
TMlrDictionaries* gReloadingInstance = nullptr;

const QString kActiveDictionaryList = QStringLiteral("ActiveDictionaryList");
const QString kXcuFile = QStringLiteral("dictionaries.xcu");
const QString kSection = QStringLiteral("dictionary");

// Guards each access to the project meta: both global objects must exist, a project must have an
// id and the meta table must be there. Whether the project is busy is a separate question that the
// callers ask themselves.
bool ProjectMetaOpen()
{
    return MlrProjects && MlrProjectsMeta && !MlrProjects->GetProjectId().isEmpty() && MlrProjectsMeta->DataTable();
}

// An installation step that failed with the message the user gets.
struct InstallFailure {
    QString message;
};

// What "dictionaries.xcu" says of the extension's spelling entry.
struct XcuSpelling {
    QString locations;
    QString locales;
};

// One "node" element: its "prop" values by name and its child nodes.
struct XcuNode {
    QMap<QString, QString> props;
    std::vector<XcuNode> children;
};

// Expects the reader on the start tag of a "node" and returns once its end tag is consumed, so the
// caller's loop goes on with the next sibling. Each branch must consume its element whole, or the
// nesting would slip. When a "prop" has several "value" elements the last one counts, and a
// repeated "prop" name replaces the earlier one.
void ReadNode(QXmlStreamReader& aReader, XcuNode& aNode)
{
    while (aReader.readNextStartElement()) {
        if (aReader.name() == QLatin1String("node")) {
            // The reference to the new child stays valid during the recursion, because the nested
            // calls add only to the child's own vector and not to this one.
            aNode.children.emplace_back();
            ReadNode(aReader, aNode.children.back());
        } else if (aReader.name() == QLatin1String("prop")) {
            const QString name = aReader.attributes().value(QLatin1String("name")).toString();
            QString value;
            while (aReader.readNextStartElement()) {
                if (aReader.name() == QLatin1String("value"))
                    value = aReader.readElementText(QXmlStreamReader::IncludeChildElements);
                else
                    aReader.skipCurrentElement();
            }
            aNode.props.insert(name, value);
        } else {
            aReader.skipCurrentElement();
        }
    }
}

// Renames every temporary file onto its final name, in order; what was renamed stays.
void RenameInto(const std::vector<std::pair<QString, QString>>& aMoves)
{
    // On POSIX systems std::rename replaces an existing target in one step, while QFile::rename
    // refuses one. Updating a dictionary that is already installed relies on this.
    for (const auto& [from, to] : aMoves)
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            throw std::runtime_error(QStringLiteral("\"%1\" can't be renamed to \"%2\"").arg(from, to).toStdString());
}

} // namespace

TMlrDictionaries::TMlrDictionaries()
{
    // Services are optional here: each one is tested for null before use, so the dictionaries also
    // work without settings, logging, events or notifications.
    auto& c = mlr::di::GlobalContainer();
    FOptionsSettings = c.TryResolve<IMlrCliOptionsSettings>();
    FSvcDebugLogging = c.TryResolve<IMlrCliServiceDebugLogging>();
    FSvcEvents = c.TryResolve<IMlrCliServiceEvents>();
    FSvcUserNotification = c.TryResolve<IMlrCliServiceUserNotification>();
    FSpellChecker = std::make_unique<mlr::spell::SpellDictionaries>();
    DoInitSpellChecker();
    // Another user dictionary folder: its dictionaries at once. The settings keep one
    // handler: the newest instance's, which its end takes away again.
    if (FOptionsSettings) {
        // Set before the handler is registered, so that a call finds this instance. A later
        // instance overwrites both the pointer and the handler.
        gReloadingInstance = this;
        FOptionsSettings->SetDictionariesReloadHandler([] {
            if (gReloadingInstance)
                gReloadingInstance->ReloadDictionaries();
        });
    }
}

TMlrDictionaries::~TMlrDictionaries()
{
    // An older instance that ends after a newer one was made must leave the handler alone, because
    // it belongs to the newer one by then.
    if (FOptionsSettings && gReloadingInstance == this) {
        gReloadingInstance = nullptr;
        FOptionsSettings->SetDictionariesReloadHandler({});
    }
    // The order matters: the marks of the focused control are cleared while the views are still
    // held, then the focus handler is taken off, and the load callback, which captures this
    // object, is emptied before the checker is destroyed.
    SetCheckAsYouType(false);
    SetLiveSpellViews(nullptr);
    FSpellChecker->OnEnabledDictionariesLoaded = nullptr;
    FSpellChecker.reset();
}

void TMlrDictionaries::Log(const std::exception& e, const QString& aTitle) const
{
    if (FSvcDebugLogging)
        FSvcDebugLogging->LogException(e, aTitle);
}

void TMlrDictionaries::LogText(const QString& aTitle) const
{
    if (FSvcDebugLogging)
        FSvcDebugLogging->LogWarning(aTitle);
}

// The kind is a TMlrMsgDlgType passed as an int, such as mtError or mtInformation. Without a
// notification service the message is dropped, so callers still have to report failure through
// their return value.
void TMlrDictionaries::Notify(const QString& aMessage, int aKind) const
{
    if (FSvcUserNotification)
        FSvcUserNotification->NotifyUser(aMessage, TMlrMsgDlgType(aKind), MlrButton(mbOK));
}

void TMlrDictionaries::DoInitSpellChecker()
{
    try {
        FSpellChecker->OnEnabledDictionariesLoaded = [this] { DoOnSpellCheckerEnabledDictionariesLoaded(); };
        FCheckAsYouType = true;
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.DoInitSpellChecker"));
        throw;
    }
}

// Runs after LoadEnabledDictionaries has finished its work. Dictionaries that failed to load are
// only logged, and the active set is announced and stored all the same.
void TMlrDictionaries::DoOnSpellCheckerEnabledDictionariesLoaded()
{
    try {
        for (const QString& error : FSpellChecker->LoadErrors())
            LogText(QStringLiteral("TMlrDictionaries.DoOnSpellCheckerEnabledDictionariesLoaded: ") + error);
        NotifyActiveDictionariesChange(this, true);
        // The words of the editor are asked again now that the dictionaries can answer.
        UpdateLiveSpell();
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.DoOnSpellCheckerEnabledDictionariesLoaded"));
        throw;
    }
}

// Only the current editor is asked again, and only about this word, so the rest of its text needs
// no new check. Without an editor or views nothing happens.
void TMlrDictionaries::DoOnSpellCheckerSpellFormAction(const QString& aWord)
{
    try {
        if (QObject* current = CurrentEditor(); current && FViews)
            FViews->Revalidate(current, aWord);
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.DoOnSpellCheckerSpellFormAction"));
        throw;
    }
}

void TMlrDictionaries::DoOnSpellCheckerSpellingComplete()
{
    try {
        Notify(QStringLiteral("The spelling check is complete."), mtInformation);
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.DoOnSpellCheckerSpellingComplete"));
        throw;
    }
}

// ---------------------------------------------------------------- loading

void TMlrDictionaries::ClearDictionaries()
{
    try {
        PauseLiveSpell();
        // Must be empty before the notification below. SaveActiveDictionariesToProject keeps
        // stored locales that FDictionaryList doesn't know, so with an empty list it keeps them
        // all and writes nothing. With the old entries still here, an open project would lose its
        // choice at each reload.
        FDictionaryList.clear();
        // Runs backwards because deleting an item moves the later ones down by one index.
        for (int i = FSpellChecker->Count() - 1; i >= 0; --i) {
            FSpellChecker->SetEnabled(i, false);
            FSpellChecker->Delete(i);
        }
        NotifyActiveDictionariesChange(this, true);
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.ClearDictionaries"));
    }
}

// Adds the descriptions of one folder to FDictionaryList. An entry replaces an earlier one of the
// same locale, so the folder read last wins, and within a folder the file whose name sorts last. A
// missing folder adds nothing, and a file that can't be read is logged and skipped.
void TMlrDictionaries::ReadDescriptions(const QString& aFolder)
{
    QDir dir(aFolder);
    if (aFolder.isEmpty() || !dir.exists())
        return;
    QFileInfoList files = dir.entryInfoList({QStringLiteral("*.info")}, QDir::Files | QDir::Hidden, QDir::NoSort);
    // The directory is listed unsorted, so sorting by the bytes of the name makes the winner among
    // files for the same locale the same on every machine, whatever its language settings.
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) { return a.fileName().toUtf8() < b.fileName().toUtf8(); });
    for (const QFileInfo& file : files) {
        mlr::ini::IniFile ini;
        try {
            ini.LoadFromFile(file.filePath());
        } catch (const std::exception& e) {
            Log(e, mlr::DebugTitle(QStringLiteral("TMlrDictionaries.ReloadDictionaries"), {file.filePath()}));
            continue;
        }
        // Cuts off the suffix but keeps the dot: "de_DE.info" without its 4 last characters gives
        // "de_DE.", to which "dic" and "aff" are added below.
        const QString base = file.filePath().left(file.filePath().size() - file.suffix().size());
        TMlrDictionaryInfo info;
        info.name = ini.Value(kSection, QStringLiteral("name"));
        info.description = ini.Value(kSection, QStringLiteral("description"));
        info.author = ini.Value(kSection, QStringLiteral("author"));
        const QDate date = QDate::fromString(ini.Value(kSection, QStringLiteral("updated")), QStringLiteral("yyyy-MM-dd"));
        // A missing or malformed date counts as today with the current time. Descriptions written
        // by InstallOOoDictionay hold no date and take this way.
        info.updated = date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime::currentDateTime();
        info.dictionaryfile = base + QStringLiteral("dic");
        info.grammarfile = base + QStringLiteral("aff");
        // One file may serve several locales: "1031, 3079" makes two entries that share the word
        // list and affix file and differ only in their locale id. Blanks around the numbers are
        // trimmed.
        for (const QString& part : ini.Value(kSection, QStringLiteral("locale")).split(QLatin1Char(','))) {
            bool ok = false;
            const uint id = part.trimmed().toUInt(&ok);
            // A locale that isn't a positive number serves no language: filed under 0 it
            // would pose as the user dictionary.
            if (!ok || id == 0) {
                LogText(QStringLiteral("TMlrDictionaries.ReloadDictionaries: the locale \"%1\" of \"%2\" is not a locale id").arg(part, file.filePath()));
                continue;
            }
            info.localeid = id;
            FDictionaryList[id] = info;
        }
    }
}

// Rebuilds everything from disk. It returns true or throws, and never returns false. Every
// dictionary starts disabled, and only the stored list of an open project enables some again at
// the end.
bool TMlrDictionaries::ReloadDictionaries()
{
    try {
        ClearDictionaries();
        ReadDescriptions(FOptionsSettings ? FOptionsSettings->GetDictionariesSystemPath() : QString());
        // Read after the system folder, so that the user's description of a locale replaces the
        // system's.
        ReadDescriptions(FOptionsSettings ? FOptionsSettings->GetDictionariesUserPath() : QString());
        for (const auto& [id, info] : FDictionaryList)
            FSpellChecker->AddHunspellDictionary(info.dictionaryfile, info.grammarfile, int(id), false);
        const QString user = FOptionsSettings ? mlr::AddTrailingDelimiter(FOptionsSettings->GetDictionariesUserPath()) : QString();
        // Added after the language dictionaries and enabled. If it turns out to be the only item,
        // FixUserDictionary disables it again in the notification below.
        FSpellChecker->AddUserDictionary(user + UserDictionaryName(), true);
        FSpellChecker->LoadEnabledDictionaries();
        UpdateLiveSpell();
        // Not saved at this point: the language dictionaries are all still disabled, and storing
        // that would empty the project's list before it is read back below.
        NotifyActiveDictionariesChange(this, false);
        // A reload while a project is open (an installation, another user folder) gives the
        // project its dictionaries back instead of storing an empty list over its own.
        if (ProjectMetaOpen() && !MlrProjects->GetProjectBusy())
            if (const QStringList stored = MlrProjectsMeta->GetItemMetaListValue(MlrProjects->GetProjectId(), kActiveDictionaryList); !stored.isEmpty())
                EnableDictionaries(stored, true);
        return true;
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.ReloadDictionaries"));
        throw;
    }
}

// ---------------------------------------------------------------- the active set

void TMlrDictionaries::NotifyActiveDictionariesChange(const void* Sender, bool SaveToProject)
{
    (void)Sender;
    try {
        // Comes before the saving and the event, so that listeners who ask for the counts meet a
        // user dictionary in its proper state.
        FixUserDictionary();
        if (SaveToProject)
            SaveActiveDictionariesToProject();
        if (FSvcEvents)
            FSvcEvents->OnActiveDictionariesChange().Invoke();
    } catch (const std::exception& e) {
        Log(e, mlr::DebugTitle(QStringLiteral("TMlrDictionaries.NotifyActiveDictionariesChange"), {mlr::TitlePlaceholder::Object, SaveToProject}));
        throw;
    }
}

// Keeps the rule that the user dictionary is enabled exactly when the checker also holds a
// language dictionary, whether or not that one is enabled. Alone it would report nearly every word
// as misspelled. GetActiveDictionariesCount depends on this rule when it subtracts one.
void TMlrDictionaries::FixUserDictionary()
{
    try {
        const int user = FSpellChecker->UserDictionaryIndex();
        if (user < 0)
            return;
        const bool active = FSpellChecker->Item(user).enabled;
        if (active && FSpellChecker->Count() == 1)
            FSpellChecker->SetEnabled(user, false);
        else if (!active && FSpellChecker->Count() > 1)
            FSpellChecker->SetEnabled(user, true);
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.FixUserDictionary"));
        throw;
    }
}

// Stores the enabled languages in the checker's order, followed by the stored locales that can't
// be served here. With 1031 and 1033 enabled, a stored list of 1031 and 1036, and no dictionary
// for 1036, the result is 1031, 1033, 1036. If 1036 had a dictionary that is disabled, it would be
// dropped. A closed or busy project is left untouched.
void TMlrDictionaries::SaveActiveDictionariesToProject()
{
    try {
        if (!ProjectMetaOpen() || MlrProjects->GetProjectBusy())
            return;
        QStringList ids;
        for (int i = 0; i < FSpellChecker->Count(); ++i)
            if (const auto& item = FSpellChecker->Item(i); !item.isUser && item.enabled)
                ids << QString::number(item.language);
        const QString project = MlrProjects->GetProjectId();
        const QStringList stored = MlrProjectsMeta->GetItemMetaListValue(project, kActiveDictionaryList);
        // A locale of the project that no dictionary here serves stays in its list: the
        // project keeps it for a machine that has one.
        for (const QString& id : stored)
            if (!ids.contains(id) && !FDictionaryList.count(id.toUInt()))
                ids << id;
        // Written only when it changed, so opening or reloading leaves the project unmodified.
        if (ids != stored)
            MlrProjectsMeta->SetItemMetaListValue(project, kActiveDictionaryList, ids);
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.SaveActiveDictionariesToProject"));
        throw;
    }
}

// Common core of the two enabling methods. It returns how many dictionaries were wanted and found,
// including those that were enabled already. The user dictionary is skipped here and settled by
// the notification. Without DisabledOthers the unwanted ones keep their state.
int TMlrDictionaries::Activate(const std::function<bool(quint32 aLocale)>& aWanted, bool DisabledOthers)
{
    PauseLiveSpell();
    int activated = 0;
    for (int i = 0; i < FSpellChecker->Count(); ++i) {
        const auto& item = FSpellChecker->Item(i);
        if (item.isUser)
            continue;
        if (aWanted(quint32(item.language))) {
            FSpellChecker->SetEnabled(i, true);
            ++activated;
        } else if (DisabledOthers) {
            FSpellChecker->SetEnabled(i, false);
        }
    }
    // Enabling an item only marks it. The load has to follow, and its callback refreshes the marks
    // again when the words can be answered.
    FSpellChecker->LoadEnabledDictionaries();
    UpdateLiveSpell();
    NotifyActiveDictionariesChange(this, true);
    return activated;
}

bool TMlrDictionaries::EnableDictionary(quint32 aLocaleId, bool DisabledOthers)
{
    try {
        return Activate([aLocaleId](quint32 l) { return l == aLocaleId; }, DisabledOthers) > 0;
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.EnableDictionary(%1, %2)").arg(aLocaleId).arg(DisabledOthers ? "True" : "False"));
        throw;
    }
}

bool TMlrDictionaries::EnableDictionaries(const QStringList& aLocalIdList, bool DisabledOthers)
{
    try {
        // True only if each listed locale has a dictionary: with two ids listed and one of them
        // installed, Activate returns 1, which differs from 2, though that one is enabled
        // nevertheless. Ids are compared as decimal text, so "01031" would not match 1031. An
        // empty list with DisabledOthers disables all languages and returns true.
        return Activate([&aLocalIdList](quint32 l) { return aLocalIdList.contains(QString::number(l)); }, DisabledOthers) == aLocalIdList.size();
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.EnableDictionaries(LIST, %1)").arg(DisabledOthers ? "True" : "False"));
        throw;
    }
}

void TMlrDictionaries::SwitchDictionaryStatus(quint32 aLocalId)
{
    try {
        PauseLiveSpell();
        for (int i = 0; i < FSpellChecker->Count(); ++i)
            if (const auto& item = FSpellChecker->Item(i); !item.isUser && quint32(item.language) == aLocalId) {
                FSpellChecker->SetEnabled(i, !item.enabled);
                // FDictionaryList has one entry per locale, so no second item can match.
                break;
            }
        FSpellChecker->LoadEnabledDictionaries();
        UpdateLiveSpell();
        NotifyActiveDictionariesChange(this, true);
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.SwitchDictionaryStatus(%1)").arg(aLocalId));
        throw;
    }
}

void TMlrDictionaries::DisableAllDictionaries()
{
    try {
        PauseLiveSpell();
        for (int i = 0; i < FSpellChecker->Count(); ++i)
            FSpellChecker->SetEnabled(i, false);
        // The loop also disabled the user dictionary. FixUserDictionary enables it again here if
        // languages are installed, and the project then stores an empty choice apart from locales
        // it can't serve here.
        NotifyActiveDictionariesChange(this, true);
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.DisableAllDictionaries"));
        throw;
    }
}

// ---------------------------------------------------------------- counts and lists

int TMlrDictionaries::GetActiveDictionariesCount()
{
    try {
        const int n = FSpellChecker->ActiveCount();
        // Leaves out the user dictionary, which FixUserDictionary keeps enabled beside any
        // language: two active languages give 3 - 1 = 2, and none gives 1 - 1 = 0. The test for
        // zero keeps an empty checker from counting as -1.
        return n > 0 ? n - 1 : n;
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.GetActiveDictionariesCount"));
        throw;
    }
}

int TMlrDictionaries::GetDictionariesCount()
{
    try {
        const int n = FSpellChecker->Count();
        // The user dictionary is one of the checker's items after a reload, so it is taken off. A
        // checker that was just cleared stays at 0.
        return n > 0 ? n - 1 : n;
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.GetDictionariesCount"));
        throw;
    }
}

TMlrDictionaryInfoArray TMlrDictionaries::Listed(bool anActiveOnly) const
{
    TMlrDictionaryInfoArray out;
    for (int i = 0; i < FSpellChecker->Count(); ++i) {
        const auto& item = FSpellChecker->Item(i);
        if (item.isUser || (anActiveOnly && !item.enabled))
            continue;
        const auto it = FDictionaryList.find(quint32(item.language));
        TMlrDictionaryInfo info = it != FDictionaryList.end() ? it->second : TMlrDictionaryInfo();
        // Replaces the name from the description file, which may be empty, as it is for installed
        // extensions. An item without a description still appears, with only its name and state
        // filled in.
        info.name = mlr::spell::SpellDictionaries::LanguageName(item.language);
        info.active = item.enabled;
        out << info;
    }
    return out;
}

TMlrDictionaryInfoArray TMlrDictionaries::GetActiveDictionariesList()
{
    try {
        return Listed(true);
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.GetActiveDictionariesList"));
        throw;
    }
}

TMlrDictionaryInfoArray TMlrDictionaries::GetDictionariesList()
{
    try {
        TMlrDictionaryInfoArray out = Listed(false);
        std::stable_sort(out.begin(), out.end(), [](const TMlrDictionaryInfo& a, const TMlrDictionaryInfo& b) {
            return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
        });
        return out;
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.GetDictionariesList"));
        throw;
    }
}

// For an active dictionary the result is its list entry, named by language. An inactive one comes
// back with the name from its description file, and an unknown locale gives an empty record with
// localeid 0.
TMlrDictionaryInfo TMlrDictionaries::GetDictionaryInfo(quint32 aLocalId)
{
    try {
        const auto it = FDictionaryList.find(aLocalId);
        TMlrDictionaryInfo info = it != FDictionaryList.end() ? it->second : TMlrDictionaryInfo();
        info.active = false;
        for (const TMlrDictionaryInfo& a : GetActiveDictionariesList())
            if (a.localeid == aLocalId && it != FDictionaryList.end())
                return a;
        return info;
    } catch (const std::exception& e) {
        Log(e, mlr::DebugTitle(QStringLiteral("TMlrDictionaries.GetDictionaryInfo"), {QString::number(aLocalId)}));
        throw;
    }
}

// ---------------------------------------------------------------- live spelling

QObject* TMlrDictionaries::CurrentEditor() const { return Hooks.currentRichEditor ? Hooks.currentRichEditor() : nullptr; }

void TMlrDictionaries::SetLiveSpellViews(std::shared_ptr<IMlrLiveSpellViews> aViews)
{
    // The views dropped here may still be held elsewhere, so their handler is taken off before the
    // pointer is replaced.
    if (FViews)
        FViews->WatchFocus({});
    FViews = std::move(aViews);
    // Check-as-you-type follows the focus from one rich-text control to the next. The
    // views may outlive the dictionaries: their handler then does nothing.
    if (FViews)
        FViews->WatchFocus([self = std::weak_ptr<TMlrDictionaries*>(FSelf)](QObject* aLeft, QObject* anEntered) {
            if (const auto alive = self.lock())
                (*alive)->OnFocusChanged(aLeft, anEntered);
        });
}

// Takes the marks away before the checker's items change, and switches check-as-you-type off until
// UpdateLiveSpell decides about it again. Without the action module there is no editor to serve
// and nothing changes. Errors are only logged, so that a display problem doesn't stop the change
// of dictionaries.
void TMlrDictionaries::PauseLiveSpell()
{
    try {
        if (!Hooks.actionModuleExists || !Hooks.actionModuleExists())
            return;
        if (QObject* current = CurrentEditor(); current && FViews)
            FViews->Clear(current);
        SetCheckAsYouType(false);
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.PauseLiveSpell"));
    }
}

// Decides which of the two kinds of live spelling runs. If the current editor has the focus, it is
// checked and check-as-you-type is off; otherwise its marks go and check-as-you-type is on for the
// other controls. Errors are logged and not passed on.
void TMlrDictionaries::UpdateLiveSpell()
{
    if (FUpdatingLiveSpell)
        return;
    // Calls into the views can lead back here, and the flag makes such a nested call return at
    // once. The guard resets it on each way out, including the early return and an exception.
    FUpdatingLiveSpell = true;
    const auto done = qScopeGuard([this] { FUpdatingLiveSpell = false; });
    try {
        if (!Hooks.actionModuleExists || !Hooks.actionModuleExists())
            return;
        QObject* current = CurrentEditor();
        if (!current || !FViews) {
            SetCheckAsYouType(true);
        } else if (FViews->HasFocus(current)) {
            SetCheckAsYouType(false);
            // With no language active every word would have to count as unknown, so the check
            // isn't started at all.
            if (GetActiveDictionariesCount() > 0)
                FViews->Start(current, MisspelledCheck());
        } else {
            FViews->Clear(current);
            SetCheckAsYouType(true);
        }
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.UpdateLiveSpell"));
    }
}

void TMlrDictionaries::SetCheckAsYouType(bool aValue)
{
    FCheckAsYouType = aValue;
    // Switching off also removes the marks of the control that has the focus, but not those of the
    // current editor, whose live spelling is handled by PauseLiveSpell and UpdateLiveSpell.
    // Switching on marks nothing until the next change of focus.
    if (!aValue && FViews)
        if (QObject* focused = FViews->FocusedControl(); focused && focused != CurrentEditor())
            FViews->Clear(focused);
}

void TMlrDictionaries::OnFocusChanged(QObject* aLeft, QObject* anEntered)
{
    try {
        if (aLeft == anEntered || !FViews)
            return;
        QObject* current = CurrentEditor();
        // The control that loses the focus is cleared even when check-as-you-type is off. The
        // current editor is left out on both sides, since UpdateLiveSpell looks after it.
        if (aLeft && aLeft != current)
            FViews->Clear(aLeft);
        if (!FCheckAsYouType || !anEntered || anEntered == current || GetActiveDictionariesCount() <= 0)
            return;
        FViews->Start(anEntered, MisspelledCheck());
    } catch (const std::exception& e) {
        Log(e, QStringLiteral("TMlrDictionaries.UpdateLiveSpell"));
    }
}

bool TMlrDictionaries::IsMisspelled(const QString& aWord) { return FSpellChecker->IsMisspelled(aWord); }

std::function<bool(const QString&)> TMlrDictionaries::MisspelledCheck() const
{
    // A control may outlive the dictionaries: it then finds nothing misspelled.
    return [self = std::weak_ptr<TMlrDictionaries*>(FSelf)](const QString& aWord) {
        const auto alive = self.lock();
        return alive && (*alive)->IsMisspelled(aWord);
    };
}

void TMlrDictionaries::ClearLiveSpell(QObject* anEditor)
{
    if (anEditor && FViews)
        FViews->Clear(anEditor);
}

QStringList TMlrDictionaries::Suggestions(const QString& aWord) { return FSpellChecker->Suggestions(aWord); }

void TMlrDictionaries::AddToUserDictionary(const QString& aWord)
{
    try {
        // The word has to be known to the checker before the editor asks about it again, or its
        // mark would stay.
        FSpellChecker->AddWord(aWord);
        DoOnSpellCheckerSpellFormAction(aWord);
    } catch (const std::exception& e) {
        Log(e, mlr::DebugTitle(QStringLiteral("TMlrDictionaries.AddToUserDictionary"), {aWord}));
        throw;
    }
}

void TMlrDictionaries::IgnoreAll(const QString& aWord)
{
    FSpellChecker->Ignore(aWord);
    DoOnSpellCheckerSpellFormAction(aWord);
}

// ---------------------------------------------------------------- installation

bool TMlrDictionaries::InstallOOoDictionay(const QString& aFileName)
{
    const QString title = mlr::DebugTitle(QStringLiteral("TMlrDictionaries.InstallOOoDictionay"), {aFileName});
    try {
        // 1. A folder of its own, so nothing of an earlier extension is found.
        QTemporaryDir extraction(mlr::GetVolatileTempFolder() + QStringLiteral("oxt-XXXXXX"));
        if (!extraction.isValid())
            throw std::runtime_error("The extraction folder can't be created");
        // Resolved to the real path, because the locations below are compared with it in canonical
        // form. If the temporary folder is reached through a symbolic link, the unresolved path
        // would match none of them.
        const QString folder = QFileInfo(extraction.path()).canonicalFilePath();

        // 2.
        if (!QFileInfo::exists(aFileName)) {
            Notify(QStringLiteral("The specified dictionary can't be found. Please make sure the dictionary file exists and is readable."), mtError);
            return false;
        }
        // 3. OOoExtractZipFile
        QString why;
        if (!QFileInfo(aFileName).isFile() || !mlr::zip::ExtractAll(aFileName, folder, why)) {
            LogText(mlr::DebugTitle(QStringLiteral("TMlrDictionaries.InstallOOoDictionay.OOoExtractZipFile"), {aFileName, folder}) + QStringLiteral(": ") + why);
            Notify(QStringLiteral("The specified dictionary file couldn't be extracted. Please make sure to specify a valid OpenOffice.org dictionary file."), mtError);
            return false;
        }

        // 4. OOoLoadXcuFile
        const QString xcu = folder + QLatin1Char('/') + kXcuFile;
        const QString invalid = QStringLiteral("The specified dictionary couldn't be loaded: the %1 file structure is invalid.").arg(kXcuFile);
        if (!QFileInfo(xcu).isFile()) {
            Notify(QStringLiteral("The specified dictionary is invalid. The %1 file does not exist.").arg(kXcuFile), mtError);
            return false;
        }
        XcuNode root;
        bool haveRoot = false;
        {
            QFile f(xcu);
            if (!f.open(QIODevice::ReadOnly))
                throw std::runtime_error(("\"" + xcu + "\" can't be read").toStdString());
            QString text = QString::fromUtf8(f.readAll());
            text.remove(QChar(0xFEFF));
            // Removes the namespace prefix from the text, so that an attribute written as oor:name
            // is found by the plain "name" that ReadNode asks for.
            text.remove(QStringLiteral("oor:"), Qt::CaseInsensitive);
            QXmlStreamReader reader(text);
            bool refused = false;
            // Reads on to the end even after the root node was found, so that a document that is
            // broken further down is refused as well. Only the first node directly below
            // "component-data" is taken, and the others are skipped.
            while (!reader.atEnd()) {
                reader.readNext();
                // A document type declaration stands before the root element, so reading stops
                // before any content or entity of the document is used.
                if (reader.isDTD()) {
                    refused = true;
                    break;
                }
                if (reader.isStartElement()) {
                    if (reader.name() == QLatin1String("component-data"))
                        while (reader.readNextStartElement()) {
                            if (reader.name() == QLatin1String("node") && !haveRoot) {
                                ReadNode(reader, root);
                                haveRoot = true;
                            } else {
                                reader.skipCurrentElement();
                            }
                        }
                    else
                        reader.skipCurrentElement();
                }
            }
            if (refused || reader.hasError()) {
                LogText(mlr::DebugTitle(QStringLiteral("TMlrDictionaries.InstallOOoDictionay.OOoLoadXcuFile"), {xcu}) + QStringLiteral(": ") +
                        (refused ? QStringLiteral("a document type declaration") : reader.errorString()));
                Notify(QStringLiteral("The specified dictionary couldn't be loaded: error while loading the %1 file.").arg(kXcuFile), mtError);
                return false;
            }
        }
        if (!haveRoot || root.children.empty()) {
            Notify(invalid, mtError);
            return false;
        }
        // The entries are the nodes with a format, in document order: directly below the
        // root's node, or (as extensions write it) below its "ServiceManager/Dictionaries".
        const XcuNode* spelling = nullptr;
        // Searches depth first and stops at the first spelling entry, so of several in one
        // extension only the first is installed. The pointer leads into the tree of root, which
        // must not change from here on.
        std::function<void(const XcuNode&)> find = [&](const XcuNode& aNode) {
            for (const XcuNode& child : aNode.children) {
                if (spelling)
                    return;
                if (child.props.value(QStringLiteral("Format")) == QLatin1String("DICT_SPELL"))
                    spelling = &child;
                else
                    find(child);
            }
        };
        find(root);
        if (!spelling) {
            Notify(QStringLiteral("The specified dictionary file contains no spelling dictionary."), mtError);
            return false;
        }
        const QString locales = spelling->props.value(QStringLiteral("Locales"));
        const QString locations = spelling->props.value(QStringLiteral("Locations"));
        if (locales.trimmed().isEmpty() || locations.trimmed().isEmpty()) {
            Notify(invalid, mtError);
            return false;
        }

        // 5. OOoInstallFiles
        const QRegularExpression blanks(QStringLiteral("\\s+"));
        QStringList ids;
        // Codes that give no positive id and repeated ids are dropped. One usable locale is enough
        // to go on, so "de-DE xx-unknown" installs for the first alone if the second isn't known.
        for (const QString& code : locales.split(blanks, Qt::SkipEmptyParts))
            if (const int id = mlr::GetLocaleInfoFromCode(code).Lcid; id > 0 && !ids.contains(QString::number(id)))
                ids << QString::number(id);
        if (ids.isEmpty()) {
            Notify(QStringLiteral("The locales specified by this dictionary are invalid or unknown: \"%1\".").arg(locales), mtError);
            return false;
        }
        QString affix, wordList;
        // The list is split before %origin% is replaced, so blanks in the path of the extraction
        // folder can't tear a location apart. "%origin%/de.aff" becomes the folder followed by
        // "/de.aff". Of several files with the same suffix the first counts, but each location has
        // to pass the check.
        for (QString location : locations.split(blanks, Qt::SkipEmptyParts)) {
            location.replace(QStringLiteral("%origin%"), folder, Qt::CaseInsensitive);
            const QFileInfo fi(location);
            const QString canonical = fi.canonicalFilePath();
            // Only the extension's own files, by where they really are.
            if (canonical.isEmpty() || !canonical.startsWith(folder + QLatin1Char('/')) || !QFileInfo(canonical).isFile()) {
                LogText(title + QStringLiteral(": the location \"%1\" is not a file of the extension").arg(location));
                Notify(invalid, mtError);
                return false;
            }
            const QString suffix = fi.suffix().toLower();
            if (suffix == QLatin1String("aff") && affix.isEmpty())
                affix = canonical;
            else if (suffix == QLatin1String("dic") && wordList.isEmpty())
                wordList = canonical;
        }
        if (affix.isEmpty() || wordList.isEmpty()) {
            Notify(invalid, mtError);
            return false;
        }

        const QString userFolder = FOptionsSettings ? mlr::AddTrailingDelimiter(FOptionsSettings->GetDictionariesUserPath()) : QString();
        // Drops only the last suffix: "words.v2.oxt" gives "words.v2". ReadDescriptions cuts
        // "words.v2.info" the same way, so it finds the files written here.
        const QString base = QFileInfo(aFileName).completeBaseName();
        std::vector<std::pair<QString, QString>> moves;
        // Declared outside the try block, so it also cleans up when the handler below returns.
        // Files already renamed no longer exist under their temporary name, and removing them does
        // nothing.
        const auto removeTemporaries = qScopeGuard([&moves] {
            for (const auto& m : moves)
                QFile::remove(m.first);
        });
        try {
            if (userFolder.isEmpty() || !QDir().mkpath(userFolder))
                throw std::runtime_error(("The folder \"" + userFolder + "\" can't be created").toStdString());
            // Appended after the real suffix, as in "words.info.4711.tmp" for process 4711, so the
            // "*.info" filter of ReadDescriptions doesn't pick up an unfinished file.
            const QString stamp = QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
            for (const auto& [source, suffix] : {std::pair{affix, QStringLiteral(".aff")}, std::pair{wordList, QStringLiteral(".dic")}}) {
                const QString target = userFolder + base + suffix;
                const QString temporary = target + stamp;
                // QFile::copy doesn't overwrite, so a leftover of the same name would make the
                // copy fail.
                QFile::remove(temporary);
                // Noted before the copy starts, so that a file copied only in part is removed too.
                moves.emplace_back(temporary, target);
                if (!QFile::copy(source, temporary))
                    throw std::runtime_error(("\"" + source + "\" can't be copied to \"" + temporary + "\"").toStdString());
            }
            const QString info = userFolder + base + QStringLiteral(".info");
            mlr::ini::IniFile ini;
            // Only the locales are written, as in "1031,3079", the form ReadDescriptions splits
            // again. Name, author and description stay empty.
            ini.SetValue(kSection, QStringLiteral("locale"), ids.join(QLatin1Char(',')));
            moves.emplace_back(info + stamp, info);
            ini.SaveToFile(info + stamp);
            // The description last: until it is renamed an earlier dictionary of that name
            // is still described by its own.
            RenameInto(moves);
            moves.clear();
        } catch (const std::exception& e) {
            Log(e, QStringLiteral("TMlrDictionaries.InstallOOoDictionay.OOoInstallFiles"));
            Notify(QStringLiteral("The specified dictionary couldn't be installed into \"%1\".").arg(userFolder), mtError);
            return false;
        }
        // 6.
        return ReloadDictionaries();
    } catch (const std::exception& e) {
        Log(e, title);
        throw;
    }
}
