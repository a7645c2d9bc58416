/*
 * Turns a template folder into an editable model and writes the model back: settings and variables
 * travel through an INI file, scripts and assets through the folder that file lies in. A load
 * clears the model, reads the INI and then visits the folder. A save merges the model into a fresh
 * reading of the INI, checks values, script names and asset places, and only then changes the
 * disk, with deletion of dropped scripts as the last step. The queue of asset actions shrinks as
 * they succeed, so it is state that outlives a failed save. Errors are exceptions, logged on their
 * way out by the loading and saving entry points.
 */
#include "libs/generation/templates/TMlrHtmlBasedTemplates.h"

#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/common/DebugTitle.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/ini/MlrIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <array>

namespace {

using Kind = TMlrHtmlBasedTemplateVariableKind;
using ActionKind = TMlrHtmlBasedTemplateAssetsActionKind;

const QString ConfigSection = QStringLiteral("config");
const QString VariablePrefix = QStringLiteral("var_");
// Matched anywhere in a name and with regard to case: "page.pas.html" is a script, "page.PAS.html"
// and "page.pas" are not.
const QString ScriptMarker = QStringLiteral(".pas.");
const QString AssetsFolderName = QStringLiteral("assets");
const QByteArray Utf8ByteOrderMark("\xEF\xBB\xBF");

struct KindName {
    Kind kind;
    const char* name;
};
// Read in both directions, by GetKindAsString and SetKindFromString. A new kind needs a row here
// and a larger array size; without a row it would be saved as "string" and come back as a string
// variable.
constexpr std::array<KindName, 7> KindNames{{
    {Kind::vkColor, "color"},
    {Kind::vkBoolean, "bool"},
    {Kind::vkEnum, "enum"},
    {Kind::vkInteger, "int"},
    {Kind::vkString, "string"},
    {Kind::vkLibraryPicture, "libpicture"},
    {Kind::vkMemo, "memo"},
}};

// The failure goes to the debug log under the operation's title and on to the caller.
template <class F>
void Logged(const QString& aTitle, F&& aBody)
{
    // Operations nest: SaveToIniFile calls the assets' SaveToFolder, which is wrapped as well, so
    // a failing asset action is logged once under each title. Something thrown that is not a
    // std::exception passes through unlogged.
    try {
        aBody();
    } catch (const std::exception& e) {
        // Resolved only when something failed; with no logging service registered the entry is
        // skipped and the caller still gets the exception.
        if (auto log = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
            log->LogException(e, aTitle);
        // A bare rethrow keeps the exception's own type, so callers can still catch the specific
        // error classes.
        throw;
    }
}

bool HasLineBreak(const QString& aText)
{
    return aText.contains(QLatin1Char('\n')) || aText.contains(QLatin1Char('\r'));
}

// A line break would end the line early and leave the rest as a line of its own, which the
// next reader takes for a key or a section.
void CheckLineBreaks(const mlr::ini::IniFile& anIni)
{
    // Walks the whole INI, not just the model's keys, so it has to run after the model was merged
    // in and before the first write, as SaveToIniFile does.
    for (const QString& section : anIni.Sections()) {
        if (HasLineBreak(section))
            throw mlr::ini::EIniError(
                QStringLiteral("The section name \"%1\" holds a line break, which a template description can't store.").arg(section));
        for (const QString& key : anIni.Keys(section))
            if (HasLineBreak(anIni.Value(section, key)))
                throw mlr::ini::EIniError(
                    QStringLiteral("The value of \"%1\" in section \"%2\" holds a line break, which a template description can't store.")
                        .arg(key, section));
    }
}

// Folder entries in the byte order of their UTF-8 names.
QFileInfoList SortedEntries(const QString& aFolder, QDir::Filters aFilters)
{
    // Leaving out "." and ".." matters to WalkFolder, which would otherwise enter the same folder
    // again without end. Qt's own sorting is off because the order is set below.
    QFileInfoList entries = QDir(aFolder).entryInfoList(aFilters | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    // Comparing bytes makes the order independent of locale and platform: "B.css" comes before
    // "a.css" (0x42 < 0x61), and a name starting with "é" comes after "z" (0xC3 > 0x7A).
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName().toUtf8() < b.fileName().toUtf8(); });
    return entries;
}

bool IsScriptName(const QString& aName) { return aName.contains(ScriptMarker); }

// Loading and deleting both take their files from here, so deletion considers just the kind of
// file that loading would have read. Changing the filter changes both.
QFileInfoList ScriptFiles(const QString& aFolder)
{
    QFileInfoList scripts;
    for (const QFileInfo& fi : SortedEntries(aFolder, QDir::Files))
        if (fi.isFile() && IsScriptName(fi.fileName()))
            scripts << fi;
    return scripts;
}

// The name is joined to the folder path when written, so a separator would lead elsewhere:
// "sub/x.pas.html" is refused although it holds the marker. The backslash is refused on every
// platform, not just where it separates folders.
bool IsPlainScriptName(const QString& aName)
{
    return IsScriptName(aName) && aName != QLatin1String(".") && aName != QLatin1String("..") && !aName.contains(QLatin1Char('/'))
        && !aName.contains(QLatin1Char('\\')) && !aName.contains(QChar(0));
}

// Knows the UTF-8 mark and the UTF-16 marks of both byte orders. A yes or no is enough to
// remember, since scripts are written back as UTF-8 whatever they were.
bool StartsWithByteOrderMark(const QByteArray& aBytes)
{
    return aBytes.startsWith(Utf8ByteOrderMark) || aBytes.startsWith("\xFF\xFE") || aBytes.startsWith("\xFE\xFF");
}

// Absolute and cleaned, so one folder has one spelling and ResolvePlace can compare paths as text:
// "/t/./site/" gives "/t/site/assets".
QString AssetsFolderOf(const QString& aTemplateFolder)
{
    return QDir::cleanPath(QDir(aTemplateFolder).absolutePath()) + QLatin1Char('/') + AssetsFolderName;
}

// The place on disk of an action's stored place: it must name something inside the
// template's assets folder (not the folder itself), also after following the links that
// exist on its way.
QString ResolvePlace(const QString& aTemplateFolder, const QString& aPlace)
{
    const QString assets = AssetsFolderOf(aTemplateFolder);
    auto refuse = [&] {
        return mlr::EFileError(QStringLiteral("The asset place \"%1\" is not inside the folder \"%2\".").arg(aPlace, assets));
    };
    // Brings the accepted spellings to one form: "\assets\css\site.css" becomes
    // "assets/css/site.css", and what follows the prefix, "css/site.css", is resolved against the
    // assets folder.
    QString p = aPlace;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    const QString prefix = AssetsFolderName + QLatin1Char('/');
    // The prefix includes the slash, so "assets2/a.css" and a bare "assets" fail here. The
    // comparison is case-sensitive: "Assets/a.css" is refused too.
    if (!p.startsWith(prefix) || p.contains(QChar(0)))
        throw refuse();
    QString full;
    // The error is replaced by one that quotes the place as the action holds it, so a refusal
    // reads the same whichever test failed.
    try {
        full = mlr::ConfinedPath(assets, p.mid(prefix.size()));
    } catch (const mlr::EFileError&) {
        throw refuse();
    }
    // A place such as "assets/x/.." may come back to the folder itself; accepting it would let a
    // delete action remove the whole assets folder.
    if (full == assets)
        throw refuse();
    return full;
}

// QFileInfo::exists follows links and is false for one whose target is gone. Such a link still
// occupies the name, so it has to count for deleting it and for refusing to put something in its
// place.
bool Exists(const QFileInfo& aFile) { return aFile.exists() || aFile.isSymLink(); }

// Recursive, one call for each real folder. The slash at the end of a folder's path is for the
// stored item only; child paths are built from aFolder, which has none.
TMlrHtmlBasedTemplateAssetsFileItem WalkFolder(const QString& aFolder, const QString& aName)
{
    TMlrHtmlBasedTemplateAssetsFileItem folder{aName, aFolder + QLatin1Char('/'), true, {}};
    // QDir::System also brings in entries such as broken links on Unix; these are not folders and
    // end up listed as files.
    for (const QFileInfo& fi : SortedEntries(aFolder, QDir::AllEntries | QDir::System)) {
        const QString path = aFolder + QLatin1Char('/') + fi.fileName();
        // isDir follows links, so a link to a folder gets past this test and needs the separate
        // one below.
        if (!fi.isDir())
            folder.children.push_back({fi.fileName(), path, false, {}});
        else if (fi.isSymLink()) // a link may lead back up: listed, never entered
            folder.children.push_back({fi.fileName(), path + QLatin1Char('/'), true, {}});
        else
            folder.children.push_back(WalkFolder(path, fi.fileName()));
    }
    return folder;
}

// Overwrites the target through a temporary file beside it, so a failure leaves it whole.
void ReplaceFileContent(const QString& aTarget, const QString& aSource)
{
    QFile source(aSource);
    QSaveFile target(aTarget);
    auto fail = [&](const QString& reason) {
        return mlr::EFileError(QStringLiteral("The file \"%1\" can't be updated from \"%2\": %3").arg(aTarget, aSource, reason));
    };
    if (!source.open(QIODevice::ReadOnly))
        throw fail(source.errorString());
    if (!target.open(QIODevice::WriteOnly))
        throw fail(target.errorString());
    // Copies in pieces of 1 MiB so that a large file never stands in memory whole: 2.5 MiB takes
    // three reads. An empty source skips the loop and leaves an empty target.
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        // read returns an empty array at the end and on failure alike; the error state tells them
        // apart. Without this test a failed read could be committed as a shortened file or keep
        // the loop going.
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            throw fail(source.errorString());
        if (target.write(chunk) != chunk.size())
            throw fail(target.errorString());
    }
    // The target changes only here. Leaving earlier by an exception destroys the QSaveFile
    // uncommitted, which discards the temporary file.
    if (!target.commit())
        throw fail(target.errorString());
}

