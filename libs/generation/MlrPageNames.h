#pragma once
// Page names of the HTML-based outputs. A help id may hold anything an author, an import or
// an outside writer put there (blanks, "#", quotes, "/", ".."): as a file name and in a link
// it must stay one harmless name inside the output folder. Every place that names a topic's
// page (links of the exported text, the templates' pages, contents, indexes, manifests and
// the help compilers' maps) asks the running build through TopicPageName, so they agree.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The longest page name: a file name holds 255 bytes at most on the systems and in the
// packages the builds write, and the page's extension (".html", ".xhtml", anything up to 14
// characters after its dot) must fit beside it. Page names are ASCII: characters and bytes
// count alike.
inline constexpr qsizetype kMaxPageNameLength = 255 - 15;

// The help id as a page name: ASCII letters, digits, "-", "_" and "." stay; every other
// character becomes "_" and the hex digits of its UTF-8 bytes ("with space" gives
// "with_20space"); a leading "." is mapped too, so no name is hidden or climbs up; an empty
// id gives "topic". Without an extension. A name longer than aMaxLength is cut after a
// whole character and ends in "-" and 8 hex digits of the SHA-1 of the whole help id, so
// ids that share a long beginning keep apart, and each keeps its name from build to build.
QString SafePageName(const QString& aHelpId, qsizetype aMaxLength = kMaxPageNameLength);

// The page names of one run: each topic's safe name, made unique among the topics and away
// from the build's own files by a suffix "-2", "-3", ... (names compared without regard to
// case of the letters A to Z), the suffix within the longest name too. Topics keep the order
// given: the first keeps the plain name. Pages all take the same extension, so a topic
// collides with a file of the build by that file's name without its extension.
class TMlrPageNames {
public:
    // aReservedFiles: names of files the build writes itself ("index.html", "toc.js",
    // "css/layout.css": its folder "css" counts).
    void Build(const QStringList& aTopicIds, const QStringList& aHelpIds, const QStringList& aReservedFiles);
    // The topic's page name; the safe form of the help id for a topic not given to Build.
    QString Of(const QString& aTopicId, const QString& aHelpId) const;
    bool IsEmpty() const { return FNames.isEmpty(); }
    void Clear() { FNames.clear(); }

private:
    QHash<QString, QString> FNames;
};
