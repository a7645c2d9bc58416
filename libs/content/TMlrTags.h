#pragma once
// Tags select which topics go into which build. The eight system tags are the build kinds
// and are stored nowhere; custom tags are the rows of the client table tags. Topics
// (topics_tags) and builds (builds_tags) are linked to tags by name. A topic with tags goes
// only into the builds that share one of them (a build's own kind counting as its tag); a
// topic without tags, and the project topic, go everywhere. The same tags name the
// conditions of conditional sections, for which TMlrBuildsTagsEx keeps condition lists.
//
// Tag names of links are held in 32 characters, so a custom tag is at most 32 long (a
// longer one would be cut in its links and silently drop the topic from every output).

#include "libs/content/IMlrBuildInclusionRule.h"
#include "libs/content/MlrContentRows.h"

#include <QStringList>
#include <functional>

constexpr int MlrTagNameMaxLength = 32;

class TMlrTags : public TMlrContentRowsBase {
public:
    using TMlrContentRowsBase::TMlrContentRowsBase;
    QString ClassName() const override { return QStringLiteral("TMlrTags"); }

    // The trimmed name as created or found (case ignored); empty for a blank name or a system
    // tag. A name longer than 32 characters is refused with an error that says so.
    QString CreateTag(const QString& aTagName);
    void DeleteCustomTag(const QString& aTagName);
    void DeleteAllCustomTags();
    int GetTagCount(bool doIncludeSystemTags);
    // Sorted without regard to case, each name once.
    QStringList GetTagListAll();
    QStringList GetTagListCustom();
    static QStringList GetTagListSystem();
    static bool IsSystemTag(const QString& aTagName);
    // A custom tag (case ignored) or a system tag.
    bool IsTag(const QString& aTagName);
};

// Links of one kind of item (topics or builds) to tags.
class TMlrItemsTags : public TMlrContentRowsBase {
public:
    using TMlrContentRowsBase::TMlrContentRowsBase;

protected:
    virtual QString ItemField() const = 0;
    virtual bool ItemExists(const QString& anId) = 0;
    bool AreAssociated(const char* aMethod, const QString& anId, const QString& aTagName);
    bool Associate(const char* aMethod, const QString& anId, const QString& aTagName);
    bool Dissociate(const char* aMethod, const QString& anId, const QString& aTagName);
    void DissociateAllWhere(const char* aMethod, const QString& aField, const QString& aValue);
    QStringList ValuesWhere(const char* aMethod, const QString& aField, const QString& aValue, const QString& aResultField);
};

class TMlrTopicsTags : public TMlrItemsTags {
public:
    using TMlrItemsTags::TMlrItemsTags;
    QString ClassName() const override { return QStringLiteral("TMlrTopicsTags"); }
    bool AreTopicAndTagAssociated(const QString& aTopicId, const QString& aTagName);
    // False for the project topic, a topic that no row has and a name that is no tag.
    bool AssociateTopicWithTag(const QString& aTopicId, const QString& aTagName);
    bool DissociateTopicFromTag(const QString& aTopicId, const QString& aTagName);
    void DissociateAllForTopic(const QString& aTopicId);
    void DissociateAllForTag(const QString& aTagName);
    QStringList GetTagsAssociatedWithTopic(const QString& aTopicId);
    QStringList GetTopicsAssociatedWithTag(const QString& aTagName);

protected:
    QString ItemField() const override { return QStringLiteral("idtopic"); }
    bool ItemExists(const QString& anId) override;
};

class TMlrBuildsTags : public TMlrItemsTags {
public:
    using TMlrItemsTags::TMlrItemsTags;
    QString ClassName() const override { return QStringLiteral("TMlrBuildsTags"); }
    bool AreBuildAndTagAssociated(const QString& aBuildId, const QString& aTagName);
    bool AssociateBuildWithTag(const QString& aBuildId, const QString& aTagName);
    bool DissociateBuildFromTag(const QString& aBuildId, const QString& aTagName);
    void DissociateAllForBuild(const QString& aBuildId);
    void DissociateAllForTag(const QString& aTagName);
    QStringList GetTagsAssociatedWithBuild(const QString& aBuildId);
    QStringList GetBuildsAssociatedWithTag(const QString& aTagName);

protected:
    QString ItemField() const override { return QStringLiteral("idbuild"); }
    bool ItemExists(const QString& anId) override;
};

// Condition lists and the inclusion rule. Condition lists belong to the caller (the
// editor's conditional sections) and are compared without regard to case; a null list is
// left alone.
class TMlrBuildsTagsEx : public IMlrBuildInclusionRule {
public:
    TMlrBuildsTagsEx() = default;
    TMlrBuildsTagsEx(const TMlrBuildsTagsEx&) = delete;
    TMlrBuildsTagsEx& operator=(const TMlrBuildsTagsEx&) = delete;

    void ConditionAdd(const QString& aCondition, QStringList* aConditionList);
    bool ConditionRemove(const QString& aCondition, QStringList* aConditionList);
    void ConditionInvert(QStringList* aConditionList);
    void ConditionReset(QStringList* aConditionList);
    bool IsTopicIncludedInBuild(const QString& aTopicId, const QString& aBuildId) override;
};

extern TMlrTags* MlrTags;
extern TMlrTopicsTags* MlrTopicsTags;
extern TMlrBuildsTags* MlrBuildsTags;
extern TMlrBuildsTagsEx* MlrBuildsTagsEx;
