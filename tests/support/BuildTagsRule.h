#pragma once
// The topics' inclusion rule as the program's content hands it to the topics object: the
// build tags object's (MlrBuildsTagsEx) while there is one, so a world may make that object
// after the topics object, as the program does.
#include "libs/content/IMlrBuildInclusionRule.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrTags.h"

namespace mlrtest {

class BuildTagsRule : public IMlrBuildInclusionRule {
public:
    bool IsTopicIncludedInBuild(const QString& aTopicId, const QString& aBuildId) override
    {
        return !MlrBuildsTagsEx || MlrBuildsTagsEx->IsTopicIncludedInBuild(aTopicId, aBuildId);
    }
};

} // namespace mlrtest
