/*
 * Keeps the settings in a QSettings object whose INI format is defined here: ReadIni turns the
 * file into a map of "group/key" paths with typed values, and WriteIni turns such a map back into
 * sections. Lookups by section and name go through ResolveKey first, which walks the stored names
 * so that a differently cased spelling still reaches the entry already there. The type a value is
 * held with decides how FormatValue writes it, and ParseValue restores that type on the next read.
 * Sync() writes the changes and then narrows the file's permissions, while ReadStringUncached
 * parses a file with ReadIni alone.
 */
#include "libs/common/MlrRegistry.h"
#include "libs/common/MlrException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

namespace mlr {

namespace {

// Stands in the file for the root group: ReadIni turns it into an empty prefix, and WriteIni
// writes it as the header of keys that have no "/".
const QString RootSection = QStringLiteral("V5");

// Line ends must be escaped because ReadIni takes the file line by line, and a raw one would cut
// the value in two. The text a"b becomes "a\"b" with its outer quotes, which also mark the value
// as a string for ParseValue.
QString Escape(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '"': out += QStringLiteral("\\\""); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Reverses Escape. The loop runs from 1 to the last but one character, so the outer quotes drop
// out.
QString Unescape(const QString& s)
{
    // s starts and ends with a double quote.
    QString out;
    for (qsizetype i = 1; i + 1 < s.size(); ++i) {
        QChar c = s[i];
        // A backslash directly before the closing quote has nothing to escape and is kept as it
        // is.
        if (c == QLatin1Char('\\') && i + 2 < s.size()) {
            const QChar n = s[++i];
            switch (n.unicode()) {
            case 'n': out += QLatin1Char('\n'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case 't': out += QLatin1Char('\t'); break;
            default: out += n;
            }
        } else
            out += c;
    }
    return out;
}

// Finds the type from the form of the text. Quotes are tested first, so a string that reads
// "dword:5" in quotes stays a string. Text that fits no typed form is returned trimmed, as a
// string.
QVariant ParseValue(const QString& raw)
{
    const QString v = raw.trimmed();
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        return Unescape(v);
    if (v.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive)) {
        bool ok = false;
        // Read as unsigned and then cast, so the upper half of the range gives negative numbers:
        // dword:ffffffff comes back as -1, just as FormatValue wrote it.
        const quint32 n = v.mid(6).toUInt(&ok, 16);
        if (ok)
            return static_cast<int>(n);
    }
    if (v.startsWith(QStringLiteral("hex:"), Qt::CaseInsensitive)) {
        QByteArray bytes;
        bool ok = true;
        const QString body = v.mid(4).trimmed();
        // An empty body is a valid empty array: FormatValue writes one as "hex:" with nothing
        // after it.
        if (!body.isEmpty())
            for (const QString& part : body.split(QLatin1Char(','))) {
                const uint b = part.trimmed().toUInt(&ok, 16);
                if (!ok || b > 255)
                    break;
                bytes.append(static_cast<char>(b));
            }
        if (ok)
            return bytes;
    }
    return v;
}

// Must stay the counterpart of ParseValue: integers become eight hex digits (43981 gives
// dword:0000abcd), byte arrays a comma list, and everything else a quoted string. A bool would
// therefore end up as the text "true" or "false", which ReadInteger can't read; WriteBool stores
// "0" or "1" instead.
QString FormatValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Only the low 32 bits are kept, so -1 is written as dword:ffffffff.
        return QStringLiteral("dword:%1").arg(static_cast<quint32>(value.toLongLong()), 8, 16, QLatin1Char('0'));
    case QMetaType::QByteArray: {
        QStringList parts;
        // The cast to uchar keeps a byte from 80 hex up from being formatted as a negative number
        // where char is signed.
        for (char b : value.toByteArray())
            parts << QStringLiteral("%1").arg(static_cast<uchar>(b), 2, 16, QLatin1Char('0'));
        return QStringLiteral("hex:") + parts.join(QLatin1Char(','));
    }
    default:
        return Escape(value.toString());
    }
}

// Fills the map for QSettings, with keys such as "Bars/Dock/Name". Lines it can't use are skipped,
// so it never reports a failure for the content.
bool ReadIni(QIODevice& device, QSettings::SettingsMap& map)
{
    QTextStream in(&device);
    in.setEncoding(QStringConverter::Utf8);
    QString prefix; // group path with a trailing "/" (empty for the root)
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QString t = line.trimmed();
        // Comments are recognized only at the start of a line; a ";" or "#" after a value belongs
        // to the value. They don't enter the map, so they are gone once the file is written again.
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
            continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            QString name = t.mid(1, t.size() - 2).trimmed();
            // The file separates nested groups with "\" but QSettings wants "/": [Bars\Dock] gives
            // the prefix "Bars/Dock/".
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            prefix = name.compare(RootSection, Qt::CaseInsensitive) == 0 || name.isEmpty()
                         ? QString()
                         : name + QLatin1Char('/');
            continue;
        }
        // The first "=" ends the name, so the value may hold more of them.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty())
            continue;
        // A later line with exactly the same path replaces the earlier one.
        map.insert(prefix + key, ParseValue(line.mid(eq + 1)));
    }
    return true;
}

