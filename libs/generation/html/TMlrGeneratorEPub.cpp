/*
 * Turns the HTML pieces of the script base into an EPUB book. Before the templates run, pictures
 * get plain ASCII names, the pages the book will have are recorded and the cover is written. While
 * the templates fetch pieces, picture links, page links and paragraphs are adjusted to suit;
 * afterwards the output folder is filtered, the manifest is completed and the files are packed.
 * FRenamedPictures and FPages are filled in DoBeforeCompile and read at each fetch, so a piece
 * fetched earlier would be matched against stale or empty lists. FRunStart, set in Compile,
 * separates this run's files from leftovers.
 */
#include "libs/generation/html/TMlrGeneratorEPub.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliServiceGraphics.h"
#include "libs/generation/MlrGeneratorVariables.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/zip/ZipWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TMlrGeneratorEPub", aText); }

const QString kMimetype = QStringLiteral("mimetype");

} // namespace

TMlrGeneratorEPub::TMlrGeneratorEPub() : FGraphicsHolder(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceGraphics>())
{
    FKind = QStringLiteral("epub");
    // Points into what FGraphicsHolder holds, so it is valid as long as the holder is. It can be
    // null, which WriteCover tests for.
    FSvcGraphics = FGraphicsHolder.get();
}

TMlrGeneratorEPub::~TMlrGeneratorEPub() = default;

bool TMlrGeneratorEPub::Compile(const QString& aFileName, const QString& aTemplatePath)
{
    // A second back, for file systems that keep times to the second only.
    FRunStart = QDateTime::currentDateTime().addSecs(-1);
    // FRunStart must be set before the base writes anything, because FilesToPack compares file
    // times with it. For a start at 12:00:05.7 it is 12:00:04.7, so a file written at once but
    // stored as 12:00:05 still counts as new.
    return TMlrGeneratorBaseScriptHtml::Compile(aFileName, aTemplatePath);
}

void TMlrGeneratorEPub::AddCustomVariables(TMlrTemplateVariableInfoArray& aVariableList) const
{
    TMlrGeneratorBaseScriptHtml::AddCustomVariables(aVariableList);
    AddBookVariables(Kind(), aVariableList);
}

// The parts are simply joined, here and in PackageFiles, which relies on OutputPath() ending with
// a slash.
QString TMlrGeneratorEPub::GetHtmlExportPath() const { return OutputPath() + QStringLiteral("OEBPS/"); }

// Works character by character, with one "_" for each character outside ASCII letters, digits,
// "-", "_" and ".", then trims dots at both ends: ".Plan é 2." becomes "Plan___2". Different
// captions can end up the same, so a caller that needs unique names has to number them itself, as
// RenameUnsafePictures does.
QString TMlrGeneratorEPub::SafeFileName(const QString& aCaption)
{
    QString name;
    for (const QChar c : aCaption)
        name += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')
                    ? c
                    : QLatin1Char('_');
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("cover") : name;
}

