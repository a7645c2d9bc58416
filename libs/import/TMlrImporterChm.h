#pragma once
// A compiled HTML help file made into topics. Import has the program's own extractor
// (Vendors/mlr-chmextract, run as a process of its own) unpack the file into a work folder,
// reads the contents file (the first "*.hhc" of the folder, any case) into the tree, the
// string table (#STRINGS) and the help-context map (#IVB); AddTocToProject then makes a
// topic per entry, fills it with its page, and makes the keywords of the index (the first
// "*.hhk") with their topics.
//
// Texts in the help file's code page (a contents file without byte-order mark, declared
// charset or valid UTF-8, and the string table) are read in the code page of the locale
// the file's #SYSTEM names; Linux has no ANSI code page to stand in.
//
// The work folder is OutputPath when set (it must exist; it is emptied first), else a
// fresh folder of the run's volatile folder, stored into OutputPath and kept until the run
// ends.
#include "libs/import/TMlrImporterToc.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>

class IMlrCliOptionsSettings;

enum TChmNodeType { ntTopic, ntUrl };

struct TChmTOCItem : TMlrTocItem {
    TChmNodeType rType = ntTopic;
};

class TMlrImporterChm : public TMlrImporterTocOf<TChmTOCItem> {
public:
    explicit TMlrImporterChm(const QString& aFileName);
    ~TMlrImporterChm() override;

    // Offset -> text of the string table.
    const std::map<quint32, QString>& StringList() const { return FStringList; }

    // The steps of the import after unpacking, on a work folder's content.
    // The contents file parsed into the tree (cleared first); false when it is refused (nested
    // too deep).
    bool ParseTableOfContents(const QByteArray& aHhc);
    // The string table read from its bytes, texts in aCodePage.
    void ParseStrings(const QByteArray& aBytes, int aCodePage);
    // The help contexts of the map set on the first entry of each page.
    void ParseHelpContexts(const QByteArray& aIvb);
    // The ANSI code page of the locale a #SYSTEM file names; 1252 when it names none.
    static int CodePageOfSystemFile(const QByteArray& aSystem);
    // The contents file's text: by byte-order mark, else its declared charset, else UTF-8
    // when valid, else aCodePage.
    static QString DecodeHhc(const QByteArray& aBytes, int aCodePage);

protected:
    bool DoImport() override;
    QString PageFile(const TMlrTocItem& anItem) const override;
    bool SetsHelpContext() const override { return true; }
    void ImportIndex() override;

private:
    bool Decompile(QString& anOutput);

    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
    std::map<quint32, QString> FStringList;
    int FCodePage = 1252;
    // Why the last contents file was refused.
    QString FTocError;
};
