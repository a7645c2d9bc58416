// Writes the sample manual through the global content objects. Every step checks what the
// content object gave back: a sample that silently lacks a part would hide faults in the
// builds that use it.
#include "app/samples/SampleManual.h"
#include "app/samples/ContentWriter.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrBuilds.h"
#include "libs/content/TMlrKeywords.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrStatus.h"
#include "libs/content/TMlrTags.h"
#include "libs/content/TMlrTopics.h"
#include "libs/common/MlrException.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace mlr::sample {

namespace {

// what completes the sentence in the message, so callers pass the missing part. It is built even
// when ok is true.
void Check(bool ok, const QString& what)
{
    if (!ok)
        throw mlr::Exception(QStringLiteral("The sample project could not be made: %1").arg(what));
}

// "a;b;" gives two entries and an empty string none. Blanks around an entry are kept:
// KeywordAtPath trims its path parts, but tags are used exactly as written.
QStringList SplitList(const char* list)
{
    return QString::fromUtf8(list).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// Used for both the logo and the ProductName variable, so the picture and the text show the same
// name.
const QString ProductName = QStringLiteral("Harbor Ledger");

void WriteProjectProperties()
{
    MlrProjects->SetProjectTitle(QStringLiteral("Harbor Ledger 4 User Guide"));
    MlrProjects->SetProjectAuthor(QStringLiteral("Harbor Software documentation team"));
    MlrProjects->SetProjectCopyright(QStringLiteral("Copyright © 2026 Harbor Software Ltd. All rights reserved."));
    MlrProjects->SetProjectVersion(QStringLiteral("4.2"));
    MlrProjects->SetProjectSummary(
        QStringLiteral("How to install Harbor Ledger, keep the books of a small business and solve common problems."));
    MlrProjects->SetProjectComment(QStringLiteral("Sample project made by make_sample."));
    MlrProjects->SetProjectLanguage(1033);
    // Only the title is read back; the other properties are set without a check.
    Check(MlrProjects->GetProjectTitle() == QLatin1String("Harbor Ledger 4 User Guide"), QStringLiteral("the project title"));
}

// Creates the outline in one go, then gives each topic its help id, context, kind and
// visibility. Returns the topic ids in outline order.
QStringList WriteTopics()
{
    const auto& topics = SampleTopics();
    QStringList lines;
    // One tab per level expresses the outline: a topic of depth 2 becomes a line with two tabs
    // before its caption.
    for (const SampleTopic& t : topics)
        lines << QString(t.depth, QLatin1Char('\t')) + QString::fromUtf8(t.caption);
    const QString root = MlrTopics->GetProjectTopic();
    QStringList ids;
    MlrTopics->CreateMultipleTopics(lines, root, &ids);
    // The loop below pairs ids with topics by position, so a missing topic must stop the run here.
    Check(ids.size() == static_cast<int>(topics.size()),
          QStringLiteral("%1 of %2 topics were created").arg(ids.size()).arg(topics.size()));

    // The parent each topic should have: the last topic one level up.
    QStringList parents{root};
    for (size_t i = 0; i < topics.size(); ++i) {
        const SampleTopic& t = topics[i];
        const QString& id = ids[static_cast<int>(i)];
        // parents holds the path to the current topic, with the project topic at index 0. For
        // topics A, B, C, D at depths 0, 1, 1, 0, the list is cut to [root], [root, A], [root, A]
        // and [root], so the expected parents are root, A, A and root. Each topic is then appended
        // as a possible parent for the next one. A depth that skips a level would be padded with
        // an empty id, which the check then compares with.
        parents.resize(t.depth + 1);
        Check(MlrTopics->GetTopicParent(id) == parents[t.depth],
              QStringLiteral("\"%1\" is not where the outline puts it").arg(QString::fromUtf8(t.caption)));
        parents << id;

        const QString helpId = QString::fromUtf8(t.helpId);
        // The setters return the value they stored, so an id or context number that was changed on
        // the way is caught here.
        Check(MlrTopics->SetTopicHelpId(id, helpId) == helpId, QStringLiteral("the help id \"%1\"").arg(helpId));
        Check(MlrTopics->SetTopicHelpContext(id, t.helpContext) == t.helpContext,
              QStringLiteral("the help context %1").arg(t.helpContext));
        // Kind and visibility are written only when they differ from tkNormal and tvVisible; other
        // topics keep what they were created with.
        if (t.kind != tkNormal) {
            MlrTopics->SetTopicKind(id, t.kind);
            Check(MlrTopics->GetTopicKind(id) == t.kind, QStringLiteral("the kind of \"%1\"").arg(helpId));
        }
        // Tests the first character, so a topic without a link needs an empty string in the table,
        // not a null pointer.
        if (*t.urlLink)
            MlrTopics->SetTopicUrlLink(id, QString::fromUtf8(t.urlLink));
        if (t.visibility != tvVisible)
            MlrTopics->SetTopicVisibility(id, t.visibility);
    }
    return ids;
}

// aTopicIds must be in the order of SampleTopics, since both are indexed together. KeywordAtPath
// returns the existing keyword for a path it has met before, so topics naming the same path share
// one keyword.
void WriteKeywords(const QStringList& aTopicIds)
{
    const auto& topics = SampleTopics();
    for (size_t i = 0; i < topics.size(); ++i)
        for (const QString& path : SplitList(topics[i].keywords))
            Check(MlrTopicsKeywords->AssociateTopicWithKeyword(aTopicIds[static_cast<int>(i)], KeywordAtPath(path)),
                  QStringLiteral("the keyword \"%1\" of \"%2\"").arg(path, QString::fromUtf8(topics[i].helpId)));
}

void WriteTopicTags(const QStringList& aTopicIds)
{
    // All tags are created before any topic is linked to one. WriteBuilds links builds to tags
    // without creating them, so it has to run after this function.
    for (const QString& tag : SampleTags())
        Check(MlrTags->CreateTag(tag) == tag, QStringLiteral("the tag \"%1\"").arg(tag));
    const auto& topics = SampleTopics();
    for (size_t i = 0; i < topics.size(); ++i)
        for (const QString& tag : SplitList(topics[i].tags))
            Check(MlrTopicsTags->AssociateTopicWithTag(aTopicIds[static_cast<int>(i)], tag),
                  QStringLiteral("the tag \"%1\" of \"%2\"").arg(tag, QString::fromUtf8(topics[i].helpId)));
}

// The seven builds of a new project are named and the missing kinds added, in the table's
// order, each with its tags.
void WriteBuilds()
{
    for (const SampleBuild& b : SampleBuilds()) {
        const QString kind = QString::fromLatin1(b.kind);
        // A build the project already has is reused for its kind, and one is created only if there
        // is none. Each kind may stand in the table once: a second entry would find and rename the
        // first one's build.
        QString id = MlrBuilds->GetBuildFirstOfKind(kind);
        if (id.isEmpty()) {
            id = MlrBuilds->CreateBuild();
            Check(!id.isEmpty(), QStringLiteral("a build"));
            MlrBuilds->SetBuildKind(id, kind);
        }
        MlrBuilds->SetBuildName(id, QString::fromUtf8(b.name));
        MlrBuilds->SetBuildEnabled(id, true);
        if (*b.templateName)
            MlrBuilds->SetBuildTemplate(id, QString::fromUtf8(b.templateName));
        if (*b.output)
            MlrBuilds->SetBuildOutput(id, QString::fromUtf8(b.output));
        // Moving each build to the end in turn leaves them in table order. With builds X, Y, Z and
        // a table of Z, X, Y, the steps give X, Y, Z, then Y, Z, X, then Z, X, Y.
        MlrBuilds->MoveBuildLast(id);
        for (const QString& tag : SplitList(b.tags))
            Check(MlrBuildsTags->AssociateBuildWithTag(id, tag), QStringLiteral("the tag \"%1\" of the build \"%2\"").arg(tag, b.name));
        // An empty template or output in the table is not written above but is still compared, so
        // such a build must report an empty value as well.
        Check(MlrBuilds->GetBuildKind(id) == kind && MlrBuilds->GetBuildName(id) == QString::fromUtf8(b.name)
                  && MlrBuilds->GetBuildTemplate(id) == QString::fromUtf8(b.templateName)
                  && MlrBuilds->GetBuildOutput(id) == QString::fromUtf8(b.output),
              QStringLiteral("the build \"%1\"").arg(b.name));
    }
    // Fails when the project holds a build of a kind the table lacks, and also when the table
    // names a kind twice, as that yields fewer builds than entries.
    Check(MlrBuilds->GetBuildList().size() == SampleBuilds().size(), QStringLiteral("one build per kind"));
}

void WriteStatuses()
{
    const struct {
        const char* caption;
        int color; // red in the lowest byte
    } statuses[] = {{"Draft", 0x0000C0}, {"Ready for review", 0x00A5FF}, {"Approved", 0x00A000}};
    // With red in the lowest byte, 0x00A5FF is red FF, green A5 and blue 00, an orange, and
    // 0x0000C0 is a dark red. The text colours in ContentWriter use the opposite order, so values
    // can't be copied between the two.
    for (const auto& s : statuses) {
        const QString id = MlrStatus->CreateStatus();
        Check(!id.isEmpty(), QStringLiteral("a status"));
        MlrStatus->SetStatusCaption(id, QString::fromUtf8(s.caption));
        MlrStatus->SetStatusColor(id, s.color);
    }
}

// The product logo: a sail over a ledger line and the product name.
QImage LogoPicture()
{
    // The alpha channel keeps the area outside the rounded corners transparent.
    QImage image(320, 96, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 96);
    sky.setColorAt(0, QColor(0x1E, 0x5A, 0x96));
    sky.setColorAt(1, QColor(0x0E, 0x34, 0x5C));
    p.setBrush(sky);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, 320, 96), 14, 14);
    QPainterPath sail;
    sail.moveTo(30, 74);
    sail.lineTo(58, 16);
    sail.lineTo(74, 74);
    sail.closeSubpath();
    p.setBrush(QColor(0xF4, 0xF1, 0xE8));
    p.drawPath(sail);
    p.setPen(QPen(QColor(0xF2, 0xB1, 0x34), 4));
    p.drawLine(20, 80, 86, 80);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // The name whole in the space right of the sail, whatever the font's widths.
    for (int size = 30; size > 12; --size) {
        // Tries pixel sizes from 30 down to 13 and stops at the first that fits 206 pixels, a
        // little less than the 210 of the text box below. If none fits, 13 is used.
        font.setPixelSize(size);
        if (QFontMetricsF(font).horizontalAdvance(ProductName) <= 206)
            break;
    }
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(100, 0, 210, 96), Qt::AlignVCenter | Qt::AlignLeft, ProductName);
    // Ends painting before the image is returned, so no painter is still active on it.
    p.end();
    return image;
}

