#pragma once
// The in-memory model of an HTML-based template folder (kinds html, chm, epub, mobi, qthelp
// and code) that the template editor loads, edits and saves back:
//
//   <folder>/template.info   section "config" and one section "var_<id>" per variable
//   <folder>/*.pas.*         the scripts, run at generation
//   <folder>/assets/         files copied unchanged into the output
//
// Saving never leaves a half-written template behind by its own doing: every name and
// value is checked before anything is written, each script and the description are written
// to a temporary file and renamed over the old one, and scripts the model no longer holds
// are deleted only after every write succeeded. Only the queued asset actions can stop
// half-way (a copy onto an existing file, a locked file): those applied before stay applied.
//
// Names and places come from the editor's input and are trusted no further than the
// template: a script name is a plain file name containing ".pas.", and every place an
// asset action changes lies inside the template's "assets" folder.
//
// QtCore only. Failures raise mlr::EFileError (files, paths and names) or
// mlr::ini::EIniError (a description that can't be read, or a value the INI format can't
// hold), after a line in the debug log.

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace mlr::ini {
class IniFile;
}

// --- Global settings: the four keys of "config" this model owns ----------------------------

class TMlrHtmlBasedTemplateGlobalSettings {
public:
    QString FFileExtension;     // extension
    QString FInheritsFrom;      // inherits
    QString FLinkFormatTopics;  // linkformattopic
    QString FLinkFormatAnchors; // linkformatanchor

    void Assign(const TMlrHtmlBasedTemplateGlobalSettings& aSource) { *this = aSource; }
    void Reset() { *this = TMlrHtmlBasedTemplateGlobalSettings(); }
    void LoadFromIni(const mlr::ini::IniFile& anIni);
    // Writes only the four keys; every other key of "config" stays as it was.
    void SaveToIni(mlr::ini::IniFile& anIni) const;
};

// --- Variables ----------------------------------------------------------------------------

enum class TMlrHtmlBasedTemplateVariableKind { vkColor, vkBoolean, vkEnum, vkInteger, vkString, vkLibraryPicture, vkMemo };

class TMlrHtmlBasedTemplateVariable {
public:
    explicit TMlrHtmlBasedTemplateVariable(const QString& anId = QString()) : FId(anId) {}

    QString FId;
    QString FName;
    QString FNameDE;
    QString FNameFR;
    QString FDescription;
    QString FDescriptionDE;
    QString FDescriptionFR;
    TMlrHtmlBasedTemplateVariableKind FKind = TMlrHtmlBasedTemplateVariableKind::vkString;
    QString FDefaultValue;
    // The choices of an enum: the text split at every "|", empty entries kept; an empty
    // text is no choice at all.
    QStringList FEnumValues;

    void Assign(const TMlrHtmlBasedTemplateVariable& aSource) { *this = aSource; }
    // Every text and the choices empty, the kind string; the id stays.
    void Reset();
    // "color", "bool", "enum", "int", "string", "libpicture" or "memo".
    QString GetKindAsString() const;
    // Any case; any other text is a string.
    void SetKindFromString(const QString& aKind);
    // The keys of a "var_" section, each empty when missing.
    void LoadFromIni(const mlr::ini::IniFile& anIni, const QString& aSection);
    // The nine keys in their order: name, name.de, name.fr, description, description.de,
    // description.fr, default, kind, values.
    void SaveToIni(mlr::ini::IniFile& anIni, const QString& aSection) const;
    QString EnumValuesText() const { return FEnumValues.join(QLatin1Char('|')); }
};

class TMlrHtmlBasedTemplateVariableList {
public:
    TMlrHtmlBasedTemplateVariableList() = default;
    TMlrHtmlBasedTemplateVariableList(const TMlrHtmlBasedTemplateVariableList&) = delete;
    TMlrHtmlBasedTemplateVariableList& operator=(const TMlrHtmlBasedTemplateVariableList&) = delete;

    // In file order; the list owns them.
    std::vector<std::unique_ptr<TMlrHtmlBasedTemplateVariable>> FItems;

    int Count() const { return static_cast<int>(FItems.size()); }
    TMlrHtmlBasedTemplateVariable& Item(int anIndex) { return *FItems.at(static_cast<size_t>(anIndex)); }
    const TMlrHtmlBasedTemplateVariable& Item(int anIndex) const { return *FItems.at(static_cast<size_t>(anIndex)); }
    // Appends a new variable and returns it.
    TMlrHtmlBasedTemplateVariable& Add(const QString& anId);
    void Delete(int anIndex) { FItems.erase(FItems.begin() + anIndex); }
    // The index of the variable whose id equals anId without regard to case (Unicode case
    // folding); -1 when none.
    int FindById(const QString& anId) const;

    void Assign(const TMlrHtmlBasedTemplateVariableList& aSource);
    void Reset() { FItems.clear(); }
    // Every section whose name starts with "var_" in any case, in file order; the id is the
    // rest of the name as written.
    void LoadFromIni(const mlr::ini::IniFile& anIni);
    // Erases every "var_" section and writes one per variable, in list order, keeping the
    // "extra" value of the section the variable had before (its id matched without regard
    // to case).
    void SaveToIni(mlr::ini::IniFile& anIni) const;
};

