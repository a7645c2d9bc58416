/*
 * Turns a linear text form of an equation into a node tree and renders that tree as MathML, OMML,
 * a painted drawing or a picture. ParseEquation splits the text with Tokens and hands the tokens
 * to Parser, whose Row, Term and Primary call each other recursively; MathMl, Omml and Layout then
 * walk the finished tree. Layout both measures and paints, so EquationSize and PaintEquation agree
 * on the geometry. The document item stores just the expression and parses it for each request, so
 * no cached tree can go stale. The dialog's preview takes the same path.
 */
#include "gui/platform/richactions/RichEquation.h"

#include <QBuffer>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <map>

using namespace mlr::richtext;

namespace mlr::richactions {

namespace {

using Kind = EquationNode::Kind;

const std::map<QString, QChar>& GreekLetters()
{
    static const std::map<QString, QChar> letters = [] {
        const char* names[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa", "lambda", "mu",
                               "nu", "xi", "omicron", "pi", "rho", "", "sigma", "tau", "upsilon", "phi", "chi", "psi", "omega"};
        std::map<QString, QChar> m;
        // The index is the offset into both Unicode blocks, so the empty name at 17 has to stay:
        // it keeps "sigma" at 18, giving U+03C3 and, capitalised, U+03A3.
        for (int i = 0; i < 25; ++i) {
            const QString name = QString::fromLatin1(names[i]);
            if (name.isEmpty())
                continue; // U+03A2 is no letter
            m[name] = QChar(0x03B1 + i);
            QString upper = name;
            upper[0] = upper[0].toUpper();
            m[upper] = QChar(0x0391 + i);
        }
        return m;
    }();
    return letters;
}

struct Token {
    enum class T { Ident, Number, Op, Open, Close, OpenBrace, CloseBrace, Sup, Sub, Slash, Sqrt, End } type;
    QString text;
};

// Splits the text into tokens, drops white space and appends one End token even for empty input,
// which Parser relies on to stop. No character is rejected: "2x^n" gives Number 2, Ident x, Sup,
// Ident n, End.
std::vector<Token> Tokens(const QString& s)
{
    std::vector<Token> out;
    using T = Token::T;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c.isLetter()) {
            qsizetype j = i;
            while (j < s.size() && s[j].isLetter())
                ++j;
            const QString word = s.mid(i, j - i);
            i = j;
            // The whole run of letters is looked up, not a part of it: "pi" is one letter, while
            // "pir" is no key and falls apart into p, i and r.
            const auto greek = GreekLetters().find(word);
            if (word == QLatin1String("sqrt"))
                out.push_back({T::Sqrt, word});
            else if (greek != GreekLetters().end())
                out.push_back({T::Ident, QString(greek->second)});
            else if (word.size() > 1 && word.front().isLetter()) {
                // Letters in a row are a product of names, as in "ab"; "sin"-like words
                // would need a list of functions, which the linear form doesn't have.
                for (const QChar l : word)
                    out.push_back({T::Ident, QString(l)});
            } else
                out.push_back({T::Ident, word});
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < s.size() && s[i + 1].isDigit())) {
            qsizetype j = i;
            while (j < s.size() && (s[j].isDigit() || s[j] == QLatin1Char('.')))
                ++j;
            out.push_back({T::Number, s.mid(i, j - i)});
            i = j;
        } else {
            ++i;
            switch (c.unicode()) {
            case '(': out.push_back({T::Open, QStringLiteral("(")}); break;
            case ')': out.push_back({T::Close, QStringLiteral(")")}); break;
            case '{': out.push_back({T::OpenBrace, {}}); break;
            case '}': out.push_back({T::CloseBrace, {}}); break;
            case '^': out.push_back({T::Sup, {}}); break;
            case '_': out.push_back({T::Sub, {}}); break;
            case '/': out.push_back({T::Slash, {}}); break;
            case '*': out.push_back({T::Op, QString(QChar(0x00B7))}); break;
            case '-': out.push_back({T::Op, QString(QChar(0x2212))}); break;
            default: out.push_back({T::Op, QString(c)}); break;
            }
        }
    }
    out.push_back({Token::T::End, {}});
    return out;
}

