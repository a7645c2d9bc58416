// What a run of an HTML-based generator makes of the library's pictures and movies in a
// document: the files in lib/, the warnings, the generated files and assets, and the
// elements as Python's html.parser, xmllint and Chromium read them; the image maps.
#include "HelperWorld.h"

#include "libs/platform/richtext/RichHtml.h"
#include "tests/libs/platform/html/HtmlUtilsTestUtil.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTextCursor>

using namespace mlr::richtext;
using namespace editortest;

namespace {

// The constructor fills the library with pictures and movies of each source: embedded, external
// file and URL, with some files missing on purpose. Run puts them all into a view, writes its HTML
// while a generator is running, and collects the page, the warnings and the files made. The tests
// then compare these with what independent parsers read, or call the image map and item functions
// directly within a run of their own.
class HelperExport : public HelperWorld {
protected:
    HelperExport()
    {
        // QFile doesn't create folders, so the folder must exist before the photo is opened for
        // writing.
        QDir().mkpath(dir.filePath("src"));
        const QByteArray png = PngOf(MapPicture());
        QFile photo(dir.filePath("src/photo.png"));
        photo.open(QIODevice::WriteOnly);
        photo.write(png);
        photo.close();

        // Stored as a BMP so that the optimising to PNG shows in the exported file's name and
        // first bytes.
        logo = Item(likPicture, "Logo", lisEmbedded, "bmp", BytesOf(MapPicture(), "BMP"));
        external = Item(likPicture, "Photo", lisExternalFile);
        Require(w.items->SetItemUrlFile(external, dir.filePath("src/photo.png")));
        remote = Item(likPicture, "Remote", lisUrl);
        Require(w.items->SetItemUrlLink(remote, "https://example.org/r.png?a=1&b=2"));
        // Nothing is ever written to this path. Like "Lost" below, the item must give a warning
        // and no file.
        gone = Item(likPicture, "Gone", lisExternalFile);
        Require(w.items->SetItemUrlFile(gone, dir.filePath("src/none.png")));
        // Captions keep letters, digits, blanks, "-" and "_": these two differ only by a
        // trailing blank, which a file name can't end in.
        twin1 = Item(likPicture, "twin", lisEmbedded, "png", png);
        twin2 = Item(likPicture, "twin", lisEmbedded, "png", png);
        // Without dots and slashes this becomes "ab". The next caption becomes "ab " and, with the
        // blank cut off, "ab" too, so the second file has to be called "ab_2".
        w.items->SetItemCaption(twin1, QStringLiteral("../a/b"));
        w.items->SetItemCaption(twin2, QStringLiteral("a\\b "));
        clip = Item(likMovie, "Clip", lisEmbedded, "mp4", QByteArray("not really a movie"));
        show = Item(likMovie, "Show", lisUrl);
        Require(w.items->SetItemUrlLink(show, "https://example.org/s.rm"));
        // Only this movie gets a size. "Clip" has none and is expected at 320 x 200.
        w.itemsMeta->SetItemMetaIntValue(show, QStringLiteral("width"), 300);
        w.itemsMeta->SetItemMetaIntValue(show, QStringLiteral("height"), 150);
        lost = Item(likMovie, "Lost", lisExternalFile);
        Require(w.items->SetItemUrlFile(lost, dir.filePath("src/lost.avi")));
        // The first rectangle is complete: four coordinates, a text and a link. The second stops
        // after its coordinates, so the export must leave it out and write a single area.
        w.itemsMeta->SetItemMetaStringValue(imageMap, QStringLiteral("imagemap"),
                                            "R|10|20|110|70|Home & \"away\"|topiclink," + alpha + ",,|R|1|2|3|4");
    }
    QString Item(int aKind, const char* aCaption, int aSource, const char* anExt = "", const QByteArray& aContent = {})
    {
        const QString id = w.AddItem(aKind, QString::fromUtf8(aCaption), aSource);
        // Extension and content are set only when given, so items with a file or URL source can be
        // made with the first three arguments.
        if (*anExt)
            Require(w.items->SetItemExtension(id, QLatin1String(anExt)));
        if (!aContent.isEmpty())
            Require(w.items->SetItemContent(id, aContent));
        return id;
    }
    static RichItem Picture(const QString& anId)
    {
        RichItem item;
        item.kind = RichItemKind::Picture;
        item.styleNo = kPictureStyleNo;
        item.name = anId;
        return item;
    }

