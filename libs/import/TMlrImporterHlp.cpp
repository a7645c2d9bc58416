/*
 * Runs a decoder on a WinHelp file and builds topics, keywords, pictures and links from what it
 * writes. DoImport drives the steps in a fixed order: decode, read the project file, then parse
 * the RTF files, which need the file list and context numbers read before them. Within one RTF
 * file the pictures go in first, then a flat snapshot of the items is taken, and topics, jumps and
 * contents are worked out from its indexes. FTopicList ties the steps together: it maps a help id
 * to the topic made for it, so topics must exist before jumps are resolved, and jumps must be set
 * before contents are stored. A file that can't be decoded gives false, while an RTF file that
 * can't be loaded raises an exception that leaves DoImport.
 */
#include "libs/import/TMlrImporterHlp.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceGraphics.h"
#include "libs/common/DebugTitle.h"
#include "libs/common/MlrUtils.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "libs/import/MlrImportLinks.h"
#include "libs/import/MlrImportLoad.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/richtext/RichEditing.h"
#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichRtfReader.h"
#include "libs/platform/richtext/RichStyle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTextCursor>
#include <algorithm>
#include <QUuid>
#include <stdexcept>

using namespace mlr::richtext;

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TMlrImporterHlp", aText); }

bool SameAZ(const QString& a, const QString& b) { return mlr::SameTextAscii(a, b); }

bool IsFootnote(const RichItem& anItem) { return anItem.kind == RichItemKind::Custom && anItem.styleNo == kFootnoteStyleNo; }

// The flag counts only on an item that opens a paragraph; a later run of the same paragraph
// doesn't start a new page, whatever its flag says.
bool BreaksPage(const RichItem& anItem) { return anItem.newParagraph && anItem.pageBreakBefore; }

// Works without the settings service too: the decoder is then looked for in the Vendors folder
// beside the program.
QString DecoderPath(const std::shared_ptr<IMlrCliOptionsSettings>& aSettings)
{
    const QString vendors = aSettings ? aSettings->GetVendorsSystemPath() : mlr::GetProgramFolder() + QStringLiteral("Vendors/");
    return mlr::AddTrailingDelimiter(vendors) + QStringLiteral("mlr-hlpdecode");
}

} // namespace

// ---------------------------------------------------------------------------------------

int TMlrImporterHlpTopicInfoList::GetTopicIndex(const QString& aHelpTopicId) const
{
    // Keys are stored folded, so the lookup must fold as well: "Setup" and "SETUP" reach the same
    // entry. Letters outside A to Z must match exactly.
    const auto found = FIndex.find(mlr::AsciiLowerCase(aHelpTopicId));
    return found == FIndex.end() ? -1 : found->second;
}

int TMlrImporterHlpTopicInfoList::CreateOrGetTopic(const QString& aHelpTopicId)
{
    const int found = GetTopicIndex(aHelpTopicId);
    if (found >= 0)
        return found;
    // Entries are held by pointer, so a reference to one stays valid when later ids make the
    // vector grow.
    auto info = std::make_unique<TMlrImporterHlpTopicInfo>();
    // The entry keeps the spelling that was seen first; only the index key is folded.
    info->Help_TopicId = aHelpTopicId;
    FItems.push_back(std::move(info));
    // The entry is already in the vector here, so its index is Count() - 1: the first id gets 0.
    // Both containers must grow together, as the index stores positions in FItems.
    FIndex.emplace(mlr::AsciiLowerCase(aHelpTopicId), Count() - 1);
    return Count() - 1;
}

void TMlrImporterHlpTopicInfoList::SetTopic_Help_TopicContextNb(const QString& aHelpTopicId, int aValue)
{
    (*this)[CreateOrGetTopic(aHelpTopicId)].Help_TopicContextNb = aValue;
}

void TMlrImporterHlpTopicInfoList::SetTopic_Help_TopicKeywords(const QString& aHelpTopicId, const QString& aValue)
{
    // Adds to the keywords already there, so an id met twice collects both lists; repeated words
    // aren't filtered out.
    TMlrImporterHlpTopicInfo& info = (*this)[CreateOrGetTopic(aHelpTopicId)];
    for (const QString& part : aValue.split(QLatin1Char(';'))) {
        const QString keyword = part.trimmed();
        if (!keyword.isEmpty())
            info.Help_TopicKeywords << keyword;
    }
}