// Recursive descent parser over one token list. Row reads a sequence with its fractions, Term a
// primary with its scripts, Primary a single item or a group, which leads back to Row. Since
// scripts are taken in Term and slashes in Row, "a/b^2" is a over b^2.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_t(std::move(tokens)) {}

    EquationNode Row(Token::T closer)
    {
        EquationNode row{Kind::Row, {}, {}};
        while (Peek() != Token::T::End && Peek() != closer) {
            if (Peek() == Token::T::Close || Peek() == Token::T::CloseBrace) {
                // A closer without its opener stays visible as text.
                row.children.push_back({Kind::Op, Next().text, {}});
                continue;
            }
            EquationNode t = Term();
            // The loop makes slashes group from the left: "a/b/c" becomes Frac(Frac(a, b), c).
            // Just the term before the slash is the numerator, so "2x/3" is a 2 followed by x over
            // 3.
            while (Peek() == Token::T::Slash) {
                Next();
                EquationNode den = Term();
                t = EquationNode{Kind::Frac, {}, {std::move(t), std::move(den)}};
            }
            row.children.push_back(std::move(t));
        }
        return row;
    }

private:
    Token::T Peek() const { return m_t[m_pos].type; }
    // Stays on the last token instead of stepping past it, so reading at the end keeps returning
    // End and Peek stays in range. This needs a list that isn't empty, which the End token from
    // Tokens provides.
    const Token& Next() { return m_t[m_pos < m_t.size() - 1 ? m_pos++ : m_pos]; }

    // Scripts nest from the left, each around what came before: "x_1^2" becomes Sup(Sub(x, 1), 2).
    // Layout therefore puts the 2 to the right of the 1, not above it.
    EquationNode Term()
    {
        EquationNode base = Primary();
        while (Peek() == Token::T::Sup || Peek() == Token::T::Sub) {
            const Kind k = Next().type == Token::T::Sup ? Kind::Sup : Kind::Sub;
            EquationNode script = Primary();
            base = EquationNode{k, {}, {std::move(base), std::move(script)}};
        }
        return base;
    }

    // Called with the opener already read. A missing closer is accepted, so "(a+b" yields the same
    // Fenced node as "(a+b)". Braces return the inner Row itself; the other kinds wrap it as their
    // one child, which is why the writers and Layout can read children[0] of a parsed Fenced or
    // Sqrt.
    EquationNode Group(Token::T closer, Kind kind)
    {
        EquationNode inner = Row(closer);
        if (Peek() == closer)
            Next();
        if (kind == Kind::Row)
            return inner;
        return EquationNode{kind, {}, {std::move(inner)}};
    }

    EquationNode Primary()
    {
        const Token& t = Next();
        switch (t.type) {
        case Token::T::Ident: return {Kind::Ident, t.text, {}};
        case Token::T::Number: return {Kind::Number, t.text, {}};
        case Token::T::Open: return Group(Token::T::Close, Kind::Fenced);
        case Token::T::OpenBrace: return Group(Token::T::CloseBrace, Kind::Row);
        case Token::T::Sqrt:
            if (Peek() == Token::T::Open) {
                Next();
                return Group(Token::T::Close, Kind::Sqrt);
            }
            // Without a parenthesis the root covers just the next primary: "sqrt x^2" is the
            // square of a root, as Term adds the script afterwards, while "sqrt(x^2)" has the
            // square under the root.
            return {Kind::Sqrt, {}, {Primary()}};
        // Input that ends where an operand is due, as in "a/" or "x^", gives an empty Row, so
        // fraction and script nodes still get their two children.
        case Token::T::End: return {Kind::Row, {}, {}};
        // A structural sign where an operand is due, such as the "/" in "/a", is shown as text;
        // its token holds none, so the character is written out here.
        case Token::T::Sup: return {Kind::Op, QStringLiteral("^"), {}};
        case Token::T::Sub: return {Kind::Op, QStringLiteral("_"), {}};
        case Token::T::Slash: return {Kind::Op, QStringLiteral("/"), {}};
        default: return {Kind::Op, t.text, {}};
        }
    }

    std::vector<Token> m_t;
    size_t m_pos = 0;
};

