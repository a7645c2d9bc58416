#pragma once
// The one way HTML from outside (imported pages, contents and index files, text taken from
// pages) is parsed into a gumbo tree: no error list (gumbo copies its whole open-element
// stack into every error, which makes a damaged page cost memory by the square of its
// depth) and a cap on how deep elements nest. gumbo itself has no such cap and its tree
// building is quadratic in the nesting depth, so the markup is measured in one pass before
// gumbo sees it: elements opened beyond the cap are either left out (their text kept) or the
// whole document is refused, as the caller chooses.
#include <QByteArray>
#include <QString>
#include <gumbo.h>
#include <memory>

namespace mlr::html {

// Nesting deeper than any page or contents file that a tool writes; deep enough for the
// rich-text reader, which stops descending at the same depth.
inline constexpr int kMaxHtmlDepth = 400;

struct HtmlParseLimits {
    int maxDepth = kMaxHtmlDepth;
    // True: a document nesting deeper than maxDepth is refused; false: the elements beyond
    // it are left out.
    bool refuseTooDeep = false;
};

// The markup with every start tag (and its end tag) that would open an element deeper than
// aMaxDepth left out; aTooDeep says whether any was. Elements whose end tag may be left out
// (li, p, td, ...) and void elements are not counted: they don't nest in themselves, so the
// count stays within a small factor of the depth a parser reaches. With aStopWhenTooDeep
// the scan ends at the first such tag and returns an empty array.
QByteArray CapHtmlNesting(const QByteArray& aUtf8, int aMaxDepth, bool& aTooDeep, bool aStopWhenTooDeep = false);

// A parsed document, or the reason there is none.
class ParsedHtml {
public:
    ParsedHtml() = default;
    bool Ok() const { return m_output != nullptr; }
    const QString& Error() const { return m_error; }
    // True when elements beyond the depth cap were left out.
    bool Capped() const { return m_capped; }
    const GumboNode* Document() const { return m_output ? m_output->document : nullptr; }
    const GumboNode* Root() const { return m_output ? m_output->root : nullptr; }

private:
    friend ParsedHtml ParseHtml(const QByteArray&, const HtmlParseLimits&);
    struct Release {
        void operator()(GumboOutput* o) const;
    };
    std::shared_ptr<QByteArray> m_source;
    std::shared_ptr<GumboOutput> m_output;
    QString m_error;
    bool m_capped = false;
};

// Parses UTF-8 markup. A refused document gives "The HTML nests elements more than N deep".
ParsedHtml ParseHtml(const QByteArray& aUtf8, const HtmlParseLimits& aLimits = {});

// The reason a too deeply nested document is refused.
QString TooDeepReason(int aMaxDepth);

} // namespace mlr::html