void TMlrImporterHlpTopicInfoList::SetTopic_Help_TopicName(const QString& aHelpTopicId, const QString& aValue)
{
    (*this)[CreateOrGetTopic(aHelpTopicId)].Help_TopicName = aValue;
}

void TMlrImporterHlpTopicInfoList::SetTopic_MLR_TopicId(const QString& aHelpTopicId, const QString& aValue)
{
    (*this)[CreateOrGetTopic(aHelpTopicId)].MLR_TopicId = aValue;
}

void TMlrImporterHlpTopicInfoList::SetTopic_RVF_Title_Position(const QString& aHelpTopicId, int anItemNo)
{
    (*this)[CreateOrGetTopic(aHelpTopicId)].RVF_Title_StartItemNo = anItemNo;
}

// ---------------------------------------------------------------------------------------

TMlrImporterHlp::TMlrImporterHlp(const QString& aFileName)
    : TMlrImporterBase(aFileName),
      FOptionsSettings(mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsSettings>()),
      FSvcDebugLogging(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>()),
      FSvcGraphics(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceGraphics>())
{
}

TMlrImporterHlp::~TMlrImporterHlp() = default;

// Runs the body and hands its result back. An exception derived from std::exception is logged with
// the method's name and arguments and then raised again, so logging never turns a failure into a
// success. Nested calls log it at each level: a failure in DoParseRTFFile is logged there and once
// more in DoParseRTFFiles.
template <typename F>
auto TMlrImporterHlp::Logged(const char* aMethod, std::initializer_list<QString> anArgs, F&& aBody) -> decltype(aBody())
{
    try {
        return aBody();
    } catch (const std::exception& e) {
        if (FSvcDebugLogging) {
            QStringList args;
            for (const QString& a : anArgs)
                args << mlr::TitleArg(a).Text();
            const QString name = QStringLiteral("TMlrImporterHlp.") + QString::fromLatin1(aMethod);
            FSvcDebugLogging->LogException(e, args.isEmpty() ? name : name + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')'));
        }
        throw;
    }
}

QString TMlrImporterHlp::WorkFile(const QString& anExtension) const
{
    // Only the last extension is dropped: for "guide.v2.hlp" and ".rtf" the result is
    // "guide.v2.rtf" in the work folder.
    return QDir(FOutputPath).filePath(QFileInfo(FileName()).completeBaseName() + anExtension);
}

bool TMlrImporterHlp::DoImport()
{
    if (!QFileInfo(FileName()).isFile()) {
        DoError(Tr("Error importing file - Input file doesn't exist"));
        return false;
    }
    QString output;
    if (!DoDecompileHlp(output)) {
        DoError(Tr("Error importing HLP file - Can't decompile the HLP file") + QStringLiteral("\r\n") + output);
        return false;
    }
    // Starts from empty lists, so a second import with the same object doesn't link to topics or
    // reuse picture items of the first.
    FTopicList.Clear();
    FRtfFiles.clear();
    FPictureItems.clear();
    // The project file comes first: it fills FRtfFiles, which the next step walks, and the context
    // numbers that DoMakeTopic gives to the topics as it makes them.
    DoParseHPJFile();
    DoParseRTFFiles();
    return true;
}

