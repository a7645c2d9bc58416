#pragma once
// An ePub book made into topics: Import unpacks it (checked extraction, all or nothing)
// into a work folder, finds the package document through META-INF/container.xml, reads
// its manifest and the NCX navigation map into the tree; AddTocToProject makes a topic per
// navigation point and fills it with its page, as the CHM importer does.
//
// The work folder is OutputPath when set (it must exist; it isn't emptied), else a fresh
// folder of the run's volatile folder, stored into OutputPath and kept until the run ends.
// An entry's sUrl keeps the anchor of its source; the page lookup drops it.
#include "libs/import/TMlrImporterToc.h"

#include <QString>
#include <QStringList>
#include <map>

struct TEPubTOCItem : TMlrTocItem {};

struct TEPubManifestItem {
    QString sId;
    QString sHref;
    QString sMediaType;
    QString sTopicId;
};

class TMlrImporterEPub : public TMlrImporterTocOf<TEPubTOCItem> {
public:
    explicit TMlrImporterEPub(const QString& aFileName);
    ~TMlrImporterEPub() override;

    const std::map<QString, TEPubManifestItem>& ManifestList() const { return FManifestList; }
    const QString& ContentFile() const { return FContentFile; }
    const QString& TocFile() const { return FTocFile; }

protected:
    bool DoImport() override;
    QString PageFile(const TMlrTocItem& anItem) const override;
    bool SetsHelpContext() const override { return false; }

private:
    bool Unpack(QString& aReason);
    bool FindContentFile();
    bool ProcessContentFile();
    bool ProcessTableOfContents();
    // The pages of the reading order that no entry names, each an entry after the entry of
    // the page before it, captioned by its title: a book split into more files than its
    // contents list (calibre does so) loses none of its text.
    void AddSpinePages();
    // The XML reader's reason for the last file it refused, on a line of its own; empty when none.
    QString WithReason() const;
    // A folder of the work folder relative to it ("" for the work folder itself).
    QString RelativeFolderOf(const QString& aFile) const;

    QString FContentFile;
    QString FTocFile;
    QString FReason;
    std::map<QString, TEPubManifestItem> FManifestList;
    // The reading order's pages, as hrefs relative to the content file.
    QStringList FSpine;
};
