/*
 * Unpacks an ePub into a work folder and turns its contents file into the entry tree FTocTree; no
 * topics are made at this stage. DoImport runs four steps in a fixed order, and each leaves its
 * result in members for the next: the output path, then the package file, then its manifest and
 * spine, then the tree. Pages of the reading order that the contents file doesn't mention are
 * added to the tree last. PageFile later resolves an entry's address to an unpacked file, so it
 * depends on the output path and FTocFile still being those of this import.
 */
#include "libs/import/TMlrImporterEPub.h"

#include "libs/common/MlrUtils.h"
#include "libs/import/MlrImportXml.h"
#include "libs/platform/html/MlrHtmlUtils.h"
#include "libs/platform/zip/ZipReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <functional>

namespace {

QString Tr(const char* aText) { return QCoreApplication::translate("TMlrImporterEPub", aText); }

QString EPubError(const QString& aReason) { return Tr("Error importing ePub file: %1").arg(aReason); }

} // namespace

TMlrImporterEPub::TMlrImporterEPub(const QString& aFileName) : TMlrImporterTocOf(aFileName) {}

TMlrImporterEPub::~TMlrImporterEPub() = default;

// The reason goes on a line of its own below the message; without one nothing is appended, so no
// blank line shows.
QString TMlrImporterEPub::WithReason() const { return FReason.isEmpty() ? QString() : QStringLiteral("\r\n") + FReason; }

bool TMlrImporterEPub::DoImport()
{
    // The importer can run more than once, and a reason left from an earlier run would otherwise
    // be attached to this run's message.
    FReason.clear();
    if (!QFileInfo(FileName()).isFile()) {
        // Looked up in the translation context of the CHM importer, which is where this text's
        // translation has to be.
        DoError(QCoreApplication::translate("TMlrImporterChm", "Error importing file - Input file doesn't exist"));
        return false;
    }
    QString reason;
    if (!Unpack(reason)) {
        DoError(EPubError(Tr("Can't decompile the ePub file")) + (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason));
        return false;
    }
    if (!FindContentFile()) {
        DoError(EPubError(Tr("Can't find the content.opf file")) + WithReason());
        return false;
    }
    if (!ProcessContentFile()) {
        DoError(EPubError(Tr("Can't process the content.opf file")) + WithReason());
        return false;
    }
    if (!ProcessTableOfContents()) {
        DoError(EPubError(Tr("Can't process the table of contents file")) + WithReason());
        return false;
    }
    return true;
}

// Fails with aReason left empty when no usable folder exists; DoImport then shows its message
// without a second line.
bool TMlrImporterEPub::Unpack(QString& aReason)
{
    QString folder = OutputPath();
    if (!folder.isEmpty()) {
        if (!QFileInfo(folder).isDir())
            return false;
        folder = mlr::AddTrailingDelimiter(QFileInfo(folder).absoluteFilePath());
    } else {
        // A folder of its own: in a shared one the fallbacks could find an earlier book's
        // OEBPS/toc.ncx.
        folder = MlrImportFreshWorkFolder(QStringLiteral("epub"));
        if (folder.isEmpty())
            return false;
    }
    // Stored before extracting because the later steps look for their files under OutputPath,
    // including when the folder was made here.
    SetOutputPath(folder);
    return mlr::zip::ExtractAll(FileName(), folder, aReason);
}

// The folder of aFile relative to the work folder, in the form MlrImportFindFile is given as its
// base: "OEBPS" for OEBPS/content.opf. Qt answers "." for a file directly in the work folder,
// which becomes the empty string used for the root.
QString TMlrImporterEPub::RelativeFolderOf(const QString& aFile) const
{
    const QString relative = QDir(QDir(OutputPath()).absolutePath()).relativeFilePath(QFileInfo(aFile).absolutePath());
    return relative == QLatin1String(".") ? QString() : relative;
}