    struct Export {
        QString html;
        QStringList warnings, lib, generated, assets;
    };
    // Every picture and movie of the library, a picture of its own bytes and the image map.
    Export Run(const QString& aKind)
    {
        MlrRichView view;
        helper->SetupEditorProperties(&view);
        // The cursor moves on with each insertion, so the document follows the order of these
        // lists. This also decides which twin gets the plain name: twin1 comes first.
        QTextCursor cursor(&view.Document());
        for (const QString& id : {logo, external, remote, gone, twin1, twin2})
            InsertItem(view.Style(), cursor, Picture(id), false);
        // Has no library name, only bytes, so the run must make up a file name for it: image1.png.
        RichItem own = Picture(QString());
        own.picture.data = PngOf(MapPicture());
        InsertItem(view.Style(), cursor, own, false);
        for (const QString& id : {clip, show, lost})
            InsertItem(view.Style(), cursor, Made<TMlrRVItemLibMovie>(id), true);
        InsertItem(view.Style(), cursor, TMlrRVItemImageMap(imageMap).item, true);

        auto generator = KindGenerator::Of(aKind);
        // The folder is named after the kind, and lib is expected beside index.html, for example
        // html/lib.
        generator->SetFileName(dir.filePath(aKind + "/index.html"));
        Export e;
        {
            // The HTML has to be written inside this scope, since pictures and movies are exported
            // as part of the run. Warnings and file lists are read from the generator after the
            // scope has ended.
            TMlrGeneratorBase::TRunScope run(*generator);
            HtmlWriteOptions options;
            options.xhtml = generator->IsXhtmlOutput();
            e.html = HtmlWriter(view.Document(), view.Style(), view.hooks, options).Html();
        }
        e.warnings = generator->Warnings;
        // Sorted by name with capitals first, which is why "Toolbar map.png" comes before "ab.png"
        // in the expected list.
        e.lib = QDir(dir.filePath(aKind + "/lib")).entryList(QDir::Files, QDir::Name);
        e.generated = generator->GeneratorInfo().GeneratedFiles();
        // Sorted so that the comparison doesn't depend on the order in which the files were
        // written.
        e.generated.sort();
        e.assets = generator->GeneratorInfo().AssetsList();
        return e;
    }

