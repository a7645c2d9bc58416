#pragma once
// The windows that open from the topic editor frame, as the frame sees them: the dialogs
// (auto-completion, library item, library import) fill their factories in as they arrive,
// the dictionaries give the spell checker. Without a factory the frame skips what it would
// have asked for: no window shows, nothing is misspelled. Tests give their own.
#include "libs/editor/IMlrSpellChecker.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

// The auto-completion pop-up: shows the choices for the typed text and calls back with the
// chosen one.
enum TwinAutoCompletionMode { amInsertTopicLink, amInsertLibraryItem, amInsertHyperlink };
struct TwinAutoCompletionAction {
    TwinAutoCompletionMode Mode = amInsertTopicLink;
    QString Id;
    QString Text;
};
class IMlrAutoCompletionWindow {
public:
    virtual ~IMlrAutoCompletionWindow() = default;
    virtual void ShowAutoCompleteFor(QWidget* anEditor, const QString& aTypedText,
                                     const std::function<void(const TwinAutoCompletionAction&)>& aCallback) = 0;
};

// The library item dialog: true when the user confirmed it.
class IMlrLibraryItemWindow {
public:
    virtual ~IMlrLibraryItemWindow() = default;
    virtual bool EditLibraryItem(const QString& aLibraryItemId) = 0;
};

// The library import dialog for dropped files: true when confirmed; LastImportedIds the
// items it made, in order.
class IMlrLibraryImportWindow {
public:
    virtual ~IMlrLibraryImportWindow() = default;
    virtual bool ShowImportForFiles(const QStringList& aFiles) = 0;
    virtual QStringList LastImportedIds() const = 0;
};

struct TMlrTopicEditorFactories {
    std::function<std::unique_ptr<IMlrAutoCompletionWindow>()> AutoCompletion;
    std::function<std::unique_ptr<IMlrLibraryItemWindow>()> LibraryItem;
    std::function<std::unique_ptr<IMlrLibraryImportWindow>()> LibraryImport;
    // The one spell checker (null: nothing is misspelled).
    std::function<IMlrSpellChecker*()> Dictionaries;
};

// The program's factories; the windows fill theirs in as they arrive.
TMlrTopicEditorFactories& TopicEditorFactories();