// The container file is required: when it is absent, unreadable or has another root element, the
// step fails without trying the fallbacks. Those serve only a readable container that leads to no
// existing package file.
bool TMlrImporterEPub::FindContentFile()
{
    DoLog(Tr("Looking for content.opf file") + QStringLiteral("..."), -1, -1);
    FContentFile.clear();
    const QString container = MlrImportFindFile(OutputPath(), QString(), QStringLiteral("META-INF/container.xml"));
    if (container.isEmpty())
        return false;
    QString reason;
    const auto root = MlrImportReadXml(container, false, reason);
    FReason = reason;
    if (!root || root->name != QLatin1String("container"))
        return false;
    if (const TMlrXmlElement* rootfiles = root->Child(QStringLiteral("rootfiles")))
        for (const auto& child : rootfiles->children)
            if (child->HasAttribute(QStringLiteral("media-type")) && child->HasAttribute(QStringLiteral("full-path"))) {
                if (!child->Attribute(QStringLiteral("media-type")).contains(QLatin1String("oebps-package"), Qt::CaseInsensitive))
                    continue;
                // A full-path that leaves the work folder counts as not found.
                FContentFile = MlrImportFindFile(OutputPath(), QString(), child->Attribute(QStringLiteral("full-path")));
                // The first entry with a package media type decides, even if its file wasn't
                // found; further ones are not tried.
                break;
            }
    if (FContentFile.isEmpty())
        for (const QString& fallback : {QStringLiteral("OEBPS/content.opf"), QStringLiteral("content.opf")}) {
            FContentFile = MlrImportFindFile(OutputPath(), QString(), fallback);
            if (!FContentFile.isEmpty())
                break;
        }
    return !FContentFile.isEmpty();
}

// Fills FManifestList, keyed by id, and FSpine, the hrefs in reading order. Both keep hrefs as
// written, relative to the package file's folder, so users must resolve them against that folder.
// A missing spine is accepted and leaves FSpine empty.
bool TMlrImporterEPub::ProcessContentFile()
{
    DoLog(Tr("Processing content.opf file") + QStringLiteral("..."), -1, -1);
    FManifestList.clear();
    QString reason;
    const auto root = MlrImportReadXml(FContentFile, false, reason);
    FReason = reason;
    if (!root)
        return false;
    const TMlrXmlElement* manifest = root->Child(QStringLiteral("manifest"));
    if (root->name != QLatin1String("package") || !root->Child(QStringLiteral("metadata")) || !manifest) {
        DoError(EPubError(Tr("Content.opf file is malformed")));
        return false;
    }
    for (const auto& child : manifest->children) {
        const QString id = child->Attribute(QStringLiteral("id"));
        if (!child->HasAttribute(QStringLiteral("id")) || !child->HasAttribute(QStringLiteral("href")) ||
            !child->HasAttribute(QStringLiteral("media-type")))
            continue;
        // When an id occurs twice, the later item replaces the earlier one.
        FManifestList[id] = {id, child->Attribute(QStringLiteral("href")), child->Attribute(QStringLiteral("media-type")), {}};
    }
    FSpine.clear();
    if (const TMlrXmlElement* spine = root->Child(QStringLiteral("spine")))
        for (const auto& ref : spine->children) {
            const auto item = FManifestList.find(ref->Attribute(QStringLiteral("idref")));
            // The navigation document is the contents, not a page of the book.
            const bool nav = std::any_of(manifest->children.begin(), manifest->children.end(), [&](const auto& m) {
                // The properties are read from the XML again because the manifest list doesn't
                // keep them. They are a space-separated list, so whole words are compared:
                // "scripted nav" matches, "navigation" doesn't.
                return m->Attribute(QStringLiteral("id")) == ref->Attribute(QStringLiteral("idref")) &&
                       m->Attribute(QStringLiteral("properties")).split(QLatin1Char(' ')).contains(QLatin1String("nav"));
            });
            if (ref->name == QLatin1String("itemref") && item != FManifestList.end() && !nav)
                FSpine << item->second.sHref;
        }
    return true;
}