// --- Scripts --------------------------------------------------------------------------------

class TMlrHtmlBasedTemplateScripts {
public:
    // File name to text.
    QMap<QString, QString> FScripts;
    // The names whose file began with a byte-order mark when loaded: they keep one.
    QSet<QString> FByteOrderMarks;

    void Assign(const TMlrHtmlBasedTemplateScripts& aSource) { *this = aSource; }
    void Reset();
    // Every regular file directly in the folder (hidden ones too) whose name contains
    // ".pas.", decoded by its byte-order mark, else as UTF-8, else as windows-1252.
    void LoadFromFolder(const QString& aFolder);
    // Writes every script as UTF-8, then deletes the ".pas." files of the folder the model
    // no longer holds. Raises EFileError, before writing anything, for a name that isn't a
    // plain file name containing ".pas.".
    void SaveToFolder(const QString& aFolder) const;
    // Raises EFileError naming the first script name that SaveToFolder would refuse.
    void CheckNames() const;
    // The two halves of SaveToFolder, for a caller that writes more in between.
    void WriteToFolder(const QString& aFolder) const;
    void DeleteRemovedFromFolder(const QString& aFolder) const;
};

// --- Assets ---------------------------------------------------------------------------------

struct TMlrHtmlBasedTemplateAssetsFileItem {
    QString sName;
    // The full path on disk with "/"; folders end with "/".
    QString sFullPath;
    bool isFolder = false;
    // The items inside a folder, sorted by the bytes of their names.
    std::vector<TMlrHtmlBasedTemplateAssetsFileItem> children;
};

enum class TMlrHtmlBasedTemplateAssetsActionKind { akAddFile, akDeleteFile, akMoveFile, akRenameFile, akUpdateFile };

// One change to the assets folder. Places are relative to the template folder and begin
// with the "assets" folder, as in "\assets\css\site.css" ("\" reads as "/"; a leading
// delimiter is optional); folders may end with a delimiter.
struct TMlrHtmlBasedTemplateAssetsAction {
    TMlrHtmlBasedTemplateAssetsActionKind kind = TMlrHtmlBasedTemplateAssetsActionKind::akAddFile;
    QString path;
    bool is_folder = false;
    QString added_FilePath;      // the file copied in; empty: a new empty file or folder
    QString moved_NewPath;       // a place
    QString updated_ContentPath; // the file holding the new content
    QString renamed_NewFileName; // a place
};

class TMlrHtmlBasedTemplateAssets {
public:
    // The assets folder as loaded: one top item for "assets" when it exists, none otherwise.
    std::vector<TMlrHtmlBasedTemplateAssetsFileItem> FFileTree;
    // In the order the user made them; SaveToFolder takes each one off once applied.
    std::vector<TMlrHtmlBasedTemplateAssetsAction> FActionList;

    // Copies nothing: the queue and the tree belong to the folder they were made for.
    void Assign(const TMlrHtmlBasedTemplateAssets&) {}
    void Reset();
    // Clears the actions and walks "assets" of the template folder; folders reached through
    // a symbolic link are listed but not entered.
    void LoadFromFolder(const QString& aTemplateFolder);
    // Applies the actions in order; nothing when the template folder doesn't exist. Raises
    // EFileError naming the path when one fails; the actions applied before stay applied
    // (and off the queue).
    void SaveToFolder(const QString& aTemplateFolder);
    // Raises EFileError naming the first place of an action that isn't inside the
    // template's "assets" folder.
    void CheckPlaces(const QString& aTemplateFolder) const;

private:
    void Apply(const QString& aTemplateFolder, const TMlrHtmlBasedTemplateAssetsAction& anAction) const;
};

// --- The template -------------------------------------------------------------------------

class TMlrHtmlBasedTemplate {
public:
    TMlrHtmlBasedTemplate();
    ~TMlrHtmlBasedTemplate();
    TMlrHtmlBasedTemplate(const TMlrHtmlBasedTemplate&) = delete;
    TMlrHtmlBasedTemplate& operator=(const TMlrHtmlBasedTemplate&) = delete;

    TMlrHtmlBasedTemplateAssets FAssets;
    TMlrHtmlBasedTemplateGlobalSettings FGlobalSettings;
    TMlrHtmlBasedTemplateVariableList FVariableList;
    TMlrHtmlBasedTemplateScripts FScripts;

    void Assign(const TMlrHtmlBasedTemplate& aSource);
    void Reset();
    // Resets; when the file exists, reads the settings and variables from it, then the
    // assets and the scripts from its folder.
    void LoadFromIniFile(const QString& anIniFilePath);
    // Checks every value, script name and asset place first (a value with a line break, a
    // bad name or a place outside "assets" is refused and nothing is written); then writes
    // the four config keys and the variable sections into the file's text as it was,
    // applies the asset actions, writes the scripts and the file, and deletes the scripts
    // the model no longer holds.
    void SaveToIniFile(const QString& anIniFilePath);
};
