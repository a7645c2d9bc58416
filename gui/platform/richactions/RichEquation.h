#pragma once
// The equation item: one custom item of a document holding its expression in a linear
// form, laid out and painted by the item itself.
//
// The linear form: names and numbers, the operators = + - * < > , and ± (written as is),
// parentheses, a/b for a fraction (a and b each one term: a name, a number, a group in
// parentheses or braces, with their scripts), x^y and x_y for super- and subscripts,
// sqrt(x) for a square root, {...} to group without showing parentheses, and the Greek
// letter names (alpha ... omega, Alpha ... Omega) for their letters. Whatever doesn't parse
// stays as text in the place it was, so every expression shows something.
//
// Output: MathML (<math> with mi, mn, mo, mfrac, msup, msub, msqrt) in HTML, OMML
// (m:oMath) in DOCX, and in RTF a picture of the painted equation.
#include "libs/platform/richtext/RichDocument.h"

#include <QDialog>
#include <QFont>
#include <memory>
#include <vector>

class QImage;
class QLabel;
class QLineEdit;

namespace mlr::richactions {

constexpr int kEquationStyleNo = -410;
// The item property holding the expression.
inline constexpr const char* kEquationExpression = "expression";

struct EquationNode {
    enum class Kind { Row, Ident, Number, Op, Frac, Sup, Sub, Sqrt, Fenced } kind = Kind::Row;
    QString text;
    std::vector<EquationNode> children; // Row, Fenced: the items; Frac, Sup, Sub: two; Sqrt: one
};

// Parses the linear form; never fails.
EquationNode ParseEquation(const QString& expression);
QString EquationMathMl(const EquationNode& root);
QString EquationOmml(const EquationNode& root);
// The painted equation at a font.
QSizeF EquationSize(const EquationNode& root, const QFont& font);
void PaintEquation(QPainter& painter, const QPointF& topLeft, const EquationNode& root, const QFont& font);
// Black on white in a serif font of the size: the RTF picture and the dialog's preview.
QImage EquationImage(const EquationNode& root, qreal pointSize);

class TMlrEquationItem : public richtext::RichCustomItem {
public:
    QString Expression() const;
    QSizeF Size(const QFont& font) const override;
    void Draw(QPainter& painter, const QRectF& rect, const QFont& font) const override;
    bool IsLabel() const override { return false; }
    QString Text() const override { return Expression(); }
    std::optional<QString> Html(bool xhtml) const override;
    std::optional<QByteArray> Rtf() const override;
    std::optional<DocxRun> Docx() const override;
};

// Registers the item's class with the document registry (once; repeated calls do nothing).
void RegisterEquationItem();
richtext::RichItem EquationItem(const QString& expression, int textStyleNo = 0);

// The expression with a live preview.
class TrvEquationForm : public QDialog {
    Q_OBJECT
public:
    explicit TrvEquationForm(QWidget* parent = nullptr);
    QLineEdit* txtExpression;
    QLabel* lblPreview;
    void UpdatePreview();
};

} // namespace mlr::richactions
