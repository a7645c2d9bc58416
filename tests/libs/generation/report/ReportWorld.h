#pragma once
// What the report build tests and the benchmark share: topic contents and picture library
// items of the project.
#include "tests/libs/generation/GenWorld.h"
#include "libs/platform/richtext/RichDocument.h"
#include "libs/platform/richtext/RichStream.h"

#include <QBuffer>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <vector>

namespace gentest {

// An embedded picture of that size and file format, one colour; its id.
inline QString AddPicture(GenWorld& w, QSize aSize, const QString& aCaption, const char* aFormat = "PNG")
{
    QImage image(aSize, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    image.save(&bytes, aFormat);
    const QString picture = w.items->CreateItem();
    w.items->SetItemKind(picture, likPicture);
    w.items->SetItemSource(picture, lisEmbedded);
    w.items->SetItemCaption(picture, aCaption);
    if (!w.items->SetItemExtension(picture, QString::fromLatin1(aFormat).toLower()) || !w.items->SetItemContent(picture, bytes.data()))
        return QString();
    return picture;
}

// A piece of a topic content: a run that may link (tag in a jump style) or carry an
// anchor, a picture library item, or a variable library item (its caption as text)
// linked to the target.
struct Piece {
    QString text;
    QString link;    // hyperlink target
    QString anchor;  // checkpoint on the run
    QString picture; // a picture library item instead of text
    bool newParagraph = true;
    QString variable; // a variable library item instead of text
};

inline QByteArray Content(const std::vector<Piece>& pieces)
{
    using namespace mlr::richtext;
    QTextDocument doc;
    RichStyle style;
    TextStyle jump;
    jump.jump = true;
    jump.underline = true;
    jump.textColor = 0x0000FF;
    const int jumpNo = style.FindOrAddText(jump);
    QTextCursor c(&doc);
    bool first = true;
    for (const Piece& p : pieces) {
        RichItem item;
        if (!p.picture.isEmpty()) {
            item.kind = RichItemKind::Picture;
            item.styleNo = kPictureStyleNo;
            item.name = p.picture;
        } else if (!p.variable.isEmpty()) {
            item.kind = RichItemKind::Custom;
            item.styleNo = -210; // the program's variable item
            item.text = p.text;
            item.name = p.variable;
            item.tag = p.variable + QStringLiteral("#/") + p.link + QStringLiteral("\\#");
        } else {
            item.text = p.text;
            if (!p.link.isEmpty()) {
                item.styleNo = jumpNo;
                item.tag = p.link;
            }
        }
        if (!p.anchor.isEmpty())
            item.checkpoint = RichCheckpoint{p.anchor, {}, false};
        item.newParagraph = p.newParagraph;
        InsertItem(style, c, item, p.newParagraph && !first);
        first = false;
    }
    return SaveStream(doc, style);
}

inline QByteArray Part(const QString& text) { return Content({{text}}); }

// Python for the tests' readers of RTF, put before their own code: rtf_parts(text) gives
// (kind, suffix, group) for every header and footer group ("header", "f" and the group's
// text for {\headerf ...}).
inline constexpr const char* kPyRtfParts = R"py(
import re
def rtf_group(text, start):
    depth = 0
    for i in range(start, len(text)):
        if text[i] == '{' and (i == 0 or text[i - 1] != '\\'):
            depth += 1
        elif text[i] == '}' and text[i - 1] != '\\':
            depth -= 1
            if depth == 0:
                return text[start:i + 1]
    return text[start:]
def rtf_parts(text):
    for m in re.finditer(r'\{\\(header|footer)([lrf]?)[ \\{]', text):
        yield m.group(1), m.group(2), rtf_group(text, m.start())
)py";

// A suite of builds over a project and user templates of its own (in s_keep); it leaves
// the user template folder setting as it found it.
class ReportBuildTest : public GenerationTest {
protected:
    static void TearDownTestSuite()
    {
        TMlrCliOptionsSettings settings(nullptr, nullptr);
        settings.SetTemplatesUserPath(QString());
        settings.SaveToRegistry();
        delete s_keep;
        s_keep = nullptr;
        GenerationTest::TearDownTestSuite();
    }
    static inline QTemporaryDir* s_keep = nullptr;
    static inline QString s_project;
};

} // namespace gentest
