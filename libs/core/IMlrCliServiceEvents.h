#pragma once
// The program's in-process notification hub: one multicast event per kind of
// notification. Handlers run in subscription order on the firing thread; an exception in
// a handler reaches the code that fired the event.
#include "libs/core/MlrService.h"
#include "libs/platform/events/MlrEvent.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Handlers with arguments by value.
template <class... Args>
using TMlrEventProc = mlr::events::Event<Args...>;
// Handlers given one argument by reference, which they may set.
template <class T>
using TMlrEventVarProc = mlr::events::Event<T&>;

class IMlrCliServiceEvents : public virtual IMlrService {
public:
    virtual TMlrEventProc<>& OnActiveDictionariesChange() = 0;
    // The editor control and the word.
    virtual TMlrEventProc<QObject*, QString>& OnAddWordToKeywords() = 0;
    virtual TMlrEventProc<>& OnAfterProjectClose() = 0;
    virtual TMlrEventProc<>& OnAfterProjectNew() = 0;
    virtual TMlrEventProc<>& OnAfterProjectOpen() = 0;
    virtual TMlrEventProc<>& OnAfterProjectSave() = 0;
    // The editor control and the text typed so far.
    virtual TMlrEventProc<QObject*, QString>& OnAutoCompletionNeeded() = 0;
    virtual TMlrEventProc<>& OnBeforeProjectClose() = 0;
    virtual TMlrEventProc<>& OnBeforeProjectNew() = 0;
    virtual TMlrEventProc<>& OnBeforeProjectOpen() = 0;
    virtual TMlrEventProc<>& OnBeforeProjectSave() = 0;
    // Library item ids; an empty list means every item.
    virtual TMlrEventProc<QStringList>& OnLibraryItemCacheDeletionNeeded() = 0;
    virtual TMlrEventProc<QStringList>& OnLibraryItemCacheInvalidationNeeded() = 0;
    // Library item id and new caption.
    virtual TMlrEventProc<QString, QString>& OnLibraryItemCaptionChanged() = 0;
    virtual TMlrEventProc<>& OnLocalizationNeeded() = 0;
    virtual TMlrEventProc<>& OnProjectModificationChanged() = 0;
    virtual TMlrEventProc<>& OnProjectNameChanged() = 0;
    virtual TMlrEventProc<>& OnSettingsChanged() = 0;
    virtual TMlrEventProc<>& OnStyleTemplatesChanged() = 0;
    // The topic editor's rich-text control.
    virtual TMlrEventProc<QObject*>& OnTopicEditorReady() = 0;
    // The firer passes an empty reference; a handler stores the topic editor's control in it.
    virtual TMlrEventVarProc<QObject*>& OnTopicEditorRvEditorNeeded() = 0;
    // Topic id, old value, new value.
    virtual TMlrEventProc<QString, int, int>& OnTopicFooterKindChanged() = 0;
    virtual TMlrEventProc<QString, int, int>& OnTopicHeaderKindChanged() = 0;
    virtual TMlrEventProc<QString, QString, QString>& OnTopicHelpIdChanged() = 0;
    virtual TMlrEventProc<QString, int, int>& OnTopicKindChanged() = 0;
    virtual TMlrEventProc<QString, int, int>& OnTopicVisibilityChanged() = 0;
};