void TMlrGeneratorEPub::AddHtmlPiece(const QString& aKey, QStringView aHtml)
{
    // Most of a book's pieces are neither: they go on as they are, without a copy.
    const bool anchor = aHtml.startsWith(QLatin1String("<a"), Qt::CaseInsensitive);
    if (!anchor && !(FNbspAsCharacter && aHtml.contains(QLatin1String("&nbsp"), Qt::CaseInsensitive)))
        return TMlrGeneratorBaseScriptHtml::AddHtmlPiece(aKey, aHtml);
    QString html = aHtml.toString();
    if (anchor) {
        // EPUB pages are XHTML, where a link target is found by its id, so an anchor's name is
        // turned into one.
        const qsizetype at = html.indexOf(QLatin1String(" name="), 0, Qt::CaseInsensitive);
        if (at >= 0) {
            // The XHTML export may give the anchor both: a second id would make the page
            // ill-formed XML, so the name then goes.
            static const QRegularExpression hasId(QStringLiteral("\\sid\\s*="), QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression nameAttribute(QStringLiteral(" name\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>/]*)"),
                                                          QRegularExpression::CaseInsensitiveOption);
            // Anchored at the offset so that the match is the very attribute found above and its
            // length can be used for the removal.
            const QRegularExpressionMatch name = nameAttribute.match(html, at, QRegularExpression::NormalMatch,
                                                                     QRegularExpression::AnchorAtOffsetMatchOption);
            // With an id present, the anchor <a name="x" id="x"> becomes <a id="x">; without one,
            // <a name="x"> becomes <a id="x"> too, the 6 being the length of " name=".
            if (html.contains(hasId) && name.hasMatch())
                html.remove(at, name.capturedLength());
            else
                html.replace(at, 6, QStringLiteral(" id="));
        }
    }
    if (FNbspAsCharacter && html.contains(QLatin1String("&nbsp"), Qt::CaseInsensitive)) {
        // The form with the semicolon goes first; the other way round, "&nbsp;" would leave a
        // stray ";" behind the character.
        html.replace(QLatin1String("&nbsp;"), QString(QChar(0x00A0)), Qt::CaseInsensitive);
        html.replace(QLatin1String("&nbsp"), QString(QChar(0x00A0)), Qt::CaseInsensitive);
    }
    TMlrGeneratorBaseScriptHtml::AddHtmlPiece(aKey, html);
}

void TMlrGeneratorEPub::DoBeforeParseHtml()
{
    TMlrGeneratorBaseScriptHtml::DoBeforeParseHtml();
    // XML predefines just five entities and "&nbsp;" is not among them, so for the time of the cut
    // AddHtmlPiece writes the character U+00A0 instead. DoAfterParseHtml switches this off again.
    FNbspAsCharacter = true;
}

void TMlrGeneratorEPub::DoAfterParseHtml()
{
    FNbspAsCharacter = false;
    TMlrGeneratorBaseScriptHtml::DoAfterParseHtml();
}

bool TMlrGeneratorEPub::DoBeforeCompile()
{
    if (!TMlrGeneratorBaseScriptHtml::DoBeforeCompile())
        return false;
    if (GeneratorInfo().GetCustomSettingValue(QStringLiteral("BookId")).toString().isEmpty())
        Log(Tr("Unique book ID hasn't been defined. Using project title instead."), ltWarning);
    // Walks the files already listed as generated, hence after the base step, and before
    // WriteCover, which names its copy by the same rule. In the opposite order a page picture "my
    // cover.png" would find the cover's "my_cover.png" in place, become "my_cover_2.png" and be in
    // the book twice.
    RenameUnsafePictures();
    FPages.clear();
    // Topics that are plain web links have no page of their own. Names go in lower case because
    // GetHtmlPieceFromTopicPart looks them up that way, without an extension.
    if (MlrTopics && MlrTopicsEx)
        for (QString topic = MlrTopicsEx->GetTopicNextGenerated(MlrTopics->GetProjectTopic(), false); !topic.isEmpty();
             topic = MlrTopicsEx->GetTopicNextGenerated(topic, false))
            if (MlrTopics->GetTopicKind(topic) != tkLinkUrl)
                FPages.insert(TopicPageName(topic).toLower());
    // Before the pages, so the package file finds the cover's files among GeneratedFiles.
    WriteCover();
    return true;
}

// Returns nothing because a missing or failed cover does not stop the build: each way out leaves a
// line in the log and the book is made without it.
void TMlrGeneratorEPub::WriteCover()
{
    const QString item = GeneratorInfo().GetCustomSettingValue(QStringLiteral("CoverPicture")).toString();
    if (item.isEmpty()) {
        Log(Tr("No cover picture has been set: cover picture is displayed in most readers"), ltWarning);
        return;
    }
    Log(Tr("Generating a cover picture as a JPEG file") + QStringLiteral("..."), ltInfo);
    const auto failed = [this] { Log(Tr("An error occurred while trying to convert the cover picture to JPEG"), ltWarning); };
    if (!MlrLibraryItems || !FSvcGraphics)
        return failed();
    QByteArray original;
    QByteArray jpeg;
    try {
        original = MlrLibraryItems->GetItemContent(item).Content;
        // The conversion replaces the bytes it is given, so it works on a second array and the
        // original stays available for the lib/ copy.
        jpeg = original;
        if (original.isEmpty() || !FSvcGraphics->ConvertPictureToJpeg(jpeg))
            return failed();
    } catch (const std::exception& e) {
        LogException(e);
        return failed();
    }
    const QString root = GetHtmlExportPath();
    // The lib/ copy keeps the item's own bytes: a JPEG under a ".png" name is refused by
    // readers and checkers.
    const QString copy = root + QStringLiteral("lib/") + SafeFileName(MlrLibraryItems->GetItemCaption(item)) + QLatin1Char('.') +
                         SafeFileName(MlrLibraryItems->GetItemExtension(item)).toLower();
    QDir().mkpath(root + QStringLiteral("lib"));
    // Both files are tried on their own: when one can't be written, the other still is, and just
    // those written are listed as generated.
    for (const auto& [path, data] : {std::pair{root + QStringLiteral("_cover.jpg"), jpeg}, std::pair{copy, original}}) {
        QFile f(path);
        // A write only fills QFile's buffer: a full disk shows at flush or close.
        const bool written = f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.flush();
        f.close();
        if (!written || f.error() != QFileDevice::NoError) {
            Log(QStringLiteral("Couldn't write to file: \"%1\": %2").arg(path, f.errorString()), ltError);
            continue;
        }
        // The picture may be in the pages too, exported under the same name.
        if (!GeneratorInfo().GeneratedFiles().contains(path))
            GeneratorInfo().GeneratedFiles() << path;
    }
}

bool TMlrGeneratorEPub::DoAfterCompile()
{
    // The base finishes first, and packing is not attempted if that fails.
    if (!TMlrGeneratorBaseScriptHtml::DoAfterCompile())
        return false;
    const bool result = PackageFiles();
    // A failed packaging keeps every file for inspection where they are kept (see
    // StagesOutput): a staged build's go with its stage.
    if (result)
        DeleteTemporaryFiles();
    return result;
}

// Chooses what goes into the book from what is on disk, not from the generated list alone, so
// files the scripts wrote without listing them are packed as well. aLeftOut counts the leftovers
// skipped for their age, not the links or books passed over.
QStringList TMlrGeneratorEPub::FilesToPack(int& aLeftOut)
{
    aLeftOut = 0;
    const QDir base(OutputPath());
    QSet<QString> generated;
    // Both sides of the later comparison are absolute, cleaned paths; otherwise "out/./a.png" and
    // "/x/out/a.png" would count as different files.
    for (const QString& file : GeneratorInfo().GeneratedFiles())
        generated.insert(QDir::cleanPath(QFileInfo(file).absoluteFilePath()));
    const QString book = QDir::cleanPath(QFileInfo(FileName()).absoluteFilePath());
    QStringList files;
    bool hasMimetype = false;
    QDirIterator it(OutputPath(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Links are not followed: what they point to may be anywhere.
        if (info.isSymLink())
            continue;
        const QString full = QDir::cleanPath(info.absoluteFilePath());
        const QString relative = base.relativeFilePath(full);
        // The book can't contain itself, and a book from an earlier build under another name is
        // passed over too.
        if (full == book || relative.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive))
            continue;
        // A listed file stays in whatever its time is; an unlisted one must be newer than the
        // start of the run.
        if (!generated.contains(full) && info.lastModified() < FRunStart) {
            ++aLeftOut;
            continue;
        }
        // Compares the path relative to the output folder, so a file called "mimetype" in a
        // subfolder is treated like the others.
        if (relative == kMimetype)
            hasMimetype = true;
        else
            files << relative;
    }
    // Directory order differs between systems; sorting gives the same entry order everywhere. The
    // mimetype is put in front afterwards because EPUB wants it as the archive's first entry.
    std::sort(files.begin(), files.end());
    if (hasMimetype)
        files.prepend(kMimetype);
    return files;
}

// Edits the package as text, so everything outside the changed tags keeps its exact form.
// aHoldsSvg gets the decoded href and decides for each page; when no tag changes, the text comes
// back as it was, which the caller uses to skip rewriting the file.
QString TMlrGeneratorEPub::ManifestWithSvgProperties(const QString& aPackage, const std::function<bool(const QString&)>& aHoldsSvg)
{
    // A page with inline SVG must say so in its manifest item, or readers and checkers may
    // refuse it; a template can't know which pages hold one, so the packer adds the word.
    static const QRegularExpression item(QStringLiteral("<item\\b[^>]*>"));
    // The blank before "href" keeps attributes that merely end in it from matching.
    static const QRegularExpression href(QStringLiteral("\\shref=\"([^\"]*)\""));
    static const QRegularExpression properties(QStringLiteral("\\sproperties=\"([^\"]*)\""));
    QString result;
    qsizetype done = 0;
    for (auto it = item.globalMatch(aPackage); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString tag = m.captured(0);
        const QRegularExpressionMatch target = href.match(tag);
        // The cheap tests come first, as the callback may have to read a whole page.
        if (!tag.contains(QLatin1String("application/xhtml+xml")) || !target.hasMatch() ||
            !aHoldsSvg(QUrl::fromPercentEncoding(target.captured(1).toUtf8())))
            continue;
        const QRegularExpressionMatch words = properties.match(tag);
        // A tag without the attribute gets it before its closing "/>" or ">". An existing
        // properties="nav" becomes properties="nav svg", and one that already has the word is left
        // alone.
        if (!words.hasMatch())
            tag.insert(tag.endsWith(QLatin1String("/>")) ? tag.size() - 2 : tag.size() - 1, QStringLiteral(" properties=\"svg\""));
        else if (!words.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QLatin1String("svg")))
            tag.insert(words.capturedEnd(1), QStringLiteral(" svg"));
        else
            continue;
        // "done" moves on just for changed tags, so the text copied here includes the unchanged
        // items since the last edit.
        result += QStringView(aPackage).mid(done, m.capturedStart() - done);
        result += tag;
        done = m.capturedEnd();
    }
    if (done == 0)
        return aPackage;
    result += QStringView(aPackage).mid(done);
    return result;
}