    QTemporaryDir dir;
    QString logo, external, remote, gone, twin1, twin2, clip, show, lost;
};

TEST_F(HelperExport, PicturesAndMoviesGoIntoLibUnderSafeUniqueNames)
{
    const Export e = Run(QStringLiteral("html"));
    // Seven files: four library pictures, the picture of its own bytes, the image map's picture
    // and one movie. The two URL items stay remote and the two missing files give only warnings.
    const QStringList lib = {"Clip.mp4", "Logo.png", "Toolbar map.png", "ab.png", "ab_2.png", "image1.png", "photo.png"};
    EXPECT_EQ(e.lib, lib) << "the BMP optimised to PNG, the twins numbered";
    QStringList generated;
    for (const QString& name : lib)
        generated << dir.filePath("html/lib/" + name);
    EXPECT_EQ(e.generated, generated);
    // Of the seven, only the picture without a library item is listed as an asset, with a path
    // relative to the output folder.
    EXPECT_EQ(e.assets, QStringList{"lib/image1.png"});
    EXPECT_EQ(e.warnings,
              (QStringList{"An error occurred while including external library item \"Gone\". The linked file doesn't exist on this system.",
                           "An error occurred while including external library item \"Lost\". The linked file doesn't exist on this system."}));
    QFile logoFile(dir.filePath("html/lib/Logo.png"));
    ASSERT_TRUE(logoFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(logoFile.read(8).startsWith("\x89PNG"));

    // What a browser's parser finds in the elements.
    const QJsonValue found = RunPython(QStringLiteral(
        "from html.parser import HTMLParser\n"
        "out = {'img': [], 'object': [], 'param': [], 'embed': [], 'area': [], 'map': []}\n"
        "class P(HTMLParser):\n"
        "  def handle_starttag(self, tag, attrs):\n"
        "    a = dict(attrs)\n"
        "    if tag == 'img': out['img'].append(a['src'] + ' ' + a.get('usemap', ''))\n"
        "    if tag == 'object': out['object'].append(' '.join(k + '=' + (v or '') for k, v in attrs))\n"
        "    if tag == 'param': out['param'].append(a['name'] + '=' + a['value'])\n"
        "    if tag == 'embed': out['embed'].append(' '.join(k + '=' + (v or '') for k, v in attrs))\n"
        "    if tag == 'area': out['area'].append(a['shape'] + ' ' + a['coords'] + ' ' + a['alt'] + ' ' + a['href'])\n"
        "    if tag == 'map': out['map'].append(a['name'])\n"
        "P().feed(texts[0])\n"
        "print(json.dumps(out))\n"),
                                       {e.html});
    const QJsonObject o = found.toObject();
    const QStringList imgs = Strings(o["img"]);
    // Five library pictures, the own bytes and the image map; the missing one writes no img. This
    // has to be an ASSERT because the last element is read by index below.
    ASSERT_EQ(imgs.size(), 7) << e.html.toStdString();
    // The script puts a blank between src and usemap, so a picture without a map ends in one.
    EXPECT_EQ(imgs.mid(0, 6), (QStringList{"lib/Logo.png ", "lib/photo.png ", "https://example.org/r.png?a=1&b=2 ", "lib/ab.png ",
                                           "lib/ab_2.png ", "lib/image1.png "}));
    // The blank in the file name is escaped in the address, though the file on disk keeps it.
    EXPECT_EQ(imgs[6], "lib/Toolbar%20map.png #" + imageMap);
    // "Lost" writes no object, so only "Clip" and "Show" appear.
    EXPECT_EQ(Strings(o["object"]),
              (QStringList{"data=lib/Clip.mp4 type=video/mpeg width=320 height=200",
                           "id=raocx classid=clsid:CFCDAA03-8BE4-11cf-B84B-0020AFBBCCFA height=150 width=300"}));
    // The parameters of both objects in one list: it opens with the source of "Clip" and ends with
    // that of "Show".
    EXPECT_EQ(Strings(o["param"]), (QStringList{"src=lib/Clip.mp4", "autoplay=false", "autostart=0", "controls=ImageWindow",
                                                "autostart=false", "src=https://example.org/s.rm"}));
    EXPECT_EQ(Strings(o["embed"]),
              QStringList{"height=150 width=300 controls=ImageWindow src=https://example.org/s.rm "
                          "type=audio/x-pn-realaudio-plugin autostart=false"});
    EXPECT_EQ(Strings(o["map"]), QStringList{imageMap});
    // The parser has decoded the entities, so the text must match the caption in the library
    // exactly. The topic link has become the page's file name.
    EXPECT_EQ(Strings(o["area"]), QStringList{"rect 10,20,110,70 Home & \"away\" a-b.html"});
}

TEST_F(HelperExport, XhtmlRunIsWellFormed)
{
    const Export e = Run(QStringLiteral("epub"));
    EXPECT_EQ(e.lib.size(), 7);
    EXPECT_TRUE(e.html.contains("usemap=\"#" + imageMap + "\"/><map name=\"" + imageMap + "\"><area ")) << e.html.toStdString();
    const QString page = dir.filePath("page.xhtml");
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The export is a fragment with many top elements. XML allows just one, so it is wrapped in a
    // div, which also supplies the XHTML namespace.
    f.write(("<div xmlns=\"http://www.w3.org/1999/xhtml\">" + e.html + "</div>").toUtf8());
    f.close();
    // Without a schema or DTD option xmllint checks only that the page is well formed, not that it
    // is valid XHTML.
    const auto r = mlrtest::RunProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), page});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << e.html.toStdString();
}

TEST_F(HelperExport, ASecondRunStartsItsNamesAfresh)
{
    // Its files stay in html/lib. If the second run avoided names already on disk, there would be
    // more than seven files afterwards.
    Run(QStringLiteral("html"));
    const Export again = Run(QStringLiteral("html"));
    EXPECT_EQ(again.lib.size(), 7) << "the same names, overwritten by the new run, none numbered further";
}

// The name is only printed when a case fails; text is the stored image map and html the exact
// output expected for it.
struct MapCase {
    const char* name;
    QString text;
    QString html;
};

TEST_F(HelperExport, ImageMapAreasAsThePartsOfTheTextSay)
{
    auto generator = KindGenerator::Of(QStringLiteral("html"));
    TMlrGeneratorBase::TRunScope run(*generator);
    const QString T = "topiclink," + alpha + ",,";
    // The letter sets how many numbers follow: four for R, three for C, and for P a count of
    // points and then two numbers each, so P|3 takes six. A text and a link must come next. An
    // area cut short is dropped while those before it stay, and an unknown letter ends the
    // reading, so the complete rectangle after X is lost too.
    const MapCase cases[] = {
        {"rectangle", "R|10|20|110|70|Home|" + T,
         "<area shape=\"rect\" coords=\"10,20,110,70\" alt=\"Home\" title=\"Home\" href=\"a-b.html\" >"},
        {"polygon", "P|3|0|0|10|0|5|8|Tri|" + T,
         "<area shape=\"poly\" coords=\"0,0,10,0,5,8\" alt=\"Tri\" title=\"Tri\" href=\"a-b.html\" >"},
        {"circle with extras", "C|5|6|7|Web|\"urltopic,http://x/?a=1&b=2,blank,\"",
         "<area shape=\"circle\" coords=\"5,6,7\" alt=\"Web\" title=\"Web\" href=\"http://x/?a=1&amp;b=2\" target=\"_blank\">"},
        {"incomplete rectangle", "R|10|20|110|70", ""},
        {"unknown letter ends", "X|R|1|2|3|4|t|" + T, ""},
        {"whole then incomplete", "P|1|4|4|Dot|" + T + "|R|5",
         "<area shape=\"poly\" coords=\"4,4\" alt=\"Dot\" title=\"Dot\" href=\"a-b.html\" >"},
    };
    for (const MapCase& c : cases)
        EXPECT_EQ(helper->ConvertImageMapTextToHtml(c.text, false), c.html) << c.name;
    // With true the area is closed as XHTML needs it, and the angle brackets in the text are
    // escaped in both attributes.
    EXPECT_EQ(helper->ConvertImageMapTextToHtml("R|1|2|3|4|<a>|" + T, true),
              "<area shape=\"rect\" coords=\"1,2,3,4\" alt=\"&lt;a&gt;\" title=\"&lt;a&gt;\" href=\"a-b.html\" />");
}

