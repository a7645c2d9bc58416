#pragma once
// The style tables of a rich-text document: text styles, paragraph styles and list
// styles, each numbered from 0, and the style templates they refer to. Runs and
// paragraphs of a document carry a style number; their look is derived from the entry
// (RichTextFormats.h). QtCore only.
//
// - The text and paragraph tables always hold at least entry 0 (the defaults, standard),
//   and a number outside a table reads as 0.
// - An entry is never changed in place by editing: a change is a conversion, a handler that
//   changes a copy of the old entry; the copy is matched to an equal entry, whose number is
//   reused, or appended as non-standard (FindOrAdd). The properties the handler changed
//   become local changes of the new entry, so a later template change keeps them.
// - Templates: an entry takes every property that isn't a local change from its template
//   chain (text styles: their own template first, then their paragraph's template), or the
//   default value (TextStyle{}, ParaStyle{}) when no template defines it.
//   ChangeStyleTemplates recomputes the entries in place (numbers stay), so a document's
//   runs keep their numbers and only their derived formats need refreshing.
//
// Units as in RichStyleEntries.h: pixels at 96 dpi, font sizes in half-points.

#include "libs/platform/richtext/RichStyleEntries.h"
#include "libs/platform/richtext/RichStyleTemplates.h"

#include <functional>
#include <memory>
#include <vector>

namespace mlr::richtext {

using TextConversion = std::function<void(TextStyle& style, int userValue)>;
using ParaConversion = std::function<void(ParaStyle& style, int userValue)>;

class RichStyle {
public:
    RichStyle();

    // Empties the tables back to entry 0 of each (the defaults) and no list style.
    void ResetStyles();

    const std::vector<TextStyle>& TextStyles() const { return m_text; }
    const std::vector<ParaStyle>& ParaStyles() const { return m_para; }
    const std::vector<ListStyle>& ListStyles() const { return m_lists; }
    void ClearListStyles()
    {
        m_lists.clear();
        m_derived.reset();
    }

    // The entry of a number, entry 0 for a number outside the table; the reference holds
    // until the next entry is added.
    const TextStyle& Text(int no) const { return m_text[static_cast<size_t>(ValidTextNo(no))]; }
    const ParaStyle& Para(int no) const { return m_para[static_cast<size_t>(ValidParaNo(no))]; }
    int ValidTextNo(int no) const { return no >= 0 && no < static_cast<int>(m_text.size()) ? no : 0; }
    int ValidParaNo(int no) const { return no >= 0 && no < static_cast<int>(m_para.size()) ? no : 0; }

    // The number of an equal entry, or of the wanted one appended as non-standard.
    int FindOrAddText(const TextStyle& wanted);
    int FindOrAddPara(const ParaStyle& wanted);
    int FindOrAddList(const ListStyle& wanted);
    // Appends a list style even when an equal one exists: a numbered list inserted into a
    // document counts on its own.
    int AppendList(ListStyle list);
    void SetListStyles(std::vector<ListStyle> lists)
    {
        m_lists = std::move(lists);
        m_derived.reset();
    }
    // Replaces the text and paragraph tables as they are (a loaded document's); an empty
    // table gets the default entry 0. List styles are left alone.
    void SetTables(std::vector<TextStyle> text, std::vector<ParaStyle> para);
    // Appends an entry marked standard (kept when unused styles are removed).
    int AddStandardText(TextStyle style);
    int AddStandardPara(ParaStyle style);

    // The number after converting entry `no`: a copy changed by the handler, with the
    // properties it changed marked as local changes.
    int ApplyStyleConversion(int no, const TextConversion& handler, int userValue);
    int ApplyParaStyleConversion(int no, const ParaConversion& handler, int userValue);

    const StyleTemplateSet& StyleTemplates() const { return m_templates; }
    // Replaces the templates as they are, ids included; entries are not recomputed.
    void AssignStyleTemplates(const StyleTemplateSet& set) { m_templates = set; }

    // Numbers after giving entry `no` a template. A text template replaces the run's own
    // template and drops its local changes; ParaTemplateOfText gives a run the template of
    // its paragraph (local changes kept); ApplyParaTemplate gives a paragraph a template
    // (its local changes dropped). A template id that doesn't exist means no template.
    int ApplyTextTemplate(int no, int templateId);
    int ParaTemplateOfText(int no, int templateId);
    int ApplyParaTemplate(int no, int templateId);

    // Moves every entry to the template of the same name in `set` (no template when it has
    // none), adopts `set` and recomputes every entry, keeping local changes.
    void ChangeStyleTemplates(const StyleTemplateSet& set);

    // An entry's non-local properties as its templates give them.
    void Resolve(TextStyle& style) const;
    void Resolve(ParaStyle& style) const;

    // The formats derived from the entries (RichTextFormats.h), kept by number: deriving one
    // sets a dozen properties, a good part of appending many runs and paragraphs. Dropped
    // whenever an entry changes or one is added, so that copies of a style, which start out
    // sharing them, never read formats of entries the other one gave the same number.
    struct DerivedFormats;
    std::shared_ptr<DerivedFormats>& Derived() const { return m_derived; }

    // Told of every number FindOrAddText (aPara false) and FindOrAddPara give, found or
    // added, with the tables it was given from (a copy of a style carries the hook along):
    // what the tables' order would have been had the same entries been asked for in
    // another order follows from it.
    std::function<void(const RichStyle& aTables, bool aPara, int aNo)> numberGiven;

private:
    int KnownTemplate(int id) const;
    // Runs an append to one table, dropping the derived formats when it added an entry.
    template <class Table, class Add>
    int Adding(Table& table, Add add);
    int AddResolved(TextStyle style);
    int AddResolved(ParaStyle style);

    std::vector<TextStyle> m_text;
    std::vector<ParaStyle> m_para;
    std::vector<ListStyle> m_lists;
    StyleTemplateSet m_templates;
    mutable std::shared_ptr<DerivedFormats> m_derived;
};

} // namespace mlr::richtext
