/*
 * Keeps changed topic contents in a map by topic id and lets them take precedence over what the
 * project server has stored. Reads look in the map first and fetch the rest through
 * ReadServerContent, which turns a missing login or an exception into a ReadFailed state instead
 * of letting it escape. Writes go into the map; in server mode they are sent on at once, otherwise
 * they stay until _ApplyUpdates is called. Sending doesn't catch exceptions, so a failed save
 * reaches the caller.
 */
#include "libs/content/TMlrTopicsContent.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/common/MlrException.h"
#include "libs/data/TMlrClientRules.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/data/contract/MlrProjectContract.h"
#include "libs/platform/container/MlrContainer.h"

#include <QCoreApplication>

TMlrTopicsContent::TMlrTopicsContent(mlr::data::MemTable* aDataTable)
    : TMlrFuncBase(aDataTable),
      FSvcUserNotification(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
{
    // The callback captures this, so the destructor has to clear it, or a later row deletion would
    // call into a destroyed object. There is one slot: a newer instance replaces the callback of
    // an older one.
    ClientRulesEnvironment().dropTopicContent = [this](const QString& id) { DeleteItem(id); };
}

TMlrTopicsContent::~TMlrTopicsContent()
{
    ClientRulesEnvironment().dropTopicContent = nullptr;
}

TMlrTopicContent TMlrTopicsContent::GetTopicContent(const QString& aTopicId)
{
    TMlrTopicContent result;
    const auto found = FLocalData.find(aTopicId);
    if (found != FLocalData.end()) {
        result.State = TMlrContentState::Content;
        result.Content = found->second;
        return result;
    }
    // The connection is touched only inside the lambda, which runs after the login check has
    // succeeded.
    return ReadServerContent([&] { return modDataConnection->ServiceMlr5().GetTopicContent(aTopicId); }, FSvcUserNotification.get(),
                             ReadFailureMessage());
}

QString TMlrTopicsContent::ReadFailureMessage()
{
    return QCoreApplication::translate("MlrContent",
                                       "An error occurred while fetching the topic content from the project "
                                       "file. Make sure this is a valid Manulore project: %1");
}

std::vector<TMlrTopicContent> TMlrTopicsContent::GetTopicContents(const QStringList& aTopicIds)
{
    std::vector<TMlrTopicContent> results(static_cast<size_t>(aTopicIds.size()));
    QStringList stored;
    // places[k] is the position in results of stored[k]. For ids a, b, c with b pending, stored is
    // a, c and places is 0, 2.
    std::vector<size_t> places;
    for (qsizetype i = 0; i < aTopicIds.size(); ++i) {
        const auto found = FLocalData.find(aTopicIds[i]);
        if (found != FLocalData.end()) {
            results[static_cast<size_t>(i)] = {TMlrContentState::Content, found->second};
        } else {
            stored << aTopicIds[i];
            places.push_back(static_cast<size_t>(i));
        }
    }
    // An answer may stop short of the ids asked: the rest is asked for again.
    for (qsizetype from = 0; from < stored.size();) {
        // Each round asks for everything still open. With 5 stored ids and an answer of 3
        // contents, from becomes 3 and the next round asks for the last 2.
        std::vector<QByteArray> answer;
        const QStringList ids = stored.mid(from);
        const TMlrTopicContent call = ReadServerContent(
            [&] {
                answer = modDataConnection->ServiceMlr5().GetTopicContents(ids);
                // An empty answer would leave from where it is and repeat the loop forever; one
                // that is too long would index past the end of places. Throwing here turns both
                // into an ordinary failed read.
                if (answer.empty() || answer.size() > static_cast<size_t>(ids.size()))
                    throw mlr::Exception(QStringLiteral("%1 contents answered for %2 topics").arg(answer.size()).arg(ids.size()));
                // This return value isn't used: the contents leave through the captured answer,
                // and the call's state only tells whether it worked.
                return QByteArray();
            },
            FSvcUserNotification.get(), ReadFailureMessage());
        if (call.State != TMlrContentState::Content) {
            // Contents from earlier rounds stay valid. Only the ids from this round on are marked,
            // and stopping here means the user is told once.
            for (qsizetype k = from; k < stored.size(); ++k)
                results[places[static_cast<size_t>(k)]].State = TMlrContentState::ReadFailed;
            break;
        }
        for (QByteArray& content : answer)
            results[places[static_cast<size_t>(from++)]] = {TMlrContentState::Content, std::move(content)};
    }
    return results;
}

TMlrTopicContent ReadServerContent(const std::function<QByteArray()>& aFetch, IMlrCliServiceUserNotification* aNotification,
                                   const QString& aFailureMessage)
{
    TMlrTopicContent result;
    // Without a login nothing could be read: that is no empty content.
    result.State = TMlrContentState::ReadFailed;
    // This way out doesn't notify the user; only a failing fetch does.
    if (!TMlrCliFuncServer::EnforceLogin())
        return result;
    QString failure;
    try {
        result.Content = aFetch();
        result.State = TMlrContentState::Content;
        return result;
    } catch (const std::exception& e) {
        failure = mlr::ExceptionMessage(e);
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    result.Content.clear();
    if (aNotification)
        aNotification->NotifyUser(aFailureMessage.arg(failure), mtError, MlrButton(mbOK), -1);
    return result;
}

void TMlrTopicsContent::SetTopicContent(const QString& aTopicId, const QByteArray& aContentStream)
{
    if (aContentStream.isEmpty())
        return;
    FLocalData[aTopicId] = aContentStream;
    // In server mode this sends everything pending, not just this topic.
    if (modDataConnection && modDataConnection->IsServerMode())
        _ApplyUpdates();
}

void TMlrTopicsContent::DeleteItem(const QString& aTopicId)
{
    // Only the pending change is dropped; no delete request goes to the server from here. In
    // server mode the remaining entries are then sent.
    FLocalData.erase(aTopicId);
    if (modDataConnection && modDataConnection->IsServerMode())
        _ApplyUpdates();
}

void TMlrTopicsContent::_ApplyUpdates()
{
    // Without a login the pending contents simply stay in the map for a later call.
    if (FLocalData.empty() || !TMlrCliFuncServer::EnforceLogin())
        return;
    mlr::contract::Iu_Svr_SvcMlr5& service = modDataConnection->ServiceMlr5();
    // In batches, each one call and one transaction: an import of thousands of topics costs
    // a few commits, not one per topic. A batch stays well below the largest message; a
    // failure leaves its batch unstored, and every content stays here for the next save.
    constexpr qsizetype kBatchBytes = 32 * 1024 * 1024;
    QStringList ids;
    std::vector<QByteArray> contents;
    qsizetype bytes = 0;
    auto send = [&] {
        if (ids.size() == 1)
            service.SetTopicContent(ids.front(), contents.front());
        else if (!ids.isEmpty())
            service.SetTopicContents(ids, contents);
        ids.clear();
        contents.clear();
        bytes = 0;
    };
    for (const auto& [id, content] : FLocalData) {
        // Contents of 20, 10 and 5 MiB go out as 20 + 10 and then 5, since 35 would pass the limit
        // of 32. A single content above the limit still goes, in a batch of its own, because an
        // empty batch is never sent first.
        if (!ids.isEmpty() && bytes + content.size() > kBatchBytes)
            send();
        ids << id;
        contents.push_back(content);
        bytes += content.size();
    }
    // Sends the last batch, which the loop leaves unsent.
    send();
    // Reached only if every send returned. After a failure the batches that did get through are
    // still in the map too, and are sent again next time.
    FLocalData.clear();
}

void TMlrTopicsContent::_CancelUpdates() { FLocalData.clear(); }
