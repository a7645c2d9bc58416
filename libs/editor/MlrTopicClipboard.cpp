/*
 * Carries topic contents through the clipboard and through temporary editor documents. Copying
 * loads a content, embeds library pictures and saves it again; pasting loads it, adapts links and
 * pictures and hands the document to MlrEditor for the topic. Each such document lives for one
 * call. The content objects reach these functions through the topicCopy seams, which stay filled
 * until the installs counted here are undone.
 */
#include "libs/editor/MlrTopicClipboard.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/MlrContentSeams.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/core/MlrStringRes.h"
#include "libs/common/MlrException.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "libs/platform/richtext/RichEditing.h"
#include "libs/platform/richtext/RichStream.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <memory>

using namespace mlr::richtext;

namespace {

// A temporary document freed on every way out.
struct TemporaryDocument {
    TemporaryDocument()
    {
        // A throw from the constructor means the destructor doesn't run, so nothing is handed to
        // DestroyTemporaryDocument for a document that was never made.
        if (!MlrEditor)
            throw mlr::Exception(QStringLiteral("The editor services are not available"));
        edit = MlrEditor->CreateTemporaryDocument();
    }
    ~TemporaryDocument()
    {
        if (MlrEditor)
            MlrEditor->DestroyTemporaryDocument(edit);
    }
    // Not copyable, since two owners would destroy the same document twice.
    TemporaryDocument(const TemporaryDocument&) = delete;
    TemporaryDocument& operator=(const TemporaryDocument&) = delete;
    MlrRichDocument* edit = nullptr;
};

// QGuiApplication::clipboard() needs a GUI application. Under a plain QCoreApplication, or with no
// application object, the cast gives null and so does this function.
QClipboard* Clipboard() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr; }

// The stored bytes of a library picture; none for a name the library doesn't know.
RichGraphicPtr LibraryPicture(const RichItem& anItem)
{
    if (!MlrLibraryItems || anItem.name.isEmpty())
        return nullptr;
    const TMlrLibraryItemContent content = MlrLibraryItems->GetItemContent(anItem.name);
    if (!content.HasContent() || content.Content.isEmpty())
        return nullptr;
    return GraphicFromBytes(content.Content, MlrLibraryItems->GetItemExtension(anItem.name).toLower());
}

int s_installs = 0;

} // namespace

void MlrSetTopicClipboard(const QByteArray& aPayload)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard)
        throw mlr::Exception(QStringLiteral("There is no clipboard in this run"));
    auto mime = std::make_unique<QMimeData>();
    mime->setData(mlr::TopicClipboardFormat(), aPayload);
    // The clipboard takes ownership of the data, hence release(); until then the unique_ptr frees
    // it if setData throws.
    clipboard->setMimeData(mime.release());
}

std::optional<QByteArray> MlrTopicClipboard()
{
    QClipboard* clipboard = Clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime || !mime->hasFormat(mlr::TopicClipboardFormat()))
        return std::nullopt;
    return mime->data(mlr::TopicClipboardFormat());
}

QByteArray MlrTopicContentForCopy(const QByteArray& aContent)
{
    TemporaryDocument t;
    t.edit->LoadFromStream(aContent);
    // Pictures of this project's library travel with their bytes, so another project
    // makes library items of them.
    EmbedPictureData(t.edit->Document(), t.edit->Style(), LibraryPicture);
    RichStreamOptions options;
    options.savePictureData = true;
    return t.edit->SaveToStream(options);
}

void MlrCheckTopicContent(const QByteArray& aContent)
{
    if (aContent.isEmpty())
        return;
    TemporaryDocument t;
    t.edit->LoadFromStream(aContent);
}

void MlrPasteTopicContent(const QString& aTopicId, const QByteArray& aContent, const std::map<QString, QString>& anIds)
{
    TemporaryDocument t;
    if (!aContent.isEmpty())
        t.edit->LoadFromStream(aContent);
    // Links and pictures are adapted before SetAsTopicContent gets the document, so what it
    // receives already has the new ids. Without a helper the content goes on as loaded.
    if (MlrEditorHelper) {
        MlrEditorHelper->ReplaceHyperlinksToTopicIds(t.edit, anIds);
        MlrEditorHelper->ImportImagesToLibrary(t.edit);
    }
    MlrEditor->SetAsTopicContent(t.edit, aTopicId);
}

void InstallMlrTopicCopySeams()
{
    ++s_installs;
    TMlrTopicCopySeams& seams = ContentSeams().topicCopy;
    seams.setClipboard = MlrSetTopicClipboard;
    seams.clipboard = MlrTopicClipboard;
    seams.contentForCopy = MlrTopicContentForCopy;
    seams.checkContent = MlrCheckTopicContent;
    seams.pasteContent = MlrPasteTopicContent;
}

void RemoveMlrTopicCopySeams()
{
    // After two installs the first removal leaves 1 and keeps the seams; the second reaches 0 and
    // clears them. A surplus removal would give -1, so the count is put back to 0 and the next
    // install starts at 1 again.
    if (--s_installs <= 0) {
        s_installs = 0;
        ContentSeams().topicCopy = {};
    }
}