// A schematic of the main window: title bar, tool bar, account list and ledger rows.
QImage MainWindowPicture()
{
    // MainWindowAreas repeats this layout in numbers: title bar down to 28, tool bar down to 64,
    // account list up to x = 160. Moving a part here means changing its area there as well.
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(QColor(0xF5, 0xF6, 0xF8));
    QPainter p(&image);
    p.fillRect(0, 0, 640, 28, QColor(0x1E, 0x5A, 0x96));
    p.fillRect(0, 28, 640, 36, QColor(0xE3, 0xE7, 0xEC));
    for (int i = 0; i < 6; ++i)
        p.fillRect(10 + i * 40, 34, 28, 24, QColor(0xB8, 0xC4, 0xD2));
    p.fillRect(0, 64, 160, 336, QColor(0xFF, 0xFF, 0xFF));
    p.setPen(QColor(0xD0, 0xD5, 0xDC));
    p.drawLine(160, 64, 160, 400);
    for (int row = 0; row < 10; ++row) {
        // The remainder varies the bar lengths without random numbers, so each run draws the same
        // picture: rows 0, 1 and 2 are 100, 137 and 134 wide. The longest ends at x = 149, inside
        // the 160 pixels of the list.
        p.fillRect(12, 78 + row * 26, 100 + (row * 37) % 40, 10, QColor(0x9A, 0xA6, 0xB4));
        const QColor band = row % 2 ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xEE, 0xF2, 0xF7);
        p.fillRect(170, 72 + row * 30, 460, 30, band);
        p.fillRect(180, 82 + row * 30, 120, 10, QColor(0x6B, 0x78, 0x88));
        // Row 3 alone gets a red amount, the others a green one.
        p.fillRect(560, 82 + row * 30, 60, 10, row == 3 ? QColor(0xC0, 0x39, 0x2B) : QColor(0x2E, 0x7D, 0x32));
    }
    p.end();
    return image;
}

