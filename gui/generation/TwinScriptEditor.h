#pragma once
// "Script authoring and execution": a code window that writes, loads, saves, builds and
// runs scripts against the open project, or, through EditTemplateScript, edits one script
// of a template for the template editor. Its logic is TMlrScriptEditorPresenter; this
// window binds the code editor (QScintilla), the message list and the actions to it.
//
// Stand-alone windows are opened by the action module without modality and delete
// themselves when closed. This library sits below the shell: the shared dialogs and the
// program's help come through ScriptEditorHooks(), filled by whoever opens the window.
#include "gui/generation/TMlrScriptEditorPresenter.h"
#include "gui/generation/TMlrApprovedCloseForm.h"

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class QsciLexer;
class QsciScintilla;

struct TwinScriptEditorHooks {
    mlr::forms::TMlrFileDialog* openDialog = nullptr;
    mlr::forms::TMlrFileDialog* saveDialog = nullptr;
    // The program's help at a help context.
    std::function<void(int aHelpContext)> showHelp;
};
TwinScriptEditorHooks& ScriptEditorHooks();

class TwinScriptEditor : public TMlrApprovedCloseForm {
    Q_OBJECT
public:
    explicit TwinScriptEditor(QWidget* anOwner = nullptr);
    ~TwinScriptEditor() override;

    // Template-edit mode on the name and content, shown modally. With the result OK the
    // two receive the edited name and text.
    int EditTemplateScript(QString& aScriptName, QString& aScriptContent, TScriptEditorCheckUniqueName aCheckUniqueNameMethod);

    TMlrScriptEditorPresenter& Presenter() { return *FPresenter; }
    // The lexer the editor uses now ("Pascal" or "HTML").
    QString LexerLanguage() const;
    // Rebuilds the scripts gallery as opening it does.
    void RebuildGallery();

    QsciScintilla* synEditor = nullptr;
    QListWidget* lbDebug = nullptr;
    QSplitter* Splitter = nullptr;
    QAction* actnScriptNew = nullptr;
    QAction* actnScriptLoad = nullptr;
    QAction* actnScriptSave = nullptr;
    QAction* actnScriptBuild = nullptr;
    QAction* actnScriptRun = nullptr;
    QAction* actnScriptHelp = nullptr;
    QMenu* mnuOpenScripts = nullptr;
    QLabel* lblScriptName = nullptr;
    QLineEdit* edScriptName = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;


protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;
    bool ApproveClose(bool aWithOk) override;
    void Closed() override;
    void ShowGuardError(const QString& aMessage) override;

private:
    void FormShow();
    void ValidateNameBox();

    class TEditorControl;
    std::unique_ptr<TEditorControl> FEditorControl;
    std::unique_ptr<TMlrScriptEditorPresenter> FPresenter;
    QsciLexer* FPascalLexer = nullptr;
    QsciLexer* FHtmlLexer = nullptr;
    QAction* FNameBoxAction = nullptr;  // the tool bar's place of the name box
};
