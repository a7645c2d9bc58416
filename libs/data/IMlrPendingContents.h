#pragma once
// The contents a save sends after the tables' deltas, held by the content objects above the
// data layer: the library items' and the topics' pending contents. The content's owner answers
// it; the start-up hands it to the connection module. Without one a save sends the deltas only.
class IMlrPendingContents {
public:
    virtual ~IMlrPendingContents() = default;
    virtual void ApplyPendingLibraryItemContents() = 0;
    virtual void ApplyPendingTopicContents() = 0;
};