void MoveItem(const QString& aSource, const QString& aTarget)
{
    // Tested before renaming so the user learns the actual reason, and so that a link without a
    // target at the new place is respected too.
    if (Exists(QFileInfo(aTarget)))
        throw mlr::EFileError(QStringLiteral("\"%1\" can't be moved to \"%2\": that exists already.").arg(aSource, aTarget));
    QFile item(aSource);
    if (!item.rename(aTarget))
        throw mlr::EFileError(QStringLiteral("\"%1\" can't be moved to \"%2\": %3").arg(aSource, aTarget, item.errorString()));
}

} // namespace

// --- Global settings ----------------------------------------------------------------------

void TMlrHtmlBasedTemplateGlobalSettings::LoadFromIni(const mlr::ini::IniFile& anIni)
{
    // The key names must match those in SaveToIni letter for letter in meaning; a key renamed on
    // one side alone would lose its setting at the next load.
    FFileExtension = anIni.Value(ConfigSection, QStringLiteral("extension"));
    FInheritsFrom = anIni.Value(ConfigSection, QStringLiteral("inherits"));
    FLinkFormatTopics = anIni.Value(ConfigSection, QStringLiteral("linkformattopic"));
    FLinkFormatAnchors = anIni.Value(ConfigSection, QStringLiteral("linkformatanchor"));
}