QString Esc(const QString& s) { return s.toHtmlEscaped(); }

// Appends the node's MathML to out. wrapRow is true where the parent may count its children:
// mfrac, msup and msub need exactly two, so a row of several items, or of none, must become one
// mrow. False suits math, msqrt and the mrow of a fence, which take any number.
void MathMl(const EquationNode& n, QString& out, bool wrapRow)
{
    switch (n.kind) {
    case Kind::Row:
        if (wrapRow && n.children.size() != 1)
            out += QLatin1String("<mrow>");
        for (const EquationNode& c : n.children)
            MathMl(c, out, true);
        if (wrapRow && n.children.size() != 1)
            out += QLatin1String("</mrow>");
        break;
    case Kind::Ident: out += QLatin1String("<mi>") + Esc(n.text) + QLatin1String("</mi>"); break;
    case Kind::Number: out += QLatin1String("<mn>") + Esc(n.text) + QLatin1String("</mn>"); break;
    case Kind::Op: out += QLatin1String("<mo>") + Esc(n.text) + QLatin1String("</mo>"); break;
    case Kind::Fenced:
        out += QLatin1String("<mrow><mo>(</mo>");
        MathMl(n.children[0], out, false);
        out += QLatin1String("<mo>)</mo></mrow>");
        break;
    case Kind::Sqrt:
        out += QLatin1String("<msqrt>");
        MathMl(n.children[0], out, false);
        out += QLatin1String("</msqrt>");
        break;
    case Kind::Frac:
    case Kind::Sup:
    case Kind::Sub: {
        const char* tag = n.kind == Kind::Frac ? "mfrac" : n.kind == Kind::Sup ? "msup" : "msub";
        out += QStringLiteral("<%1>").arg(QLatin1String(tag));
        MathMl(n.children[0], out, true);
        MathMl(n.children[1], out, true);
        out += QStringLiteral("</%1>").arg(QLatin1String(tag));
        break;
    }
    }
}

// OMML's argument elements each take a sequence of items, so unlike in MathMl a Row adds no
// wrapper, and an empty Row leaves its argument element empty.
void Omml(const EquationNode& n, QString& out)
{
    const auto part = [&out](const char* tag, const EquationNode& child) {
        out += QStringLiteral("<m:%1>").arg(QLatin1String(tag));
        Omml(child, out);
        out += QStringLiteral("</m:%1>").arg(QLatin1String(tag));
    };
    switch (n.kind) {
    case Kind::Row:
        for (const EquationNode& c : n.children)
            Omml(c, out);
        break;
    case Kind::Ident:
    case Kind::Number:
    case Kind::Op:
        out += QLatin1String("<m:r><m:t xml:space=\"preserve\">") + Esc(n.text) + QLatin1String("</m:t></m:r>");
        break;
    case Kind::Fenced:
        out += QLatin1String("<m:d>");
        part("e", n.children[0]);
        out += QLatin1String("</m:d>");
        break;
    case Kind::Sqrt:
        out += QLatin1String("<m:rad><m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/>");
        part("e", n.children[0]);
        out += QLatin1String("</m:rad>");
        break;
    case Kind::Frac:
        out += QLatin1String("<m:f>");
        part("num", n.children[0]);
        part("den", n.children[1]);
        out += QLatin1String("</m:f>");
        break;
    case Kind::Sup:
    case Kind::Sub: {
        const bool sup = n.kind == Kind::Sup;
        out += QLatin1String(sup ? "<m:sSup>" : "<m:sSub>");
        part("e", n.children[0]);
        part(sup ? "sup" : "sub", n.children[1]);
        out += QLatin1String(sup ? "</m:sSup>" : "</m:sSub>");
        break;
    }
    }
}

