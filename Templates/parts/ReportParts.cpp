/*
 * Turns a line-by-line description into the rich-text streams of a report template's cover,
 * headers and footers. ReadReportParts lets a "[name]" line pick a PartWriter, and sends the
 * "layout | content" lines after it through ReadLayout to that writer's Paragraph. The writer
 * grows a text document and a style table side by side, and its Stream is taken once the whole
 * description has been read. Bad input ends in Fail, which throws with the line's number.
 */
#include "Templates/parts/ReportParts.h"

#include "libs/common/MlrException.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/generation/report/TMlrReportTemplate.h"
#include "libs/platform/richtext/RichStream.h"
#include "libs/server/MlrProjectIds.h"

#include <QByteArray>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <map>
#include <optional>

namespace mlr::templates {

namespace {

using namespace mlr::richtext;

[[noreturn]] void Fail(int aLine, const QString& aMessage)
{
    throw mlr::Exception(QStringLiteral("Line %1 of the report part description: %2").arg(aLine).arg(aMessage));
}

// The caption has to match exactly, case included. No match gives nullopt rather than an error,
// because the caller knows the line to name.
std::optional<QString> BuiltInVariableId(const QString& aCaption)
{
    for (const auto& v : mlr::server::BuiltInVariables)
        if (aCaption == QLatin1String(v.caption))
            return QString::fromLatin1(v.id);
    return std::nullopt;
}

struct Layout {
    TextStyle text;
    ParaStyle para;
};

// Reads what stands left of the "|": alignment and size by position, then settings in free order,
// a later one overriding an earlier one. For example "center 14 bold after=12" gives centred, bold
// text of 28 half-points with spaceAfter 12.
Layout ReadLayout(const QString& aText, int aLine)
{
    const QStringList words = aText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        Fail(aLine, QStringLiteral("a paragraph needs its alignment and font size before the \"|\""));
    Layout l;
    static const std::map<QString, ParaAlignment> alignments = {
        {QStringLiteral("left"), ParaAlignment::Left},
        {QStringLiteral("center"), ParaAlignment::Center},
        {QStringLiteral("right"), ParaAlignment::Right},
        {QStringLiteral("justify"), ParaAlignment::Justify},
    };
    const auto alignment = alignments.find(words[0]);
    if (alignment == alignments.end())
        Fail(aLine, QStringLiteral("\"%1\" is no alignment (left, center, right or justify)").arg(words[0]));
    l.para.alignment = alignment->second;
    bool ok = false;
    const int points = words[1].toInt(&ok);
    if (!ok || points < 1 || points > 400)
        Fail(aLine, QStringLiteral("\"%1\" is no font size in points").arg(words[1]));
    l.text.sizeHalfPoints = points * 2;
    for (const QString& word : words.mid(2)) {
        // The name ends at the first "=". A flag given a value, such as "bold=1", matches none of
        // the branches and ends in the last Fail, as does "before" without a value.
        const QString name = word.section(QLatin1Char('='), 0, 0);
        const bool hasValue = word.contains(QLatin1Char('='));
        if (!hasValue && name == QLatin1String("bold")) {
            l.text.bold = true;
        } else if (!hasValue && name == QLatin1String("italic")) {
            l.text.italic = true;
        } else if (!hasValue && name == QLatin1String("rule")) {
            ParaBorder& b = l.para.border;
            b.style = BorderStyle::Single;
            b.width = 1;
            b.color = 0x808080;
            b.left = b.top = b.right = false;
            b.bottom = true;
            b.offsetBottom = 3;
        } else if (hasValue && (name == QLatin1String("before") || name == QLatin1String("after"))) {
            // Takes what follows the first "=", so "before=" and "before=6=7" both fail as
            // numbers, while 0 is allowed.
            const int pixels = word.section(QLatin1Char('='), 1).toInt(&ok);
            if (!ok || pixels < 0 || pixels > 2000)
                Fail(aLine, QStringLiteral("\"%1\" needs a number of pixels").arg(word));
            (name == QLatin1String("before") ? l.para.spaceBefore : l.para.spaceAfter) = pixels;
        } else {
            Fail(aLine, QStringLiteral("\"%1\" is no paragraph setting").arg(word));
        }
    }
    return l;
}

// One part document being written, a paragraph at a time.
class PartWriter {
public:
    PartWriter()
    {
        InstallObjectHandler(FDoc);
        FCursor = QTextCursor(&FDoc);
    }

