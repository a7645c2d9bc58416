#pragma once
// The content editor: a modal rich-text editor for a snippet's content or a formatted
// template field, with its own tool bars, font boxes and spelling menu. Made by its caller
// for one use.
//
// EditFile and EditStream load the document inside one editor update (the editor's styles
// reset, no style templates; the file when it exists, else the stream) and show the
// window; the result is mrOk or mrCancel. OK saves (the file through a temporary file that
// replaces it, else the stream); a failed write shows the reason and the window stays with
// the document. Another close of a modified document asks whether to save it first (Yes,
// No, Cancel); Escape is Cancel. Pictures keep their bytes in the saved document.
//
// The tool bars "Main" and "Secondary" run the action module's rich-text commands, which
// act on this editor while it has the focus (focus moving to the window's own tool bars
// keeps it served). In snippet mode the insert-hyperlink command uses the program's
// hyperlink dialog and the system-variable sub-menu is hidden; otherwise the command uses
// the rich-text pack's standard form. Every close gives the program's dialog back.
//
// Spelling goes through the dictionaries' one spell checker (TopicEditorFactories);
// without one nothing is misspelled and the menu has no suggestions.
#include "gui/editor/dialogs/TwinEditorPopupModel.h"
#include "gui/platform/forms/TMlrForm.h"

#include <functional>

class QComboBox;
class QFontComboBox;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class TMlrRichViewEdit;

class TwinEditorPopup : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinEditorPopup(QWidget* anOwner = nullptr);
    ~TwinEditorPopup() override;

    int EditFile(const QString& aDocumentFile, bool isSnippetMode);
    int EditStream(QByteArray& aDocumentStream, bool isSnippetMode);
    // Loads without showing (EditFile and EditStream run it before showing); false, with
    // the error shown, when the document can't be read: nothing is then shown or saved.
    bool LoadFile(const QString& aDocumentFile, bool isSnippetMode);
    bool LoadStream(QByteArray& aDocumentStream, bool isSnippetMode);

    bool SnippetMode() const { return FSnippetMode; }
    void SetSnippetMode(bool aValue);
    bool IsModified() const { return FModified; }

    // The font boxes' change handlers (a typed or chosen entry).
    void FontNameChanged(const QString& aText);
    void FontSizeChanged(const QString& aText);
    // What a refused font size does; a beep unless replaced.
    std::function<void()> Beep;
    // Fills RVPopupMenu for a right click at that point of the editor's viewport: the
    // spelling entries of a misspelled word there, then a separator, "Cut", "Copy" and
    // "Paste".
    void PrepareRVPopupMenu(const QPoint& aViewportPoint);
    // The menu's suggestion entries of the last PrepareRVPopupMenu.
    QList<QAction*> SuggestionActions() const { return FSuggestions; }
    // Fills the system-variable sub-menu from the project's library.
    void FillSystemVariables();

    void done(int r) override;

    TwinEditorPopupModel model;
    TMlrRichViewEdit* rvEditor = nullptr;
    QToolBar* tbMain = nullptr;
    QToolBar* tbSecondary = nullptr;
    QFontComboBox* cmbFontName = nullptr;
    QComboBox* cmbFontSize = nullptr;
    QToolButton* barBtnInsertSytemVariable = nullptr;
    QMenu* mnuSystemVariables = nullptr;
    QMenu* RVPopupMenu = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;
    void showEvent(QShowEvent* anEvent) override;

private:
    bool Load();
    bool Save();
    int Run();
    int Refused();
    void AddCommands(QToolBar* aBar, const QStringList& aNames);
    bool InBars(QWidget* aWidget) const;
    void FocusMoved(QWidget* aNow);
    void rvEditorEnter();
    void rvEditorExit();
    void rvEditorCurTextStyleChanged();
    bool rvEditorSpellingCheck(const QString& aWord) const;
    void ApplyFont(const QString& aFamily, int aHalfPoints);
    bool Served() const;

    bool FSnippetMode = false;
    bool FUpdatingFontCombo = false;
    bool FModified = false;
    bool FLoading = false;
    QList<QAction*> FSuggestions;
    QAction* FSystemVariables = nullptr;
};
