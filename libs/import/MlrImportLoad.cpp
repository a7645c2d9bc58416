/*
 * Brings source files into the project: a file is loaded into a temporary editor document, and the
 * result is stored as a topic's content. MlrImportAsOneTopic shows the whole path: create the
 * topic, make it current, install the link handler, load, store, and report the file to the
 * current import run. Word documents take a detour through a converter and a temporary RTF file.
 * Content is stored through MlrImportStoreContent, which checks that the stream can be read back
 * and otherwise falls back to plain text; its warnings collect in a shared list until
 * MlrImportTakeWarnings empties it. The remaining functions derive captions and keywords and edit
 * stored items.
 */
#include "libs/import/MlrImportLoad.h"

#include "libs/import/MlrImportLinks.h"

#include "libs/common/MlrUtils.h"
#include "libs/editor/MlrEditorComponents.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrTopics.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/platform/richtext/RichEditing.h"
#include "libs/platform/richtext/RichHtmlReader.h"
#include "libs/platform/richtext/RichRtfReader.h"
#include "libs/platform/richtext/RichStream.h"
#include "libs/platform/richtext/RichText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QScopeGuard>
#include <QUuid>
#include <memory>

using namespace mlr::richtext;

namespace {

// Translates under one fixed context, since the free functions here have no class of their own to
// supply it.
QString Tr(const char* aText) { return QCoreApplication::translate("TMlrImporterDocument", aText); }

// Why the editor refused a file it reads itself: the reader's own words, from a scratch
// document (only on this failure path, so a good import reads once).
QString WhyUnreadable(const QString& aFileName, const QString& anExtension)
{
    QFile in(aFileName);
    if (!in.open(QIODevice::ReadOnly))
        return Tr("the file can't be opened: %1").arg(in.errorString());
    const QByteArray bytes = in.readAll();
    QTextDocument scratch;
    RichStyle style;
    RichHooks hooks;
    QTextCursor cursor(&scratch);
    QString error;
    if (anExtension == QLatin1String(".rtf")) {
        RtfReader reader(style, hooks);
        if (!reader.Insert(bytes, cursor))
            error = reader.Error();
    } else if (anExtension == QLatin1String(".rvf")) {
        try {
            LoadStream(bytes, scratch, style);
        } catch (const RichStreamError& e) {
            error = QString::fromUtf8(e.what());
        }
    } else if (anExtension == QLatin1String(".htm") || anExtension == QLatin1String(".html")) {
        TMlrHtmlViewImporter importer;
        if (!importer.Import(bytes, cursor, style, hooks, QFileInfo(aFileName).absolutePath()))
            error = importer.Error();
    }
    // The error is still empty for an extension not handled above, or when the scratch read
    // succeeds although the editor refused the file; the user then gets the general message.
    return error.isEmpty() ? Tr("the editor can't read it") : error;
}

// The program's converter; without the action module (a tool, a test) one of our own, kept
// so that what it converted ahead serves the later reads.
TMlrOfficeConverter* ImportConverter()
{
    if (MlrEditorComponents && MlrEditorComponents->RVOfficeConverter)
        return MlrEditorComponents->RVOfficeConverter;
    // Built on the first call that gets this far, so a program with its own converter never
    // creates it.
    static TMlrOfficeConverter own;
    return &own;
}

} // namespace

QStringList MlrImportWordFiles(const QStringList& aFiles)
{
    QStringList words;
    // suffix() gives the last extension without its dot, so "Report.DOCX" is tested as ".docx".
    for (const QString& file : aFiles)
        if (MlrImportIsWordExtension(QLatin1Char('.') + QFileInfo(file).suffix().toLower()))
            words << file;
    return words;
}

void MlrImportConvertAhead(const QStringList& aFiles, const std::atomic<bool>* aStop)
{
    // With no files the converter isn't even looked up.
    if (!aFiles.isEmpty())
        ImportConverter()->ConvertAhead(aFiles, aStop);
}

bool MlrImportIsWordExtension(const QString& anExtension)
{
    return anExtension == QLatin1String(".doc") || anExtension == QLatin1String(".docx");
}

