#pragma once
// The client side of topic contents: the contents changed since the last save wait here
// (in memory) until the save sends them; a content without a pending change is read from
// the project server on every request. Closing the project drops what is pending.
//
// Reads have three outcomes: no content at all (no project, no such topic), a content
// (possibly empty: the topic has none), or a failed read. A failed read is never an empty
// content: writing it back would wipe the stored one.

#include "libs/data/TMlrFuncBase.h"

#include <QByteArray>
#include <QStringList>
#include <vector>
#include <map>
#include <functional>
#include <memory>

class IMlrCliServiceUserNotification;

enum class TMlrContentState { None, Content, ReadFailed };

struct TMlrTopicContent {
    TMlrContentState State = TMlrContentState::None;
    QByteArray Content;
    bool HasContent() const { return State == TMlrContentState::Content; }
};

// A content read from the project server: Content, or ReadFailed without a login or when
// the server fails; a failure is also told to the user, its text in place of "%1" in
// aFailureMessage.
TMlrTopicContent ReadServerContent(const std::function<QByteArray()>& aFetch, IMlrCliServiceUserNotification* aNotification,
                                   const QString& aFailureMessage);

class TMlrTopicsContent : public TMlrFuncBase {
public:
    // While it lives it is what the connection sends on save and what the client rules
    // call when a topic row is deleted.
    explicit TMlrTopicsContent(mlr::data::MemTable* aDataTable);
    ~TMlrTopicsContent() override;
    QString ClassName() const override { return QStringLiteral("TMlrTopicsContent"); }

    // The pending content, else the stored one; ReadFailed when the server could not be
    // asked or failed (the user is told of a failure).
    TMlrTopicContent GetTopicContent(const QString& aTopicId);
    // The same for many topics, in their order, with the stored ones read in as few server
    // calls as their size allows (a failed call fails the topics it was to read).
    std::vector<TMlrTopicContent> GetTopicContents(const QStringList& aTopicIds);
    // An empty content is ignored (an earlier pending one stays).
    void SetTopicContent(const QString& aTopicId, const QByteArray& aContentStream);
    void DeleteItem(const QString& aTopicId);
    // Sends every pending content, then empties the store; a failure keeps all of them.
    void _ApplyUpdates();
    void _CancelUpdates();

    bool HasPendingContent(const QString& aTopicId) const { return FLocalData.count(aTopicId) != 0; }
    int PendingCount() const { return static_cast<int>(FLocalData.size()); }

private:
    static QString ReadFailureMessage();
    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;
    std::map<QString, QByteArray> FLocalData;
};