// ------------------------------------------------------------------ layout and painting

struct Box {
    qreal width = 0, ascent = 0, descent = 0;
};

// Takes 70 percent of the size but at least 4 points: 10 becomes 7, while 5 would give 3.5 and
// becomes 4. The floor keeps deeply nested scripts from shrinking to nothing.
QFont Smaller(const QFont& f)
{
    QFont s = f;
    s.setPointSizeF(std::max(4.0, f.pointSizeF() * 0.7));
    return s;
}

// Lays out a node with its base line at `baseline` from x; paints it when a painter is
// given. Sizes only depend on the font, so a first pass without painter measures.
Box Layout(const EquationNode& n, const QFont& font, QPainter* p, qreal x, qreal baseline)
{
    const QFontMetricsF fm(font);
    switch (n.kind) {
    case Kind::Ident:
    case Kind::Number:
    case Kind::Op: {
        QFont f = font;
        // Single letters below U+0370, the Latin ones among them, are set italic, and Greek
        // letters stay upright. The metrics are taken after this, as an italic letter can have its
        // own width.
        if (n.kind == Kind::Ident && n.text.size() == 1 && n.text[0].isLetter() && n.text[0].unicode() < 0x0370)
            f.setItalic(true);
        const QFontMetricsF m(f);
        const qreal pad = n.kind == Kind::Op && n.text != QLatin1String(",") ? m.horizontalAdvance(QLatin1Char(' ')) * 0.6 : 0;
        const qreal w = m.horizontalAdvance(n.text) + 2 * pad;
        if (p) {
            p->setFont(f);
            p->drawText(QPointF(x + pad, baseline), n.text);
        }
        return {w, m.ascent(), m.descent()};
    }
    case Kind::Row: {
        // Starting from the font's own height keeps a row from being lower than a line of text,
        // and the width of one space keeps an empty row, as in "a/", from collapsing.
        Box b{0, fm.ascent(), fm.descent()};
        if (n.children.empty())
            b.width = fm.horizontalAdvance(QLatin1Char(' '));
        for (const EquationNode& c : n.children) {
            const Box cb = Layout(c, font, p, x + b.width, baseline);
            b.width += cb.width;
            b.ascent = std::max(b.ascent, cb.ascent);
            b.descent = std::max(b.descent, cb.descent);
        }
        return b;
    }
    case Kind::Fenced: {
        const qreal open = fm.horizontalAdvance(QLatin1Char('('));
        const Box inner = Layout(n.children[0], font, nullptr, 0, 0);
        if (p) {
            p->setFont(font);
            p->drawText(QPointF(x, baseline), QStringLiteral("("));
            Layout(n.children[0], font, p, x + open, baseline);
            // Drawing the content leaves its last font on the painter, perhaps italic or smaller,
            // so the closing parenthesis needs the font set again.
            p->setFont(font);
            p->drawText(QPointF(x + open + inner.width, baseline), QStringLiteral(")"));
        }
        return {inner.width + 2 * open, std::max(inner.ascent, fm.ascent()), std::max(inner.descent, fm.descent())};
    }
    case Kind::Sqrt: {
        const Box inner = Layout(n.children[0], font, nullptr, 0, 0);
        const qreal sign = fm.horizontalAdvance(QLatin1Char('x')) * 0.9;
        const qreal top = inner.ascent + 2;
        if (p) {
            QPainterPath path;
            path.moveTo(x, baseline - inner.ascent * 0.4);
            path.lineTo(x + sign * 0.35, baseline - inner.ascent * 0.5);
            path.lineTo(x + sign * 0.6, baseline + inner.descent);
            path.lineTo(x + sign, baseline - top);
            path.lineTo(x + sign + inner.width + 2, baseline - top);
            p->save();
            p->setBrush(Qt::NoBrush);
            p->drawPath(path);
            p->restore();
            Layout(n.children[0], font, p, x + sign + 1, baseline);
        }
        return {sign + inner.width + 3, top + 1, inner.descent + 1};
    }
    case Kind::Frac: {
        // Shrinks above 9 points only, so nesting stops at a readable size: at 16 points the parts
        // get 11.2, a fraction in them 7.84, and one inside that stays at 7.84.
        const QFont small = font.pointSizeF() > 9 ? Smaller(font) : font;
        const Box num = Layout(n.children[0], small, nullptr, 0, 0);
        const Box den = Layout(n.children[1], small, nullptr, 0, 0);
        const qreal axis = fm.xHeight() / 2, gap = 2;
        const qreal w = std::max(num.width, den.width) + 4;
        if (p) {
            Layout(n.children[0], small, p, x + (w - num.width) / 2, baseline - axis - gap - num.descent);
            Layout(n.children[1], small, p, x + (w - den.width) / 2, baseline - axis + gap + den.ascent);
            p->drawLine(QPointF(x + 1, baseline - axis), QPointF(x + w - 1, baseline - axis));
        }
        // With an axis of 3 and both parts 8 up and 2 down, the ascent is 3 + 2 + 2 + 8 = 15 and
        // the descent 8 + 2 + 2 - 3 = 9. The axis is subtracted below because the bar lies above
        // the base line.
        return {w, axis + gap + num.descent + num.ascent, den.ascent + den.descent + gap - axis};
    }
    case Kind::Sup:
    case Kind::Sub: {
        const Box base = Layout(n.children[0], font, p, x, baseline);
        const QFont small = Smaller(font);
        const Box script = Layout(n.children[1], small, nullptr, 0, 0);
        // Positive is down. With a base of 10 up and 3 down and a script of 7 up and 2 down, a
        // superscript moves by -4.5 and the box's ascent grows to 11.5; a subscript moves by 3 +
        // 2.1 = 5.1 and the descent grows to 7.1.
        const qreal shift = n.kind == Kind::Sup ? -base.ascent * 0.45 : base.descent + script.ascent * 0.3;
        if (p)
            Layout(n.children[1], small, p, x + base.width + 1, baseline + shift);
        return {base.width + script.width + 1, std::max(base.ascent, script.ascent - shift),
                std::max(base.descent, script.descent + shift)};
    }
    }
    return {};
}

} // namespace