bool MlrImportLoadFile(QObject* anEditor, const QString& aFileName, QString& aReason)
{
    // Cleared first, so that a caller who reuses the string finds no old reason after a success.
    aReason.clear();
    if (!MlrEditor) {
        aReason = Tr("the editor services aren't there");
        return false;
    }
    const QString extension = QLatin1Char('.') + QFileInfo(aFileName).suffix().toLower();
    if (!MlrImportIsWordExtension(extension)) {
        if (MlrEditor->InsertFile(anEditor, aFileName))
            return true;
        aReason = WhyUnreadable(aFileName, extension);
        return false;
    }

    TMlrOfficeConverter* converter = ImportConverter();
    // Takes the first converter whose filter mentions the extension. The index stays -1 when none
    // does, also when the list is empty, and that is reported as LibreOffice not being found.
    int index = -1;
    const auto& list = converter->ImportConverters();
    for (int i = 0; i < static_cast<int>(list.size()) && index < 0; ++i)
        if (list[static_cast<size_t>(i)].Filter.toLower().contains(extension))
            index = i;
    if (index < 0) {
        aReason = Tr("LibreOffice (soffice) wasn't found on the PATH; it is needed to read Word documents");
        return false;
    }
    QByteArray rtf;
    if (!converter->ImportRtf(index, aFileName, rtf)) {
        aReason = Tr("LibreOffice couldn't convert it: %1").arg(converter->LastError());
        return false;
    }
    // The editor reads the RTF as it reads any RTF file, pictures included.
    const QString temporary =
        QDir(mlr::GetVolatileTempFolder()).filePath(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".rtf"));
    // Deletes the temporary file on every return from here on. It is declared before the QFile
    // below and so destroyed after it: the file is closed by the time it is removed, which Windows
    // requires.
    struct Remove {
        QString file;
        ~Remove() { QFile::remove(file); }
    } remove{temporary};
    QFile out(temporary);
    // A short write, as on a full disk, counts as a failure, so that a truncated RTF isn't
    // imported as if it were the whole document.
    if (!out.open(QIODevice::WriteOnly) || out.write(rtf) != rtf.size()) {
        aReason = Tr("the converted document can't be written to %1").arg(temporary);
        return false;
    }
    // QFile buffers its writes; without closing it here, InsertFile, which opens the file by name,
    // could find the end missing.
    out.close();
    if (MlrEditor->InsertFile(anEditor, temporary))
        return true;
    // WhyUnreadable reads the temporary file again, which works because the file is removed only
    // when this function returns.
    aReason = Tr("LibreOffice's RTF of it can't be read: %1").arg(WhyUnreadable(temporary, QStringLiteral(".rtf")));
    return false;
}

bool MlrImportAsOneTopic(const QString& aFileName, QString& anError)
{
    anError.clear();
    if (!MlrTopics || !MlrEditor) {
        anError = Tr("Error importing file - The document couldn't be read: %1").arg(Tr("no project is open"));
        return false;
    }
    const QString topic = MlrTopics->CreateTopic();
    if (topic.isEmpty()) {
        anError = Tr("Error importing file - The document couldn't be read: %1").arg(Tr("no topic can be made"));
        return false;
    }
    bool kept = false;
    // Covers every early return below. Guards run in reverse order, so the temporary editor is
    // destroyed before the topic it was loaded for is deleted.
    const auto dropUnlessKept = qScopeGuard([&] {
        if (!kept)
            MlrTopics->DeleteTopic(topic);
    });
    // Set before the content is stored, because a warning from MlrImportStoreContent names the
    // topic by its caption.
    MlrTopics->SetTopicCaption(topic, MlrImportCaptionOf(aFileName));
    MlrTopics->SetCurrentTopic(topic);
    MlrRichDocument* editor = MlrEditor->CreateTemporaryDocument();
    const auto destroy = qScopeGuard([&] { MlrEditor->DestroyTemporaryDocument(editor); });
    // Must come before the load: the handler acts on links while they are being read and has no
    // effect on those already in the document.
    MlrImportPrepareEditor(editor, aFileName);
    QString reason;
    if (!MlrImportLoadFile(editor, aFileName, reason)) {
        anError = Tr("Error importing file - The document couldn't be read: %1").arg(reason);
        return false;
    }
    MlrImportStoreContent(topic, editor);
    // Only a file that was loaded and stored is reported, so links to a failed one find no topic
    // and stay as they are. Without a run there is nothing to report to.
    if (TMlrImportRunLinks* run = TMlrImportRunLinks::Current())
        run->AddFile(aFileName, {topic});
    // Set last, as from here on the guard above leaves the topic in place.
    kept = true;
    return true;
}

QByteArray MlrImportStreamOf(mlr::richtext::MlrRichDocument& aView, int aStart, int aEnd)
{
    QTextDocument part;
    part.setUndoRedoEnabled(false);
    // Cursor positions lie between characters, so 5 to 8 copies the characters at 5, 6 and 7. An
    // empty or reversed range skips the copy and gives the stream of an empty document.
    if (aEnd > aStart) {
        QTextCursor c(&aView.Document());
        c.setPosition(aStart);
        c.setPosition(aEnd, QTextCursor::KeepAnchor);
        QTextCursor(&part).insertFragment(c.selection());
    }
    return mlr::richtext::SaveStream(part, aView.Style());
}