// Writes what ReadIni reads. The map is sorted by full path, so the keys of one section need not
// be neighbours; that is why sections are collected first and written afterwards.
bool WriteIni(QIODevice& device, const QSettings::SettingsMap& map)
{
    // Group keys by section, case-insensitively, keeping the first spelling.
    QList<QPair<QString, QList<QPair<QString, QVariant>>>> sections;
    // The root is entered first and so always leads the file, with its header written even when it
    // has no values.
    sections.append({QString(), {}});
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // The last "/" splits group from name: "Bars/Dock/Left" is the value "Left" of section
        // "Bars/Dock".
        const qsizetype slash = it.key().lastIndexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        const QString name = slash < 0 ? it.key() : it.key().mid(slash + 1);
        qsizetype index = -1;
        for (qsizetype i = 0; i < sections.size(); ++i)
            if (sections[i].first.compare(section, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        if (index < 0) {
            sections.append({section, {}});
            index = sections.size() - 1;
        }
        sections[index].second.append({name, it.value()});
    }
    QByteArray out;
    for (const auto& [section, values] : sections) {
        if (values.isEmpty() && !section.isEmpty())
            continue;
        if (!out.isEmpty())
            out += '\n';
        QString header = section.isEmpty() ? RootSection : section;
        header.replace(QLatin1Char('/'), QLatin1Char('\\'));
        out += '[' + header.toUtf8() + "]\n";
        for (const auto& [name, value] : values)
            out += name.toUtf8() + '=' + FormatValue(value).toUtf8() + '\n';
    }
    // A short write counts as a failure, which QSettings then shows in its status.
    return device.write(out) == out.size();
}

// registerFormat hands out a new custom format on each call and has only a limited number of them,
// so the static makes sure it runs once.
QSettings::Format Format()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), ReadIni, WriteIni, Qt::CaseInsensitive);
    return format;
}

// The first match wins. Without one the given name comes back, so a new entry is stored as the
// caller spelled it.
QString FindIgnoringCase(const QStringList& names, const QString& name)
{
    for (const QString& n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return name;
}

// These are the types that FormatValue writes as dword; bool and floating-point values aren't
// among them.
bool IsNumber(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::Int || t == QMetaType::UInt || t == QMetaType::LongLong || t == QMetaType::ULongLong;
}

} // namespace

// A relative XDG_CONFIG_HOME is ignored like an unset one, since it would make the file depend on
// the current folder.
QString TMlrRegistry::UserFileName()
{
    QString base = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Orvane Software/Manulore/V5.ini");
}

QString TMlrRegistry::ReadStringUncached(const QString& fileName, const QString& section, const QString& name)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QSettings::SettingsMap map;
    if (!ReadIni(f, map))
        return QString();
    const QString key = section + QLatin1Char('/') + name;
    // Map keys compare exactly, so the whole map is searched to ignore case.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value().toString();
    return QString();
}

TMlrRegistry::TMlrRegistry() : TMlrRegistry(UserFileName()) {}

TMlrRegistry::TMlrRegistry(const QString& fileName)
{
    // The folder has to exist before QSettings can create its file in it.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    m_settings = std::make_unique<QSettings>(fileName, Format());
}

// Defined here because the header only declares QSettings, and unique_ptr needs the complete type
// to delete it.
TMlrRegistry::~TMlrRegistry() = default;

// Goes down one level at a time, listing the groups below the path found so far. With "Bars/Dock"
// stored, "bars\dock" gives "Bars" and then "Bars/Dock". Call it with no group open on m_settings,
// because its paths start at the root; callers therefore resolve first and begin their own group
// afterwards.
QString TMlrRegistry::ResolveGroup(const QString& section) const
{
    QString path;
    QString s = section;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString& part : s.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        m_settings->beginGroup(path);
        const QString stored = FindIgnoringCase(m_settings->childGroups(), part);
        m_settings->endGroup();
        path = path.isEmpty() ? stored : path + QLatin1Char('/') + stored;
    }
    return path;
}

