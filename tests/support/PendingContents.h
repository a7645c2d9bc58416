#pragma once
// The connection module's pending contents as the program's content hands them: those of the
// library items and the topic contents objects under their global names while they exist, so
// a world may make them after the connection, as the program does.
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrTopicsContent.h"
#include "libs/data/IMlrPendingContents.h"

namespace mlrtest {

class PendingContents : public IMlrPendingContents {
public:
    void ApplyPendingLibraryItemContents() override
    {
        if (MlrLibraryItems)
            MlrLibraryItems->_ApplyUpdates();
    }
    void ApplyPendingTopicContents() override
    {
        if (MlrTopicsContent)
            MlrTopicsContent->_ApplyUpdates();
    }
};

} // namespace mlrtest
