#pragma once
// The shared fixture document with what the HTML tests need beside it: a bordered and a
// centred paragraph, a table with a colspan, and a separator item like the generators'.
#include "RichFixture.h"

#include "libs/platform/richtext/RichHtml.h"

#include <QTemporaryDir>

namespace mlr::richtext::test {

constexpr int kSeparStyleNo = -140;

// Writes the line break the HTML generators cut at, with its id.
class SeparItem : public RichCustomItem {
public:
    std::optional<QString> Html(bool xhtml) const override
    {
        (void)xhtml;
        return QStringLiteral("<br class=\"_MlrHtmlSepar\" id=\"%1\"/>").arg(item.text);
    }
};

// An item that writes nothing of its own.
constexpr int kSilentStyleNo = -141;
class SilentItem : public RichCustomItem {
public:
    std::optional<QString> Html(bool) const override { return QString(); }
};

// An author's HTML code: its text, as written.
constexpr int kCodeStyleNo = -142;
class CodeItem : public RichCustomItem {
public:
    std::optional<QString> Html(bool) const override { return item.text; }
};

inline void RegisterHtmlItems()
{
    RegisterTestItems();
    RichItemRegistry::Global().Register(kSeparStyleNo, [] { return std::make_unique<SeparItem>(); });
    RichItemRegistry::Global().Register(kSilentStyleNo, [] { return std::make_unique<SilentItem>(); });
    RichItemRegistry::Global().Register(kCodeStyleNo, [] { return std::make_unique<CodeItem>(); });
}

// A custom item of the style with its text.
inline RichItem CustomItem(int styleNo, const QString& text, bool newParagraph)
{
    RichItem item;
    item.kind = RichItemKind::Custom;
    item.styleNo = styleNo;
    item.text = text;
    item.newParagraph = newParagraph;
    return item;
}

inline RichItem Code(const QString& html, bool newParagraph = false) { return CustomItem(kCodeStyleNo, html, newParagraph); }

inline RichItem Separ(const QString& id, bool newParagraph = true) { return CustomItem(kSeparStyleNo, id, newParagraph); }

struct HtmlFixture : FixtureDocument {
    int boxed = 0, centered = 0;

    void Write()
    {
        RegisterHtmlItems();
        FixtureDocument::Write();
        ParaStyle box;
        box.border.style = BorderStyle::Single;
        box.border.width = 1;
        boxed = style.FindOrAddPara(box);
        ParaStyle centre;
        centre.alignment = ParaAlignment::Center;
        centered = style.FindOrAddPara(centre);
        QTextCursor end(&doc);
        end.movePosition(QTextCursor::End);
        RichItem b = TextRun(QStringLiteral("Boxed"), 0, true);
        b.paraStyleNo = boxed;
        InsertItem(style, end, b, true);
        RichItem c = TextRun(QStringLiteral("Centered"), 0, true);
        c.paraStyleNo = centered;
        InsertItem(style, end, c, true);
        RichItem tableItem;
        tableItem.kind = RichItemKind::Table;
        tableItem.styleNo = kTableStyleNo;
        tableItem.newParagraph = true;
        QTextTable* table = InsertItem(style, end, tableItem, false, 2, 2);
        table->mergeCells(0, 0, 1, 2);
        table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("wide"));
        table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("left"));
        table->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("right"));
        end.movePosition(QTextCursor::End);
        InsertItem(style, end, TextRun(QStringLiteral("The end & more <tags>\u0001"), 0, true), false); // no control character is written
    }
};

// A page around a body fragment and its style sheet.
inline QString HtmlPage(const QString& body, const QString& css, bool xhtml = false)
{
    if (xhtml)
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
                              "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>"
                              "<style type=\"text/css\">\n%1</style></head>\n<body>\n%2</body></html>\n")
            .arg(css, body);
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>t</title><style>\n%1</style></head>\n"
                          "<body>\n%2</body></html>\n")
        .arg(css, body);
}

} // namespace mlr::richtext::test
