/*
 * Writes the log of a generation run into a QTextDocument as paragraphs, pictures and links. Each
 * entry gets its cursor from NewParagraph(), which goes by FEndIsFree to fill the empty last
 * paragraph or to add one. A link holds just a number, the index of its tag in FTags, and
 * TagOfLink() turns it back into the tag. StartSection() hands out the check point indexes that
 * the summary records later use to link back to their sections. Positions, tags and check points
 * hold for the present content only, so Clear() resets them together with the document.
 */
#include "gui/generation/TMlrGenerationLog.h"

#include "libs/generation/html/TMlrGeneratorChm.h"
#include "gui/generation/TMlrBuildListModel.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>

const QString TMlrGenerationLog::kHtmlHelpTag = QStringLiteral("HTMLHELPWS");

namespace {

// Passed to NewParagraph() as an int; a value without a case there, such as psDefault, gets the 2
// point margins of a plain line.
enum TParagraphStyle { psDefault, psHeading, psSummary, psSummaryIndented, psSummaryWarnAndErrors, psSummaryTable, psSummaryTableRight };

// DrawSummary() uses a record's Kind as a picture name, so a kind needs an entry here to have its
// picture in the summary. DrawIcon() has no drawing for these and takes them from the build list's
// icons.
const char* const kKindNames[] = {"chm", "html", "word", "pdf", "epub", "mobi", "qthelp", "code"};
// Each of these needs its own branch in DrawIcon(); a name without one would be looked up as a
// build kind.
const char* const kIconNames[] = {"debug", "info", "warning", "error", "success", "copy", "folder", "server"};
const QString kTagScheme = QStringLiteral("tag");

// Registering and inserting a picture both build its URL here, so the two can't drift apart.
QString IconUrl(const QString& aName) { return QStringLiteral("mlrlog:") + aName; }

// Converts points to units of 1/96 inch: 12 gives 16, 7 gives about 9.3.
qreal Points(qreal aPoints) { return aPoints * 96.0 / 72.0; }

// The log's own pictures, drawn at the size asked for.
QImage DrawIcon(const QString& aName, int aSize)
{
    QImage image(aSize, aSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = aSize;
    // Shapes are fractions of the size, so they scale with it. The inset of 6 %, about one pixel
    // of 16, leaves room for the outer half of an outline.
    const QRectF box(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
    auto letter = [&](const QString& aText, const QColor& aColour) {
        QFont f = p.font();
        f.setBold(true);
        // At size 16 the letter is 11 pixels high; at size 8 the product is 5 and the lower limit
        // makes it 6.
        f.setPixelSize(qMax(6, int(s * 0.7)));
        p.setFont(f);
        p.setPen(aColour);
        p.drawText(box, Qt::AlignCenter, aText);
    };
    // Call it before drawing the sign: it would cover what is there already, and it leaves the
    // painter without a pen, so the sign has to set its own.
    auto disc = [&](const QColor& aColour) {
        p.setPen(Qt::NoPen);
        p.setBrush(aColour);
        p.drawEllipse(box);
    };
    if (aName == QLatin1String("debug")) {
        disc(QColor(0x888a85));
        letter(QStringLiteral("d"), Qt::white);
    } else if (aName == QLatin1String("info")) {
        disc(QColor(0x3465a4));
        letter(QStringLiteral("i"), Qt::white);
    } else if (aName == QLatin1String("warning")) {
        QPainterPath triangle;
        triangle.moveTo(s / 2, s * 0.06);
        triangle.lineTo(s * 0.96, s * 0.92);
        triangle.lineTo(s * 0.04, s * 0.92);
        triangle.closeSubpath();
        p.setPen(QPen(QColor(0xc4a000), s / 16.0));
        p.setBrush(QColor(0xfce94f));
        p.drawPath(triangle);
        letter(QStringLiteral("!"), Qt::black);
    } else if (aName == QLatin1String("error")) {
        disc(QColor(0xcc0000));
        p.setPen(QPen(Qt::white, s / 8.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.33, s * 0.33), QPointF(s * 0.67, s * 0.67));
        p.drawLine(QPointF(s * 0.67, s * 0.33), QPointF(s * 0.33, s * 0.67));
    } else if (aName == QLatin1String("success")) {
        disc(QColor(0x4e9a06));
        p.setPen(QPen(Qt::white, s / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(s * 0.28, s * 0.52), QPointF(s * 0.44, s * 0.68), QPointF(s * 0.72, s * 0.34)}));
    } else if (aName == QLatin1String("copy")) {
        p.setPen(QPen(QColor(0x555753), s / 16.0));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.1, s * 0.1, s * 0.5, s * 0.6));
        p.drawRect(QRectF(s * 0.4, s * 0.3, s * 0.5, s * 0.6));
    } else if (aName == QLatin1String("folder")) {
        p.setPen(QPen(QColor(0x8f5902), s / 16.0));
        p.setBrush(QColor(0xe9b96e));
        QPainterPath folder;
        folder.moveTo(s * 0.06, s * 0.2);
        folder.lineTo(s * 0.4, s * 0.2);
        folder.lineTo(s * 0.5, s * 0.32);
        folder.lineTo(s * 0.94, s * 0.32);
        folder.lineTo(s * 0.94, s * 0.86);
        folder.lineTo(s * 0.06, s * 0.86);
        folder.closeSubpath();
        p.drawPath(folder);
    } else if (aName == QLatin1String("server")) {
        p.setPen(QPen(QColor(0x204a87), s / 16.0));
        p.setBrush(QColor(0x729fcf));
        p.drawEllipse(box);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(s * 0.3, s * 0.06, s * 0.4, s * 0.88));
        p.drawLine(QPointF(s * 0.06, s / 2), QPointF(s * 0.94, s / 2));
    } else {
        // The painter must let go of the image before another one is assigned to it.
        p.end();
        image = TMlrBuildListModel::KindIcon(aName).pixmap(aSize, aSize).toImage();
    }
    return image;
}

} // namespace

