// Copying and pasting topic subtrees through the clipboard (TMlrTopics).
#include "libs/content/MlrContentObjects.h"
#include "libs/content/MlrContentSeams.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrTags.h"
#include "libs/content/TMlrTopics.h"
#include "libs/content/TMlrTopicsCopy.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceUtils.h"
#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/container/MlrContainer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QScopeGuard>

namespace topics = mlr::schema::topics;

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("MlrContent", text); }

// Throws when the service isn't registered, so callers use the result without a null check.
std::shared_ptr<IMlrCliServiceUtils> Utils()
{
    auto utils = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUtils>();
    if (!utils)
        throw mlr::Exception(QStringLiteral("The utilities service is not available"));
    return utils;
}

QString Text(const QVariant& aValue) { return aValue.isNull() ? QString() : aValue.toString(); }
// A null column becomes aNull rather than an unconditional 0, so a caller can keep "not set" apart
// from a real zero.
qint32 Number(const QVariant& aValue, qint32 aNull = 0) { return aValue.isNull() ? aNull : aValue.toInt(); }

} // namespace

// Walks the subtree depth first and writes one record per topic, the root first. Nothing is
// deleted here even for a cut: isCut only travels in the payload, and PasteTopicFromClipboard
// removes the old rows. The clipboard is set as the last step, so an exception on the way leaves
// its previous contents alone.
void TMlrTopics::CopyTopicToClipboard(const QString& aTopicId, bool isCut)
{
    Logged("CopyTopicToClipboard", {aTopicId, isCut}, [&] {
        const TMlrTopicCopySeams& seams = ContentSeams().topicCopy;
        TMlrFuncTableState state;
        if (!SaveState(state) || !Active())
            return;
        TMlrTopicsCopyInfo info;
        info.bIsCut = isCut;
        {
            // LocateTopic moves the table's current row, so the saved state has to come back on
            // every way out of this block, the early return and the exceptions included.
            auto restore = qScopeGuard([&] { RestoreState(state); });
            if (!LocateTopic(aTopicId))
                return;
            const std::shared_ptr<IMlrCliServiceUtils> utils = Utils();
            const auto tree = ReadTree();
            QSet<QString> seen; // a damaged tree's cycle is walked once
            const std::function<void(const QString&)> collect = [&](const QString& anId) {
                // LocateTopic also selects the row that the Value calls below read. All columns
                // must therefore be taken before the recursion, which moves on to a child's row.
                if (seen.contains(anId) || !LocateTopic(anId))
                    return;
                seen.insert(anId);
                TMlrTopicsCopyInfoRec r;
                r.idtopics = Text(FDataTable->Value(topics::idtopics));
                r.idparent = Text(FDataTable->Value(topics::idparent));
                r.order = Number(FDataTable->Value(topics::order));
                r.kind = Number(FDataTable->Value(topics::kind));
                r.caption = Text(FDataTable->Value(topics::caption));
                r.urllink = Text(FDataTable->Value(topics::urllink));
                r.urlfile = Text(FDataTable->Value(topics::urlfile));
                r.headertext = Text(FDataTable->Value(topics::headertext));
                r.headerkind = Number(FDataTable->Value(topics::headerkind));
                r.footertext = Text(FDataTable->Value(topics::footertext));
                r.footerkind = Number(FDataTable->Value(topics::footerkind));
                r.helpid = Text(FDataTable->Value(topics::helpid));
                r.helpcontext = Number(FDataTable->Value(topics::helpcontext));
                // A null icon index is kept as -1, because 0 would be an ordinary index.
                r.iconindex = Number(FDataTable->Value(topics::iconindex), -1);
                r.visibility = Number(FDataTable->Value(topics::visibility));
                // A failed read stops the whole copy. Carrying on would put the topic on the
                // clipboard with an empty content, which a paste couldn't tell from a topic that
                // has none.
                const TMlrTopicContent content = GetTopicContent(anId);
                if (content.State == TMlrContentState::ReadFailed)
                    throw mlr::Exception(Tr("The content of the topic \"%1\" couldn't be read.").arg(r.caption));
                if (content.HasContent() && !content.Content.isEmpty()) {
                    QByteArray bytes = content.Content;
                    if (seams.contentForCopy) {
                        try {
                            bytes = seams.contentForCopy(content.Content);
                        } catch (const std::exception&) {
                            // A content this program can't read travels as it is stored.
                            bytes = content.Content;
                        }
                    }
                    QBuffer buffer(&bytes);
                    buffer.open(QIODevice::ReadOnly);
                    r.content = utils->Base64Encode(buffer);
                }
                // The parent is appended before its children, and the paste depends on it. A root
                // A with children B and C, where B has a child D, gives A, B, D, C.
                info.aTopicList << r;
                for (int child : tree->Children(anId))
                    collect(tree->nodes[static_cast<size_t>(child)].info.Id);
            };
            collect(aTopicId);
        }
        QBuffer payload;
        payload.open(QIODevice::WriteOnly);
        info.WriteToStream(payload);
        if (!seams.setClipboard)
            throw mlr::Exception(QStringLiteral("The clipboard is not available"));
        seams.setClipboard(payload.data());
    });
}

