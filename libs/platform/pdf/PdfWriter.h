#pragma once
// Writing PDF documents: pages are drawn with Qt (QPdfWriter, which embeds subsets of the
// fonts it draws with) into a file of a temporary folder; End opens that file with libqpdf
// and writes the output with what Qt can't make: link annotations, the outline tree, the
// viewer settings, the information dictionary, object streams and encryption. The
// streams Qt deflated (pages, pictures, font files) pass as they are; End deflates the rest.
//
// Units: a page is drawn in page pixels of `pixelsPerInch` from its top-left corner, with
// no margins; link areas and destination tops are page pixels too.
//
// Output: nothing touches the output file until End, which writes the result beside it
// and renames it over the output only when complete. A document that fails, or whose
// writer is destroyed before End, leaves no partial file and an earlier output as it was.
//
// Links: Qt makes a /URI annotation for every link it draws ("#anchor" ones too); End
// drops the link annotations Qt made, so each link is the one added here. Links and
// outline items pointing to a page that doesn't exist are dropped.
//
// Fonts: Qt embeds a subset of every TrueType font it draws with, and can't be told
// otherwise. End takes the font file out of the fonts that are not to be embedded and maps
// their glyphs to the glyph numbers of the installed font of that name (a CIDToGIDMap made
// from the font's own ToUnicode map), so a reader draws them with the font it has. A whole
// font is never embedded: Qt writes subsets only.
//
// Text layer: Qt's ToUnicode maps know only characters of the Basic Multilingual Plane,
// so a glyph drawn for an emoji or a mathematical letter would be no text at all. End
// finds such a glyph in the installed font among its characters beyond that plane by its
// shape (box, outline length, advance: Qt writes the outline's points anew) and adds it
// to the map; of glyphs drawn alike the first character in code order is taken.
//
// Pictures: Qt writes a picture for every image it is handed, so one shown on many pages
// would be in the file as often; End keeps one of the pictures alike (dictionary and
// bytes).
//
// Texts (titles, information) go in as PDF text strings (UTF-16 when not ASCII); URIs are
// written percent-encoded as ASCII, as PDF wants them. Passwords reach libqpdf in memory.

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QPainter;
class QPDF;

namespace mlr::pdf {

enum class PdfPageLayout { SinglePage, OneColumn, TwoColumnLeft, TwoColumnRight };
// What the viewer shows beside the pages when the document opens.
enum class PdfPageMode { UseNone, UseOutlines, UseThumbs, FullScreen };

struct PdfViewerPreferences {
    PdfPageLayout layout = PdfPageLayout::OneColumn;
    PdfPageMode mode = PdfPageMode::UseNone;
    bool centerWindow = false;
    bool fitWindow = false;
    bool hideMenubar = false;
    bool hideToolbar = false;
    bool hideWindowUI = false;
};

// The information dictionary; an empty text is left out.
struct PdfInformation {
    QString title, author, subject, creator;
};

enum class PdfEncryption { None, Rc4_40, Aes128 };

// None: no font file in the document; Subset: the glyphs drawn (Qt's one way).
enum class PdfFontEmbedding { None, Subset };

// What a reader that opens the document with the user password may do. RC4 40-bit keys
// know only printing, modifying, copying and annotating (form filling goes with
// annotating there); the other four need AES-128.
struct PdfPermissions {
    bool copy = true;
    bool modify = true;
    bool formFill = true;
    bool print = true;
    bool annotation = true;
    bool accessibility = true;
    bool docAssembly = true;
    bool highResPrint = true;
};

// A password the chosen encryption can't encode (both use windows-1252); nothing is set.
class PdfPasswordError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class PdfWriter {
public:
    // Pages are drawn into a file of temporaryFolder (the run's volatile folder).
    explicit PdfWriter(QString temporaryFolder);
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Starts the document and its first page; false (ErrorString) when the output can't
    // be created in its folder or the page file can't be made.
    bool Begin(const QString& outputFile, QSizeF pageSizeInches, int pixelsPerInch = 96);
    bool IsActive() const;
    void NewPage();
    // The painter of the current page, in page pixels from its top-left corner.
    QPainter& Painter();
    int PageCount() const { return m_pageCount; }

    // On the current page: an area that goes to a page (from 1) at a top (page pixels), or
    // that opens a URI.
    void AddLinkToPage(const QRectF& area, int pageNo, double destinationTop);
    void AddLinkToUri(const QRectF& area, const QString& uri);
    // Outline items under the item of index parentIndex (-1, or an index not yet given:
    // the top level); items are numbered from 0 in the order added, and that is returned.
    int AddOutlineItem(const QString& title, int parentIndex, int pageNo, double top);
    int AddOutlineUri(const QString& title, int parentIndex, const QString& uri);

    void SetInformation(const PdfInformation& information) { m_information = information; }
    void SetViewerPreferences(const PdfViewerPreferences& preferences) { m_preferences = preferences; }
    // 0: streams uncompressed; 1: deflate level 1; 2: level 6; higher: level 9 and object
    // streams. The level is that of the streams End deflates (object streams, ToUnicode
    // maps, glyph maps); those Qt deflated keep Qt's deflate (zlib's default level).
    void SetCompressionLevel(int level) { m_compression = level; }
    // Throws PdfPasswordError for a password the method can't encode (then nothing
    // changes).
    void SetEncryption(PdfEncryption method, const QString& userPassword, const QString& ownerPassword,
                       const PdfPermissions& permissions);
    // Families never embedded, as their names are written ("Liberation Sans", "Arial");
    // compared with the fonts' PostScript names without blanks, letter case and style.
    void SetFontEmbedding(PdfFontEmbedding embedding, QStringList excludedFamilies)
    {
        m_embedding = embedding;
        m_excludedFonts = std::move(excludedFamilies);
    }

    // Finishes the document and writes the output; false (ErrorString) when it could not
    // be written, the output then as it was. Under an interruption that asks to stop
    // (libs/common/MlrInterrupt.h) it ends by throwing mlr::Interrupted, the output as it was.
    bool End();
    const QString& ErrorString() const { return m_error; }

private:
    struct Link {
        int page = 0; // from 1, where the area is
        QRectF area;
        int destinationPage = 0; // 0: the URI
        double destinationTop = 0;
        QString uri;
    };
    struct OutlineItem {
        QString title;
        int parent = -1;
        int page = 0; // from 1; a URI item has 0
        double top = 0;
        QString uri;
    };
    struct State;
    bool Fail(const QString& what);
    void Finish(); // writes the output; throws
    // Maps the glyphs Qt's ToUnicode maps leave out (characters beyond the BMP).
    static void MendToUnicode(::QPDF& pdf);
    void UnembedFonts(::QPDF& pdf) const;

    QString m_temporaryFolder;
    std::unique_ptr<State> m_state;
    int m_pageCount = 0;
    int m_pixelsPerInch = 96;
    std::vector<Link> m_links;
    std::vector<OutlineItem> m_outline;
    PdfInformation m_information;
    PdfViewerPreferences m_preferences;
    int m_compression = 3;
    PdfEncryption m_encryption = PdfEncryption::None;
    std::string m_userPassword, m_ownerPassword;
    PdfPermissions m_permissions;
    PdfFontEmbedding m_embedding = PdfFontEmbedding::Subset;
    QStringList m_excludedFonts;
    QString m_error;
};

} // namespace mlr::pdf