TMlrGenerationLog::TMlrGenerationLog(QTextDocument* aDocument) : FDocument(aDocument)
{
    // The colours are taken from the palette once, at construction; the formats don't follow a
    // later change of it.
    const QPalette palette = QGuiApplication::palette();
    NormalText.setFontFamilies({QStringLiteral("Tahoma")});
    NormalText.setFontPointSize(10);
    NormalText.setForeground(palette.color(QPalette::Text));
    // NormalText must be complete by now, since headings and links start as copies of it and
    // change only what differs.
    HeadingText = NormalText;
    HeadingText.setFontPointSize(11);
    HeadingText.setFontWeight(QFont::Bold);
    HeadingText.setForeground(Qt::black);
    JumpText = NormalText;
    JumpText.setForeground(palette.color(QPalette::Link));
    JumpText.setAnchor(true);
    InfoBackground = palette.color(QPalette::ToolTipBase);
    AddIconResources();
}

void TMlrGenerationLog::Clear()
{
    FDocument->clear();
    // clear() drops the resources too.
    AddIconResources();
    // An emptied document still has one empty paragraph. The next entry fills it, so the log
    // doesn't begin with a blank line.
    FEndIsFree = true;
    FLastVolatileStart = -1;
    FCheckPoints.clear();
    // The numbers of new links start at 0 again, which is right only because the old links went
    // with the text.
    FTags.clear();
}

void TMlrGenerationLog::SetDotsPerInch(qreal aDpi)
{
    // Pictures are 16 pixels at 96 dpi: 144 dpi gives 24, and very low values stop at 8.
    const int size = qMax(8, qRound(16 * aDpi / 96.0));
    if (size == FIconSize)
        return;
    FIconSize = size;
    AddIconResources();
    // The images are looked up again when the document is laid out anew.
    FDocument->markContentsDirty(0, FDocument->characterCount());
}

void TMlrGenerationLog::AddIconResources()
{
    // Adding a resource under a URL already in use replaces the former picture, so this can run
    // again after a change of size.
    for (const char* name : kIconNames)
        FDocument->addResource(QTextDocument::ImageResource, QUrl(IconUrl(QLatin1String(name))),
                               DrawIcon(QLatin1String(name), FIconSize));
    for (const char* name : kKindNames)
        FDocument->addResource(QTextDocument::ImageResource, QUrl(IconUrl(QLatin1String(name))),
                               DrawIcon(QLatin1String(name), FIconSize));
}

QString TMlrGenerationLog::CheckPointAnchor(int anIndex) { return QStringLiteral("checkpoint-%1").arg(anIndex); }

QTextCursor TMlrGenerationLog::EndCursor() const
{
    QTextCursor cursor(FDocument);
    cursor.movePosition(QTextCursor::End);
    return cursor;
}