namespace {

// One list for the whole program, not one per run, so warnings that nobody takes turn up in the
// next call's result.
QStringList& Warnings()
{
    static QStringList warnings;
    return warnings;
}

// Why the reader refuses a stream; empty when it takes it.
QString Refusal(const QByteArray& aStream)
{
    // The plain check comes first, so that the load into a scratch document, needed only for the
    // reason, is spent on refused streams alone.
    if (StreamReadable(aStream))
        return {};
    QTextDocument scratch;
    RichStyle style;
    try {
        LoadStream(aStream, scratch, style);
    } catch (const RichStreamError& e) {
        return e.Detail();
    }
    // Reached when the check refuses the stream but loading it raises no error. The caller takes
    // an empty string for success, so some reason has to be given.
    return Tr("the stream can't be read back");
}

} // namespace

void MlrImportStoreContent(const QString& aTopicId, mlr::richtext::MlrRichDocument& aView, int aStart, int anEnd)
{
    if (!MlrTopics || aTopicId.isEmpty())
        return;
    QTextDocument& doc = aView.Document();
    // characterCount() includes the final paragraph separator, so the last valid position is one
    // less: a document of "abc" counts 4 and ends at 3.
    const int end = anEnd < 0 ? doc.characterCount() - 1 : anEnd;
    QByteArray stream;
    QString reason;
    try {
        // The whole document is saved directly; only a part of it needs the copy into a document
        // of its own.
        stream = anEnd < 0 && aStart == 0 ? SaveStream(doc, aView.Style()) : MlrImportStreamOf(aView, aStart, end);
        // Stays inside the try block, so that a failure to write the stream and a refusal to read
        // it back both end up as a reason and lead to the same fallback.
        reason = Refusal(stream);
    } catch (const RichStreamError& e) {
        reason = e.Detail();
    }
    if (!reason.isEmpty()) {
        QTextCursor range(&doc);
        range.setPosition(aStart);
        // std::max turns a reversed range into an empty one, matching MlrImportStreamOf, so the
        // fallback doesn't pick up text from before aStart.
        range.setPosition(std::max(aStart, end), QTextCursor::KeepAnchor);
        QTextDocument plain;
        RichStyle style;
        QTextCursor at(&plain);
        InsertText(at, range.selection().toPlainText());
        // Saved with a fresh style instead of the view's, so nothing but the text is carried over
        // from the refused content.
        stream = SaveStream(plain, style);
        Warnings() << Tr("The topic \"%1\" was imported as plain text: its content as read can't be stored (%2).")
                          .arg(MlrTopics->GetTopicCaption(aTopicId), reason);
    }
    MlrTopics->SetTopicContent(aTopicId, stream);
}

void MlrImportStoreContent(const QString& aTopicId, QObject* anEditor)
{
    // Does nothing when the object has no rich document behind it.
    if (MlrRichDocument* doc = DocumentOf(anEditor))
        MlrImportStoreContent(aTopicId, *doc);
}

QStringList MlrImportTakeWarnings()
{
    // Hands over the list and leaves an empty one in its place in a single step, so no warning is
    // reported twice.
    return std::exchange(Warnings(), {});
}

void MlrImportPrepareEditor(QObject* anEditor, const QString& aFileName)
{
    // The folder comes from the source file's name. For a Word document this matters: the RTF that
    // is actually read lies in the temporary folder, and relative links worked out from there
    // would be wrong.
    if (MlrRichDocument* doc = DocumentOf(anEditor))
        doc->hooks.readHyperlink = MlrImportDocumentLinks(QFileInfo(aFileName).absolutePath());
}

QString MlrImportCaption(const QString& aHeading)
{
    QString caption = aHeading.simplified();
    // The permalink documentation tools put at a heading's end ("Built-in Types¶", "Usage #").
    for (bool again = true; again && !caption.isEmpty();) {
        again = false;
        // Repeats because marks can be stacked: "Usage # ¶" becomes "Usage #" and then "Usage".
        // The blank before "#" is required, so a heading such as "C#" keeps its sign.
        if (caption.endsWith(QChar(0x00B6)) || caption.endsWith(QLatin1String(" #"))) {
            caption.chop(1);
            caption = caption.trimmed();
            again = true;
        }
    }
    // A mark at the start is removed once. The result can be empty, and callers have to provide
    // for that.
    if (caption.startsWith(QChar(0x00B6)))
        caption = caption.mid(1).trimmed();
    return caption;
}