// Edits the package files on disk, so it has to run before PackageFiles reads them into the
// archive. A failed write returns false and ends the packaging, since the file may then be cut
// short.
bool TMlrGeneratorEPub::MarkPagesHoldingSvg(const QStringList& aFiles)
{
    for (const QString& name : aFiles) {
        if (!name.endsWith(QLatin1String(".opf"), Qt::CaseInsensitive))
            continue;
        QFile f(OutputPath() + name);
        if (!f.open(QIODevice::ReadOnly))
            continue; // packing names what can't be read
        const QString package = QString::fromUtf8(f.readAll());
        f.close();
        // Manifest links are relative to the package file: "a.xhtml" in OEBPS/content.opf is
        // OEBPS/a.xhtml.
        const QString folder = QFileInfo(f.fileName()).absolutePath() + QLatin1Char('/');
        const QString marked = ManifestWithSvgProperties(package, [&folder](const QString& aHref) {
            QFile page(folder + aHref);
            // A page that can't be opened counts as holding no SVG; packing then reports it if it
            // is among the files.
            return page.open(QIODevice::ReadOnly) && page.readAll().contains("<svg");
        });
        if (marked == package)
            continue;
        const QByteArray bytes = marked.toUtf8();
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()) {
            Log(QStringLiteral("Couldn't write to file: \"%1\": %2").arg(f.fileName(), f.errorString()), ltError);
            return false;
        }
        f.close();
    }
    return true;
}

