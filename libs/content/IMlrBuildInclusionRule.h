#pragma once
// Whether a build takes a topic, by the tags of both. The topics object asks it while a
// build runs, so that the topics the build doesn't generate are left out of what it lists;
// the build tags object (TMlrBuildsTagsEx) answers it, and the content's owner hands it to
// the topics object. Without one every topic is taken.
class QString;

class IMlrBuildInclusionRule {
public:
    virtual ~IMlrBuildInclusionRule() = default;
    virtual bool IsTopicIncludedInBuild(const QString& aTopicId, const QString& aBuildId) = 0;
};
