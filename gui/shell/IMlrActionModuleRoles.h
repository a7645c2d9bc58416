#pragma once
// What the action module (TmodGeneral) asks of the windows and parts built after it, one small
// interface per role. The part that plays a role hands itself (or an object over itself) to
// the module once it exists, and takes it back before it goes; the module keeps a role it
// hasn't been handed as missing: the commands that need it stay disabled or do nothing.
#include "libs/generation/TMlrGeneratorBase.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the new-project window answers: the button and, for "Create project", the title, the
// locale id of the chosen language and the lines of its table of contents.
struct TMlrNewProjectAnswer {
    enum Button { Cancel, CreateProject, CreateEmptyProject };
    Button button = Cancel;
    QString Title;
    int LanguageId = -1;
    QStringList Topics;
};

// The new-project window, shown modally by "New project"; without it the command creates an
// empty project.
class IMlrNewProjectWindow {
public:
    virtual ~IMlrNewProjectWindow() = default;
    virtual TMlrNewProjectAnswer AskNewProject() = 0;
};

// The server connection, put back on the in-process channel when "Close" has closed the project.
class IMlrServerChannel {
public:
    virtual ~IMlrServerChannel() = default;
    virtual void ResetToLibraryChannel() = 0;
};

// The generate window: shown out of log mode and modally ("Generate help"), or running one
// format at once (a generator class, a template path; empty: the build's default).
class IMlrGenerateWindow {
public:
    virtual ~IMlrGenerateWindow() = default;
    virtual void ShowGenerateWindow() = 0;
    virtual void QuickGenerate(const TMlrGeneratorBase::TMlrGeneratorClass& aClass, const QString& aTemplatePath) = 0;
};

// The library item window's creation modes, in the order of the library's add commands.
enum class TMlrLibraryItemCreation { Folder, Document, HtmlCode, Picture, ImageMap, Movie, Variable, Snippet };

// The content commands' windows: the library item window opened in a creation mode under the
// parent (the new item's id when it returned OK, empty otherwise), and the keyword
// association window over the keyword's topics (true on OK).
class IMlrContentDialogs {
public:
    virtual ~IMlrContentDialogs() = default;
    virtual QString CreateLibraryItem(TMlrLibraryItemCreation aMode, const QString& aParentId) = 0;
    virtual bool ShowKeywordAssociation(const QString& aKeywordId) = 0;
};

// The ribbon's parts the commands refresh: the header's and footer's custom-text fields
// (enabled exactly for custom text), the "all builds" button pressed with the current topic's
// build-tag buttons released, the picture controls, and the colour a colour property of the
// module was changed to (by the property's name, "CurrentParaColor").
class IMlrRibbonState {
public:
    virtual ~IMlrRibbonState() = default;
    virtual void HeaderCustomTextEnabled(bool anEnabled) = 0;
    virtual void FooterCustomTextEnabled(bool anEnabled) = 0;
    virtual void AllBuildsPressed() = 0;
    virtual void UpdatePictureInfo() = 0;
    virtual void CurrentColorsChanged(const QString& aPropertyName) = 0;
};

// An active spell-check dictionary as the spelling commands see it.
struct TMlrActiveDictionary {
    QString Name;
    int Lcid = 0;
};

// The dictionaries the spelling commands name and follow (the spell-check dictionaries' once
// they exist).
class IMlrActiveDictionarySource {
public:
    virtual ~IMlrActiveDictionarySource() = default;
    virtual QList<TMlrActiveDictionary> ActiveDictionaries() = 0;
};
