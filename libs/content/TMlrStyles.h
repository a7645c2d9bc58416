#pragma once
// The project's style set: the named paragraph and character style templates that every
// topic of the project refers to. They live in one rich-text style object (the action
// module's); this object fills it from the project, stores it back and gives it the
// default set.
//
// Storage: the project meta key "StyleTemplates", a list value whose items are the lines of
// the set's INI form under the section "Styles" (RichStyleTemplates.h). The default set is
// the style file "default.mls" of the user styles folder, else of the program's styles
// folder, else the rich-text layer's 44 built-in templates. A style file that exists but
// can't be read, or holds no template, is passed over (with a debug-log line) for the next
// source, so a damaged file never ends the start-up.
//
// A stored value that isn't in this form (a project of another version) loads the default
// set and is left in the project as it is: saving writes the set only once it has been
// changed (NotifyStyleTemplatesChange) or reset for a new project, so opening and saving
// never destroys a set this version can't read.

#include <QString>
#include <memory>

class IMlrCliOptionsSettings;
class IMlrCliServiceDebugLogging;
class IMlrCliServiceEvents;

namespace mlr::richtext {
class RichStyle;
}

class TMlrStyles {
public:
    // Resolves the settings options and the events service.
    TMlrStyles();

    // Replaces the style object's templates with the open project's set (the default set
    // when the project holds none); fires OnStyleTemplatesChanged, twice when the default
    // set was used (once from the reset).
    void LoadFromProject(mlr::richtext::RichStyle* aStyle);
    // Stores the style object's templates as the open project's set.
    void SaveToProject(mlr::richtext::RichStyle* aStyle);
    // Replaces the templates with the default set; nothing for a null style object. Fires
    // OnStyleTemplatesChanged when asked, also when loading failed.
    void ResetStyleTemplates(mlr::richtext::RichStyle* aStyle, bool doNotify);
    // Makes the style file's set the project's ("Change Styles"): the text keeps its styles
    // by name. An empty message when done; otherwise what the author is told, the set
    // unchanged.
    QString ChangeToStyleFile(mlr::richtext::RichStyle* aStyle, const QString& aFile);
    // Fires OnStyleTemplatesChanged (the sender is not passed on).
    void NotifyStyleTemplatesChange(const void* Sender);

    // The default style file of a styles folder (ending with "/").
    static QString DefaultStyleFile(const QString& aFolder);

private:
    void Fire();
    QString StoredValue() const;

    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
    std::shared_ptr<IMlrCliServiceEvents> FSvcEvents;
    // The open project holds a set in another form, to be kept until the set changes.
    bool FKeepStoredSet = false;
};

extern TMlrStyles* MlrStyles;
