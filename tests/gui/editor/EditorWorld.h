#pragma once
// A library with one item of every kind the editor's items stand for, on the in-memory
// project server, and small generators of the report and HTML families.
#include "libs/editor/MlrRVItems.h"
#include "libs/generation/TMlrGeneratorBase.h"
#include "gui/platform/richtext/RichControls.h"
#include "libs/platform/richtext/RichStream.h"
#include "tests/libs/content/library/LibraryWorld.h"

#include <QBuffer>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']'; }

namespace editortest {

// A generator of a family that pretends to be on a page of a paginated run.
class FamilyGenerator : public TMlrGeneratorBase {
public:
    explicit FamilyGenerator(TMlrGeneratorFamily aFamily, int aPage = 4, int aTotal = 9)
        : FFamily(aFamily), FPage(aPage), FTotal(aTotal) {}
    TMlrGeneratorFamily GeneratorFamily() const override { return FFamily; }
    int CurrentPageNumber() const override { return FPage; }
    int TotalPageNumber() const override { return FTotal; }

private:
    TMlrGeneratorFamily FFamily;
    int FPage, FTotal;
};

inline QByteArray BytesOf(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QByteArray PngOf(const QImage& image) { return BytesOf(image, "PNG"); }

// The pictures of a view's document, in document order.
inline std::vector<mlr::richtext::RichItem> PicturesOf(mlr::richtext::MlrRichView& aView)
{
    std::vector<mlr::richtext::RichItem> out;
    mlr::richtext::RichItems items = aView.Items();
    for (int i = 0; i < items.Count(); ++i)
        if (items.Item(i).kind == mlr::richtext::RichItemKind::Picture)
            out.push_back(items.Item(i));
    return out;
}

// A picture with a blue band on the left, to tell it from the fallback.
inline QImage MapPicture()
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(0xFF, 0xF0, 0xC0));
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 20; ++x)
            image.setPixel(x, y, qRgb(0x20, 0x40, 0xC0));
    return image;
}

// The library of the editor tests and benchmark: one item of every kind the items stand
// for, the movie with a size of its own, the image map with a picture.
struct EditorLibrary {
    EditorLibrary()
    {
        if (w.OpenWith(libtest::NewProjectFile(QStringLiteral("P1"))).isEmpty())
            throw std::runtime_error("the test project doesn't open");
        RegisterMlrRVItems();
        variable = w.AddItem(likVariable, QStringLiteral("ProductName"));
        Require(w.items->SetItemContentFromText(variable, QStringLiteral("Harbor Ledger")));
        movie = w.AddItem(likMovie, QStringLiteral("Intro video"), lisUrl);
        w.itemsMeta->SetItemMetaIntValue(movie, QStringLiteral("width"), 240);
        w.itemsMeta->SetItemMetaIntValue(movie, QStringLiteral("height"), 135);
        document = w.AddItem(likDocument, QStringLiteral("Licence text"));
        html = w.AddItem(likHtmlCode, QStringLiteral("Support box"));
        snippet = w.AddItem(likSnippet, QStringLiteral("Warning note"));
        imageMap = AddPicture(likImageMap, QStringLiteral("Toolbar map"), MapPicture());
        w.cache->InvalidateItems({});
    }
    QString AddPicture(int aKind, const QString& aCaption, const QImage& anImage)
    {
        const QString id = w.AddItem(aKind, aCaption);
        Require(w.items->SetItemExtension(id, QStringLiteral("png")) && w.items->SetItemContent(id, PngOf(anImage)));
        return id;
    }
    static void Require(bool ok)
    {
        if (!ok)
            throw std::runtime_error("the test library can't be made");
    }

    libtest::LibraryWorld w;
    QString variable, movie, document, html, snippet, imageMap;
    const QString missing = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
};

class EditorWorld : public ::testing::Test, public EditorLibrary {
protected:
    // The item of a class, tagged with a library item id (label = its caption).
    template <class T>
    static mlr::richtext::RichItem Made(const QString& anId, const QString& aText = QStringLiteral("label"))
    {
        T object(aText, 0);
        object.item.tag = object.item.name = anId;
        return object.item;
    }
    static std::unique_ptr<mlr::richtext::RichCustomItem> Object(const mlr::richtext::RichItem& anItem)
    {
        return mlr::richtext::RichItemRegistry::Global().Create(anItem);
    }
};

} // namespace editortest
