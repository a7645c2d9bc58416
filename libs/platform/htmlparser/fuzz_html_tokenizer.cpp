// Fuzz target of the pull tokenizer the HTML export cuts its pages with: the pieces of any
// text must cover it exactly, in order, each a view inside it, and each call must move on.
#include "fuzz/FuzzSupport.h"
#include "libs/platform/htmlparser/HtmlTokenizer.h"

#include <cstdio>

using namespace mlr::htmlparser;

namespace {

bool Inside(QStringView part, QStringView whole)
{
    return part.isNull() || part.isEmpty() ||
           (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "tokenizer: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString html = QString::fromUtf8(mlr::fuzz::Bytes(data, size));
    const QStringView all(html);
    HtmlTokenizer tokenizer(all);
    HtmlToken token;
    qsizetype at = 0;
    while (tokenizer.Next(token)) {
        if (token.code.isEmpty() || token.code.data() != all.data() + at)
            Fail("a piece doesn't start where the last one ended");
        at += token.code.size();
        if (at > all.size() || tokenizer.Position() != at)
            Fail("the position doesn't follow the pieces");
        if (!Inside(token.name, token.code) || !Inside(token.data, token.code))
            Fail("a name or data lies outside its piece");
        if (token.IsTag()) {
            if (!Inside(token.Source(), token.code))
                Fail("a tag's source lies outside it");
            for (const HtmlAttribute& a : HtmlTokenizer::Attributes(token))
                if (!Inside(a.name, token.code) || !Inside(a.value, token.code))
                    Fail("an attribute lies outside its tag");
            (void)HtmlTokenizer::Attribute(token, QLatin1StringView("href"));
            (void)token.NameIs(QLatin1StringView("script"));
        }
    }
    if (at != all.size())
        Fail("the pieces don't reach the end");
    return 0;
}
