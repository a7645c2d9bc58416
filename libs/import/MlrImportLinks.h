#pragma once
// The links an import keeps. A topic made from another's file may link to the web (http,
// https, ftp), to a mail address, to a topic or to a file of the same import run; any other
// scheme (a script, data, a file elsewhere on the author's disk) would be published as a
// live link by every build, so such a link is dropped and its text kept.
//
// A target is read as a browser reads it: tabs and line breaks inside it don't count, and
// neither do blanks and control characters at its ends ("java\tscript:" is javascript:).
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <set>

namespace mlr::richtext {
struct RichHyperlinkRead;
}

// The target without what a browser ignores in it: the rule of mlr::LinkTargetAsRead
// (libs/platform/html), which pasted HTML follows too.
QString MlrImportCleanTarget(const QString& aTarget);
// Its scheme in lower case; empty when it has none (a single letter before ":" is a drive).
QString MlrImportLinkScheme(const QString& aTarget);
// Whether a link of that target may stay: no scheme, http, https, ftp, mailto, or one of
// anOwnSchemes (the schemes of a help file's links to its own pages).
bool MlrImportKeepsLink(const QString& aTarget, const QStringList& anOwnSchemes = {});

// The files of one import run and the topics made of them: once every file is in, links
// between them (relative in pages, a file: address inside the document's folder in a Word
// or RTF document) become topic links, anchors kept. While one exists it is the run's;
// without one (an importer used alone) a document's links to other files stay relative.
class TMlrImportRunLinks {
public:
    TMlrImportRunLinks();
    ~TMlrImportRunLinks();
    TMlrImportRunLinks(const TMlrImportRunLinks&) = delete;
    TMlrImportRunLinks& operator=(const TMlrImportRunLinks&) = delete;
    static TMlrImportRunLinks* Current();

    // The topics made of a file, its top first.
    void AddFile(const QString& aFileName, const QStringList& aTopicIds);
    // Rewrites the links of the run's topics that name one of its files into topic links:
    // to the topic of the file that holds the anchor, else the file's top.
    void LinkFiles();

private:
    std::map<QString, QStringList> FTopicsOfFile; // absolute clean path -> topics
    std::map<QString, QString> FFileOfTopic;
    TMlrImportRunLinks* FOuter;
};

// The read-hyperlink handler of a document's temporary editor; aFolder is the document's
// folder (a Word document's, not that of the RTF LibreOffice made of it). Anchors of the
// page become topic links to the topic being read; kept schemes address links; a file:
// address inside aFolder the relative link it stands for; anything else is dropped.
std::function<void(mlr::richtext::RichHyperlinkRead&)> MlrImportDocumentLinks(const QString& aFolder);