// Shared by the helpers below and handed to WriteTopicContents. It holds the ids of one project
// only, so WriteSampleProject empties it first.
SampleLibrary Library;

QString CreateLibraryItem(int aKind, int aSource, const QString& aCaption, const QString& aFolder)
{
    return Library.CreateItem(aKind, aSource, aCaption, aFolder);
}

QString CreateFolder(const QString& aCaption) { return Library.CreateFolder(aCaption); }

QString WritePicture(const QString& aCaption, const QImage& anImage, const QString& aFolder, int aKind = likPicture)
{
    return Library.WritePicture(aCaption, anImage, aFolder, aKind);
}

void WriteVariable(const QString& aName, const QString& aValue, const QString& aFolder)
{
    // Variables are set by name and not made through SampleLibrary::CreateItem. The item is
    // therefore looked up by its caption afterwards, and its id is recorded here by hand; without
    // that, ContentWriter::Variable would not find it.
    MlrLibraryItemsEx->SetVariableValueByName(aName, aValue);
    const QString id = MlrLibraryItems->GetItemByCaption(aName);
    Check(!id.isEmpty() && MlrLibraryItems->GetItemKind(id) == likVariable, QStringLiteral("the variable \"%1\"").arg(aName));
    Check(MlrLibraryItems->MoveItem(id, aFolder, mlamAddChild), QStringLiteral("\"%1\" into its folder").arg(aName));
    Library.ids[aName] = id;
}

