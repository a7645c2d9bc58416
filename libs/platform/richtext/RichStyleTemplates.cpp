/*
 * Keeps a set of style templates, finds the one that supplies a property, builds the built-in set
 * and stores sets in INI form. A template's value counts only when its bit in definedProps is set;
 * otherwise the lookup goes on to the parent. Entries refer to templates by id but templates refer
 * to each other by name, so Add keeps ids distinct and names have to match exactly. BuiltIn and
 * ReadIni both fill their sets through Add, in list order.
 */
#include "libs/platform/richtext/RichStyleTemplates.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>

namespace mlr::richtext {

// By the time the values are compared both masks are known to be equal, so masking with this
// template's own is enough. A value set without Define therefore doesn't make two templates
// differ.
bool StyleTemplate::operator==(const StyleTemplate& o) const
{
    // Values of properties a template doesn't define carry no meaning.
    return id == o.id && name == o.name && kind == o.kind && parentName == o.parentName && nextName == o.nextName &&
           quickAccess == o.quickAccess && definedProps == o.definedProps &&
           ((DifferingProps(text, o.text) | DifferingProps(para, o.para)) & definedProps) == 0;
}

// Only marks the property; the value is whatever the text or para member holds. Returning the
// template allows chained calls.
StyleTemplate& StyleTemplate::Define(RichProp p)
{
    definedProps |= PropBit(p);
    return *this;
}

// A free id of 0 or more is kept, others are replaced: with ids 0 and 4 present, a second 4
// becomes 5. The first template added without a valid id gets 0. Callers that need the final id
// must use the returned one.
int StyleTemplateSet::Add(StyleTemplate t)
{
    if (t.id < 0 || FindById(t.id)) {
        int highest = -1;
        for (const StyleTemplate& s : m_items)
            highest = std::max(highest, s.id);
        // Adding 1 to INT_MAX would overflow, so the id then stays at the taken value and the loop
        // below looks for a free one from 0 up.
        t.id = highest + (highest < INT_MAX ? 1 : 0);
        // Only a style file can have taken the highest id; then the lowest free one serves.
        for (int id = 0; FindById(t.id); ++id)
            t.id = id;
    }
    m_items.push_back(std::move(t));
    return m_items.back().id;
}

// Negative ids mean no template and give null. The result points into the set, so it mustn't be
// kept beyond a change to it.
const StyleTemplate* StyleTemplateSet::FindById(int id) const
{
    if (id < 0)
        return nullptr;
    for (const StyleTemplate& t : m_items)
        if (t.id == id)
            return &t;
    return nullptr;
}

// The comparison is case-sensitive, and with duplicate names the first one added wins.
const StyleTemplate* StyleTemplateSet::FindByName(const QString& name) const
{
    for (const StyleTemplate& t : m_items)
        if (t.name == name)
            return &t;
    return nullptr;
}

const StyleTemplate* StyleTemplateSet::Definer(int id, RichProp p) const
{
    const StyleTemplate* t = FindById(id);
    // The step limit ends chains whose parents form a circle: with A and B naming each other, A, B
    // and A are looked at and the result is null. A chain without repeats can't be longer than the
    // set, so it is never cut short.
    for (int steps = 0; t && steps <= Count(); ++steps) {
        if (t->definedProps & PropBit(p))
            return t;
        // A parent name that isn't in the set ends the chain like an empty one.
        t = t->parentName.isEmpty() ? nullptr : FindByName(t->parentName);
    }
    return nullptr;
}

namespace {

const QString kNormal = QStringLiteral("Normal");
constexpr quint32 kAccent = 0x2F5496;
constexpr quint32 kSubtle = 0x404040;

StyleTemplate Make(const QString& name, TemplateKind kind, bool quick = false)
{
    StyleTemplate t;
    t.name = name;
    t.kind = kind;
    t.quickAccess = quick;
    // Text templates get no parent on purpose. Their chain is asked before the paragraph's, so a
    // Strong run in a heading 1 would take size 20 from Normal instead of 32 from the heading.
    // Normal itself is left out so that it isn't its own parent.
    if (kind != TemplateKind::Text && name != kNormal) {
        t.parentName = kNormal;
        t.nextName = kNormal;
    }
    return t;
}

StyleTemplate Italic(const QString& name, RichColor color = std::nullopt)
{
    StyleTemplate t = Make(name, TemplateKind::Text);
    t.text.italic = true;
    t.Define(RichProp::Italic);
    // Tests whether a colour was given, not its value, so black would count. Without one,
    // TextColor stays undefined and the run keeps its paragraph's colour.
    if (color) {
        t.text.textColor = color;
        t.Define(RichProp::TextColor);
    }
    return t;
}

StyleTemplate Mono(const QString& name, TemplateKind kind = TemplateKind::Text)
{
    StyleTemplate t = Make(name, kind);
    t.text.fontFamily = QStringLiteral("Courier New");
    // Only the font is defined, so size and colour still come from the paragraph's template.
    t.Define(RichProp::FontFamily);
    return t;
}

StyleTemplate Superscript(const QString& name)
{
    StyleTemplate t = Make(name, TemplateKind::Text);
    t.text.vshift = VShift::Superscript;
    return t.Define(RichProp::VShift);
}

// The default of 18 half-points is 9 pt. The helper defines nothing but the size, which is why
// Title and Subtitle use it too, with 52 (26 pt) and 30 (15 pt).
StyleTemplate SmallText(const QString& name, int sizeHalfPoints = 18)
{
    StyleTemplate t = Make(name, TemplateKind::Both);
    t.text.sizeHalfPoints = sizeHalfPoints;
    return t.Define(RichProp::FontSize);
}

StyleTemplate Indented(const QString& name, bool bothSides, bool quick = false)
{
    StyleTemplate t = Make(name, TemplateKind::Both, quick);
    // 48 pixels are half an inch at 96 dpi.
    t.para.leftIndent = 48;
    t.Define(RichProp::LeftIndent);
    if (bothSides) {
        t.para.rightIndent = 48;
        t.Define(RichProp::RightIndent);
    }
    return t;
}

StyleTemplate HeaderFooter(const QString& name)
{
    StyleTemplate t = Make(name, TemplateKind::Both);
    // The stops lie at 3.25 and 6.5 inches (312 and 624 pixels at 96 dpi). Tabs are one property,
    // so this list replaces a parent's list instead of adding to it.
    t.para.tabs = {{312, TabAlignment::Center, {}}, {624, TabAlignment::Right, {}}};
    return t.Define(RichProp::Tabs);
}

} // namespace

StyleTemplateSet StyleTemplateSet::BuiltIn()
{
    std::vector<StyleTemplate> list;

    StyleTemplate normal = Make(kNormal, TemplateKind::Both, true);
    // These keep the values a new template starts with. Defining them still matters, as it ends
    // the lookup here for every template that has Normal as its parent.
    for (RichProp p : {RichProp::FontFamily, RichProp::FontSize, RichProp::TextColor, RichProp::Alignment,
                       RichProp::SpaceBefore, RichProp::SpaceAfter})
        normal.Define(p);
    list.push_back(normal);
    list.push_back(Indented(QStringLiteral("Normal Indent"), false));
    StyleTemplate noSpacing = Make(QStringLiteral("No Spacing"), TemplateKind::Both, true);
    noSpacing.para.lineSpacingPercent = 100;
    // Zero spacing has to be defined, not just left at 0, or the values would be taken from Normal
    // and follow any change made to it.
    list.push_back(noSpacing.Define(RichProp::SpaceBefore).Define(RichProp::SpaceAfter).Define(RichProp::LineSpacing));

    // In half-points, so 16 pt for level 1 down to 10 pt for levels 7 to 9.
    const int headingSizes[9] = {32, 28, 26, 24, 22, 22, 20, 20, 20};
    for (int n = 1; n <= 9; ++n) {
        StyleTemplate h = Make(QStringLiteral("heading %1").arg(n), TemplateKind::Both, n <= 3);
        h.text.bold = true;
        h.text.sizeHalfPoints = headingSizes[n - 1];
        h.para.spaceBefore = 16;
        h.para.spaceAfter = 4;
        h.para.keepWithNext = true;
        // The outline level equals the heading number, which stays within the 1 to 9 that a
        // heading may have and that reading accepts.
        h.para.outlineLevel = n;
        for (RichProp p : {RichProp::Bold, RichProp::FontSize, RichProp::SpaceBefore, RichProp::SpaceAfter,
                           RichProp::KeepWithNext, RichProp::OutlineLevel})
            h.Define(p);
        list.push_back(h);
    }
    list.push_back(Indented(QStringLiteral("List Paragraph"), false, true));

    StyleTemplate link = Make(QStringLiteral("Hyperlink"), TemplateKind::Text, true);
    link.text.underline = true;
    link.text.textColor = 0x0000FF;
    // Having no parent, a link changes only underline and colour and otherwise looks like the text
    // around it.
    list.push_back(link.Define(RichProp::Underline).Define(RichProp::TextColor));

    StyleTemplate title = SmallText(QStringLiteral("Title"), 52);
    title.quickAccess = true;
    title.para.spaceAfter = 20;
    list.push_back(title.Define(RichProp::SpaceAfter));
    StyleTemplate subtitle = SmallText(QStringLiteral("Subtitle"), 30);
    subtitle.quickAccess = true;
    subtitle.text.italic = true;
    subtitle.text.textColor = 0x595959;
    list.push_back(subtitle.Define(RichProp::Italic).Define(RichProp::TextColor));

    StyleTemplate emphasis = Italic(QStringLiteral("Emphasis"));
    emphasis.quickAccess = true;
    list.push_back(emphasis);
    list.push_back(Italic(QStringLiteral("Subtle Emphasis"), kSubtle));
    // The colour passed here is defined by the helper; only bold is left to add.
    StyleTemplate intense = Italic(QStringLiteral("Intense Emphasis"), kAccent);
    intense.text.bold = true;
    list.push_back(intense.Define(RichProp::Bold));
    StyleTemplate strong = Make(QStringLiteral("Strong"), TemplateKind::Text, true);
    strong.text.bold = true;
    list.push_back(strong.Define(RichProp::Bold));

    StyleTemplate quote = Indented(QStringLiteral("Quote"), true, true);
    quote.text.italic = true;
    quote.text.textColor = kSubtle;
    quote.para.alignment = ParaAlignment::Center;
    list.push_back(quote.Define(RichProp::Italic).Define(RichProp::TextColor).Define(RichProp::Alignment));
    StyleTemplate intenseQuote = Indented(QStringLiteral("Intense Quote"), true);
    intenseQuote.text.bold = true;
    intenseQuote.text.italic = true;
    intenseQuote.text.textColor = kAccent;
    intenseQuote.para.border.style = BorderStyle::Single;
    intenseQuote.para.border.color = kAccent;
    // With three sides switched off only the bottom line remains, 4 pixels from the text. The
    // border is a single property, so its sides, colour and offsets are taken over together.
    intenseQuote.para.border.left = intenseQuote.para.border.right = intenseQuote.para.border.top = false;
    intenseQuote.para.border.offsetBottom = 4;
    list.push_back(intenseQuote.Define(RichProp::Bold).Define(RichProp::Italic).Define(RichProp::TextColor).Define(RichProp::Border));

    StyleTemplate subtleRef = Make(QStringLiteral("Subtle Reference"), TemplateKind::Text);
    subtleRef.text.textColor = 0x5A5A5A;
    subtleRef.text.underline = true;
    list.push_back(subtleRef.Define(RichProp::TextColor).Define(RichProp::Underline));
    StyleTemplate intenseRef = Make(QStringLiteral("Intense Reference"), TemplateKind::Text);
    intenseRef.text.bold = true;
    intenseRef.text.underline = true;
    intenseRef.text.textColor = kAccent;
    list.push_back(intenseRef.Define(RichProp::Bold).Define(RichProp::Underline).Define(RichProp::TextColor));

    // All four sides stay on here, each with the same 4 pixel offset.
    StyleTemplate block = Indented(QStringLiteral("Block Text"), true);
    block.text.italic = true;
    block.para.border.style = BorderStyle::Single;
    block.para.border.offsetLeft = block.para.border.offsetTop = 4;
    block.para.border.offsetRight = block.para.border.offsetBottom = 4;
    list.push_back(block.Define(RichProp::Italic).Define(RichProp::Border));

    list.push_back(Italic(QStringLiteral("HTML Variable")));
    list.push_back(Mono(QStringLiteral("HTML Code")));
    // Defines nothing, so giving it to a run drops the local changes and leaves the look of the
    // paragraph. The page number template below works the same way.
    list.push_back(Make(QStringLiteral("HTML Acronym"), TemplateKind::Text));
    list.push_back(Italic(QStringLiteral("HTML Definition")));
    StyleTemplate keyboard = Mono(QStringLiteral("HTML Keyboard"));
    keyboard.text.bold = true;
    list.push_back(keyboard.Define(RichProp::Bold));
    list.push_back(Mono(QStringLiteral("HTML Sample")));
    list.push_back(Mono(QStringLiteral("HTML Typewriter")));
    // The Both kind makes it usable for paragraphs and gives it Normal as parent, unlike the other
    // Mono templates.
    list.push_back(Mono(QStringLiteral("HTML Preformatted"), TemplateKind::Both));
    list.push_back(Italic(QStringLiteral("HTML Cite")));

    list.push_back(HeaderFooter(QStringLiteral("header")));
    list.push_back(HeaderFooter(QStringLiteral("footer")));
    list.push_back(Make(QStringLiteral("page number"), TemplateKind::Text));
    StyleTemplate caption = SmallText(QStringLiteral("caption"));
    caption.text.bold = true;
    list.push_back(caption.Define(RichProp::Bold));
    list.push_back(Superscript(QStringLiteral("endnote reference")));
    list.push_back(Superscript(QStringLiteral("footnote reference")));
    list.push_back(SmallText(QStringLiteral("endnote text")));
    list.push_back(SmallText(QStringLiteral("footnote text")));
    list.push_back(Superscript(QStringLiteral("Sidenote Reference")));
    list.push_back(SmallText(QStringLiteral("Sidenote Text")));

    // Ids are given out in list order, so inserting a template in the middle changes the ids of
    // those after it.
    StyleTemplateSet set;
    for (StyleTemplate& t : list)
        set.Add(std::move(t));
    return set;
}

namespace {

// Indexed by the numeric value of TemplateKind when writing and cast back from the index when
// reading, so the order has to follow the enum.
const QString kKinds[] = {QStringLiteral("text"), QStringLiteral("paragraph"), QStringLiteral("both")};

// Key(0, "Name") gives "Template0.Name". The number is the position in the list, not the
// template's id.
QString Key(int i, const QString& name) { return QStringLiteral("Template%1.%2").arg(i).arg(name); }

QString BoolText(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

void StyleTemplateSet::WriteIni(mlr::ini::IniFile& ini, const QString& section) const
{
    // Without this, keys of a longer set written earlier would survive, and so would properties
    // that are no longer defined.
    ini.RemoveSection(section);
    ini.SetValue(section, QStringLiteral("Count"), QString::number(Count()));
    for (int i = 0; i < Count(); ++i) {
        const StyleTemplate& t = m_items[static_cast<size_t>(i)];
        ini.SetValue(section, Key(i, QStringLiteral("Id")), QString::number(t.id));
        ini.SetValue(section, Key(i, QStringLiteral("Name")), t.name);
        ini.SetValue(section, Key(i, QStringLiteral("Kind")), kKinds[static_cast<int>(t.kind)]);
        ini.SetValue(section, Key(i, QStringLiteral("Parent")), t.parentName);
        ini.SetValue(section, Key(i, QStringLiteral("Next")), t.nextName);
        ini.SetValue(section, Key(i, QStringLiteral("QuickAccess")), BoolText(t.quickAccess));
        for (int p = 0; p < kPropCount; ++p) {
            const RichProp prop = static_cast<RichProp>(p);
            // Undefined properties get no key at all, because reading takes the presence of a key
            // as the sign that the property is defined.
            if (t.definedProps & PropBit(prop))
                ini.SetValue(section, Key(i, PropKey(prop)), WriteProp(t.text, t.para, prop));
        }
    }
}

void StyleTemplateSet::ReadIni(const mlr::ini::IniFile& ini, const QString& section)
{
    m_items.clear();
    // The templates are found from their name keys, so that a damaged count can't make the
    // reading walk a billion absent indexes.
    const int count = ini.Value(section, QStringLiteral("Count")).toInt();
    static const QRegularExpression nameKey(QStringLiteral("^Template(\\d+)\\.Name$"),
                                            QRegularExpression::CaseInsensitiveOption);
    std::vector<int> indexes;
    for (const QString& key : ini.Keys(section)) {
        const QRegularExpressionMatch m = nameKey.match(key);
        bool ok = false;
        // A number too large for int fails the conversion and is dropped with the keys that don't
        // match.
        const int i = m.hasMatch() ? m.captured(1).toInt(&ok) : -1;
        // With a Count of 2, a leftover Template5.Name is ignored. A count that isn't a number
        // reads as 0 and leaves the set empty.
        if (ok && i < count)
            indexes.push_back(i);
    }
    // Sorting as numbers restores the written order, with 10 after 9, whatever order the keys come
    // in. That order decides which ids Add gives out and which of two equal names is found.
    std::sort(indexes.begin(), indexes.end());
    // "Template1.Name" and "Template01.Name" both yield index 1, which would otherwise be read
    // twice.
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (int i : indexes) {
        StyleTemplate t;
        t.name = ini.Value(section, Key(i, QStringLiteral("Name")));
        // Parents and changes of template set go by name, so a template without one couldn't be
        // referred to.
        if (t.name.isEmpty())
            continue;
        bool ok = false;
        const int id = ini.Value(section, Key(i, QStringLiteral("Id"))).toInt(&ok);
        // A missing or unreadable id becomes -1, which makes Add choose one.
        t.id = ok ? id : -1;
        const QString kind = ini.Value(section, Key(i, QStringLiteral("Kind")));
        // An unknown kind matches nothing and leaves the kind a new template starts with.
        for (int k = 0; k < 3; ++k)
            if (kind.compare(kKinds[k], Qt::CaseInsensitive) == 0)
                t.kind = static_cast<TemplateKind>(k);
        t.parentName = ini.Value(section, Key(i, QStringLiteral("Parent")));
        t.nextName = ini.Value(section, Key(i, QStringLiteral("Next")));
        t.quickAccess = ini.Value(section, Key(i, QStringLiteral("QuickAccess"))) == u"1";
        for (int p = 0; p < kPropCount; ++p) {
            const RichProp prop = static_cast<RichProp>(p);
            const QString key = Key(i, PropKey(prop));
            // A value that doesn't parse or is out of range leaves the property undefined, so it
            // comes from the parent or the default instead of spoiling the whole template.
            if (ini.HasKey(section, key) && ReadProp(t.text, t.para, prop, ini.Value(section, key)))
                t.Define(prop);
        }
        Add(std::move(t));
    }
}

void StyleTemplateSet::LoadFromFile(const QString& path)
{
    mlr::ini::IniFile ini;
    ini.LoadFromFile(path);
    // The set is emptied first, so the templates it held before are replaced and not merged with
    // those read.
    ReadIni(ini, kStyleFileSection);
}

void StyleTemplateSet::SaveToFile(const QString& path) const
{
    // Starts from a new IniFile and doesn't read the existing one, so only the template section is
    // handed on for saving.
    mlr::ini::IniFile ini;
    WriteIni(ini, kStyleFileSection);
    ini.SaveToFile(path);
}

} // namespace mlr::richtext
