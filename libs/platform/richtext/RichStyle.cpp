/*
 * Answers a requested change to a style entry with the number of the result. A conversion or a
 * newly given template works on a copy, which is resolved against the templates when a template id
 * was set and then goes through the find-or-append step, so numbers already handed out keep their
 * look. ChangeStyleTemplates is the exception and rewrites the entries where they stand. Steps
 * that alter a table also drop the derived formats, which are kept by entry number.
 */
#include "libs/platform/richtext/RichStyle.h"

#include <algorithm>

namespace mlr::richtext {

namespace {

template <class S>
int FindOrAdd(std::vector<S>& table, const S& wanted)
{
    const auto it = std::find(table.begin(), table.end(), wanted);
    if (it != table.end())
        return static_cast<int>(it - table.begin());
    table.push_back(wanted);
    // A copy made from a standard entry still carries its flag, so the flag is cleared on the
    // appended one. A match found above keeps whatever flag it has, since equality ignores it.
    table.back().standard.value = false;
    return static_cast<int>(table.size()) - 1;
}

template <class S>
int AddStandard(std::vector<S>& table, S style)
{
    style.standard.value = true;
    table.push_back(std::move(style));
    return static_cast<int>(table.size()) - 1;
}

// Gives each property in `props` that isn't a local change the value of the first
// template that defines it, trying the template ids in order, else the default.
template <class S>
void ResolveProps(const StyleTemplateSet& templates, S& style, RichProps props, std::initializer_list<int> templateIds)
{
    static const S defaults;
    for (int p = 0; p < kPropCount; ++p) {
        const RichProp prop = static_cast<RichProp>(p);
        const RichProps bit = PropBit(prop);
        if (!(props & bit) || (style.localProps & bit))
            continue;
        // For a run with the built-in "Strong" template in a "heading 1" paragraph, Bold comes
        // from Strong, FontSize is missing there and comes from heading 1 as 32, and Hidden is
        // defined by neither chain, so it returns to the default false.
        const S* source = &defaults;
        for (int id : templateIds) {
            if (const StyleTemplate* t = templates.Definer(id, prop)) {
                if constexpr (std::is_same_v<S, TextStyle>)
                    source = &t->text;
                else
                    source = &t->para;
                break;
            }
        }
        CopyProps(style, *source, bit);
    }
}

// A copy changed by a conversion handler, with what it changed marked as local changes.
template <class S, class Handler>
S Converted(const S& old, const Handler& handler, int userValue, RichProps props)
{
    S copy = old;
    handler(copy, userValue);
    // Earlier local changes stay marked because the bits are added. A handler that sets a value
    // the entry already has marks nothing: making a bold run bold leaves Bold to its template.
    copy.localProps |= DifferingProps(old, copy) & props;
    return copy;
}

template <class S>
S WithTemplate(S copy, int S::*field, int templateId, bool dropLocalChanges)
{
    copy.*field = templateId;
    // This has to happen before Resolve, which skips local properties and would otherwise leave
    // the old values standing over the new template's.
    if (dropLocalChanges)
        copy.localProps = 0;
    return copy;
}

} // namespace

RichStyle::RichStyle() { ResetStyles(); }

void RichStyle::ResetStyles()
{
    // The style templates aren't touched here, only the entries.
    m_text.assign(1, TextStyle{});
    m_para.assign(1, ParaStyle{});
    m_text[0].standard.value = true;
    m_para[0].standard.value = true;
    m_lists.clear();
    m_derived.reset();
}

void RichStyle::SetTables(std::vector<TextStyle> text, std::vector<ParaStyle> para)
{
    m_text = std::move(text);
    m_para = std::move(para);
    if (m_text.empty())
        m_text.assign(1, TextStyle{});
    if (m_para.empty())
        m_para.assign(1, ParaStyle{});
    m_derived.reset();
}

template <class Table, class Add>
int RichStyle::Adding(Table& table, Add add)
{
    // The size tells an append from a match: a found entry changes nothing, so the derived formats
    // remain usable.
    const size_t before = table.size();
    const int no = add();
    if (table.size() != before)
        m_derived.reset();
    return no;
}

int RichStyle::FindOrAddText(const TextStyle& wanted)
{
    const int no = Adding(m_text, [&] { return FindOrAdd(m_text, wanted); });
    // Called after the table has grown, so the hook can already look the number up.
    if (numberGiven)
        numberGiven(*this, false, no);
    return no;
}
int RichStyle::FindOrAddPara(const ParaStyle& wanted)
{
    const int no = Adding(m_para, [&] { return FindOrAdd(m_para, wanted); });
    if (numberGiven)
        numberGiven(*this, true, no);
    return no;
}
int RichStyle::FindOrAddList(const ListStyle& wanted)
{
    return Adding(m_lists, [&] { return FindOrAdd(m_lists, wanted); });
}
int RichStyle::AppendList(ListStyle list)
{
    m_lists.push_back(std::move(list));
    m_derived.reset();
    return static_cast<int>(m_lists.size()) - 1;
}
int RichStyle::AddStandardText(TextStyle style)
{
    return Adding(m_text, [&] { return AddStandard(m_text, std::move(style)); });
}
int RichStyle::AddStandardPara(ParaStyle style)
{
    return Adding(m_para, [&] { return AddStandard(m_para, std::move(style)); });
}

int RichStyle::ApplyStyleConversion(int no, const TextConversion& handler, int userValue)
{
    // Converted returns a separate copy before anything is appended, so growth of the table can't
    // invalidate the entry being read.
    return FindOrAddText(Converted(Text(no), handler, userValue, kTextProps));
}

int RichStyle::ApplyParaStyleConversion(int no, const ParaConversion& handler, int userValue)
{
    return FindOrAddPara(Converted(Para(no), handler, userValue, kParaProps));
}

int RichStyle::ApplyTextTemplate(int no, int templateId)
{
    return AddResolved(WithTemplate(Text(no), &TextStyle::styleTemplateId, KnownTemplate(templateId), true));
}

int RichStyle::ParaTemplateOfText(int no, int templateId)
{
    return AddResolved(WithTemplate(Text(no), &TextStyle::paraStyleTemplateId, KnownTemplate(templateId), false));
}

int RichStyle::ApplyParaTemplate(int no, int templateId)
{
    return AddResolved(WithTemplate(Para(no), &ParaStyle::styleTemplateId, KnownTemplate(templateId), true));
}

int RichStyle::KnownTemplate(int id) const { return m_templates.FindById(id) ? id : -1; }

int RichStyle::AddResolved(TextStyle style)
{
    // Resolving comes before the search because the search compares values; an unresolved copy
    // would be matched or stored with its previous look.
    Resolve(style);
    return FindOrAddText(style);
}

int RichStyle::AddResolved(ParaStyle style)
{
    Resolve(style);
    return FindOrAddPara(style);
}

void RichStyle::ChangeStyleTemplates(const StyleTemplateSet& set)
{
    // Ids are only meaningful within one set, so the name links them: a template with id 5 here
    // and id 9 in the new set moves its entries from 5 to 9. It reads the old m_templates and must
    // run before they are replaced.
    const auto remap = [&](int id) {
        const StyleTemplate* old = m_templates.FindById(id);
        const StyleTemplate* now = old ? set.FindByName(old->name) : nullptr;
        return now ? now->id : -1;
    };
    for (TextStyle& s : m_text) {
        s.styleTemplateId = remap(s.styleTemplateId);
        s.paraStyleTemplateId = remap(s.paraStyleTemplateId);
    }
    for (ParaStyle& s : m_para)
        s.styleTemplateId = remap(s.styleTemplateId);
    m_templates = set;
    // Entries that become equal through this stay separate, as merging them would shift numbers; a
    // later search returns the first.
    for (TextStyle& s : m_text)
        Resolve(s);
    for (ParaStyle& s : m_para)
        Resolve(s);
    m_derived.reset();
}

void RichStyle::Resolve(TextStyle& style) const
{
    // A paragraph-only template gives nothing to the runs of its paragraphs.
    const StyleTemplate* para = m_templates.FindById(style.paraStyleTemplateId);
    // With -1 the second lookup finds no template, and the remaining properties fall to the
    // defaults.
    const int paraId = para && para->kind != TemplateKind::Paragraph ? para->id : -1;
    ResolveProps(m_templates, style, kTextProps, {style.styleTemplateId, paraId});
}

void RichStyle::Resolve(ParaStyle& style) const
{
    ResolveProps(m_templates, style, kParaProps, {style.styleTemplateId});
}

} // namespace mlr::richtext