bool TMlrImporterHlp::DoDecompileHlp(QString& anOutput)
{
    return Logged("DoDecompileHlp", {}, [&] {
        anOutput.clear();
        DoLog(Tr("Decompiling HLP file") + QStringLiteral("..."), -1, -1);
        const QString decoder = DecoderPath(FOptionsSettings);
        // Tested before the work folder is chosen or emptied, so a missing decoder leaves the
        // files there untouched.
        if (!QFileInfo(decoder).isExecutable())
            return false;
        if (FOutputPath.isEmpty()) {
            // A folder of this import alone: emptying it can't touch what others keep in the
            // volatile folder.
            FOutputPath = mlr::GetVolatileTempFolder(QStringLiteral("hlp-") + QUuid::createUuid().toString(QUuid::Id128));
        } else if (!QFileInfo(FOutputPath).isDir() && !QDir().mkpath(FOutputPath)) {
            return false;
        }
        QDir work(FOutputPath);
        if (!work.exists())
            return false;
        // Hidden and system entries are listed too, because anything left behind could be taken
        // for the decoder's output: DoPictures picks up the bitmaps of this folder by pattern, and
        // WorkFile finds the project file by name alone. This also empties a folder that the
        // caller chose.
        for (const QFileInfo& entry : work.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            // A link to a folder is removed as a link; removeRecursively is kept for real folders,
            // so what a link points to isn't deleted.
            const bool gone = entry.isDir() && !entry.isSymLink() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                                                 : QFile::remove(entry.absoluteFilePath());
            if (!gone) {
                anOutput = Tr("The work folder \"%1\" can't be emptied").arg(FOutputPath);
                return false;
            }
        }
        // The input goes in as an absolute path, so a relative file name doesn't depend on the
        // folder the decoder runs in.
        return mlr::RunProcessAndCaptureOutput(FOutputPath, decoder, {QFileInfo(FileName()).absoluteFilePath()}, anOutput);
    });
}

void TMlrImporterHlp::DoParseHPJFile()
{
    Logged("DoParseHPJFile", {}, [&] {
        QFile file(WorkFile(QStringLiteral(".hpj")));
        // No project file isn't an error: FRtfFiles stays empty and DoParseRTFFiles falls back to
        // the RTF file named after the input.
        if (!file.open(QIODevice::ReadOnly))
            return;
        // The decoder writes the project file in UTF-8.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QString section;
        for (QString line : lines) {
            line = line.trimmed();
            if (line.isEmpty())
                continue;
            if (line.startsWith(QLatin1Char('['))) {
                // Drops the first and last character: "[OPTIONS]" has 9, so mid(1, 7) gives
                // "OPTIONS". The line was trimmed before, so a trailing carriage return doesn't
                // count as the last one.
                section = line.mid(1, line.size() - 2);
                continue;
            }
            if (section == QLatin1String("OPTIONS")) {
                const QStringList parts = line.split(QLatin1Char('='));
                if (parts.size() < 2)
                    continue;
                if (parts[0] == QLatin1String("TITLE") && MlrProjects)
                    MlrProjects->SetProjectTitle(parts[1]);
                else if (parts[0] == QLatin1String("COPYRIGHT") && MlrProjects)
                    MlrProjects->SetProjectCopyright(parts[1]);
            } else if (section == QLatin1String("FILES")) {
                // The name is kept as written; DoParseRTFFiles resolves it against the work folder
                // and refuses one that leads out of it.
                FRtfFiles << line;
            } else if (section == QLatin1String("MAP")) {
                const QStringList parts = line.split(QLatin1Char(' '));
                if (parts.size() < 2)
                    continue;
                // "intro 100" gives the id "intro" the number 100. A number that can't be read as
                // decimal becomes -1, the value that also stands for no number, and DoMakeTopic
                // then sets no help context. The entry made here has no topic yet and may never
                // get one.
                bool ok = false;
                const int number = parts[1].toInt(&ok);
                FTopicList.SetTopic_Help_TopicContextNb(parts[0], ok ? number : -1);
            }
        }
    });
}

void TMlrImporterHlp::DoParseRTFFiles()
{
    Logged("DoParseRTFFiles", {}, [&] {
        const QString defaultFile = WorkFile(QStringLiteral(".rtf"));
        bool defaultDone = false;
        for (const QString& entry : FRtfFiles) {
            QString path;
            try {
                path = mlr::ConfinedPath(FOutputPath, entry);
            } catch (const std::exception&) {
                return; // a name that leaves the work folder is no file of it
            }
            if (!QFileInfo(path).isFile())
                return;
            // Remembers that the list named the default file, in whatever case of A to Z, so that
            // it isn't parsed again after the loop and its topics made twice.
            if (SameAZ(QFileInfo(path).absoluteFilePath(), QFileInfo(defaultFile).absoluteFilePath()))
                defaultDone = true;
            DoParseRTFFile(path);
        }
        // Covers a project file that is absent or doesn't list the RTF file named after the input.
        if (!defaultDone && QFileInfo(defaultFile).isFile())
            DoParseRTFFile(defaultFile);
    });
}