void TMlrHtmlBasedTemplateGlobalSettings::SaveToIni(mlr::ini::IniFile& anIni) const
{
    anIni.SetValue(ConfigSection, QStringLiteral("extension"), FFileExtension);
    anIni.SetValue(ConfigSection, QStringLiteral("inherits"), FInheritsFrom);
    anIni.SetValue(ConfigSection, QStringLiteral("linkformattopic"), FLinkFormatTopics);
    anIni.SetValue(ConfigSection, QStringLiteral("linkformatanchor"), FLinkFormatAnchors);
}

// --- Variables ----------------------------------------------------------------------------

void TMlrHtmlBasedTemplateVariable::Reset()
{
    *this = TMlrHtmlBasedTemplateVariable(FId);
}

QString TMlrHtmlBasedTemplateVariable::GetKindAsString() const
{
    for (const KindName& k : KindNames)
        if (k.kind == FKind)
            return QLatin1String(k.name);
    // The same fallback as in SetKindFromString, so both directions agree on what an unlisted kind
    // is.
    return QStringLiteral("string");
}

void TMlrHtmlBasedTemplateVariable::SetKindFromString(const QString& aKind)
{
    // Set first and changed only by a match: "Bool" gives vkBoolean, while "integer" or an empty
    // text stays a string, because only "int" is listed.
    FKind = Kind::vkString;
    for (const KindName& k : KindNames)
        if (aKind.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            FKind = k.kind;
}

void TMlrHtmlBasedTemplateVariable::LoadFromIni(const mlr::ini::IniFile& anIni, const QString& aSection)
{
    auto value = [&](const char* key) { return anIni.Value(aSection, QLatin1String(key)); };
    FName = value("name");
    FNameDE = value("name.de");
    FNameFR = value("name.fr");
    FDescription = value("description");
    FDescriptionDE = value("description.de");
    FDescriptionFR = value("description.fr");
    SetKindFromString(value("kind"));
    FDefaultValue = value("default");
    const QString values = value("values");
    // Splitting an empty text would give a list of one empty choice rather than an empty list,
    // hence the separate case. "a||b" gives the three choices "a", "" and "b", which
    // EnumValuesText joins back to the same text.
    FEnumValues = values.isEmpty() ? QStringList() : values.split(QLatin1Char('|'));
}

void TMlrHtmlBasedTemplateVariable::SaveToIni(mlr::ini::IniFile& anIni, const QString& aSection) const
{
    auto write = [&](const char* key, const QString& value) { anIni.SetValue(aSection, QLatin1String(key), value); };
    write("name", FName);
    write("name.de", FNameDE);
    write("name.fr", FNameFR);
    write("description", FDescription);
    write("description.de", FDescriptionDE);
    write("description.fr", FDescriptionFR);
    write("default", FDefaultValue);
    // Written from the enum, not from the text once read: a section with an unknown kind is saved
    // with kind "string".
    write("kind", GetKindAsString());
    write("values", EnumValuesText());
}

TMlrHtmlBasedTemplateVariable& TMlrHtmlBasedTemplateVariableList::Add(const QString& anId)
{
    // Each variable has its own allocation, so the returned reference stays valid while the list
    // grows. It ends when the variable is deleted or the list is reset, assigned to or loaded.
    FItems.push_back(std::make_unique<TMlrHtmlBasedTemplateVariable>(anId));
    return *FItems.back();
}

int TMlrHtmlBasedTemplateVariableList::FindById(const QString& anId) const
{
    // Returns the first match; the duplicate test in SaveToIni relies on that.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->FId.compare(anId, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

void TMlrHtmlBasedTemplateVariableList::Assign(const TMlrHtmlBasedTemplateVariableList& aSource)
{
    // Without this, clearing the items below would empty the source as well.
    if (&aSource == this)
        return;
    FItems.clear();
    // Copies the variables themselves, so later edits in one list don't show in the other.
    for (const auto& v : aSource.FItems)
        FItems.push_back(std::make_unique<TMlrHtmlBasedTemplateVariable>(*v));
}

void TMlrHtmlBasedTemplateVariableList::LoadFromIni(const mlr::ini::IniFile& anIni)
{
    Reset();
    // The prefix is cut by length, so its case doesn't matter and the id keeps its own:
    // "VAR_Title" gives the id "Title".
    for (const QString& section : anIni.Sections())
        if (section.startsWith(VariablePrefix, Qt::CaseInsensitive))
            Add(section.mid(VariablePrefix.size())).LoadFromIni(anIni, section);
}

// Refuses duplicate ids before touching anIni. With "Title" at 0 and "title" at 1, FindById finds
// 0 for the second one, and 0 != 1 raises the error.
void TMlrHtmlBasedTemplateVariableList::SaveToIni(mlr::ini::IniFile& anIni) const
{
    // Two variables of one id would share one section: the second would silently replace
    // the first.
    for (int i = 0; i < Count(); ++i)
        if (FindById(Item(i).FId) != i)
            throw mlr::ini::EIniError(
                QStringLiteral("Two variables have the id \"%1\"; each variable needs an id of its own.").arg(Item(i).FId));
    // Sections are found without regard to case, so the old section of an id is found
    // whatever case either was written in.
    std::vector<std::pair<bool, QString>> extras;
    // Has to run before the sections are removed, which would take the values along. The entries
    // stay parallel to FItems, and the writing loop picks them by the same index.
    for (const auto& v : FItems) {
        const QString section = VariablePrefix + v->FId;
        // Kept apart from the value, so that an "extra" that is present but empty is written back,
        // and one that was absent is not added.
        const bool had = anIni.HasKey(section, QStringLiteral("extra"));
        extras.emplace_back(had, anIni.Value(section, QStringLiteral("extra")));
    }
    // Removing the whole group first also clears the sections of variables deleted or given
    // another id since the file was read.
    for (const QString& section : anIni.Sections())
        if (section.startsWith(VariablePrefix, Qt::CaseInsensitive))
            anIni.RemoveSection(section);
    for (size_t i = 0; i < FItems.size(); ++i) {
        const QString section = VariablePrefix + FItems[i]->FId;
        FItems[i]->SaveToIni(anIni, section);
        if (extras[i].first)
            anIni.SetValue(section, QStringLiteral("extra"), extras[i].second);
    }
}

// --- Scripts --------------------------------------------------------------------------------

void TMlrHtmlBasedTemplateScripts::Reset()
{
    // The marks refer to script names, so both are cleared together; a leftover mark would be
    // applied to a later script of the same name.
    FScripts.clear();
    FByteOrderMarks.clear();
}

void TMlrHtmlBasedTemplateScripts::LoadFromFolder(const QString& aFolder)
{
    Logged(mlr::DebugTitle(QStringLiteral("TMlrHtmlBasedTemplateScripts.LoadFromFolder"), {aFolder}), [&] {
        Reset();
        for (const QFileInfo& fi : ScriptFiles(aFolder)) {
            QFile f(fi.filePath());
            const bool opened = f.open(QIODevice::ReadOnly);
            const QByteArray bytes = opened ? f.readAll() : QByteArray();
            // readAll returns what it got even when reading broke off, so the error state is
            // checked as well; otherwise part of a script would pass for the whole.
            if (!opened || f.error() != QFileDevice::NoError)
                throw mlr::EFileError(QStringLiteral("The script \"%1\" can't be read: %2").arg(fi.filePath(), f.errorString()));
            FScripts.insert(fi.fileName(), mlr::DecodeTextFile(bytes));
            // Tested on the raw bytes, because the model keeps only the decoded text.
            if (StartsWithByteOrderMark(bytes))
                FByteOrderMarks.insert(fi.fileName());
        }
    });
}

void TMlrHtmlBasedTemplateScripts::CheckNames() const
{
    for (auto it = FScripts.cbegin(); it != FScripts.cend(); ++it)
        if (!IsPlainScriptName(it.key()))
            throw mlr::EFileError(
                QStringLiteral("The script name \"%1\" is not a plain file name containing \".pas.\".").arg(it.key()));
}

void TMlrHtmlBasedTemplateScripts::WriteToFolder(const QString& aFolder) const
{
    for (auto it = FScripts.cbegin(); it != FScripts.cend(); ++it) {
        const QString path = QDir(aFolder).filePath(it.key());
        // The mark is the UTF-8 one even if the file was loaded with a UTF-16 mark, since the text
        // after it is UTF-8.
        QByteArray bytes = FByteOrderMarks.contains(it.key()) ? Utf8ByteOrderMark : QByteArray();
        bytes += it.value().toUtf8();
        QSaveFile f(path);
        // The steps stop at the first failure, and the old script is replaced only by the commit,
        // so a failed write leaves it as it was. Scripts written earlier in the loop stay written.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            throw mlr::EFileError(QStringLiteral("The script \"%1\" can't be written: %2").arg(path, f.errorString()));
    }
}

void TMlrHtmlBasedTemplateScripts::DeleteRemovedFromFolder(const QString& aFolder) const
{
    // The model decides: a script file on disk that it doesn't hold is deleted, so an empty model
    // clears the folder of scripts. The list is complete before the first removal, which therefore
    // can't disturb the enumeration.
    for (const QFileInfo& fi : ScriptFiles(aFolder)) {
        if (FScripts.contains(fi.fileName()))
            continue;
        QFile f(fi.filePath());
        if (!f.remove())
            throw mlr::EFileError(QStringLiteral("The script \"%1\" can't be deleted: %2").arg(fi.filePath(), f.errorString()));
    }
}

void TMlrHtmlBasedTemplateScripts::SaveToFolder(const QString& aFolder) const
{
    Logged(mlr::DebugTitle(QStringLiteral("TMlrHtmlBasedTemplateScripts.SaveToFolder"), {aFolder}), [&] {
        // The order carries the guarantee: a bad name stops before any write, and a failed write
        // stops before any deletion.
        CheckNames();
        WriteToFolder(aFolder);
        DeleteRemovedFromFolder(aFolder);
    });
}

// --- Assets ---------------------------------------------------------------------------------

void TMlrHtmlBasedTemplateAssets::Reset()
{
    FFileTree.clear();
    FActionList.clear();
}

void TMlrHtmlBasedTemplateAssets::LoadFromFolder(const QString& aTemplateFolder)
{
    Logged(mlr::DebugTitle(QStringLiteral("TMlrHtmlBasedTemplateAssets.LoadFromFolder"), {aTemplateFolder}), [&] {
        Reset();
        const QString assets = AssetsFolderOf(aTemplateFolder);
        // A template without an assets folder is normal and leaves the tree empty. The folder
        // itself may be a link and is still walked; only links found inside it are not entered.
        if (QFileInfo(assets).isDir())
            FFileTree.push_back(WalkFolder(assets, AssetsFolderName));
    });
}

void TMlrHtmlBasedTemplateAssets::CheckPlaces(const QString& aTemplateFolder) const
{
    // Checks the places that get changed, the second one only for the kinds that use it.
    // added_FilePath and updated_ContentPath are sources to read from and may lie outside the
    // template.
    for (const TMlrHtmlBasedTemplateAssetsAction& a : FActionList) {
        ResolvePlace(aTemplateFolder, a.path);
        if (a.kind == ActionKind::akMoveFile)
            ResolvePlace(aTemplateFolder, a.moved_NewPath);
        if (a.kind == ActionKind::akRenameFile)
            ResolvePlace(aTemplateFolder, a.renamed_NewFileName);
    }
}

void TMlrHtmlBasedTemplateAssets::Apply(const QString& aTemplateFolder, const TMlrHtmlBasedTemplateAssetsAction& anAction) const
{
    // Resolved again here: an earlier action may have changed what lies on the way.
    const QString target = ResolvePlace(aTemplateFolder, anAction.path);
    // Made anew for each action, because QFileInfo caches what it has read: an update queued after
    // an add must see the file the add created.
    const QFileInfo targetInfo(target);
    switch (anAction.kind) {
    case ActionKind::akAddFile:
        if (!anAction.added_FilePath.isEmpty()) {
            // A source that no longer exists is skipped without an error. Returning normally
            // counts as applied, so SaveToFolder takes the action off the queue.
            if (!QFileInfo::exists(anAction.added_FilePath))
                return;
            if (Exists(targetInfo))
                throw mlr::EFileError(QStringLiteral("The file \"%1\" can't be added: \"%2\" exists already.")
                                          .arg(anAction.added_FilePath, target));
            // QFile::copy creates no parent folders, so an action that adds the folder has to come
            // earlier in the queue.
            QFile source(anAction.added_FilePath);
            if (!source.copy(target))
                throw mlr::EFileError(
                    QStringLiteral("The file \"%1\" can't be copied to \"%2\": %3").arg(anAction.added_FilePath, target, source.errorString()));
        } else if (anAction.is_folder) {
            // mkpath creates missing parents too and succeeds when the folder is already there, so
            // adding a folder twice does no harm.
            if (!QDir().mkpath(target))
                throw mlr::EFileError(QStringLiteral("The folder \"%1\" can't be created.").arg(target));
        } else {
            // A new file never empties one that is there.
            if (Exists(targetInfo))
                throw mlr::EFileError(QStringLiteral("The file \"%1\" can't be created: it exists already.").arg(target));
            QFile f(target);
            // NewOnly makes the open itself fail when the file exists, which covers one that
            // appears after the test above.
            if (!f.open(QIODevice::NewOnly | QIODevice::WriteOnly))
                throw mlr::EFileError(QStringLiteral("The file \"%1\" can't be created: %2").arg(target, f.errorString()));
        }
        return;
    case ActionKind::akDeleteFile:
        // A link to a folder must not come in here: the contents of the folder it points to would
        // be at stake. It goes to the branch below, which removes the link itself.
        if (targetInfo.isDir() && !targetInfo.isSymLink()) {
            // Deleting something already gone matches neither branch and is no error.
            if (!mlr::DeleteDirectory(target))
                throw mlr::EFileError(QStringLiteral("The folder \"%1\" can't be deleted completely.").arg(target));
        } else if (Exists(targetInfo)) {
            QFile f(target);
            if (!f.remove())
                throw mlr::EFileError(QStringLiteral("The file \"%1\" can't be deleted: %2").arg(target, f.errorString()));
        }
        return;
    case ActionKind::akMoveFile:
        if (Exists(targetInfo))
            MoveItem(target, ResolvePlace(aTemplateFolder, anAction.moved_NewPath));
        return;
    // The new name is a complete place such as "assets/css/new.css", not a bare file name, which
    // is why it is resolved and moved just like akMoveFile.
    case ActionKind::akRenameFile:
        if (Exists(targetInfo))
            MoveItem(target, ResolvePlace(aTemplateFolder, anAction.renamed_NewFileName));
        return;
    case ActionKind::akUpdateFile:
        // Both sides must be files; if either is missing or a folder, the action is passed over
        // without an error.
        if (targetInfo.isFile() && QFileInfo(anAction.updated_ContentPath).isFile())
            ReplaceFileContent(target, anAction.updated_ContentPath);
        return;
    }
}

void TMlrHtmlBasedTemplateAssets::SaveToFolder(const QString& aTemplateFolder)
{
    Logged(mlr::DebugTitle(QStringLiteral("TMlrHtmlBasedTemplateAssets.SaveToFolder"), {aTemplateFolder}), [&] {
        // Leaves the queue as it is, so the actions are still there for a later save.
        if (!QFileInfo(aTemplateFolder).isDir())
            return;
        // Covers the whole queue up front: a bad place in the last action is refused before the
        // first one has changed anything.
        CheckPlaces(aTemplateFolder);
        // Each action leaves the queue once applied, so saving again after a failure goes on
        // from the one that failed instead of repeating the others.
        while (!FActionList.empty()) {
            // Apply works on a reference into the queue, so the entry may be erased only after it
            // returned. If it throws, the entry stays at the front.
            Apply(aTemplateFolder, FActionList.front());
            FActionList.erase(FActionList.begin());
        }
    });
}

// --- The template -------------------------------------------------------------------------

TMlrHtmlBasedTemplate::TMlrHtmlBasedTemplate() = default;
TMlrHtmlBasedTemplate::~TMlrHtmlBasedTemplate() = default;

void TMlrHtmlBasedTemplate::Assign(const TMlrHtmlBasedTemplate& aSource)
{
    // Copies nothing, so this template keeps its own asset tree and pending actions while the
    // other three parts are replaced.
    FAssets.Assign(aSource.FAssets);
    FGlobalSettings.Assign(aSource.FGlobalSettings);
    FVariableList.Assign(aSource.FVariableList);
    FScripts.Assign(aSource.FScripts);
}

void TMlrHtmlBasedTemplate::Reset()
{
    FAssets.Reset();
    FGlobalSettings.Reset();
    FVariableList.Reset();
    FScripts.Reset();
}

void TMlrHtmlBasedTemplate::LoadFromIniFile(const QString& anIniFilePath)
{
    Logged(mlr::DebugTitle(QStringLiteral("TMlrHtmlBasedTemplate.LoadFromIniFile"), {anIniFilePath}), [&] {
        Reset();
        const QFileInfo info(anIniFilePath);
        // A missing description gives an empty model rather than an error, and the scripts and
        // assets of its folder are then not read either.
        if (!info.exists())
            return;
        if (!info.isFile())
            throw mlr::EFileError(QStringLiteral("The template description \"%1\" is not a file.").arg(anIniFilePath));
        mlr::ini::IniFile ini;
        ini.LoadFromFile(anIniFilePath);
        FGlobalSettings.LoadFromIni(ini);
        FVariableList.LoadFromIni(ini);
        const QString folder = info.absolutePath();
        FAssets.LoadFromFolder(folder);
        FScripts.LoadFromFolder(folder);
    });
}

void TMlrHtmlBasedTemplate::SaveToIniFile(const QString& anIniFilePath)
{
    Logged(mlr::DebugTitle(QStringLiteral("TMlrHtmlBasedTemplate.SaveToIniFile"), {anIniFilePath}), [&] {
        const QFileInfo info(anIniFilePath);
        if (info.exists() && !info.isFile())
            throw mlr::EFileError(QStringLiteral("The template description \"%1\" is not a file.").arg(anIniFilePath));
        const QString folder = info.absolutePath();
        mlr::ini::IniFile ini;
        // Starts from the file's present content, because the model holds only the keys it knows;
        // building the INI from the model alone would drop the rest.
        ini.LoadFromFile(anIniFilePath);
        FGlobalSettings.SaveToIni(ini);
        FVariableList.SaveToIni(ini);
        // The merged INI is still only in memory here, so a refusal leaves the disk untouched.
        CheckLineBreaks(ini);
        FScripts.CheckNames();
        // SaveToFolder checks the places again for callers that use it directly.
        FAssets.CheckPlaces(folder);

        // First among the writes because it is the step that can stop half-way: if it fails, the
        // scripts and the description on disk are still the old ones.
        FAssets.SaveToFolder(folder);
        FScripts.WriteToFolder(folder);
        ini.SaveToFile(anIniFilePath);
        // Last, so a failed write above has deleted nothing.
        FScripts.DeleteRemovedFromFolder(folder);
    });
}
