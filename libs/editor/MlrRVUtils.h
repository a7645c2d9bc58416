#pragma once
// What the editor services, the item types and the editor frame share: whether content is
// laid out for a paginated report, a walk over every item of a document including table
// cells, and the picture-format answers the rich-text layer asks for its pictures.

#include "libs/editor/TMlrGeneratorGraphic.h"
#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichGraphic.h"
#include "libs/platform/richtext/RichPager.h"

#include <QString>
#include <functional>

class QTextDocument;

// The dynamic property a report view sets on the documents it shows (the pager's own).
inline constexpr const char* kMlrReportViewProperty = mlr::richtext::kReportViewProperty;

// True when the document belongs to a report view, or when the running generator is of
// the report family. Without a document only the running generator counts.
bool IsReportContext(const QTextDocument* anItemOwner = nullptr);

// Calls the callback for every item of the data and of its tables: the items from last to
// first, for a table first each cell (rows from the top, cells from the left), each walked
// the same way, then the table item itself. A false answer ends the whole walk and the
// result is false. The callback may change or delete the item it is given; the items it
// has yet to see (earlier in the document) stay valid.
using TMlrRVItemCallback = std::function<bool(mlr::richtext::RichItems& anItems, int anIndex)>;
bool IterateRVItems(const mlr::richtext::RichStyle& aStyle, mlr::richtext::RichData aRVData,
                    const TMlrRVItemCallback& aCallback);

class IMlrCliServiceGraphics;

// The answers about pictures: the class a stored picture class name loads as, and the
// extension and type of a graphic. A generator's placeholder answers from what it
// recorded, without loading its picture.
class TMlrRVGraphicHandler {
public:
    TMlrRVGraphicHandler();
    virtual ~TMlrRVGraphicHandler() = default;
    virtual QString GetGraphicExt(const mlr::richtext::RichGraphic& aGraphic) const;
    virtual TMlrRVGraphicType GetGraphicType(const mlr::richtext::RichGraphic& aGraphic) const;
    // "PNG" for "TPNGObject", "TPNGImage" and "TdxPNGImage" (any case), "GIF" for
    // "TJvGifImage"; other names as they are.
    virtual QString GetGraphicClass(const QString& aClassName) const;

private:
    // The extension the graphics service finds in the graphic's bytes; empty when none.
    QString FindExtension(const mlr::richtext::RichGraphic& aGraphic) const;
    std::shared_ptr<IMlrCliServiceGraphics> FSvcGraphics;
};

// The handler the program uses (installed by the global object loader); null before.
TMlrRVGraphicHandler* MlrRVGraphicHandler();
void InstallMlrRVGraphicHandler(std::unique_ptr<TMlrRVGraphicHandler> aHandler);
