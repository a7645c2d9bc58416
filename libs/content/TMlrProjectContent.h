#pragma once
// The project's content objects (the projects, builds, templates, topics, keywords, library
// items, status, styles and tags objects and the project's own key/value store), owned in one
// place: the program's start-up makes one TMlrProjectContent when its data modules exist and
// frees it at the end.
//
// Each object is also reachable by its global name (MlrProjects, MlrTopics, ...). Those names
// stay because the templates' scripts and the content objects themselves reach one another
// by them; they are non-owning aliases, set when an object is made and cleared when it goes.
//
// The objects are made and freed one at a time, by class name, because the loader's orders
// interleave them with the editor's objects (the editor helper reads the topics, so it is made
// after them and freed before them).
//
// It is the connection module's pending contents (the library items' and the topics' while
// they exist): the start-up hands it to the module.

#include "libs/content/IMlrBuildInclusionRule.h"
#include "libs/data/IMlrPendingContents.h"
#include "libs/content/MlrContentObjects.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class TMlrProjectContent : public IMlrPendingContents {
public:
    TMlrProjectContent();
    // Frees what is left, in the order the loader frees them.
    ~TMlrProjectContent() override;
    TMlrProjectContent(const TMlrProjectContent&) = delete;
    TMlrProjectContent& operator=(const TMlrProjectContent&) = delete;

    // Makes the object of that class ("TMlrProjects", ...) and sets its global name; one that
    // works on a client table gets its own clone of it from the data connection. False, making
    // nothing, for a class that isn't one of the content objects.
    bool Create(const char* aClassName);
    // Frees the object of that class and clears its global name; nothing when it doesn't exist.
    void Free(const char* aClassName);

    void ApplyPendingLibraryItemContents() override;
    void ApplyPendingTopicContents() override;

private:
    struct Slot {
        const char* className;
        std::function<void()> create;
        std::function<void()> free;
    };
    // One object: its class name, its owner and its global name.
    template <class T>
    struct Owned {
        const char* className;
        std::unique_ptr<T>& owner;
        T*& name;
    };
    template <class T>
    void Add(Owned<T> anObject, std::type_identity_t<std::function<T*()>> aMake);
    // The objects that work on one client table, each on a clone of its own.
    template <class... T>
    void AddOn(const char* aTable, Owned<T>... someObjects);
    const Slot* Find(const char* aClassName) const;

    // The topics object's inclusion rule: the build tags object's while it exists (the two
    // are made and freed apart), every topic taken without it.
    class TBuildTagsRule : public IMlrBuildInclusionRule {
    public:
        explicit TBuildTagsRule(std::unique_ptr<TMlrBuildsTagsEx>& aTags) : FTags(aTags) {}
        bool IsTopicIncludedInBuild(const QString& aTopicId, const QString& aBuildId) override;

    private:
        std::unique_ptr<TMlrBuildsTagsEx>& FTags;
    };

    std::vector<Slot> FSlots; // in the order the objects are freed
    std::unique_ptr<TMlrMeta> FMeta;
    std::unique_ptr<TMlrProjects> FProjects;
    std::unique_ptr<TMlrProjectsEx> FProjectsEx;
    std::unique_ptr<TMlrProjectsMeta> FProjectsMeta;
    std::unique_ptr<TMlrProjectsMetaEx> FProjectsMetaEx;
    std::unique_ptr<TMlrBuilds> FBuilds;
    std::unique_ptr<TMlrBuildsEx> FBuildsEx;
    std::unique_ptr<TMlrBuildsMeta> FBuildsMeta;
    std::unique_ptr<TMlrBuildsMetaEx> FBuildsMetaEx;
    std::unique_ptr<TMlrBuildsTags> FBuildsTags;
    std::unique_ptr<TMlrBuildsTagsEx> FBuildsTagsEx;
    std::unique_ptr<TMlrTemplates> FTemplates;
    std::unique_ptr<TMlrTemplatesEx> FTemplatesEx;
    std::unique_ptr<TMlrTopics> FTopics;
    std::unique_ptr<TMlrTopicsEx> FTopicsEx;
    std::unique_ptr<TMlrTopicsContent> FTopicsContent;
    std::unique_ptr<TMlrTopicsMeta> FTopicsMeta;
    std::unique_ptr<TMlrTopicsTags> FTopicsTags;
    std::unique_ptr<TMlrKeywords> FKeywords;
    std::unique_ptr<TMlrTopicsKeywords> FTopicsKeywords;
    std::unique_ptr<TMlrLibraryItems> FLibraryItems;
    std::unique_ptr<TMlrLibraryItemsEx> FLibraryItemsEx;
    std::unique_ptr<TMlrLibraryItemsCache> FLibraryItemsCache;
    std::unique_ptr<TMlrLibraryItemsMeta> FLibraryItemsMeta;
    std::unique_ptr<TMlrStatus> FStatus;
    std::unique_ptr<TMlrStyles> FStyles;
    std::unique_ptr<TMlrTags> FTags;
    TBuildTagsRule FBuildTagsRule{FBuildsTagsEx};
};