// Answers a cursor in an empty paragraph of the given style at the document's end. The paragraph
// counts as used from then on, even when the caller writes nothing, so the next call adds another
// one.
QTextCursor TMlrGenerationLog::NewParagraph(int aParagraphStyle)
{
    QTextBlockFormat format;
    switch (aParagraphStyle) {
    case psHeading:
        format.setTopMargin(Points(12));
        format.setBottomMargin(Points(10));
        // Draws a rule over the full width below the heading.
        format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
        break;
    case psSummary:
        // The paragraph a table stands after: it only makes the space above the table.
        format.setLineHeight(Points(7), QTextBlockFormat::FixedHeight);
        break;
    case psSummaryIndented:
        format.setLeftMargin(22);
        format.setBackground(InfoBackground);
        format.setLineHeight(120, QTextBlockFormat::ProportionalHeight);
        break;
    case psSummaryWarnAndErrors: break;
    case psSummaryTable:
    case psSummaryTableRight:
        format.setBackground(InfoBackground);
        format.setLineHeight(120, QTextBlockFormat::ProportionalHeight);
        if (aParagraphStyle == psSummaryTableRight)
            format.setAlignment(Qt::AlignRight);
        break;
    default:
        format.setTopMargin(Points(2));
        format.setBottomMargin(Points(2));
        break;
    }
    QTextCursor cursor = EndCursor();
    // A free last paragraph is only restyled; inserting a block here would leave an empty line
    // above the entry.
    if (FEndIsFree) {
        cursor.setBlockFormat(format);
        cursor.setBlockCharFormat(NormalText);
    } else
        cursor.insertBlock(format, NormalText);
    FEndIsFree = false;
    return cursor;
}

void TMlrGenerationLog::InsertIcon(QTextCursor& aCursor, const QString& anIcon)
{
    // No width or height is set, so the picture shows at the size of its resource; that is why
    // SetDotsPerInch() need only replace the resources.
    QTextImageFormat image;
    image.setName(IconUrl(anIcon));
    image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    aCursor.insertImage(image);
}

void TMlrGenerationLog::InsertText(QTextCursor& aCursor, const QString& aText, const QTextCharFormat& aFormat)
{
    // Plain text: line breaks become paragraphs of the current style, nothing is markup.
    QString text = aText;
    // The pair has to go first: replacing the single "\r" before it would turn "\r\n" into two
    // line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    aCursor.insertText(text, aFormat);
}

void TMlrGenerationLog::InsertLink(QTextCursor& aCursor, const QString& aText, const QString& aTag)
{
    QTextCharFormat format = JumpText;
    // The number is the index the tag gets on the next line, so the first link reads "tag:0". The
    // tag itself, often a file path, never has to pass through a URL.
    format.setAnchorHref(kTagScheme + QLatin1Char(':') + QString::number(FTags.size()));
    FTags << aTag;
    aCursor.insertText(aText, format);
    // What follows the link is no longer part of it.
    aCursor.setCharFormat(NormalText);
}

QString TMlrGenerationLog::TagOfLink(const QUrl& aLink) const
{
    const QString text = aLink.toString();
    if (!text.startsWith(kTagScheme + QLatin1Char(':')))
        return QString();
    bool ok = false;
    const int index = text.mid(kTagScheme.size() + 1).toInt(&ok);
    // Another scheme, a text that isn't a number and an index outside the list all give an empty
    // string.
    return ok ? FTags.value(index) : QString();
}

// Walks the paragraphs in document order, those in the summary's table cells included, and pairs
// each link's text with its tag.
std::vector<std::pair<QString, QString>> TMlrGenerationLog::Links() const
{
    std::vector<std::pair<QString, QString>> links;
    QString lastHref;
    for (QTextBlock block = FDocument->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString href = fragment.charFormat().anchorHref();
            // A section heading is an anchor too, but has a name and no address, so it isn't
            // listed.
            if (!fragment.charFormat().isAnchor() || href.isEmpty()) {
                lastHref.clear();
                continue;
            }
            // One link can be split into several fragments. Each InsertLink() call has its own
            // number, so neighbours with the same address belong together, even where two links
            // share a tag.
            if (href == lastHref && !links.empty())
                links.back().first += fragment.text();
            else
                links.emplace_back(fragment.text(), TagOfLink(QUrl(href)));
            lastHref = href;
        }
        // Links aren't joined across paragraphs: a link text with a line break gives two entries.
        lastHref.clear();
    }
    return links;
}

