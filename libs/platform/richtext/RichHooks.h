#pragma once
// The hooks through which the program adapts reading and writing rich text: where
// pictures come from and go to, what hyperlinks read as and write as, how style changes
// are made, and progress. A control holds one set (the editor helper fills it); the
// format readers and writers take the set of the control whose document they work on.
// An empty hook means the default behaviour.

#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichGraphic.h"
#include "libs/platform/richtext/RichStyle.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace mlr::richtext {

enum class RichFormat { Native, Html, Xhtml, Rtf, Docx, Text };

// A link read from RTF or HTML: the hook may set the style number, tag and name of the
// item the link becomes (the tag holds the link target by default).
struct RichHyperlinkRead {
    QString target;
    QString extras;
    RichFormat format = RichFormat::Html;
    int styleNo = 0;
    QString tag;
    QString name;
};

// A link about to be written: target and extras (extra attributes, verbatim) start as the
// item's own and the hook may change them.
struct RichHyperlinkWrite {
    RichItem item;
    RichFormat format = RichFormat::Html;
    QString target;
    QString extras;
};

// A picture item about to be written to HTML: the hook may give the location the `src`
// names and switch the default (a data: URL) off.
struct RichHtmlPicture {
    RichItem item;
    QString path; // the folder the HTML goes to
    RichColor background;
    QString location;
    bool doDefault = true;
};

// Any other picture (a graphic without a library item) about to be written.
struct RichPictureSave {
    RichGraphicPtr graphic;
    RichFormat format = RichFormat::Html;
    QString path;
    QString prefix;
    int saveNo = 0; // counts the pictures saved so far; the hook advances it
    QString location;
    bool doDefault = true;
};

// A header or footer document of a report's section, with its own styles, for the
// writers of paged formats.
struct RichPartDocument {
    QTextDocument* doc = nullptr;
    const RichStyle* style = nullptr;
};

enum class RichProgressStage { Starting, Running, Ending };

struct RichHooks {
    PictureNeededHook pictureNeeded;
    std::function<void(RichHtmlPicture&)> htmlPicture;
    std::function<void(RichPictureSave&)> pictureSave;
    // An item about to be saved to a file format; doDefault false leaves it out.
    std::function<void(const RichItem& item, RichFormat format, bool& doDefault)> itemSave;
    std::function<void(RichHyperlinkRead&)> readHyperlink;
    // The local file a picture's src names when reading HTML (baseFolder: the page's
    // folder), empty when it may not be read; replaces the reader's own lookup.
    std::function<QString(const QString& src, const QString& baseFolder)> localFile;
    // The bytes of a picture a page names by an http or https address when reading HTML, at
    // most maxBytes; nullopt, with why set, when it can't be had. Unset: such pictures are
    // left out. It may be called on the thread a page is read on.
    std::function<std::optional<QByteArray>(const QString& url, qint64 maxBytes, QString& why)> remotePicture;
    std::function<void(RichHyperlinkWrite&)> writeHyperlink;
    TextConversion textConversion;
    ParaConversion paraConversion;
    std::function<void(RichProgressStage stage, int percent)> progress;
};

} // namespace mlr::richtext
