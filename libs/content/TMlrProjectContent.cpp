/*
 * Makes and frees the project's content objects by class name. The constructor makes none of them:
 * it registers a pair of create and free functions for each class in FSlots, and Create and Free
 * find the class there and run the matching function. A slot handles the owning pointer and the
 * global name together, so both change in step. The order of registration is also the order in
 * which the destructor frees what is left, so moving a line in the constructor changes the
 * teardown.
 */
#include "libs/content/TMlrProjectContent.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrLibraryItemsCache.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrStatus.h"
#include "libs/content/TMlrStyles.h"
#include "libs/content/TMlrTags.h"
#include "libs/content/TMlrTemplates.h"
#include "libs/content/TMlrTopics.h"
#include "libs/content/TMlrTopicsContent.h"
#include "libs/data/TMlrFuncBase.h"
#include "libs/data/TmodDataConnection.h"

#include <QByteArray>
#include <QString>

// The functions capture anObject by value, but it holds references to the owner member and the
// global pointer, so they act on the real ones. type_identity_t keeps aMake out of the deduction:
// T comes from anObject alone, and a plain lambda can be passed.
template <class T>
void TMlrProjectContent::Add(Owned<T> anObject, std::type_identity_t<std::function<T*()>> aMake)
{
    FSlots.push_back({anObject.className,
                      [anObject, make = std::move(aMake)] {
                          // If make() throws, neither the owner nor the global name has changed.
                          anObject.owner.reset(make());
                          anObject.name = anObject.owner.get();
                      },
                      [anObject] {
                          if (!anObject.owner)
                              return;
                          // The name still answers while the object goes: its neighbours may
                          // ask for it then.
                          anObject.owner.reset();
                          anObject.name = nullptr;
                      }});
}

// The fold over the comma operator calls Add from left to right, so the slots are registered in
// the order of the arguments.
template <class... T>
void TMlrProjectContent::AddOn(const char* aTable, Owned<T>... someObjects)
{
    (Add<T>(someObjects,
            [aTable] {
                // The clone is asked for when the object is made, not when it is registered.
                // Without a data connection the object gets a null table.
                return new T(modDataConnection ? modDataConnection->GetAPITable(QString::fromLatin1(aTable)) : nullptr);
            }),
     ...);
}

TMlrProjectContent::TMlrProjectContent()
{
    // In the order the loader frees them.
    AddOn("tbl_mlrmeta", Owned{"TMlrMeta", FMeta, MlrMeta});
    AddOn("tbl_projects", Owned{"TMlrProjects", FProjects, MlrProjects}, Owned{"TMlrProjectsEx", FProjectsEx, MlrProjectsEx});
    AddOn("tbl_projectsmeta", Owned{"TMlrProjectsMetaEx", FProjectsMetaEx, MlrProjectsMetaEx},
          Owned{"TMlrProjectsMeta", FProjectsMeta, MlrProjectsMeta});
    AddOn("tbl_builds_tags", Owned{"TMlrBuildsTags", FBuildsTags, MlrBuildsTags});
    Add(Owned{"TMlrBuildsTagsEx", FBuildsTagsEx, MlrBuildsTagsEx}, [] { return new TMlrBuildsTagsEx(); });
    AddOn("tbl_builds", Owned{"TMlrBuilds", FBuilds, MlrBuilds}, Owned{"TMlrBuildsEx", FBuildsEx, MlrBuildsEx});
    AddOn("tbl_buildsmeta", Owned{"TMlrBuildsMeta", FBuildsMeta, MlrBuildsMeta}, Owned{"TMlrBuildsMetaEx", FBuildsMetaEx, MlrBuildsMetaEx});
    // MlrTemplates is read when the second object is made, not here, so TMlrTemplates has to be
    // created before TMlrTemplatesEx, which would otherwise be handed a null pointer.
    Add(Owned{"TMlrTemplates", FTemplates, MlrTemplates}, [] { return new TMlrTemplates(); });
    // The templates' lookups work on the templates made before them.
    Add(Owned{"TMlrTemplatesEx", FTemplatesEx, MlrTemplatesEx}, [] { return new TMlrTemplatesEx(MlrTemplates); });
    AddOn("tbl_topics", Owned{"TMlrTopics", FTopics, MlrTopics});
    Add(Owned{"TMlrTopicsEx", FTopicsEx, MlrTopicsEx}, [this] {
        mlr::data::MemTable* clone = modDataConnection ? modDataConnection->GetAPITable(QStringLiteral("tbl_topics")) : nullptr;
        // The rule is a member of this object, so its address holds until the destructor body has
        // freed the topics object.
        return new TMlrTopicsEx(clone, &FBuildTagsRule);
    });
    AddOn("tbl_topics", Owned{"TMlrTopicsContent", FTopicsContent, MlrTopicsContent});
    AddOn("tbl_topicsmeta", Owned{"TMlrTopicsMeta", FTopicsMeta, MlrTopicsMeta});
    AddOn("tbl_topics_tags", Owned{"TMlrTopicsTags", FTopicsTags, MlrTopicsTags});
    AddOn("tbl_keywords", Owned{"TMlrKeywords", FKeywords, MlrKeywords});
    AddOn("tbl_topics_keywords", Owned{"TMlrTopicsKeywords", FTopicsKeywords, MlrTopicsKeywords});
    AddOn("tbl_libraryitems", Owned{"TMlrLibraryItemsCache", FLibraryItemsCache, MlrLibraryItemsCache},
          Owned{"TMlrLibraryItemsEx", FLibraryItemsEx, MlrLibraryItemsEx}, Owned{"TMlrLibraryItems", FLibraryItems, MlrLibraryItems});
    AddOn("tbl_libraryitemsmeta", Owned{"TMlrLibraryItemsMeta", FLibraryItemsMeta, MlrLibraryItemsMeta});
    Add(Owned{"TMlrStyles", FStyles, MlrStyles}, [] { return new TMlrStyles(); });
    AddOn("tbl_status", Owned{"TMlrStatus", FStatus, MlrStatus});
    AddOn("tbl_tags", Owned{"TMlrTags", FTags, MlrTags});
}

void TMlrProjectContent::ApplyPendingLibraryItemContents()
{
    if (FLibraryItems)
        FLibraryItems->_ApplyUpdates();
}

void TMlrProjectContent::ApplyPendingTopicContents()
{
    if (FTopicsContent)
        FTopicsContent->_ApplyUpdates();
}

bool TMlrProjectContent::TBuildTagsRule::IsTopicIncludedInBuild(const QString& aTopicId, const QString& aBuildId)
{
    // FTags refers to the owner member itself, so each call sees whether the build tags object
    // exists at that moment.
    return !FTags || FTags->IsTopicIncludedInBuild(aTopicId, aBuildId);
}

TMlrProjectContent::~TMlrProjectContent()
{
    // Left to the members' own destructors, the objects would go in reverse order of declaration
    // and the global names would keep pointing at them. Slots whose object is already gone do
    // nothing.
    for (const Slot& slot : FSlots)
        slot.free();
}

const TMlrProjectContent::Slot* TMlrProjectContent::Find(const char* aClassName) const
{
    for (const Slot& slot : FSlots)
        if (qstrcmp(slot.className, aClassName) == 0)
            return &slot;
    return nullptr;
}

bool TMlrProjectContent::Create(const char* aClassName)
{
    const Slot* slot = Find(aClassName);
    if (!slot)
        return false;
    slot->create();
    return true;
}

void TMlrProjectContent::Free(const char* aClassName)
{
    if (const Slot* slot = Find(aClassName))
        slot->free();
}
