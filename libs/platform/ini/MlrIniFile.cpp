/*
 * Keeps an INI text in memory as an ordered list of sections, each with an ordered list of keys
 * and values, and reads and writes it as UTF-8. Names match without regard to case but keep the
 * spelling they were first given. m_sectionIndex maps a section's folded name to its position in
 * m_sections, so any change of positions has to be followed in the index. Loading goes through
 * SetText and saving through ToText, so comments and blank lines of a loaded file are not written
 * back.
 */
#include "libs/platform/ini/MlrIniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>

namespace mlr::ini {

namespace {
bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Makes the index key. It folds whole code points rather than UTF-16 units, so letters stored as
// surrogate pairs fold too.
QString FoldedName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (char32_t c : name.toUcs4()) {
        const char32_t folded = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(folded)) {
            out += QChar(QChar::highSurrogate(folded));
            out += QChar(QChar::lowSurrogate(folded));
        } else {
            out += QChar(static_cast<char16_t>(folded));
        }
    }
    return out;
}
} // namespace

// Returns a position in m_sections, or -1. A folded name missing from the index ends the search at
// once; the scan runs only when the index points to a section whose name doesn't match.
int IniFile::FindSection(const QString& name) const
{
    const auto it = m_sectionIndex.constFind(FoldedName(name));
    if (it != m_sectionIndex.constEnd() && SameName(m_sections[static_cast<size_t>(*it)].name, name))
        return *it;
    // The folded form is only a shortcut: the comparison of names has the last word.
    if (it != m_sectionIndex.constEnd())
        for (size_t i = 0; i < m_sections.size(); ++i)
            if (SameName(m_sections[i].name, name))
                return static_cast<int>(i);
    return -1;
}

// Doesn't look for an existing section, so callers try FindSection first. If the folded key is
// already taken, the earlier section keeps it.
int IniFile::AddSection(const QString& name)
{
    m_sections.push_back(Section{name, {}});
    const int i = static_cast<int>(m_sections.size()) - 1;
    const QString key = FoldedName(name);
    if (!m_sectionIndex.contains(key))
        m_sectionIndex.insert(key, i);
    return i;
}

// A linear search; the position it returns holds only until the entries change.
int IniFile::FindKey(const Section& s, const QString& key)
{
    for (size_t i = 0; i < s.entries.size(); ++i)
        if (SameName(s.entries[i].key, key))
            return static_cast<int>(i);
    return -1;
}

// Replaces the whole content. A section that appears twice is merged into its first place, the
// first value of a repeated key wins, and keys before any section are dropped.
void IniFile::SetText(const QString& text)
{
    Clear();
    QString body = text;
    // A byte order mark isn't white space, so trimming would leave it, and a section header on the
    // first line wouldn't be recognized.
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    int current = -1;
    const auto lines = body.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
            continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            // "[ Main ]" has 8 characters: the 6 between the brackets are taken and trimmed to
            // "Main".
            const QString name = t.mid(1, t.size() - 2).trimmed();
            current = FindSection(name);
            if (current < 0)
                current = AddSection(name);
            continue;
        }
        const int eq = t.indexOf(QLatin1Char('='));
        // eq is -1 for a line without an equals sign and 0 for one without a key. Only the first
        // sign separates, so "a=b=c" gives key "a" and value "b=c".
        if (current < 0 || eq <= 0)
            continue;
        const QString key = t.left(eq).trimmed();
        if (key.isEmpty())
            continue;
        Section& s = m_sections[static_cast<size_t>(current)];
        if (FindKey(s, key) < 0)
            s.entries.push_back(Entry{key, t.mid(eq + 1).trimmed()});
    }
}

// Writes sections and keys in the order they were added, with a blank line between sections; with
// no sections the text is empty.
QString IniFile::ToText() const
{
    QString out;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (i > 0)
            out += QLatin1Char('\n');
        out += QLatin1Char('[') + m_sections[i].name + QStringLiteral("]\n");
        for (const Entry& e : m_sections[i].entries)
            out += e.key + QLatin1Char('=') + e.value + QLatin1Char('\n');
    }
    return out;
}

