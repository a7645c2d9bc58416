/*
 * Keeps one event object for each kind of notification about projects, topics, library items and
 * settings, and hands it out by reference. Code that subscribes and code that raises an event
 * therefore meet at the same object, without knowing each other. The class adds no logic of its
 * own: the template arguments fix what a handler receives, and the objects live as long as the
 * service.
 */
#pragma once
#include "libs/core/IMlrCliServiceEvents.h"

namespace mlr::di { class Container; }

class TMlrCliServiceEvents : public TMlrService, public IMlrCliServiceEvents {
public:
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceEvents"); }

    /* The accessors return references to the fields. Keep the result as a reference too, since a
       handler added to a copy would not be on the service's own event. */
    TMlrEventProc<>& OnActiveDictionariesChange() override { return FOnActiveDictionariesChange; }
    TMlrEventProc<QObject*, QString>& OnAddWordToKeywords() override { return FOnAddWordToKeywords; }
    /* The project events carry no arguments, so a handler has to get the project's state from
       elsewhere. */
    TMlrEventProc<>& OnAfterProjectClose() override { return FOnAfterProjectClose; }
    TMlrEventProc<>& OnAfterProjectNew() override { return FOnAfterProjectNew; }
    TMlrEventProc<>& OnAfterProjectOpen() override { return FOnAfterProjectOpen; }
    TMlrEventProc<>& OnAfterProjectSave() override { return FOnAfterProjectSave; }
    TMlrEventProc<QObject*, QString>& OnAutoCompletionNeeded() override { return FOnAutoCompletionNeeded; }
    TMlrEventProc<>& OnBeforeProjectClose() override { return FOnBeforeProjectClose; }
    TMlrEventProc<>& OnBeforeProjectNew() override { return FOnBeforeProjectNew; }
    TMlrEventProc<>& OnBeforeProjectOpen() override { return FOnBeforeProjectOpen; }
    TMlrEventProc<>& OnBeforeProjectSave() override { return FOnBeforeProjectSave; }
    TMlrEventProc<QStringList>& OnLibraryItemCacheDeletionNeeded() override { return FOnLibraryItemCacheDeletionNeeded; }
    TMlrEventProc<QStringList>& OnLibraryItemCacheInvalidationNeeded() override { return FOnLibraryItemCacheInvalidationNeeded; }
    TMlrEventProc<QString, QString>& OnLibraryItemCaptionChanged() override { return FOnLibraryItemCaptionChanged; }
    TMlrEventProc<>& OnLocalizationNeeded() override { return FOnLocalizationNeeded; }
    TMlrEventProc<>& OnProjectModificationChanged() override { return FOnProjectModificationChanged; }
    TMlrEventProc<>& OnProjectNameChanged() override { return FOnProjectNameChanged; }
    TMlrEventProc<>& OnSettingsChanged() override { return FOnSettingsChanged; }
    TMlrEventProc<>& OnStyleTemplatesChanged() override { return FOnStyleTemplatesChanged; }
    /* The editor travels as a plain QObject pointer, which says nothing about ownership or how
       long the object lives. */
    TMlrEventProc<QObject*>& OnTopicEditorReady() override { return FOnTopicEditorReady; }
    /* The one event of type TMlrEventVarProc; the others use TMlrEventProc. */
    TMlrEventVarProc<QObject*>& OnTopicEditorRvEditorNeeded() override { return FOnTopicEditorRvEditorNeeded; }
    /* Footer, header, kind and visibility events share one signature, so returning the wrong field
       here would still compile. */
    TMlrEventProc<QString, int, int>& OnTopicFooterKindChanged() override { return FOnTopicFooterKindChanged; }
    TMlrEventProc<QString, int, int>& OnTopicHeaderKindChanged() override { return FOnTopicHeaderKindChanged; }
    TMlrEventProc<QString, QString, QString>& OnTopicHelpIdChanged() override { return FOnTopicHelpIdChanged; }
    TMlrEventProc<QString, int, int>& OnTopicKindChanged() override { return FOnTopicKindChanged; }
    TMlrEventProc<QString, int, int>& OnTopicVisibilityChanged() override { return FOnTopicVisibilityChanged; }

private:
    /* Each field's type has to match the reference its accessor returns, and that has to match the
       interface. A new event needs all three. */
    TMlrEventProc<> FOnActiveDictionariesChange;
    TMlrEventProc<QObject*, QString> FOnAddWordToKeywords;
    TMlrEventProc<> FOnAfterProjectClose;
    TMlrEventProc<> FOnAfterProjectNew;
    TMlrEventProc<> FOnAfterProjectOpen;
    TMlrEventProc<> FOnAfterProjectSave;
    TMlrEventProc<QObject*, QString> FOnAutoCompletionNeeded;
    TMlrEventProc<> FOnBeforeProjectClose;
    TMlrEventProc<> FOnBeforeProjectNew;
    TMlrEventProc<> FOnBeforeProjectOpen;
    TMlrEventProc<> FOnBeforeProjectSave;
    TMlrEventProc<QStringList> FOnLibraryItemCacheDeletionNeeded;
    TMlrEventProc<QStringList> FOnLibraryItemCacheInvalidationNeeded;
    TMlrEventProc<QString, QString> FOnLibraryItemCaptionChanged;
    TMlrEventProc<> FOnLocalizationNeeded;
    TMlrEventProc<> FOnProjectModificationChanged;
    TMlrEventProc<> FOnProjectNameChanged;
    TMlrEventProc<> FOnSettingsChanged;
    TMlrEventProc<> FOnStyleTemplatesChanged;
    TMlrEventProc<QObject*> FOnTopicEditorReady;
    TMlrEventVarProc<QObject*> FOnTopicEditorRvEditorNeeded;
    TMlrEventProc<QString, int, int> FOnTopicFooterKindChanged;
    TMlrEventProc<QString, int, int> FOnTopicHeaderKindChanged;
    TMlrEventProc<QString, QString, QString> FOnTopicHelpIdChanged;
    TMlrEventProc<QString, int, int> FOnTopicKindChanged;
    TMlrEventProc<QString, int, int> FOnTopicVisibilityChanged;
};

void RegisterMlrCliServiceEvents(mlr::di::Container& c);