    // Cuts the content into text runs and variables that share one text style. With X a built-in
    // caption, "A {X} B" puts "A ", the variable and " B", and only the first of them opens the
    // paragraph.
    void Paragraph(const Layout& aLayout, const QString& aContent, int aLine)
    {
        const int textNo = FStyle.FindOrAddText(aLayout.text);
        FParaNo = FStyle.FindOrAddPara(aLayout.para);
        FStartsParagraph = true;
        int at = 0;
        while (at < aContent.size()) {
            const int open = aContent.indexOf(QLatin1Char('{'), at);
            const int close = aContent.indexOf(QLatin1Char('}'), at);
            // A "}" ahead of the next "{", or with no "{" left, is a stray one. Past this test a
            // close that was found lies behind open, so the caption's length below can't be
            // negative.
            if (close >= 0 && (open < 0 || close < open))
                Fail(aLine, QStringLiteral("a \"}\" without its \"{\""));
            if (open < 0) {
                Text(aContent.mid(at), textNo);
                break;
            }
            if (close < 0)
                Fail(aLine, QStringLiteral("a \"{\" without its \"}\""));
            if (open > at)
                Text(aContent.mid(at, open - at), textNo);
            const QString caption = aContent.mid(open + 1, close - open - 1);
            const std::optional<QString> id = BuiltInVariableId(caption);
            if (!id)
                Fail(aLine, QStringLiteral("\"%1\" is no built-in variable").arg(caption));
            TMlrRVItemLibVariable variable(caption, textNo);
            variable.item.tag = variable.item.name = *id;
            Put(variable.item);
            at = close + 1;
        }
        if (FStartsParagraph) // no content: an empty paragraph
            Text(QString(), textNo);
    }

    // Items hold just style numbers, so the document is saved together with the style table that
    // gave them out.
    QByteArray Stream() { return SaveStream(FDoc, FStyle); }

private:
    void Text(const QString& aText, int aTextNo)
    {
        RichItem run;
        run.text = aText;
        run.styleNo = aTextNo;
        Put(run);
    }
    void Put(RichItem anItem)
    {
        // Worked out before the count goes up: true just for the first item of the second and
        // later paragraphs. The first paragraph needs no new block, as a fresh QTextDocument
        // already has an empty one.
        const bool open = FStartsParagraph && FParagraphs > 0;
        if (FStartsParagraph) {
            anItem.newParagraph = true;
            anItem.paraStyleNo = FParaNo;
            ++FParagraphs;
        }
        FStartsParagraph = false;
        InsertItem(FStyle, FCursor, anItem, open);
    }

    RichStyle FStyle;
    QTextDocument FDoc;
    QTextCursor FCursor;
    int FParaNo = 0;
    int FParagraphs = 0;
    // Set by Paragraph and cleared by Put: true as long as the current paragraph has no item.
    bool FStartsParagraph = false;
};

} // namespace

void ReadReportParts(const QString& aDescription, TMlrReportTemplate& aTemplate)
{
    // The parts by file name, each with the stream it gets.
    std::map<QString, QByteArray*> parts;
    parts[QStringLiteral("cover.mlc")] = &aTemplate.Cover().CoverRVF();
    for (TMlrReportTemplateHeadersFootersInfo* set : {&aTemplate.HeadersInfo(), &aTemplate.FootersInfo()}) {
        parts[set->PartFileName(QStringLiteral("default"))] = &set->DefaultRVF();
        parts[set->PartFileName(QStringLiteral("first"))] = &set->FirstPageRVF();
        parts[set->PartFileName(QStringLiteral("even"))] = &set->EvenPagesRVF();
    }
    // Filled for each part before reading starts, so this map also tells which names a "[name]"
    // line may use, and the pointer in current stays good to the end.
    std::map<QString, std::unique_ptr<PartWriter>> writers;
    for (const auto& [name, stream] : parts)
        writers[name] = std::make_unique<PartWriter>();

    PartWriter* current = nullptr;
    QStringList described;
    const QStringList lines = aDescription.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int line = i + 1;
        const QString text = lines[i].trimmed();
        // Blank lines neither end a part nor make a paragraph; an empty paragraph is written as a
        // layout and a "|" with nothing behind it.
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        if (text.startsWith(QLatin1Char('['))) {
            if (!text.endsWith(QLatin1Char(']')))
                Fail(line, QStringLiteral("a part's name ends with \"]\""));
            const QString name = text.mid(1, text.size() - 2).trimmed();
            const auto it = writers.find(name);
            if (it == writers.end())
                Fail(line, QStringLiteral("\"%1\" is no part document of a report template").arg(name));
            if (described.contains(name))
                Fail(line, QStringLiteral("the part \"%1\" is described twice").arg(name));
            described << name;
            current = it->second.get();
            continue;
        }
        if (!current)
            Fail(line, QStringLiteral("a paragraph before the first part's name"));
        // The first "|" counts, so the content may hold more of them.
        const int bar = text.indexOf(QLatin1Char('|'));
        if (bar < 0)
            Fail(line, QStringLiteral("a paragraph's layout and content are parted by \"|\""));
        current->Paragraph(ReadLayout(text.left(bar), line), text.mid(bar + 1).trimmed(), line);
    }
    // Only a description read to its end changes the template.
    for (const auto& [name, stream] : parts)
        *stream = writers[name]->Stream();
}

} // namespace mlr::templates