// The contents file is sought in three ways, the first hit winning: the manifest item with the id
// "ncx", the usual paths, then a manifest item of the NCX media type. Finding none fails the
// import.
bool TMlrImporterEPub::ProcessTableOfContents()
{
    DoLog(Tr("Processing content.opf file") + QStringLiteral("..."), -1, -1);
    FTocTree.Clear();
    FTocFile.clear();
    const QString contentFolder = RelativeFolderOf(FContentFile);
    if (const auto ncx = FManifestList.find(QStringLiteral("ncx")); ncx != FManifestList.end())
        FTocFile = MlrImportFindFile(OutputPath(), contentFolder, ncx->second.sHref);
    if (FTocFile.isEmpty())
        for (const QString& fallback : {QStringLiteral("OEBPS/toc.ncx"), QStringLiteral("toc.ncx")}) {
            FTocFile = MlrImportFindFile(OutputPath(), QString(), fallback);
            if (!FTocFile.isEmpty())
                break;
        }
    if (FTocFile.isEmpty())
        for (const auto& [id, item] : FManifestList)
            if (item.sMediaType.compare(QLatin1String("application/x-dtbncx+xml"), Qt::CaseInsensitive) == 0) {
                FTocFile = MlrImportFindFile(OutputPath(), contentFolder, item.sHref);
                if (!FTocFile.isEmpty())
                    break;
            }
    if (FTocFile.isEmpty())
        return false;
    // The NCX carries a document type declaration; entities stay refused.
    QString reason;
    const auto root = MlrImportReadXml(FTocFile, true, reason);
    FReason = reason;
    if (!root)
        return false;
    // A readable file without the expected root or a navMap is no error: the step succeeds with an
    // empty tree.
    if (root->name != QLatin1String("ncx") || root->children.empty())
        return true;
    const TMlrXmlElement* navMap = root->Child(QStringLiteral("navMap"));
    if (!navMap)
        return true;
    // Adds each navPoint before its nested ones, so entries follow document order; aParent is the
    // index of the enclosing entry, -1 at the top level. A point without label text or src still
    // gets an entry, with that field left unset.
    std::function<void(const TMlrXmlElement&, int)> walk = [&](const TMlrXmlElement& anElement, int aParent) {
        for (const auto& child : anElement.children) {
            if (child->name != QLatin1String("navPoint"))
                continue;
            const int entry = FTocTree.Add(aParent);
            for (const auto& part : child->children) {
                if (part->name == QLatin1String("navLabel")) {
                    if (const TMlrXmlElement* text = part->Child(QStringLiteral("text")))
                        FTocTree.Item(entry).sName = text->text;
                } else if (part->name == QLatin1String("content") && part->HasAttribute(QStringLiteral("src"))) {
                    FTocTree.Item(entry).sUrl = part->Attribute(QStringLiteral("src"));
                }
            }
            walk(*child, entry);
        }
    };
    walk(*navMap, -1);
    AddSpinePages();
    return true;
}

// Walks the spine with "previous" on the entry of the last page seen, and inserts each unlisted
// page after it. With entries for a and c and the spine a, b, c, page b lands after a. Indexes in
// entryOfPage are used after later insertions, so InsertAfter must not renumber existing entries.
void TMlrImporterEPub::AddSpinePages()
{
    const QString contentFolder = RelativeFolderOf(FContentFile);
    std::map<QString, int> entryOfPage; // the last entry in tree order of each page
    for (int i : FTocTree.TreeOrder())
        if (const QString page = PageFile(FTocTree.Item(i)); !page.isEmpty())
            entryOfPage[page] = i;
    const QDir tocFolder = QFileInfo(FTocFile).absoluteDir();
    int previous = -1;
    for (const QString& href : FSpine) {
        const QString page = MlrImportFindFile(OutputPath(), contentFolder, href);
        if (page.isEmpty())
            continue;
        if (const auto known = entryOfPage.find(page); known != entryOfPage.end()) {
            previous = known->second;
            continue;
        }
        static const QRegularExpression title(QStringLiteral("<title[^>]*>([^<]*)</title>"), QRegularExpression::CaseInsensitiveOption);
        QFile file(page);
        QString caption;
        // Only the first 64 KB are searched for the title, which stands in the head of the page.
        // An unreadable file or a page with no title ends up with its file name as caption.
        if (file.open(QIODevice::ReadOnly))
            caption = mlr::HTMLToText(title.match(QString::fromUtf8(file.read(65536))).captured(1)).simplified();
        if (caption.isEmpty())
            caption = QFileInfo(page).completeBaseName();
        TEPubTOCItem item;
        item.sName = caption;
        // Written relative to the contents file's folder, like the addresses read from that file,
        // so that PageFile finds it with its first base.
        item.sUrl = tocFolder.relativeFilePath(page);
        previous = FTocTree.InsertAfter(previous, item);
        // Recorded so that a page the spine names twice gets one entry.
        entryOfPage[page] = previous;
    }
}

// Drops the anchor, so "text/ch1.xhtml#s2" looks for "text/ch1.xhtml", then tries the contents
// file's folder, OEBPS and the root of the work folder in turn. An empty result means the entry
// has no page.
QString TMlrImporterEPub::PageFile(const TMlrTocItem& anItem) const
{
    if (anItem.sUrl.isEmpty())
        return {};
    const QString url = anItem.sUrl.section(QLatin1Char('#'), 0, 0);
    for (const QString& base : {RelativeFolderOf(FTocFile), QStringLiteral("OEBPS"), QString()})
        if (const QString found = MlrImportFindFile(OutputPath(), base, url); !found.isEmpty())
            return found;
    return {};
}