// Works in stages whose order matters: decode the payload, delete the cut source, create the rows,
// then store the contents. Record 0 is taken as the root of the copied subtree and goes under
// aParentId; the other records find their new parent through the ids of rows already pasted.
void TMlrTopics::PasteTopicFromClipboard(const QString& aParentId)
{
    const TMlrTopicCopySeams& seams = ContentSeams().topicCopy;
    if (!seams.clipboard)
        return;
    const std::optional<QByteArray> payload = seams.clipboard();
    if (!payload)
        return;
    TMlrTopicsCopyInfo info;
    {
        QBuffer buffer;
        buffer.setData(*payload);
        buffer.open(QIODevice::ReadOnly);
        info.ReadFromStream(buffer);
    }
    // Every content is decoded and read before anything changes, so a damaged payload
    // leaves the project as it was.
    const std::shared_ptr<IMlrCliServiceUtils> utils = Utils();
    // Runs parallel to info.aTopicList: a topic without content still adds an empty entry, so
    // index i means the same topic in both.
    QVector<QByteArray> contents;
    for (const TMlrTopicsCopyInfoRec& r : info.aTopicList) {
        QByteArray bytes;
        if (!r.content.isEmpty()) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!utils->Base64Decode(r.content, buffer))
                throw mlr::EConvertError(Tr("The content of the copied topic \"%1\" is damaged.").arg(r.caption));
            buffer.close();
            if (seams.checkContent)
                seams.checkContent(bytes);
        }
        contents << bytes;
    }

    TMlrFuncTableState state;
    if (!SaveState(state) || !Active())
        return;
    auto restore = qScopeGuard([&] { RestoreState(state); });
    // A target that isn't in the tree falls back to the project topic.
    QString parent = ReadTree()->Find(aParentId) ? aParentId : ProjectTopicId;
    QHash<QString, QStringList> keywords, tags;
    if (info.bIsCut && !info.aTopicList.isEmpty()) {
        const QString cutRoot = info.aTopicList.first().idtopics;
        // This has to be checked before the deletion below, which would take the target away with
        // the source. Cutting A and pasting it under its own child B, or onto A itself, ends here
        // with nothing changed. If the cut root is already gone from the tree, there is no subtree
        // to collide with.
        if (ReadTree()->Find(cutRoot) && ReadTree()->IsSelfOrAncestor(cutRoot, parent))
            throw mlr::Exception(Tr("A topic can't be pasted into its own subtree."));
        // The cut topics come back under their own ids, so what links to them does too.
        for (const TMlrTopicsCopyInfoRec& r : info.aTopicList) {
            if (!ReadTree()->Find(r.idtopics))
                continue;
            // Keyword and tag links aren't part of the payload. They are read from the live topics
            // now, since the rows are gone after DeleteTopic, and are attached again once the rows
            // are back.
            if (MlrTopicsKeywords)
                keywords.insert(r.idtopics, MlrTopicsKeywords->GetKeywordsAssociatedWithTopic(r.idtopics));
            if (MlrTopicsTags)
                tags.insert(r.idtopics, MlrTopicsTags->GetTagsAssociatedWithTopic(r.idtopics));
        }
        // From here on the ids of the deleted rows are free, which lets the ownId test below give
        // them back.
        DeleteTopic(cutRoot);
    }

    std::map<QString, QString> ids; // old id -> id of the pasted row
    for (qsizetype i = 0; i < info.aTopicList.size(); ++i) {
        const TMlrTopicsCopyInfoRec& r = info.aTopicList[i];
        const QString created = CreateTopic();
        // A topic that couldn't be created gets no entry in ids. Its children then land under the
        // project topic, and its content is reported and skipped in the last loop.
        if (created.isEmpty())
            continue;
        const auto known = ids.find(r.idparent);
        // Parents come before children in the list, so a parent's new id is normally known by now.
        // If topic "a" was pasted as "x", ids holds a -> x, and a child recorded with idparent "a"
        // goes under "x". An empty or unknown parent leads to the project topic.
        const QString newParent = i == 0 ? parent : r.idparent.isEmpty() || known == ids.end() ? ProjectTopicId : known->second;
        // The move uses the id from CreateTopic, so it must come before WriteColumns, which may
        // replace that id.
        MoveTopic(created, newParent, mtamAddChild);
        // A cut topic takes back its id, unless a topic of that id is still there (it was
        // moved out of the cut subtree before the paste): that one becomes a copy.
        const bool ownId = info.bIsCut && !r.idtopics.isEmpty() && !ReadTree()->Find(r.idtopics);
        std::vector<std::pair<int, QVariant>> values;
        if (ownId)
            values.emplace_back(topics::idtopics, r.idtopics);
        values.emplace_back(topics::caption, r.caption);
        values.emplace_back(topics::footerkind, r.footerkind);
        values.emplace_back(topics::footertext, r.footertext);
        values.emplace_back(topics::headerkind, r.headerkind);
        values.emplace_back(topics::headertext, r.headertext);
        values.emplace_back(topics::iconindex, r.iconindex);
        values.emplace_back(topics::kind, r.kind);
        values.emplace_back(topics::urlfile, r.urlfile);
        values.emplace_back(topics::urllink, r.urllink);
        values.emplace_back(topics::visibility, r.visibility);
        WriteColumns(created, values);
        // Once WriteColumns has stored the old id, the row no longer answers to created, so every
        // later call for this topic has to use row.
        const QString row = ownId ? r.idtopics : created;
        ids[r.idtopics] = row;
        SetTopicHelpId(row, r.helpid);
        SetTopicHelpContext(row, r.helpcontext);
        if (ownId) {
            // The service pointer needs no check here: the list has entries only if the service
            // was there when they were collected, and value() gives an empty list for an unknown
            // id. A plain copy collects nothing, so its topics get no keywords or tags from this
            // step.
            for (const QString& keyword : keywords.value(r.idtopics))
                MlrTopicsKeywords->AssociateTopicWithKeyword(row, keyword);
            for (const QString& tag : tags.value(r.idtopics))
                MlrTopicsTags->AssociateTopicWithTag(row, tag);
        }
    }

    // A second pass, because pasteContent receives the whole ids map: the content of the first
    // topic may refer to the last one, whose new id is known only after all rows exist.
    for (qsizetype i = 0; i < info.aTopicList.size(); ++i) {
        const TMlrTopicsCopyInfoRec& r = info.aTopicList[i];
        const auto found = ids.find(r.idtopics);
        if (found == ids.end()) {
            if (FSvcDebugLogging)
                FSvcDebugLogging->LogError(QStringLiteral("New topic with id \"%1\" (old id \"%2\") couldn't be found. Content will remain empty.")
                                               .arg(QString(), r.idtopics));
            continue;
        }
        // The hook is called for empty contents too, while the fallback stores only those that
        // hold bytes.
        if (seams.pasteContent)
            seams.pasteContent(found->second, contents[i], ids);
        else if (!contents[i].isEmpty())
            SetTopicContent(found->second, contents[i]);
    }
}
