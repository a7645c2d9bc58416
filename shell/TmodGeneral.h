#pragma once
// The general action module: every user command and the project life cycle. The console
// build run creates it without owner; the GUI run after the main window.
#include "editor/MlrEditorComponents.h"
#include "platform/events/MlrEvent.h"
#include "platform/richtext/RichStyle.h"

#include <QString>
#include <QStringList>
#include <vector>

class QAction;

class TmodGeneral {
public:
    TmodGeneral();
    ~TmodGeneral();
    TmodGeneral(const TmodGeneral&) = delete;
    TmodGeneral& operator=(const TmodGeneral&) = delete;

    // Finishes the module's set-up once the global objects exist.
    void _DoFinishLoading();
    // Opens a project; true when it is open. Reports why it could not through the
    // notification service.
    bool OpenProject(const QString& aFileName, bool alreadyClosed, bool applyMigrations);
    // Asks whether a modified project may be closed (saving it first on Yes).
    bool CanCloseCurrentProject();
    bool SaveCurrentProject();

    // The style set of the open project, which its topics and its generation use: reset at
    // start-up and for a new project, loaded when a project opens, stored before a save.
    mlr::richtext::RichStyle RVStyleTemplates;
    // The HTML importer and the office converter of the editor services, published to them
    // with the style set while the module lives.
    TMlrHtmlViewImporter RVHTMLViewImporter;
    TMlrOfficeConverter RVOfficeConverter;

    // The action list: commands found by their object name (nullptr for none).
    QAction* FindAction(const QString& aName) const;
    std::vector<QAction*> ActionList;

    // Topic history: ids visited before (last on top) and after the current one; set while
    // a back or forward command moves the focus, so that the move is not recorded.
    QStringList HistoryPrevious;
    QStringList HistoryNext;
    bool IsHistoryAction = false;

private:
    void DoOnBeforeProjectNew();
    void DoOnAfterProjectOpen();
    void DoOnBeforeProjectSave();
    mlr::events::ConnectionGroup FSubscriptions;
    TMlrEditorComponents FEditorComponents;
};

extern TmodGeneral* modGeneral;