TEST_F(HelperExport, ChromiumFindsTheMapWithItsResolvedLink)
{
    auto generator = KindGenerator::Of(QStringLiteral("html"));
    generator->SetFileName(dir.filePath("c/index.html"));
    QString html;
    {
        TMlrGeneratorBase::TRunScope run(*generator);
        // Must be called within the run for the topic link to turn into a page name; the browser
        // needs only the finished string.
        html = *TMlrRVItemImageMap(imageMap).Html(false);
    }
    // Reads href with getAttribute, because the href property would give the address resolved
    // against the page instead of the text that was written.
    const QStringList got = RunChromium(
        {html},
        QStringLiteral("el.querySelector('map').name + '|' + el.querySelector('img').useMap + '|' + "
                       "[...el.querySelectorAll('area')].map(a => a.getAttribute('href') + ' ' + a.alt).join(';')"),
        true);
    if (got.isEmpty())
        GTEST_SKIP() << "no Chromium";
    EXPECT_EQ(got, QStringList{imageMap + "|#" + imageMap + "|a-b.html Home & \"away\""});
}

TEST_F(HelperExport, OwnItemsWriteTheirHtml)
{
    // The text already contains an entity, so escaping it again would turn &amp; into &amp;amp;
    // and fail the next check.
    Require(w.items->SetItemContentFromText(html, QStringLiteral("<div class=\"box\">Call &amp; ask</div>")));
    EXPECT_EQ(*Object(Made<TMlrRVItemLibHtmlCode>(html))->Html(false), QStringLiteral("<div class=\"box\">Call &amp; ask</div>"));
    // No value is not the same as empty text: these three items offer no HTML of their own, while
    // those in the loop below answer with an empty string.
    EXPECT_EQ(Object(Made<TMlrRVItemLibVariable>(variable))->Html(false), std::nullopt) << "the label";
    EXPECT_EQ(Object(Made<TMlrRVItemLibDocument>(document))->Html(false), std::nullopt);
    EXPECT_EQ(Object(Made<TMlrRVItemLibSnippet>(snippet))->Html(false), std::nullopt);
    for (const RichItem& item : {TMlrRVItemInvisible(QStringLiteral("x"), 0).item, TMlrRVItemConditional(QStringLiteral("IF"), 0).item,
                                 TMlrRVTocNumberItem(QStringLiteral("3"), 0).item, TMlrRVPageNumberItem(QString(), 0).item,
                                 TMlrRVTotalPagesNumberItem(QString(), 0).item,
                                 TMlrRVItemInvisibleTopicSeparator(QStringLiteral("T"), 0).item})
        EXPECT_EQ(*Object(item)->Html(false), QString()) << item.styleNo;
    // Has to stay above the run scope, since the same movie does write an object element during an
    // HTML run.
    EXPECT_EQ(*Object(Made<TMlrRVItemLibMovie>(clip))->Html(false), QString()) << "no movie outside an HTML run";

    auto generator = KindGenerator::Of(QStringLiteral("html"));
    TMlrGeneratorBase::TRunScope run(*generator);
    const auto separ = Object(TMlrRVItemHtmlSepar(alpha2 + "-CS", 0).item);
    EXPECT_EQ(*separ->Html(false), "<br class=\"_MlrHtmlSepar\" id=\"" + alpha2 + "-CS\"/>");
    // Depends on the Html call before it: writing the separator also sets the current topic, which
    // is its name without "-CS".
    EXPECT_EQ(generator->GeneratorInfo().CurrentTopic(), alpha2);
}

} // namespace