bool TMlrGeneratorEPub::PackageFiles()
{
    Log(Tr("Building EPub file") + QStringLiteral("..."), ltInfo);
    int leftOut = 0;
    const QStringList files = FilesToPack(leftOut);
    if (leftOut > 0)
        Log(QCoreApplication::translate("TMlrGeneratorEPub", "%n file(s) of the output folder not written by this build were left out of the book.",
                                        nullptr, leftOut),
            ltWarning);
    if (!MarkPagesHoldingSvg(files))
        return false;
    // Entries are gathered first and the book is finished by Commit() below, so each failure
    // before that returns without calling it.
    mlr::zip::ZipWriter zip(FileName());
    const auto fail = [this](const QString& aMessage) {
        Log(Tr("An error occurred while saving the file: \"%1\"").arg(aMessage), ltError);
        return false;
    };
    int lastPercent = -1;
    for (qsizetype i = 0; i < files.size(); ++i) {
        QFile f(OutputPath() + files[i]);
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("%1: %2").arg(f.fileName(), f.errorString()));
        // Readers find the book's type in the first entry's bytes: stored, never deflated.
        if (!zip.Add(files[i], f.readAll(), files[i] != kMimetype))
            return fail(zip.ErrorString());
        // Logged when the whole number changes: with 400 files the first gives 0, the fourth 1,
        // and the two between them nothing. An empty list skips the loop, so there is no division
        // by zero.
        const int percent = int((i + 1) * 100 / files.size());
        if (percent != lastPercent)
            Log(QStringLiteral("Progress: %1%").arg(percent), ltVolatile);
        lastPercent = percent;
    }
    Log(Tr("Saving EPub file") + QStringLiteral("..."), ltInfo);
    if (!zip.Commit())
        return fail(zip.ErrorString());
    return true;
}