void TMlrGenerationLog::Heading(const QString& aText, const QString& anAnchorName)
{
    QTextCursor cursor = NewParagraph(psHeading);
    QTextCharFormat format = HeadingText;
    if (!anAnchorName.isEmpty()) {
        // An anchor with a name but no address is a place to jump to, not a link. The summary
        // heading passes no name and stays plain text.
        format.setAnchor(true);
        format.setAnchorNames({anAnchorName});
    }
    InsertText(cursor, aText, format);
}

int TMlrGenerationLog::StartSection(const QString& aCheckPointName)
{
    // Ends the run of volatile lines. Otherwise the next one would delete everything from the old
    // line's start to the document's end, this heading included.
    FLastVolatileStart = -1;
    // Taken before the name is added, so the first section has index 0.
    const int index = FCheckPoints.size();
    FCheckPoints << aCheckPointName;
    Heading(QStringLiteral("Generating") + QStringLiteral(": ") + aCheckPointName, CheckPointAnchor(index));
    Written(true);
    return index;
}

// Adds one entry, with a picture for the debug, info, warning and error types. A volatile line
// replaces the volatile line written just before it: "10%" and then "20%" leave only "20%". An
// entry of another kind in between makes the earlier line permanent.
void TMlrGenerationLog::WriteLine(const QString& aText, TMlrGeneratorLogType aType)
{
    if (aType == ltVolatile && FLastVolatileStart >= 0) {
        QTextCursor cursor(FDocument);
        // The stored position is the document's end before the old line was added, so the
        // paragraph break goes too. After "abc" the start is 3, the break takes it to 4, and "10%"
        // ends at 7; deleting 3 to 7 leaves "abc" without an empty paragraph.
        cursor.setPosition(FLastVolatileStart);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        // A line written into a free paragraph leaves that paragraph free again.
        if (FLastVolatileUsedFree)
            FEndIsFree = true;
    }
    FLastVolatileStart = -1;
    // Position and flag have to be read before NewParagraph(), which moves the end and clears the
    // flag, yet after the removal above, which may change both.
    const int start = EndCursor().position();
    const bool usedFreeEnd = FEndIsFree;
    QString icon;
    switch (aType) {
    case ltDebug: icon = QStringLiteral("debug"); break;
    case ltInfo: icon = QStringLiteral("info"); break;
    case ltWarning: icon = QStringLiteral("warning"); break;
    case ltError: icon = QStringLiteral("error"); break;
    default: break;
    }
    QTextCursor cursor = NewParagraph(psDefault);
    if (!icon.isEmpty()) {
        InsertIcon(cursor, icon);
        cursor.insertText(QStringLiteral(" "), NormalText);
    }
    InsertText(cursor, aText, NormalText);
    // Tested on the start of the text and without regard to case, so a message with details
    // appended still gets the download link in a paragraph of its own.
    if (aText.startsWith(TMlrGeneratorChm::CompilerMissingMessage(), Qt::CaseInsensitive)) {
        QTextCursor link = NewParagraph(psDefault);
        InsertLink(link, QStringLiteral("Download Microsoft's HTML Help Workshop"), kHtmlHelpTag);
    }
    if (aType == ltVolatile) {
        // The start lies before the whole entry, so replacing it also removes a download paragraph
        // written after the text.
        FLastVolatileStart = start;
        FLastVolatileUsedFree = usedFreeEnd;
    }
    Written(false);
}

void TMlrGenerationLog::WriteSuccess(const QString& aFileName)
{
    FLastVolatileStart = -1;
    QTextCursor cursor = NewParagraph(psDefault);
    InsertIcon(cursor, QStringLiteral("success"));
    cursor.insertText(QStringLiteral(" ") + QStringLiteral("Generation successful") + QStringLiteral(": "), NormalText);
    // The bare file name serves as tag, without a prefix, just as "Open file" does in the summary
    // for builds other than html.
    InsertLink(cursor, aFileName, aFileName);
    Written(true);
}