void WriteHtmlCode(const QString& aCaption, const QString& aHtml, const QString& aFolder)
{
    const QString id = CreateLibraryItem(likHtmlCode, lisEmbedded, aCaption, aFolder);
    Check(MlrLibraryItems->SetItemContentFromText(id, aHtml), QStringLiteral("the HTML code \"%1\"").arg(aCaption));
}

// The areas of the main window's image map: the title bar, the tool bar, the account list
// and the ledger, each linked to a topic's details (the topic ids in outline order).
QString MainWindowAreas(const QStringList& aTopicIds)
{
    // Finds a topic's id through its help id, so the areas don't depend on positions in the
    // outline. An unknown help id raises an exception instead of leaving an area without a target.
    auto topic = [&](const char* helpId) {
        const auto& topics = SampleTopics();
        for (size_t i = 0; i < topics.size(); ++i)
            if (qstrcmp(topics[i].helpId, helpId) == 0)
                return QStringLiteral("topiclink,%1,details,").arg(aTopicIds[static_cast<int>(i)]);
        throw mlr::Exception(QStringLiteral("The sample project could not be made: no topic \"%1\"").arg(QLatin1String(helpId)));
    };
    // Each area has seven fields: the shape, left, top, right, bottom, caption and link. The
    // numbers are edges, not sizes: the tool bar runs from 28 to 64 and is 36 high. The same "|"
    // separates fields and areas, so no caption or link may contain it.
    return QStringList{QStringLiteral("R|0|0|640|28|Title bar|") + topic("company-files"),
                       QStringLiteral("R|0|28|640|64|Tool bar|") + topic("menus"),
                       QStringLiteral("R|0|64|160|400|Accounts|") + topic("chart-of-accounts"),
                       QStringLiteral("R|160|64|640|400|Ledger|") + topic("invoices-bills-payments")}
        .join(QLatin1Char('|'));
}