QString MlrImportCaptionOf(const QString& aFileName)
{
    const QString name = QFileInfo(aFileName).fileName();
    const QString extension = QFileInfo(aFileName).suffix().toLower();
    if (extension != QLatin1String("htm") && extension != QLatin1String("html"))
        return name;
    QFile in(aFileName);
    if (!in.open(QIODevice::ReadOnly))
        return name;
    // Reads at most 4 MiB (4 << 20 is 4,194,304 bytes); a title or heading beyond that isn't found
    // and the file's name is used.
    const QByteArray bytes = in.read(4 << 20);
    // Valid UTF-8 is read so: a short page's few other characters mislead a detector.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString page = utf8.decode(bytes);
    if (utf8.hasError())
        page = DecodeHtml(bytes);
    static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title\\s*>"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // The \1 makes the closing tag match the level of the opening one, so an <h2> runs to its own
    // </h2>. This puts the text in group 2, where the title pattern has it in group 1.
    static const QRegularExpression heading(QStringLiteral("<h([1-6])[^>]*>(.*?)</h\\1\\s*>"),
                                            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // The title is tried before the heading. Only the first match of each pattern counts, so an
    // empty first heading leads to the file's name, not to the next heading.
    for (const auto& [pattern, group] : {std::pair{&title, 1}, std::pair{&heading, 2}}) {
        const QRegularExpressionMatch m = pattern->match(page);
        if (!m.hasMatch())
            continue;
        QString text = m.captured(group);
        // Tags become blanks so that words on both sides don't run together: "Set<br>up" gives
        // "Set up". Reading the rest as HTML then resolves entities such as &amp;, and
        // MlrImportCaption folds the extra blanks.
        text.replace(tag, QStringLiteral(" "));
        const QString caption = MlrImportCaption(QTextDocumentFragment::fromHtml(text).toPlainText());
        if (!caption.isEmpty())
            return caption;
    }
    return name;
}

QString MlrImportKeyword(const QStringList& aPath, const QStringList& aTopicIds)
{
    if (!MlrKeywords || !MlrTopicsKeywords)
        return {};
    // Each step searches only below the keyword found or made in the step before, so existing
    // keywords are reused and the same caption may occur under different parents.
    QString id, parent = MlrKeywords->GetProjectKeyword();
    for (const QString& part : aPath) {
        const QString caption = part.trimmed();
        // {"Files", "", "Open"} therefore ends at "Files". If the first caption is empty, id stays
        // empty and no topic is associated.
        if (caption.isEmpty())
            break;
        id = MlrKeywords->GetKeywordByCaption(caption, parent);
        if (id.isEmpty()) {
            id = MlrKeywords->CreateKeyword();
            // Keywords made or found earlier on the path stay, but no topic is associated with
            // them.
            if (id.isEmpty())
                return {};
            MlrKeywords->MoveKeyword(id, parent, TMlrKeywordsAttachMode::mkamAddChild);
            MlrKeywords->SetKeywordCaption(id, caption);
        }
        parent = id;
    }
    // Only the last keyword gets the topics: for {"Files", "Open"} that is "Open", and "Files"
    // merely holds it.
    if (!id.isEmpty())
        for (const QString& topic : aTopicIds)
            MlrTopicsKeywords->AssociateTopicWithKeyword(topic, id);
    return id;
}

void MlrImportRewriteItems(const QString& aTopicId, const QByteArray& aStream, const std::function<bool(RichItem& anItem)>& aChange)
{
    if (!MlrEditor)
        return;
    MlrRichDocument* editor = MlrEditor->CreateTemporaryDocument();
    // Destroys the temporary document on every way out, including after the content has been
    // stored from it below.
    const auto destroy = qScopeGuard([&] { MlrEditor->DestroyTemporaryDocument(editor); });
    MlrRichDocument* view = editor;
    if (!view)
        return;
    view->LoadFromStream(aStream);
    bool changed = false;
    view->IterateItems([&](RichItems& in, int index) {
        // aChange works on a copy, which goes back into the document only when it returns true;
        // edits made by a callback that returns false are lost.
        RichItem item = in.Item(index);
        if (aChange(item)) {
            in.SetItem(index, item);
            changed = true;
        }
        return true;
    });
    // Without a change the topic's stored content isn't touched, which spares it a needless round
    // trip through the editor and a possible fall back to plain text.
    if (changed)
        MlrImportStoreContent(aTopicId, editor);
}