void TMlrGeneratorEPub::RenameUnsafePictures()
{
    FRenamedPictures.clear();
    const QString lib = GetHtmlExportPath() + QStringLiteral("lib/");
    // Taken by reference, so that a renamed picture is corrected in the generated list itself;
    // FilesToPack looks files up there.
    for (QString& file : GeneratorInfo().GeneratedFiles()) {
        // Handles files directly in lib/; those in subfolders keep their names.
        if (!file.startsWith(lib) || file.indexOf(QLatin1Char('/'), lib.size()) >= 0)
            continue;
        const QString name = file.mid(lib.size());
        const QFileInfo info(name);
        // Base name and suffix are cleaned separately, so the dot between them survives the
        // trimming in SafeFileName.
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + SafeFileName(info.suffix());
        if (SafeFileName(info.completeBaseName()) + suffix == name)
            continue;
        QString target = SafeFileName(info.completeBaseName()) + suffix;
        // Names already on disk are not overwritten: when "Bild_1.png" exists, "Bild 1.png"
        // becomes "Bild_1_2.png", then "_3" and so on.
        for (int n = 2; QFileInfo::exists(lib + target); ++n)
            target = SafeFileName(info.completeBaseName()) + QLatin1Char('_') + QString::number(n) + suffix;
        // When renaming fails, list and links both keep the old name and still agree.
        if (!QFile::rename(file, lib + target))
            continue;
        file = lib + target;
        FRenamedPictures.emplace_back(name, target);
    }
}

