#pragma once
// The desktop's list of recently used documents, the stand-in for the shell's list of
// recent documents: the freedesktop "desktop bookmark" file recently-used.xbel in
// $XDG_DATA_HOME (default ~/.local/share), which file choosers and "recent files" menus
// read. Each document is a <bookmark href="file://..."> with its added, modified and
// visited times, and in its freedesktop metadata its MIME type and the applications that
// used it (name, command, time, count).
//
// The file is shared with every other program of the desktop: it is merged, not
// rewritten. Everything already there (other bookmarks, other applications of the same
// bookmark, metadata of other owners, comments) is copied through as it was; only the
// documents added and this program's own application entry change. The new file is
// written beside the old one and renamed over it, so a reader never sees half a file. A
// file that isn't a well-formed bookmark file (or that carries a document type
// declaration) is left alone and nothing is added.
#include <QDateTime>
#include <QList>
#include <QString>

namespace mlr {

struct TMlrRecentDocumentsApplication {
    QString Name;     // "Manulore"
    QString Command;  // started with the document: "mlr5 %u"
};

// The file the desktop keeps the list in.
QString RecentDocumentsFile();

// Adds the local files (absolute paths) as used now by the application, in the order
// given: the last one is the most recent. A document already listed (the same file, however
// its address is escaped) keeps its entry and its other applications; its times are set,
// its MIME type becomes aMimeType and the application's count goes up by one. Returns
// an empty text, or why nothing was written.
QString AddRecentDocuments(const QStringList& aPaths, const QString& aMimeType, const TMlrRecentDocumentsApplication& anApplication,
                           const QDateTime& aNow);
// The same now. The times only go forward within the process, so that two documents added
// within one millisecond still keep their order.
QString AddRecentDocuments(const QStringList& aPaths, const QString& aMimeType, const TMlrRecentDocumentsApplication& anApplication);

} // namespace mlr