// As in ResolveGroup, the group opened here must be closed again before returning, or every later
// path would be taken relative to it.
QString TMlrRegistry::ResolveKey(const QString& section, const QString& name) const
{
    const QString group = ResolveGroup(section);
    m_settings->beginGroup(group);
    const QString stored = FindIgnoringCase(m_settings->childKeys(), name);
    m_settings->endGroup();
    return group.isEmpty() ? stored : group + QLatin1Char('/') + stored;
}

QString TMlrRegistry::FileName() const { return m_settings->fileName(); }

bool TMlrRegistry::ValueExists(const QString& section, const QString& name) const
{
    return m_settings->contains(ResolveKey(section, name));
}

bool TMlrRegistry::SectionExists(const QString& section) const
{
    if (section.isEmpty())
        return true;
    m_settings->beginGroup(ResolveGroup(section));
    // allKeys() also lists keys of nested groups, so a section that holds nothing but filled
    // subkeys exists, while one with no value at any depth doesn't.
    const bool any = !m_settings->allKeys().isEmpty();
    m_settings->endGroup();
    return any;
}

QString TMlrRegistry::ReadString(const QString& section, const QString& name, const QString& def) const
{
    const QVariant v = m_settings->value(ResolveKey(section, name));
    if (!v.isValid())
        return def;
    // Numbers read as signed decimal text: dword:0000000a gives "10".
    return IsNumber(v) ? QString::number(v.toInt()) : v.toString();
}

int TMlrRegistry::ReadInteger(const QString& section, const QString& name, int def) const
{
    const QVariant v = m_settings->value(ResolveKey(section, name));
    if (!v.isValid())
        return def;
    if (IsNumber(v))
        return static_cast<int>(static_cast<qint32>(v.toLongLong()));
    // Text that isn't a whole decimal number, or doesn't fit an int, gives the default.
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : def;
}

bool TMlrRegistry::ReadBool(const QString& section, const QString& name, bool def) const
{
    // Any number except 0 is true; a text such as "yes" gives the default.
    return ReadInteger(section, name, def ? 1 : 0) != 0;
}

QByteArray TMlrRegistry::ReadBinary(const QString& section, const QString& name) const
{
    const QVariant v = m_settings->value(ResolveKey(section, name));
    // A string isn't converted: only a value stored as hex counts as binary.
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

void TMlrRegistry::WriteString(const QString& section, const QString& name, const QString& value)
{
    m_settings->setValue(ResolveKey(section, name), value);
}

void TMlrRegistry::WriteInteger(const QString& section, const QString& name, int value)
{
    const QString key = ResolveKey(section, name);
    // The old type is kept so that a value stored as text doesn't change its form in the file:
    // over "5" the number 7 is written as "7", otherwise as dword:00000007.
    const QVariant old = m_settings->value(key);
    if (old.typeId() == QMetaType::QString)
        m_settings->setValue(key, QString::number(value));
    else
        m_settings->setValue(key, value);
}

void TMlrRegistry::WriteBool(const QString& section, const QString& name, bool value)
{
    WriteString(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMlrRegistry::WriteBinary(const QString& section, const QString& name, const QByteArray& value)
{
    m_settings->setValue(ResolveKey(section, name), value);
}

QStringList TMlrRegistry::ValueNames(const QString& section) const
{
    m_settings->beginGroup(ResolveGroup(section));
    const QStringList names = m_settings->childKeys();
    m_settings->endGroup();
    return names;
}

QStringList TMlrRegistry::SubKeys(const QString& section) const
{
    m_settings->beginGroup(ResolveGroup(section));
    const QStringList names = m_settings->childGroups();
    m_settings->endGroup();
    return names;
}

void TMlrRegistry::DeleteValue(const QString& section, const QString& name)
{
    m_settings->remove(ResolveKey(section, name));
}

void TMlrRegistry::DeleteValues(const QString& section)
{
    // ValueNames returns a list of its own, so deleting while going through it is fine.
    for (const QString& name : ValueNames(section))
        DeleteValue(section, name);
}

void TMlrRegistry::Sync()
{
    // QSettings reports a failed write only through status(), so it is checked right after sync().
    // The permissions come last because the first sync is what creates the file.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw EFileError(QStringLiteral("Cannot write the settings file \"%1\"").arg(m_settings->fileName()));
    // The file may hold credentials of the local client: only the user may read it.
    if (QFileInfo::exists(m_settings->fileName()))
        QFile::setPermissions(m_settings->fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace mlr
