#pragma once
// Style templates: the named paragraph and character styles ("Normal", "heading 1", ...)
// that text and paragraph styles refer to by id. QtCore only.
//
// A template defines some properties (`definedProps`, see RichProp) with values held in
// `text` and `para`; a property it doesn't define comes from its parent (by name), and
// so on up the chain. Kinds: a text template gives text properties to runs; a paragraph
// template gives paragraph properties to paragraphs; a template of both kinds gives
// paragraph properties to its paragraphs and text properties to the runs in them.
//
// The INI form of a set lives under one section that the caller names, keys in this order:
//   Count=<n>
//   Template<i>.Id, .Name, .Kind (text, paragraph, both), .Parent, .Next, .QuickAccess (0/1)
//   Template<i>.<property key> for each defined property only (see PropKey; lengths in
//   pixels, sizes in half-points, colours "#rrggbb" or "none", booleans 0/1, enums by
//   number, the border "width,colour,style,four offsets,LTRB sides as 0/1", the tabs
//   "position:alignment:leader code point" joined by ";").
// Reading ignores keys it doesn't know and values that don't parse or lie outside what the
// property takes (the property then stays undefined); a template without a name is
// skipped. For example:
//   [Styles]
//   Count=1
//   Template0.Id=4
//   Template0.Name=heading 2
//   Template0.Kind=both
//   Template0.Parent=Normal
//   Template0.Next=Normal
//   Template0.QuickAccess=1
//   Template0.FontSize=28
//   Template0.Bold=1
//   Template0.OutlineLevel=2 Style files (.mls) hold the
// same form under the section "Styles" (kStyleFileSection).

#include "libs/platform/ini/MlrIniFile.h"
#include "libs/platform/richtext/RichStyleEntries.h"

#include <QString>
#include <vector>

namespace mlr::richtext {

inline const QString kStyleFileSection = QStringLiteral("Styles");

enum class TemplateKind { Text, Paragraph, Both };

struct StyleTemplate {
    int id = -1;
    QString name;
    TemplateKind kind = TemplateKind::Both;
    QString parentName; // empty: no parent
    QString nextName;   // the template of the paragraph that follows one of this; empty: the same
    bool quickAccess = false;
    RichProps definedProps = 0;
    TextStyle text; // values of the defined text properties
    ParaStyle para; // values of the defined paragraph properties
    bool operator==(const StyleTemplate& o) const;

    // Defines a property with the value it has in `text` or `para`; returns *this to chain.
    StyleTemplate& Define(RichProp p);
};

class StyleTemplateSet {
public:
    const std::vector<StyleTemplate>& Items() const { return m_items; }
    int Count() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    void Clear() { m_items.clear(); }

    // Appends a template; an id below 0, or one already taken, is replaced by one above the
    // highest (the lowest free one when the highest is INT_MAX). Returns the id it got.
    int Add(StyleTemplate t);

    const StyleTemplate* FindById(int id) const;
    // Names are compared exactly (the editor's heading shortcuts compare case-sensitively).
    const StyleTemplate* FindByName(const QString& name) const;

    // The template that gives property p to a style of template id, following the parent
    // links (a loop of parents ends the walk); nullptr when none in the chain defines it.
    const StyleTemplate* Definer(int id, RichProp p) const;

    bool operator==(const StyleTemplateSet&) const = default;

    // The 44 standard templates, "Normal" first; ids 0 to 43 in this order:
    // "Normal", "Normal Indent", "No Spacing", "heading 1" to "heading 9", "List Paragraph",
    // "Hyperlink", "Title", "Subtitle", "Emphasis", "Subtle Emphasis", "Intense Emphasis",
    // "Strong", "Quote", "Intense Quote", "Subtle Reference", "Intense Reference",
    // "Block Text", the nine "HTML ..." ones, "header", "footer", "page number", "caption",
    // "endnote reference", "footnote reference", "endnote text", "footnote text",
    // "Sidenote Reference", "Sidenote Text". Properties (sizes in half-points, lengths in
    // pixels): Normal is Arial 20 black, left aligned, no spacing; every paragraph-like
    // template has Normal as parent and Normal as next; heading n is bold, size
    // 32, 28, 26, 24, 22, 22, 20, 20, 20 for n = 1 to 9, 16 before and 4 after, keeps with
    // the next paragraph and has outline level n; the rest as BuiltIn() in
    // RichStyleTemplates.cpp lists them (character templates change only what their name says: italic
    // emphasis, bold strong, blue underlined hyperlinks, Courier New for code-like HTML,
    // superscript for references).
    static StyleTemplateSet BuiltIn();

    void WriteIni(mlr::ini::IniFile& ini, const QString& section) const;
    // Replaces the content with the set under the section (empty when there is none).
    void ReadIni(const mlr::ini::IniFile& ini, const QString& section);

    // Style files: a missing file reads as an empty set; a file that can't be read or
    // written raises mlr::ini::EIniError. Writing replaces the file whole (a temporary file
    // renamed into place).
    void LoadFromFile(const QString& path);
    void SaveToFile(const QString& path) const;

private:
    std::vector<StyleTemplate> m_items;
};

} // namespace mlr::richtext