EquationNode ParseEquation(const QString& expression) { return Parser(Tokens(expression)).Row(Token::T::End); }

QString EquationMathMl(const EquationNode& root)
{
    QString out = QStringLiteral("<math xmlns=\"http://www.w3.org/1998/Math/MathML\">");
    MathMl(root, out, false);
    return out + QLatin1String("</math>");
}

QString EquationOmml(const EquationNode& root)
{
    QString out = QStringLiteral("<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">");
    Omml(root, out);
    return out + QLatin1String("</m:oMath>");
}

// Adds 1 unit of margin on each side and rounds up. PaintEquation starts 1 unit in from topLeft to
// match, so the two must change together.
QSizeF EquationSize(const EquationNode& root, const QFont& font)
{
    const Box b = Layout(root, font, nullptr, 0, 0);
    return {std::ceil(b.width + 2), std::ceil(b.ascent + b.descent + 2)};
}

void PaintEquation(QPainter& painter, const QPointF& topLeft, const EquationNode& root, const QFont& font)
{
    // The measuring pass comes first because topLeft is the upper corner while Layout wants the
    // base line, which lies the ascent below it.
    const Box b = Layout(root, font, nullptr, 0, 0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    Layout(root, font, &painter, topLeft.x() + 1, topLeft.y() + 1 + b.ascent);
    painter.restore();
}

QImage EquationImage(const EquationNode& root, qreal pointSize)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(pointSize);
    const QSizeF size = EquationSize(root, font);
    QImage image(size.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    PaintEquation(p, QPointF(0, 0), root, font);
    return image;
}

// ------------------------------------------------------------------ item

QString TMlrEquationItem::Expression() const { return item.extra.value(QLatin1String(kEquationExpression)).toString(); }

QSizeF TMlrEquationItem::Size(const QFont& font) const { return EquationSize(ParseEquation(Expression()), font); }

void TMlrEquationItem::Draw(QPainter& painter, const QRectF& rect, const QFont& font) const
{
    if (state == RichItemState::Selected)
        painter.fillRect(rect, QColor(0xC0, 0xD8, 0xF0));
    painter.save();
    painter.setPen(Qt::black);
    PaintEquation(painter, rect.topLeft(), ParseEquation(Expression()), font);
    painter.restore();
}

std::optional<QString> TMlrEquationItem::Html(bool) const { return EquationMathMl(ParseEquation(Expression())); }

std::optional<TMlrEquationItem::DocxRun> TMlrEquationItem::Docx() const
{
    return DocxRun{EquationOmml(ParseEquation(Expression())), {}, {}};
}

std::optional<QByteArray> TMlrEquationItem::Rtf() const
{
    // RTF readers know no equations of ours: a PNG of the painted one, at 10 points.
    const QImage image = EquationImage(ParseEquation(Expression()), 10);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // A twip is 1/1440 inch, so 15 per pixel means 96 pixels to the inch: an image 100 pixels wide
    // is shown 1500 twips wide. picw and pich hold the pixels, the goal values the size on paper.
    const int twipsW = image.width() * 15, twipsH = image.height() * 15;
    return QByteArray("{\\pict\\pngblip\\picw") + QByteArray::number(image.width()) + "\\pich" + QByteArray::number(image.height()) +
           "\\picwgoal" + QByteArray::number(twipsW) + "\\pichgoal" + QByteArray::number(twipsH) + " " + png.toHex() + "}";
}

void RegisterEquationItem()
{
    static const bool registered = [] {
        RichItemRegistry::Global().Register(kEquationStyleNo, [] { return std::make_unique<TMlrEquationItem>(); });
        return true;
    }();
    (void)registered;
}

// The expression is kept twice: painting and export read the property, while text is a plain copy
// in the item. Code that changes an equation has to set the property, or the drawing stays as it
// was.
RichItem EquationItem(const QString& expression, int textStyleNo)
{
    RichItem item;
    item.kind = RichItemKind::Custom;
    item.styleNo = kEquationStyleNo;
    item.textStyleNo = textStyleNo;
    item.text = expression;
    item.extra[QLatin1String(kEquationExpression)] = expression;
    return item;
}

// ------------------------------------------------------------------ dialog

TrvEquationForm::TrvEquationForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Equation"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("&Expression:"), this);
    txtExpression = new QLineEdit(this);
    label->setBuddy(txtExpression);
    layout->addWidget(label);
    layout->addWidget(txtExpression);
    layout->addWidget(new QLabel(tr("Preview:"), this));
    lblPreview = new QLabel(this);
    lblPreview->setMinimumSize(260, 90);
    lblPreview->setAlignment(Qt::AlignCenter);
    lblPreview->setFrameShape(QFrame::StyledPanel);
    lblPreview->setAutoFillBackground(true);
    QPalette pal = lblPreview->palette();
    pal.setColor(QPalette::Window, Qt::white);
    lblPreview->setPalette(pal);
    layout->addWidget(lblPreview);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    // Connected once both widgets exist. textChanged also fires on setText, so filling in an
    // expression before the dialog is shown draws its preview; until the first change the label is
    // empty.
    connect(txtExpression, &QLineEdit::textChanged, this, &TrvEquationForm::UpdatePreview);
}

void TrvEquationForm::UpdatePreview()
{
    lblPreview->setPixmap(QPixmap::fromImage(EquationImage(ParseEquation(txtExpression->text()), 16)));
}

} // namespace mlr::richactions