// Needs the topic ids for the links of the image map, and must run before the topic contents,
// which refer to library items by caption.
void WriteLibrary(const QStringList& aTopicIds)
{
    const QString images = CreateFolder(QStringLiteral("Images"));
    WritePicture(QStringLiteral("Logo"), LogoPicture(), images);
    WritePicture(QStringLiteral("Main window"), MainWindowPicture(), images);
    // The same drawing is stored a second time as an image map, at the size the area coordinates
    // were written for.
    const QString map = WritePicture(QStringLiteral("Main window map"), MainWindowPicture(), images, likImageMap);
    MlrLibraryItemsMeta->SetItemMetaStringValue(map, QStringLiteral("imagemap"), MainWindowAreas(aTopicIds));
    Check(MlrLibraryItemsMeta->GetItemMetaStringValue(map, QStringLiteral("imagemap"), QString()) == MainWindowAreas(aTopicIds),
          QStringLiteral("the areas of the image map"));

    const QString variables = CreateFolder(QStringLiteral("Product"));
    WriteVariable(QStringLiteral("ProductName"), ProductName, variables);
    // The version is also written out in WriteProjectProperties; change both together.
    WriteVariable(QStringLiteral("ProductVersion"), QStringLiteral("4.2"), variables);
    WriteVariable(QStringLiteral("CompanyName"), QStringLiteral("Harbor Software Ltd."), variables);
    WriteVariable(QStringLiteral("SupportEmail"), QStringLiteral("support@harborledger.example"), variables);
    WriteVariable(QStringLiteral("SupportWebsite"), QStringLiteral("https://support.harborledger.example"), variables);

    const QString html = CreateFolder(QStringLiteral("HTML code"));
    // The support address is spelled out in this HTML and again in the SupportEmail variable, so a
    // change to one has to be made in the other.
    WriteHtmlCode(QStringLiteral("Support box"),
                  QStringLiteral("<div class=\"support-box\">\n"
                                 "  <p><strong>Need help?</strong> Write to "
                                 "<a href=\"mailto:support@harborledger.example\">support@harborledger.example</a>"
                                 " or call +44 20 7946 0000 (weekdays 8:00-18:00).</p>\n"
                                 "</div>\n"),
                  html);
    WriteHtmlCode(QStringLiteral("Feedback form"),
                  QStringLiteral("<form class=\"feedback\" action=\"https://support.harborledger.example/feedback\" method=\"post\">\n"
                                 "  <label>Was this page helpful?\n"
                                 "    <select name=\"helpful\"><option>Yes</option><option>No</option></select>\n"
                                 "  </label>\n"
                                 "  <textarea name=\"comment\" rows=\"3\" placeholder=\"Tell us what was missing\"></textarea>\n"
                                 "  <button type=\"submit\">Send</button>\n"
                                 "</form>\n"),
                  html);

    // A movie with a URL source: only the link is stored, and no content is embedded.
    const QString video = CreateLibraryItem(likMovie, lisUrl, QStringLiteral("Getting started video"), images);
    Check(MlrLibraryItems->SetItemUrlLink(video, QStringLiteral("https://media.harborledger.example/videos/getting-started.mp4")),
          QStringLiteral("the link of the video"));
}

} // namespace

// Needs the global content objects to exist already, as they do inside a ProgramWorld. The order
// follows the dependencies: topics give the ids the other steps use, the library comes before the
// contents that refer to it, and tags come before builds. A failed check leaves by exception with
// the project still open; closing it and removing the file are left to the caller.
void WriteSampleProject(const QString& aFileName)
{
    Library = {};
    Check(MlrProjects && MlrTopics && MlrKeywords && MlrTopicsKeywords && MlrLibraryItems && MlrLibraryItemsEx &&
              MlrLibraryItemsMeta && MlrTags &&
              MlrTopicsTags && MlrBuilds && MlrBuildsTags && MlrStatus,
          QStringLiteral("the content objects are missing"));
    Check(!MlrProjects->NewProject(aFileName).isEmpty(), QStringLiteral("the project file \"%1\" was not created").arg(aFileName));
    WriteProjectProperties();
    const QStringList topics = WriteTopics();
    // The first topic of the outline becomes the default topic, so the outline must not be empty.
    MlrProjects->SetProjectDefaultTopic(topics.first());
    WriteKeywords(topics);
    WriteTopicTags(topics);
    WriteLibrary(topics);
    WriteTopicContents(Library, topics);
    WriteBuilds();
    WriteStatuses();
    MlrProjects->SaveProject();
    // SaveProject's outcome is judged by the modified flag, which must be clear before the project
    // is closed.
    Check(!MlrProjects->GetProjectModified(), QStringLiteral("the project was not saved"));
    MlrProjects->CloseProject();
}

} // namespace mlr::sample