void TMlrImporterHlp::DoParseRTFFile(const QString& aFileName)
{
    Logged("DoParseRTFFile", {aFileName}, [&] {
        if (!MlrEditor || !MlrTopics)
            throw std::runtime_error("no project is open");
        MlrRichDocument* editor = MlrEditor->CreateTemporaryDocument();
        // Destroys the temporary document on every way out, exceptions included. What is to be
        // kept must therefore be stored in the topics before this function ends.
        const auto destroy = qScopeGuard([&] { MlrEditor->DestroyTemporaryDocument(editor); });
        MlrEditor->Clear(editor);
        // The editor is thrown away afterwards: nothing to undo, and undo steps of every
        // picture, jump and page break would only cost.
        editor->Document().setUndoRedoEnabled(false);
        QCoreApplication::processEvents();
        QString reason;
        QFile file(aFileName);
        if (!file.open(QIODevice::ReadOnly)) {
            reason = file.errorString();
        } else {
            editor->hooks.readHyperlink = MlrImportDocumentLinks(QFileInfo(aFileName).absolutePath());
            // Footnotes and hidden text have to survive the reading: DoMakeTopic takes ids, titles
            // and keywords from the footnotes, and DoGetLinkTitle takes the jump targets from the
            // hidden text.
            RtfReader reader(editor->Style(), editor->hooks, RtfReadOptions{true, true});
            if (!reader.Load(file.readAll(), editor->Document()))
                reason = reader.Error();
        }
        if (!reason.isEmpty()) {
            DoError(Tr("Error importing HLP file - RTF content file couldn't be loaded") + QStringLiteral(": \"") + reason +
                    QLatin1Char('"'));
            // The user has been told already; raising also stops the RTF files still waiting and
            // lets the import end as failed.
            throw std::runtime_error(reason.toStdString());
        }
        editor->Format();
        QCoreApplication::processEvents();

        // Must run before the snapshot below, since replacing a mark by a picture changes the
        // number of items and their positions.
        DoPictures(*editor);
        RichItems items = editor->Items();
        std::vector<TItem> walk(static_cast<size_t>(items.Count()));
        for (size_t i = 0; i < walk.size(); ++i) {
            const RichItem item = items.Item(static_cast<int>(i));
            const auto range = items.Range(static_cast<int>(i));
            walk[i] = {item.kind == RichItemKind::Text, item.kind == RichItemKind::Text && editor->Style().Text(item.styleNo).hidden,
                       item.kind == RichItemKind::Picture, IsFootnote(item), BreaksPage(item), range.first, range.second};
        }
        // Entry indexes of the topics made from this document. Title positions of other entries
        // belong to other documents, so DoContents may look only at these.
        std::set<int> made;
        const int n = static_cast<int>(walk.size());
        // s is the first item of the open topic, b a page break still waiting for proof that a
        // topic starts there. The proof is a footnote after the break item. With footnotes at 0,
        // 1, 4 and 5 and a break at 4, item 0 sets s, item 4 sets b, and item 5 makes the topic
        // from 0 and moves s to 4; the end of the document makes the one from 4.
        int s = -1, b = -1;
        for (int i = 0; i < n; ++i) {
            if (walk[static_cast<size_t>(i)].footnote) {
                if (s < 0 && b < 0) {
                    // A break on item 0 can't close anything, which is why the test below asks for
                    // b > 0: the topic that starts there has no topic before it.
                    s = i;
                } else if (s >= 0 && b > 0) {
                    DoMakeTopic(items, walk, s, made);
                    s = b;
                    b = -1;
                }
            }
            if (i == n - 1) {
                DoMakeTopic(items, walk, s, made);
                // A last topic of one footnote never met a second footnote to close the one
                // before it: it starts at the pending break.
                if (b > s)
                    DoMakeTopic(items, walk, b, made);
                b = i;
            } else if (walk[static_cast<size_t>(i)].breaksPage) {
                b = i;
            }
        }
        // Waits until the walk above has made the topics of this document, so that a jump to a
        // topic further down finds its id.
        DoJumps(*editor, walk);
        // Comes last because it copies the text out: jumps set after it wouldn't reach the stored
        // contents.
        DoContents(*editor, walk, made);
        editor->SetCaret(QTextCursor(&editor->Document()));
    });
}

