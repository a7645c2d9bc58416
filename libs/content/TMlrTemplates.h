#pragma once
// Documentation templates on disk: <root>/<kind>/<template folder>/ with an optional
// "template.info" (section "config" and one "var_<id>" section per template variable).
// TMlrTemplates scans the program's and the user's template roots, merges the variables a
// template inherits from its parent of the same kind, builds the category hierarchy of the
// galleries and finds templates by name and the default template of a kind.
// TMlrTemplatesEx adds the lookups by folder and the copy-and-merge step that makes one
// effective template folder out of a template and its parent.
//
// Folder listings are sorted by the bytes of their UTF-8 names before anything is taken
// from them, so the first-match rules don't depend on the file system's listing order.
// Template folders are full paths with "/" and no trailing delimiter.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class IMlrCliOptionsSettings;

struct TMlrTemplateVariableInfo {
    QString id;
    QString name;
    QString name_de;
    QString name_fr;
    QString kind;
    QString default_;
    QString values; // "|"-separated choices
    QString description;
    QString description_de;
    QString description_fr;
    QString extra;
    bool operator==(const TMlrTemplateVariableInfo&) const = default;
};
using TMlrTemplateVariableInfoArray = std::vector<TMlrTemplateVariableInfo>;

struct TMlrTemplateInfo {
    QString category;
    QString name;
    QString folder;
    QString kind;
    QString extension;
    QString inherits;
    bool standard = false; // found under the program's template root
    TMlrTemplateVariableInfoArray variables; // sorted by name
};
using TMlrTemplateInfoArray = std::vector<TMlrTemplateInfo>;

struct TMlrTemplateHierarchy {
    QString name;
    QString folder;
    QString kind;
    QString extension;
    QString inherits;
    std::vector<TMlrTemplateHierarchy> subtemplates;
};
using TMlrTemplateHierarchyArray = std::vector<TMlrTemplateHierarchy>;

enum class TMlrTemplateGroup { tgCode, tgHtml, tgReport };
TMlrTemplateGroup GetTemplateGroup(const TMlrTemplateInfo& aTemplate);

// What template discovery needs of the generators; generation fills these in.
struct TMlrTemplateSeams {
    // Appends the generator's own variables for a template of the kind (the generator
    // class's AddCustomVariables); unset: none.
    std::function<void(const QString& aKind, TMlrTemplateVariableInfoArray& aVariables)> addCustomVariables;
};
TMlrTemplateSeams& TemplateSeams();

class TMlrTemplates {
public:
    // Roots from the settings service of the container; rescans whenever the user template
    // folder setting changes.
    TMlrTemplates();
    // Fixed roots (tests, tools).
    TMlrTemplates(const QString& aSystemRoot, const QString& aUserRoot);
    ~TMlrTemplates();
    TMlrTemplates(const TMlrTemplates&) = delete;
    TMlrTemplates& operator=(const TMlrTemplates&) = delete;

    void UpdateTemplateList();
    TMlrTemplateInfoArray GetTemplateList() const { return FTemplateList; }
    TMlrTemplateHierarchyArray GetTemplateCategoryHierarchy() const { return FHierarchy; }
    // First template whose name and kind equal the given ones (case ignored); an empty
    // record when none.
    TMlrTemplateInfo GetTemplateFromName(const QString& aName, const QString& aKind) const;
    // The template of the kind whose folder is named "default" or "c-consts" (case
    // ignored), else the kind's first template; an empty record when the kind has none.
    TMlrTemplateInfo GetDefaultTemplateFor(const QString& aKind) const;

    QString SystemRoot() const;
    QString UserRoot() const;

private:
    void ScanDirectory(const QString& aRoot, const QString& aKind);
    const TMlrTemplateInfo* FindTemplate(const QString& aName, const QString& aKind) const;
    void UpdateVariables();
    void CreateTemplateHierarchy();

    std::shared_ptr<IMlrCliOptionsSettings> FSettings;
    QString FSystemRoot, FUserRoot; // used without settings
    TMlrTemplateInfoArray FTemplateList;
    TMlrTemplateHierarchyArray FHierarchy;
};

class TMlrTemplatesEx {
public:
    explicit TMlrTemplatesEx(TMlrTemplates* aTemplates = nullptr) : FTemplates(aTemplates) {}
    // The template whose folder equals the given one (trailing delimiters ignored, exact
    // comparison); an empty record when none.
    TMlrTemplateInfo GetTemplateInfoFromPath(const QString& aPath) const;
    QString GetTemplateKindFromPath(const QString& aPath) const;
    // The last element of the path (one trailing delimiter dropped).
    static QString GetTemplateRawNameFromPath(const QString& aPath);
    // Copies the template's folder tree into the target (creating it) and merges the
    // template's "template.info" keys over those the target had: its values win, keys only
    // the target had survive. False on any failure (logged).
    bool CopyAndMergeTemplateToFolder(const TMlrTemplateInfo& aTemplate, const QString& aFolder) const;

private:
    TMlrTemplates* Templates() const;
    TMlrTemplates* FTemplates;
};

// The global instances (TMlrProjectContent owns them).
extern TMlrTemplates* MlrTemplates;
extern TMlrTemplatesEx* MlrTemplatesEx;