// A missing file counts as an empty one, not as an error. The old content is cleared first, so it
// is gone even when this raises.
void IniFile::LoadFromFile(const QString& path)
{
    Clear();
    if (!QFileInfo::exists(path))
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EIniError(QStringLiteral("The file \"%1\" can't be read: %2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    // Stateless makes a character cut off at the end of the file an error; otherwise the decoder
    // would hold its bytes back for a next call.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw EIniError(QStringLiteral("The file \"%1\" is not UTF-8 text.").arg(path));
    SetText(text);
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failure at any earlier
// step leaves the old file as it was.
void IniFile::SaveToFile(const QString& path) const
{
    QSaveFile f(path);
    const QByteArray bytes = ToText().toUtf8();
    // A short write (a full disk, a size limit) is a failure too. The buffer is flushed
    // and checked here: commit() alone would rename a cut-off file into the old one's place.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush() || !f.commit())
        throw EIniError(QStringLiteral("The file \"%1\" can't be written: %2").arg(path, f.errorString()));
}

QStringList IniFile::Sections() const
{
    QStringList names;
    for (const Section& s : m_sections)
        names << s.name;
    return names;
}

// An unknown section gives an empty list, the same as a section without keys.
QStringList IniFile::Keys(const QString& section) const
{
    QStringList keys;
    const int i = FindSection(section);
    if (i >= 0)
        for (const Entry& e : m_sections[static_cast<size_t>(i)].entries)
            keys << e.key;
    return keys;
}

bool IniFile::HasKey(const QString& section, const QString& key) const
{
    const int i = FindSection(section);
    return i >= 0 && FindKey(m_sections[static_cast<size_t>(i)], key) >= 0;
}

// The default stands for a missing section or key only; a key present with an empty value returns
// the empty value.
QString IniFile::Value(const QString& section, const QString& key, const QString& aDefault) const
{
    const int i = FindSection(section);
    if (i < 0)
        return aDefault;
    const Section& s = m_sections[static_cast<size_t>(i)];
    const int k = FindKey(s, key);
    return k < 0 ? aDefault : s.entries[static_cast<size_t>(k)].value;
}

// Adds the section or key when missing. An existing key keeps its position and spelling, and only
// its value changes.
void IniFile::SetValue(const QString& section, const QString& key, const QString& value)
{
    int i = FindSection(section);
    if (i < 0)
        i = AddSection(section);
    // Taken after AddSection, since adding to the vector can move the sections and leave an
    // earlier reference dangling.
    Section& s = m_sections[static_cast<size_t>(i)];
    const int k = FindKey(s, key);
    if (k < 0)
        s.entries.push_back(Entry{key, value});
    else
        s.entries[static_cast<size_t>(k)].value = value;
}

// The section stays even when its last key goes; a missing section or key is no error.
void IniFile::RemoveKey(const QString& section, const QString& key)
{
    const int i = FindSection(section);
    if (i < 0)
        return;
    Section& s = m_sections[static_cast<size_t>(i)];
    const int k = FindKey(s, key);
    if (k >= 0)
        s.entries.erase(s.entries.begin() + k);
}

void IniFile::RemoveSection(const QString& section)
{
    const int i = FindSection(section);
    if (i < 0)
        return;
    m_sections.erase(m_sections.begin() + i);
    // Sections after the removed one move down, for example from position 2 to 1, so the stored
    // positions are rebuilt. As in AddSection, the first section with a given folded name keeps
    // the key.
    m_sectionIndex.clear();
    for (size_t k = 0; k < m_sections.size(); ++k) {
        const QString key = FoldedName(m_sections[k].name);
        if (!m_sectionIndex.contains(key))
            m_sectionIndex.insert(key, static_cast<int>(k));
    }
}

} // namespace mlr::ini
