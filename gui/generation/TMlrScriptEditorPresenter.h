#pragma once
// What the script editor window does, without widgets: the script being written (through a
// small editor interface), its file, the template-edit mode with its name rules, building
// and running through a script host of its own, loading and saving through the shared file
// dialogs, the scripts gallery and the message list.
//
// The window binds its code editor, list and buttons to it; tests drive it with a plain
// editor of their own. Questions and error messages go through seams that default to the
// user notification service.
#include "libs/core/MlrService.h"
#include "libs/generation/IMlrCliServiceScripter.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class IMlrCliOptionsSettings;
class IMlrCliServiceStrings;
class IMlrCliServiceUserNotification;
class TMlrGeneratorInfo;
namespace mlr::forms {
class TMlrFileDialog;
}

// True when no other script of the template has that name.
using TScriptEditorCheckUniqueName = std::function<bool(const QString& aScriptName)>;

// The code editor as the presenter sees it. Lines and columns count from 1.
class IMlrScriptEditorControl {
public:
    virtual ~IMlrScriptEditorControl() = default;
    virtual QString Text() const = 0;
    virtual void SetText(const QString& aText) = 0;
    virtual bool Modified() const = 0;
    virtual void SetUnmodified() = 0;
    virtual void Caret(int& aLine, int& aColumn) const = 0;
    virtual void SetCaret(int aLine, int aColumn) = 0;
};

// One line of the scripts gallery: a separator with its caption, or a script whose full
// path is kept in a string object of the strings service.
struct TMlrScriptGalleryEntry {
    QString Caption;
    bool Separator = false;
    TMlrStrObj* Path = nullptr;
};

class TMlrScriptEditorPresenter {
public:
    explicit TMlrScriptEditorPresenter(IMlrScriptEditorControl& anEditor);
    ~TMlrScriptEditorPresenter();
    TMlrScriptEditorPresenter(const TMlrScriptEditorPresenter&) = delete;
    TMlrScriptEditorPresenter& operator=(const TMlrScriptEditorPresenter&) = delete;

    // The seams. AskSave answers the save question with mrYes, mrNo or mrCancel (anything
    // else counts as Cancel); ShowError shows an error message.
    std::function<int(const QString& aQuestion)> AskSave;
    std::function<void(const QString& aMessage)> ShowError;
    // The message list: one call per new line, one when it is emptied.
    std::function<void(const QString& aLine)> OnMessageAdded;
    std::function<void()> OnMessagesCleared;
    // The shared file dialogs; unset, the presenter uses dialogs of its own.
    mlr::forms::TMlrFileDialog* OpenDialog = nullptr;
    mlr::forms::TMlrFileDialog* SaveDialog = nullptr;
    // The text of the name box (template-edit mode).
    std::function<QString()> NameBoxText;

    const QStringList& Messages() const { return FMessages; }
    QString CurrentFileName() const { return FCurrentFileName; }
    bool TemplateEditMode() const { return FTemplateEditMode; }
    void SetTemplateEditMode(bool aValue) { FTemplateEditMode = aValue; }
    // Template-edit mode on the caller's name and content: the text goes into the editor,
    // caret at the start, not modified.
    void StartTemplateEdit(const QString& aScriptName, const QString& aScriptContent,
                           TScriptEditorCheckUniqueName aCheckUniqueNameMethod);
    QString TemplateScriptName() const { return FTemplateScriptName; }
    QString TemplateScriptContent() const { return FTemplateScriptContent; }

    // "begin", a line of two blanks, "end."; caret at line 2, column 1; no file.
    void NewScript();
    // May the script be left (New, Load, a gallery script, closing)? Template-edit mode
    // checks the name only when closing with OK; stand-alone asks to save a modified script.
    bool ModifiedCheck(bool aClosingWithOk);
    // The message that refuses a template script name (trimmed first), empty for a valid one.
    QString NameError(const QString& aScriptName) const;
    // Compiles the editor's text and lists the messages; true when it compiled.
    bool Build();
    // Builds, then runs; true when both succeeded.
    bool Run();
    // After the modified check, the open dialog chooses a file that is then loaded.
    bool Load();
    // Loads the file as the current one, not modified; tells the user when it can't.
    bool LoadFile(const QString& aPath);
    // Stand-alone and modified only (otherwise true at once): writes the text to the
    // current file, asking for one through the save dialog when there is none. False when
    // nothing was written.
    bool Save();
    // The gallery as it is now: the system scripts, then the user scripts.
    std::vector<TMlrScriptGalleryEntry> Gallery();
    // A gallery script chosen: after the modified check, loaded as the current file.
    bool OpenGalleryScript(const QString& aPath);

    // The file dialog filter of scripts.
    static QString ScriptFilter();
    // The message line of a compile or run message.
    static QString MessageLine(const TMlrScriptMessage& aMessage);

    IMlrCliServiceScripter_Pax* Scripter() const { return FSvcScripter.get(); }
    TMlrGeneratorInfo* GeneratorInfo() const { return FDummyGeneratorInfo; }

private:
    void ClearMessages();
    void AddMessage(const QString& aLine);
    void AddScriptMessages(const TMlrScriptMessageList& aMessages);
    void Error(const QString& aMessage);
    // Sets the dialog up for scripts; the caller keeps its state to put back.
    void PrepareDialog(mlr::forms::TMlrFileDialog& aDialog) const;
    // The name the script is compiled under: a template page keeps its own name so its
    // islands compile as a page.
    QString ModuleName() const;

    IMlrScriptEditorControl& FEditor;
    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
    std::shared_ptr<IMlrCliServiceScripter_Pax> FSvcScripter;
    std::shared_ptr<IMlrCliServiceStrings> FSvcStrings;
    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;
    TMlrGeneratorInfo* FDummyGeneratorInfo = nullptr;
    mlr::events::Connection FPrintConnection;
    QString FCurrentFileName;
    bool FTemplateEditMode = false;
    QString FTemplateScriptName;
    QString FTemplateScriptContent;
    TScriptEditorCheckUniqueName FTemplateCheckUniqueNameMethod;
    QStringList FMessages;
    std::unique_ptr<mlr::forms::TMlrFileDialog> FOwnOpenDialog;
    std::unique_ptr<mlr::forms::TMlrFileDialog> FOwnSaveDialog;
};