void TMlrImporterHlp::DoPictures(MlrRichDocument& aView)
{
    const QFileInfoList bitmaps =
        QDir(FOutputPath).entryInfoList({QStringLiteral("*.bmp")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (int p = 0; p < bitmaps.size(); ++p) {
        const QFileInfo& bitmap = bitmaps[p];
        DoLog(Tr("Importing picture \"%1\"").arg(bitmap.fileName()), p, static_cast<int>(bitmaps.size()) - 1);
        // A reference into the map, so the id assigned below is remembered for the next RTF file.
        // It stays empty when the item can't be made, and the next file then tries again.
        QString& id = FPictureItems[bitmap.fileName()];
        if (id.isEmpty()) {
            QFile f(bitmap.absoluteFilePath());
            // Without an item the marks of this bitmap stay in the text as they are.
            if (!f.open(QIODevice::ReadOnly) || !MlrEditorHelper || !MlrLibraryItems)
                continue;
            id = MlrEditorHelper->NewPictureItem(f.readAll(), QStringLiteral("bmp"), bitmap.completeBaseName());
            if (id.isEmpty())
                continue;
        }
        // Back to the start of the document, since the search for the bitmap before this one left
        // the caret somewhere else.
        aView.SetCaret(QTextCursor(&aView.Document()));
        // For "bm0.bmp" these are "{bmc bm0.bmp}", "{bml bm0.bmp}" and "{bmr bm0.bmp}". The three
        // forms lead to the same insertion, so the placement that they ask for isn't carried over.
        const QStringList marks{QStringLiteral("{bmc %1}").arg(bitmap.fileName()), QStringLiteral("{bml %1}").arg(bitmap.fileName()),
                                QStringLiteral("{bmr %1}").arg(bitmap.fileName())};
        for (;;) {
            bool found = false;
            for (const QString& mark : marks)
                if ((found = aView.Search(mark, RichSearch{})))
                    break;
            if (!found)
                break;
            MlrEditor->InsertLibraryItem(&aView, id, false);
        }
    }
}

void TMlrImporterHlp::DoMakeTopic(RichItems& anItems, const std::vector<TItem>& aWalk, int aStart, std::set<int>& aMade)
{
    const int n = static_cast<int>(aWalk.size());
    // The walk passes -1 when it met no footnote to start a topic; nothing is made then.
    if (aStart < 0 || aStart >= n)
        return;
    // The first text item after the start is the title line, and only footnotes before it are
    // read. When there is none, t ends as n, which DoContents recognizes as a topic without
    // content.
    int t = aStart;
    while (t < n && !aWalk[static_cast<size_t>(t)].text)
        ++t;
    QString id, title, keywords;
    for (int i = aStart; i < t; ++i) {
        if (!aWalk[static_cast<size_t>(i)].footnote)
            continue;
        const RichItem item = anItems.Item(i);
        // A footnote is its kind, one more character and the value: "# setup" gives the kind "#"
        // and the value "setup". Two characters or fewer hold no value. When a kind occurs twice,
        // the later one wins.
        if (item.text.size() <= 2)
            continue;
        const QString value = item.text.mid(2).trimmed();
        const QChar kind = item.text[0].toUpper();
        if (kind == QLatin1Char('#'))
            id = value;
        else if (kind == QLatin1Char('$'))
            title = value;
        else if (kind == QLatin1Char('K'))
            keywords = value;
    }
    // Without an id there is nothing to file the topic under, so none is made and its text isn't
    // stored.
    if (id.isEmpty())
        return;
    DoLog(Tr("Creating topic \"%1\"").arg(title) + QStringLiteral("..."), aStart, n - 1);
    if (!title.isEmpty())
        FTopicList.SetTopic_Help_TopicName(id, title);
    if (!keywords.isEmpty())
        FTopicList.SetTopic_Help_TopicKeywords(id, keywords);
    FTopicList.SetTopic_RVF_Title_Position(id, t);
    const int entry = FTopicList.CreateOrGetTopic(id);
    const QString topic = MlrTopics->CreateTopic();
    // The entry stays without a topic id and out of aMade, so no content is stored for this
    // attempt.
    if (topic.isEmpty())
        return;
    FTopicList.SetTopic_MLR_TopicId(id, topic);
    aMade.insert(entry);
    const TMlrImporterHlpTopicInfo& info = FTopicList[entry];
    // Read from the entry and not from the local title, so a topic without a "$" footnote takes a
    // name that its id already had.
    MlrTopics->SetTopicCaption(topic, info.Help_TopicName);
    MlrTopics->SetTopicHelpId(topic, id);
    if (info.Help_TopicContextNb >= 0)
        MlrTopics->SetTopicHelpContext(topic, info.Help_TopicContextNb);
    DoKeywords(topic, info.Help_TopicKeywords);
}

void TMlrImporterHlp::DoKeywords(const QString& aTopicId, const QStringList& aKeywords)
{
    for (const QString& keyword : aKeywords) {
        // "printers,setup" is passed on as one keyword of the two parts "printers" and "setup". A
        // comma at the end would add an empty part, so "printers," is cut back to "printers"; only
        // one such part is removed.
        QStringList parts = keyword.split(QLatin1Char(','));
        if (!parts.isEmpty() && parts.back().trimmed().isEmpty())
            parts.removeLast();
        MlrImportKeyword(parts, {aTopicId});
    }
}

QString TMlrImporterHlp::DoGetValidLink(const QString& aText)
{
    QString link = aText;
    // The "#" is cut before the ">" is looked for, so a ">" in the part that is dropped can't end
    // the id early.
    const int hash = static_cast<int>(link.indexOf(QLatin1Char('#')));
    if (hash >= 0)
        link = link.mid(hash + 1);
    const int window = static_cast<int>(link.indexOf(QLatin1Char('>')));
    if (window >= 0)
        link = link.left(window);
    return link.trimmed();
}

QString TMlrImporterHlp::DoGetLinkTitle(const RichStyle& aStyle, RichItems& anItems, int anItemNo)
{
    return Logged("DoGetLinkTitle", {QString::number(anItemNo)}, [&]() -> QString {
        // The target stands in the item right after the hot spot, so the last item can't be a
        // jump; the test also keeps the index in range.
        if (anItemNo + 1 >= anItems.Count() || anItems.Kind(anItemNo + 1) != RichItemKind::Text)
            return {};
        const RichItem next = anItems.Item(anItemNo + 1);
        if (!aStyle.Text(next.styleNo).hidden)
            return {};
        const int entry = FTopicList.GetTopicIndex(DoGetValidLink(next.text));
        // An id may be known from the project file's MAP section alone. It has no topic to link
        // to, so the text stays plain.
        if (entry < 0 || FTopicList[entry].MLR_TopicId.isEmpty())
            return {};
        return QStringLiteral("%1,%2").arg(QStringLiteral("topiclink"), FTopicList[entry].MLR_TopicId);
    });
}

void TMlrImporterHlp::DoJumps(MlrRichDocument& aView, const std::vector<TItem>& aWalk)
{
    RichStyle& style = aView.Style();
    RichItems items = aView.Items();
    // The targets first, reading only; then the changes from the last to the first, so that
    // each leaves the items before it as they were.
    std::vector<std::pair<int, QString>> jumps;
    for (int i = 0; i + 1 < static_cast<int>(aWalk.size()); ++i) {
        const TItem& item = aWalk[static_cast<size_t>(i)];
        if ((item.text && !item.hidden) || item.picture) {
            QString target = DoGetLinkTitle(style, items, i);
            if (target.isEmpty())
                continue;
            // A hot spot written in several runs ("Section 1.1", ": ", "Soil", each
            // double-underlined) is one jump: the underlined runs of the paragraph before
            // the last one jump too.
            for (int k = i - 1; k >= 0 && !items.Item(k + 1).newParagraph; --k) {
                const TItem& before = aWalk[static_cast<size_t>(k)];
                // A hidden run is the target of the jump before this one; stopping there keeps two
                // jumps in a row from merging. Text without underline and pictures end the hot
                // spot as well.
                if (!before.text || before.hidden || !style.Text(items.Item(k).styleNo).underline)
                    break;
                jumps.emplace_back(k, target);
            }
            jumps.emplace_back(i, std::move(target));
        }
    }
    // The runs of one hot spot were added backwards: with text at 5, 6 and 7 and the target at 8,
    // the list holds 6, 5, 7. The loop below needs them in order to go from the last to the first.
    std::sort(jumps.begin(), jumps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // One edit block: the document is laid out once, not after each change.
    QTextCursor block(&aView.Document());
    block.beginEditBlock();
    const auto end = qScopeGuard([&] { block.endEditBlock(); });
    for (auto j = jumps.rbegin(); j != jumps.rend(); ++j) {
        RichItem item = items.Item(j->first);
        item.tag = j->second;
        if (item.kind == RichItemKind::Text) {
            // Works on a copy of the style: the jump flag set on the shared one would turn other
            // text of that style into jumps. FindOrAddText gives the number to use for the changed
            // copy.
            TextStyle jump = style.Text(item.styleNo);
            jump.jump = true;
            item.styleNo = style.FindOrAddText(jump);
        } else {
            // A picture has no text style to carry the jump, so it gets the target in a field of
            // its own.
            item.linkTarget = j->second;
        }
        items.SetItem(j->first, item);
    }
}

void TMlrImporterHlp::DoContents(MlrRichDocument& aView, std::vector<TItem>& aWalk, const std::set<int>& aMade)
{
    const int n = static_cast<int>(aWalk.size());
    // One span for each entry of aMade, in the order of the set; the storing loop below walks the
    // same set, so k pairs them again. A skipped entry keeps {0, 0}, which stores nothing.
    std::vector<std::pair<int, int>> spans(aMade.size(), {0, 0});
    size_t k = 0;
    for (const int e : aMade) {
        const int t = FTopicList[e].RVF_Title_StartItemNo;
        std::pair<int, int>& span = spans[k++];
        if (FTopicList[e].MLR_TopicId.isEmpty() || t < 0 || t >= n)
            continue;
        int b = -1;
        for (int i = t; i < n; ++i) {
            TItem& item = aWalk[static_cast<size_t>(i)];
            // The break is taken before the footnote test, so that a topic of one footnote
            // (a pop-up) ends the topic before it too.
            if (item.breaksPage)
                b = i;
            // The topic ends before the latest break that a footnote follows. With the title at 2,
            // text at 3 and a footnote with a break at 4, b becomes 4 and the end is that of item
            // 3. A page break with no footnote before the next break stays inside the topic.
            if (item.footnote && b > 0) {
                span.second = aWalk[static_cast<size_t>(b - 1)].end;
                break;
            }
            if (i == n - 1)
                span.second = item.end;
        }
        // Content starts after the title item, whose words aren't stored with it. When the title
        // is the last item, start and end fall together and the span is empty.
        span.first = t + 1 < n ? aWalk[static_cast<size_t>(t + 1)].start : aWalk[static_cast<size_t>(t)].end;
    }
    // The page breaks go before anything is stored: a content starting in a topic's first
    // paragraph would take its break along.
    {
        // The spans had to be computed first, as they are found by the very flags cleared here.
        // They stay valid, because clearing a flag moves no text.
        RichItems items = aView.Items();
        QTextCursor block(&aView.Document());
        block.beginEditBlock();
        const auto end = qScopeGuard([&] { block.endEditBlock(); });
        for (int i = n - 1; i >= 0; --i) {
            if (!aWalk[static_cast<size_t>(i)].breaksPage)
                continue;
            RichItem item = items.Item(i);
            item.pageBreakBefore = false;
            items.SetItem(i, item);
            // Keeps the snapshot in step with the document.
            aWalk[static_cast<size_t>(i)].breaksPage = false;
        }
    }
    k = 0;
    for (const int e : aMade) {
        const TMlrImporterHlpTopicInfo& info = FTopicList[e];
        const auto [start, end] = spans[k++];
        DoLog(Tr("Importing topic \"%1\"").arg(info.Help_TopicName) + QStringLiteral("..."), e, FTopicList.Count() - 1);
        // A title directly followed by the next topic gives an end that isn't past the start; that
        // topic keeps its caption and gets no content from here.
        if (end > start)
            MlrImportStoreContent(info.MLR_TopicId, aView, start, std::max(start, end));
    }
}