// Writes for each record a thin spacer, a table row with the build's name on the left and its
// counts on the right, and an indented line with either the failure or the links to the result.
// Without records only the heading appears.
void TMlrGenerationLog::DrawSummary(const std::vector<TMlrGenerationSummary>& aRecords)
{
    FLastVolatileStart = -1;
    Heading(QStringLiteral("Summary"), QString());
    for (const TMlrGenerationSummary& record : aRecords) {
        // Leads back to the build's own section, so CheckPointIndex has to be the number
        // StartSection() returned for it.
        const QString anchor = QStringLiteral("anchor://") + QString::number(record.CheckPointIndex);
        QTextCursor cursor = NewParagraph(psSummary);
        QTextTableFormat table;
        table.setBorder(0);
        table.setBorderStyle(QTextFrameFormat::BorderStyle_None);
        table.setCellSpacing(0);
        table.setCellPadding(0);
        table.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        table.setColumnWidthConstraints(
            {QTextLength(QTextLength::PercentageLength, 75), QTextLength(QTextLength::PercentageLength, 25)});
        table.setBackground(InfoBackground);
        QTextTable* t = cursor.insertTable(1, 2, table);
        for (int column = 0; column < 2; ++column) {
            QTextTableCell cell = t->cellAt(0, column);
            QTextTableCellFormat format = cell.format().toTableCellFormat();
            format.setBackground(InfoBackground);
            format.setVerticalAlignment(QTextCharFormat::AlignBottom);
            cell.setFormat(format);
        }
        // Same look as psSummaryTable, set by hand because the cells have their paragraphs already
        // and NewParagraph() works only at the document's end.
        QTextBlockFormat cellParagraph;
        cellParagraph.setBackground(InfoBackground);
        cellParagraph.setLineHeight(120, QTextBlockFormat::ProportionalHeight);
        QTextCursor left = t->cellAt(0, 0).firstCursorPosition();
        left.setBlockFormat(cellParagraph);
        InsertIcon(left, record.Kind);
        left.insertText(QStringLiteral(" ") + QStringLiteral("%1:").arg(record.BuildName), NormalText);
        QTextCursor right = t->cellAt(0, 1).firstCursorPosition();
        // Added after the left cell has taken the format, so only the right one is aligned to the
        // right.
        cellParagraph.setAlignment(Qt::AlignRight);
        right.setBlockFormat(cellParagraph);
        right.setCharFormat(NormalText);
        // A count of zero writes nothing, so a build with neither warnings nor errors leaves the
        // cell empty. With both, the warnings come first, and the space after the number separates
        // them.
        if (record.LogWarningCount > 0) {
            InsertIcon(right, QStringLiteral("warning"));
            right.insertText(QStringLiteral(" "), NormalText);
            InsertLink(right, QString::number(record.LogWarningCount) + QLatin1Char(' '), anchor);
        }
        if (record.LogErrorCount > 0) {
            InsertIcon(right, QStringLiteral("error"));
            right.insertText(QStringLiteral(" "), NormalText);
            InsertLink(right, QString::number(record.LogErrorCount) + QLatin1Char(' '), anchor);
        }
        // The paragraph after the table is the next one's to use.
        FEndIsFree = true;
        QTextCursor line = NewParagraph(psSummaryIndented);
        // Success alone decides here, not the error count: a successful build with logged errors
        // still gets its file links, a failed one just the way to its log.
        if (!record.Success) {
            InsertIcon(line, QStringLiteral("error"));
            line.insertText(QStringLiteral(" ") + QStringLiteral("An error occurred while generating the documentation.") + QLatin1Char(' '),
                            NormalText);
            InsertLink(line, QStringLiteral("See build logs above for details."), anchor);
            continue;
        }
        const QString gap = QStringLiteral("     ");
        const bool html = record.Kind == QLatin1String("html");
        InsertIcon(line, QStringLiteral("copy"));
        line.insertText(QStringLiteral(" "), NormalText);
        // The prefix of a tag names the action and the rest is its argument; a tag without a
        // prefix is the file itself.
        InsertLink(line, QStringLiteral("Copy path"), QStringLiteral("copy://") + record.GeneratedFile);
        line.insertText(gap, NormalText);
        InsertIcon(line, QStringLiteral("folder"));
        line.insertText(QStringLiteral(" "), NormalText);
        InsertLink(line, QStringLiteral("Open location"), QStringLiteral("folder://") + QFileInfo(record.GeneratedFile).absolutePath());
        line.insertText(gap, NormalText);
        InsertIcon(line, QStringLiteral("success"));
        line.insertText(QStringLiteral(" "), NormalText);
        // An html result is marked with its own prefix instead of the bare path, and it alone gets
        // the web server link below.
        InsertLink(line, QStringLiteral("Open file"), html ? QStringLiteral("warnhttp://") + record.GeneratedFile : record.GeneratedFile);
        if (html) {
            line.insertText(gap, NormalText);
            InsertIcon(line, QStringLiteral("server"));
            line.insertText(QStringLiteral(" "), NormalText);
            InsertLink(line, QStringLiteral("Launch web server..."), QStringLiteral("serve://") + record.GeneratedFile);
        }
    }
    Written(true);
}