// Adjusts a copy at each fetch; the stored piece stays as it was cut. The order counts: links are
// repaired first, and paragraphs are judged on the resulting markup.
QString TMlrGeneratorEPub::GetHtmlPieceFromTopicPart(const QString& aTopicPart) const
{
    QString html = TMlrGeneratorBaseScriptHtml::GetHtmlPieceFromTopicPart(aTopicPart);
    for (const auto& [from, to] : FRenamedPictures) {
        const QString target = QStringLiteral("\"lib/") + to + QLatin1Char('"');
        html.replace(QStringLiteral("\"lib/") + from + QLatin1Char('"'), target);
        // Links may carry the name percent-encoded, "Bild%201.png" for "Bild 1.png", so both
        // spellings are replaced. The quotes on both sides keep a name from matching inside a
        // longer one.
        html.replace(QStringLiteral("\"lib/") + QString::fromUtf8(QUrl::toPercentEncoding(from, "/()!$&'*+,;=:@~")) + QLatin1Char('"'), target);
    }
    // A link to a topic this build leaves out (or one deleted since, still in its stored
    // form) would point at a page the book lacks, which readers and checkers refuse: it
    // stays as text.
    static const QRegularExpression pageLink(QStringLiteral(" (?:xlink:)?href=\"(?:([^\"#/:]*)\\.(?:xhtml|html|htm)(#[^\"]*)?|(topiclink,[^\"]*))\""));
    for (qsizetype at = 0;;) {
        const QRegularExpressionMatch m = pageLink.match(html, at);
        if (!m.hasMatch())
            break;
        // Group 1 is the page name without extension and holds no "/" or ":", so web addresses are
        // not touched. " href="intro.xhtml#top"" stays if "intro" is in FPages; otherwise the
        // attribute goes and the tag remains around its text. Group 3, the stored "topiclink,"
        // form, is removed in each case.
        if (!m.captured(3).isEmpty() ? false : FPages.contains(QUrl::fromPercentEncoding(m.captured(1).toUtf8()).toLower())) {
            at = m.capturedEnd();
        } else {
            html.remove(m.capturedStart(), m.capturedLength());
            // Removal shifts the rest to the left, so the search resumes where the attribute
            // began.
            at = m.capturedStart();
        }
    }
    return ParagraphsHoldingBlocksAsDivs(html);
}

QString TMlrGeneratorEPub::ParagraphsHoldingBlocksAsDivs(const QString& aHtml)
{
    // An HTML code item is written inside its paragraph; a block in a paragraph is invalid
    // XHTML, so such a paragraph becomes a division (which may hold both).
    static const QSet<QString> blocks = {QStringLiteral("address"), QStringLiteral("article"), QStringLiteral("aside"),
                                         QStringLiteral("blockquote"), QStringLiteral("div"), QStringLiteral("dl"),
                                         QStringLiteral("fieldset"), QStringLiteral("figure"), QStringLiteral("footer"),
                                         QStringLiteral("form"), QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),
                                         QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"), QStringLiteral("header"),
                                         QStringLiteral("hr"), QStringLiteral("nav"), QStringLiteral("ol"), QStringLiteral("p"),
                                         QStringLiteral("pre"), QStringLiteral("section"), QStringLiteral("table"), QStringLiteral("ul")};
    static const QRegularExpression tag(QStringLiteral("<(/?)([A-Za-z][A-Za-z0-9]*)"));
    struct Open {
        qsizetype at;
        bool holdsBlock;
    };
    // A stack of the paragraphs open at this point, innermost last, so that a closing tag is
    // paired with the right opening one.
    std::vector<Open> open;
    std::vector<qsizetype> renames; // positions of the "p" of tags to rename
    for (auto it = tag.globalMatch(aHtml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(2).toLower();
        const bool closing = !m.captured(1).isEmpty();
        // Marks all open paragraphs, not just the innermost, since the block lies inside each of
        // them. As "p" is itself a block, a nested paragraph marks the outer ones before it is
        // pushed below.
        if (!closing && blocks.contains(name))
            for (Open& o : open)
                o.holdsBlock = true;
        if (name != QLatin1String("p"))
            continue;
        if (!closing) {
            // A closing tag without an opening one is ignored, and a paragraph left open is not
            // renamed, so tags change in pairs.
            open.push_back({m.capturedStart(2), false});
        } else if (!open.empty()) {
            if (open.back().holdsBlock) {
                renames.push_back(open.back().at);
                renames.push_back(m.capturedStart(2));
            }
            open.pop_back();
        }
    }
    if (renames.empty())
        return aHtml;
    std::sort(renames.begin(), renames.end());
    QString html = aHtml;
    // From the back, because "div" is two characters longer than "p". In <p><table></table></p>
    // the positions are 1 and 20; replacing at 1 first would move the second to 22.
    for (auto it = renames.rbegin(); it != renames.rend(); ++it)
        html.replace(*it, 1, QStringLiteral("div"));
    return html;
}
