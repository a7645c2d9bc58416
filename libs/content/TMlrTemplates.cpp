/*
 * Builds an in-memory list of the documentation templates found under two roots, and answers
 * lookups from it. Each update runs in a fixed order: scan both roots for every kind, then merge
 * inherited variables, then build the category tree; the later steps need the complete list,
 * because a parent may be found after its child. The lookups hand out copies, so a later rescan
 * doesn't disturb what callers hold. TMlrTemplatesEx works on top of that list and also copies a
 * template to a folder, merging the description files.
 */
#include "libs/content/TMlrTemplates.h"
#include "libs/content/MlrContentSeams.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/common/DebugTitle.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/ini/MlrIniFile.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <algorithm>

TMlrTemplates* MlrTemplates = nullptr;
TMlrTemplatesEx* MlrTemplatesEx = nullptr;

TMlrTemplateSeams& TemplateSeams()
{
    // One object for the whole program, created at first use. The scan reads it, so a function set
    // later takes effect only at the next UpdateTemplateList.
    static TMlrTemplateSeams seams;
    return seams;
}

TMlrTemplateGroup GetTemplateGroup(const TMlrTemplateInfo& aTemplate)
{
    const QString kind = aTemplate.kind.toLower();
    if (kind == QLatin1String("code"))
        return TMlrTemplateGroup::tgCode;
    if (kind == QLatin1String("word") || kind == QLatin1String("pdf"))
        return TMlrTemplateGroup::tgReport;
    // Every other kind, an empty one included, counts as HTML.
    return TMlrTemplateGroup::tgHtml;
}

namespace {

const QString InfoFileName = QStringLiteral("template.info");
const QString ConfigSection = QStringLiteral("config");

std::shared_ptr<IMlrCliServiceDebugLogging> DebugLog()
{
    // Looked up at each call and null when no logging service is registered, so callers test the
    // result.
    return mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>();
}

// Sub-folder names in the byte order of their UTF-8 names.
QStringList SortedSubFolders(const QString& folder)
{
    // Hidden folders are listed too. The directory's own sorting is switched off because the next
    // line sets the order; by bytes, Zeta comes before alpha.
    QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    return names;
}

QString WithoutTrailingDelimiter(QString path)
{
    // The length test keeps the root folder "/" from becoming an empty path, while "/a//" becomes
    // "/a".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool LowerNameLess(const QString& a, const QString& b) { return a.toLower() < b.toLower(); }

void SortVariables(TMlrTemplateVariableInfoArray& v)
{
    // Each name lowered once, not at every comparison.
    std::vector<std::pair<QString, size_t>> keys;
    keys.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        keys.emplace_back(v[i].name.toLower(), i);
    // Only the names are compared, and the sort is stable, so variables with equal names keep
    // their earlier order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    TMlrTemplateVariableInfoArray sorted;
    sorted.reserve(v.size());
    // Each index occurs once in the keys, so no element is read after it has been moved away.
    for (const auto& key : keys)
        sorted.push_back(std::move(v[key.second]));
    v = std::move(sorted);
}

// Sorts one level only; CreateTemplateHierarchy calls it again for the children of each node.
void SortNodes(std::vector<TMlrTemplateHierarchy>& nodes)
{
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const TMlrTemplateHierarchy& a, const TMlrTemplateHierarchy& b) { return LowerNameLess(a.name, b.name); });
}

TMlrTemplateHierarchy NodeOf(const TMlrTemplateInfo& t)
{
    TMlrTemplateHierarchy n;
    n.name = t.name;
    n.folder = t.folder;
    n.kind = t.kind;
    n.extension = t.extension;
    n.inherits = t.inherits;
    return n;
}

TMlrTemplateVariableInfo ReadVariable(const mlr::ini::IniFile& ini, const QString& section)
{
    TMlrTemplateVariableInfo v;
    auto value = [&](const char* key, const QString& aDefault = QString()) { return ini.Value(section, QLatin1String(key), aDefault); };
    // Drops the four characters of the "var_" prefix, which the caller has already checked:
    // var_title gives the id title.
    v.id = section.mid(4);
    v.name = value("name");
    // The plain name and description are read before their translations, because they are the
    // defaults for a missing German or French text.
    v.name_de = value("name.de", v.name);
    v.name_fr = value("name.fr", v.name);
    v.description = value("description");
    v.description_de = value("description.de", v.description);
    v.description_fr = value("description.fr", v.description);
    v.kind = value("kind");
    v.default_ = value("default");
    v.values = value("values");
    v.extra = value("extra");
    return v;
}

} // namespace

// Without a settings service both roots stay empty, and so does the list.
TMlrTemplates::TMlrTemplates() : FSettings(mlr::di::GlobalContainer().TryResolve<IMlrCliOptionsSettings>())
{
    // The handler captures this object, so the destructor has to take it back.
    if (FSettings)
        FSettings->SetTemplateListReloadHandler([this] { UpdateTemplateList(); });
    UpdateTemplateList();
}

// FSettings stays null here, which makes SystemRoot and UserRoot return the fixed paths.
TMlrTemplates::TMlrTemplates(const QString& aSystemRoot, const QString& aUserRoot) : FSystemRoot(aSystemRoot), FUserRoot(aUserRoot)
{
    UpdateTemplateList();
}

TMlrTemplates::~TMlrTemplates()
{
    // The settings service can outlive this object; a handler left in place would then call into a
    // destroyed list.
    if (FSettings)
        FSettings->SetTemplateListReloadHandler({});
}

QString TMlrTemplates::SystemRoot() const { return FSettings ? FSettings->GetTemplatesSystemPath() : FSystemRoot; }
QString TMlrTemplates::UserRoot() const { return FSettings ? FSettings->GetTemplatesUserPath() : FUserRoot; }

void TMlrTemplates::UpdateTemplateList()
{
    FTemplateList.clear();
    FHierarchy.clear();
    const QString systemRoot = SystemRoot();
    const QString userRoot = UserRoot();
    // The kinds of both roots, each once, the system ones first: html and pdf with html and xyz
    // gives html, pdf, xyz.
    QStringList kinds;
    for (const QString& root : {systemRoot, userRoot}) {
        if (root.isEmpty())
            continue;
        for (const QString& kind : SortedSubFolders(root))
            if (!kinds.contains(kind))
                kinds << kind;
    }
    for (const QString& kind : kinds) {
        // For each kind the system root is scanned first, so of two templates with equal name and
        // kind FindTemplate returns the system one.
        ScanDirectory(systemRoot, kind);
        ScanDirectory(userRoot, kind);
    }
    UpdateVariables();
    CreateTemplateHierarchy();
}

void TMlrTemplates::ScanDirectory(const QString& aRoot, const QString& aKind)
{
    if (aRoot.isEmpty())
        return;
    const QString kindFolder = QDir::cleanPath(QDir(aRoot).absoluteFilePath(aKind));
    // A kind may exist under one root only, so a missing folder is normal and not an error.
    if (!QFileInfo(kindFolder).isDir())
        return;
    const bool standard = aRoot == SystemRoot();
    for (const QString& sub : SortedSubFolders(kindFolder)) {
        const QString folder = kindFolder + QLatin1Char('/') + sub;
        // A folder already in the list is refreshed rather than added again, which happens when
        // both roots lead to the same directory.
        auto it = std::find_if(FTemplateList.begin(), FTemplateList.end(), [&](const TMlrTemplateInfo& t) { return t.folder == folder; });
        if (it == FTemplateList.end()) {
            FTemplateList.emplace_back();
            // Adding an element can move the whole vector, so the iterator is taken anew.
            it = FTemplateList.end() - 1;
        }
        TMlrTemplateInfo& t = *it;
        t.standard = standard;
        t.name = sub;
        t.category.clear();
        const QString infoPath = folder + QLatin1Char('/') + InfoFileName;
        // The description is optional: without it the template is still listed, under its folder's
        // name.
        if (QFileInfo(infoPath).isFile()) {
            mlr::ini::IniFile ini;
            bool readable = true;
            try {
                ini.LoadFromFile(infoPath);
            } catch (const std::exception& e) {
                // One broken description must not hide every other template.
                readable = false;
                if (auto log = DebugLog())
                    log->LogException(e, mlr::DebugTitle(QStringLiteral("TMlrTemplates.ScanDirectory"), {aRoot, aKind}));
            }
            if (readable) {
                t.name = ini.Value(ConfigSection, QStringLiteral("name"), sub);
                t.category = ini.Value(ConfigSection, QStringLiteral("category"));
                t.extension = ini.Value(ConfigSection, QStringLiteral("extension"));
                t.inherits = ini.Value(ConfigSection, QStringLiteral("inherits"));
                // A refreshed entry may still hold variables from the earlier pass, and they would
                // be doubled.
                t.variables.clear();
                for (const QString& section : ini.Sections())
                    if (section.startsWith(QLatin1String("var_"), Qt::CaseInsensitive))
                        t.variables.push_back(ReadVariable(ini, section));
                // Runs before the sort, so that the generator's variables take their place by name
                // among those of the file.
                if (TemplateSeams().addCustomVariables)
                    TemplateSeams().addCustomVariables(aKind, t.variables);
                SortVariables(t.variables);
            }
        }
        t.folder = folder;
        t.kind = aKind;
    }
}

void TMlrTemplates::UpdateVariables()
{
    for (TMlrTemplateInfo& t : FTemplateList) {
        if (t.inherits.isEmpty())
            continue;
        const TMlrTemplateInfo* parent = FindTemplate(t.inherits, t.kind);
        // The lookup ignores case, but the parent's name must then match exactly: a template that
        // inherits from base takes nothing from one named Base.
        if (!parent || parent->name.isEmpty() || parent->name != t.inherits || parent->variables.empty())
            continue;
        if (t.variables.empty()) {
            t.variables = parent->variables;
            continue;
        }
        // Starts from a copy of the parent's variables, so the parent itself stays unchanged. A
        // parent with a and b and a child with its own b and c give a, the child's b, and c.
        TMlrTemplateVariableInfoArray merged = parent->variables;
        // The first variable of each id is the one an own variable replaces.
        QHash<QString, size_t> byId;
        byId.reserve(static_cast<qsizetype>(merged.size()));
        for (size_t i = 0; i < merged.size(); ++i)
            if (!byId.contains(merged[i].id))
                byId.insert(merged[i].id, i);
        for (const TMlrTemplateVariableInfo& own : t.variables) {
            const auto it = byId.constFind(own.id);
            if (it != byId.constEnd()) {
                // The whole record is replaced, so texts the child leaves empty are not filled
                // from the parent.
                merged[*it] = own;
            } else {
                // The new id is noted as well, so a second own variable with the same id replaces
                // the first instead of standing beside it.
                byId.insert(own.id, merged.size());
                merged.push_back(own);
            }
        }
        // Replaced and appended variables can break the order by name, so it is restored.
        SortVariables(merged);
        t.variables = std::move(merged);
    }
}

void TMlrTemplates::CreateTemplateHierarchy()
{
    for (const TMlrTemplateInfo& t : FTemplateList) {
        if (t.category.isEmpty()) {
            FHierarchy.push_back(NodeOf(t));
            continue;
        }
        // Categories are matched by exact name. A new node takes its kind from the first template
        // that names the category.
        auto it = std::find_if(FHierarchy.begin(), FHierarchy.end(), [&](const TMlrTemplateHierarchy& n) { return n.name == t.category; });
        if (it == FHierarchy.end()) {
            TMlrTemplateHierarchy category;
            category.name = t.category;
            category.kind = t.kind;
            FHierarchy.push_back(category);
            it = FHierarchy.end() - 1;
        }
        it->subtemplates.push_back(NodeOf(t));
    }
    // Sorting waits until all templates are placed. Two levels are enough, since nodes made by
    // NodeOf have no children of their own.
    SortNodes(FHierarchy);
    for (TMlrTemplateHierarchy& n : FHierarchy)
        SortNodes(n.subtemplates);
}

// The pointer leads into FTemplateList and is valid only until the next update, which is why the
// public lookup returns a copy.
const TMlrTemplateInfo* TMlrTemplates::FindTemplate(const QString& aName, const QString& aKind) const
{
    for (const TMlrTemplateInfo& t : FTemplateList)
        if (t.name.compare(aName, Qt::CaseInsensitive) == 0 && t.kind.compare(aKind, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

TMlrTemplateInfo TMlrTemplates::GetTemplateFromName(const QString& aName, const QString& aKind) const
{
    const TMlrTemplateInfo* t = FindTemplate(aName, aKind);
    return t ? *t : TMlrTemplateInfo{};
}

TMlrTemplateInfo TMlrTemplates::GetDefaultTemplateFor(const QString& aKind) const
{
    const TMlrTemplateInfo* first = nullptr;
    for (const TMlrTemplateInfo& t : FTemplateList) {
        if (t.kind.compare(aKind, Qt::CaseInsensitive) != 0)
            continue;
        // The folder's name decides, not the name shown to users, which the description file can
        // change.
        const QString raw = TMlrTemplatesEx::GetTemplateRawNameFromPath(t.folder);
        if (raw.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0 || raw.compare(QLatin1String("c-consts"), Qt::CaseInsensitive) == 0)
            return t;
        // Remembered as the fallback, while the loop goes on looking for a folder with one of the
        // two names.
        if (!first)
            first = &t;
    }
    return first ? *first : TMlrTemplateInfo{};
}

// The global is read at each call, so this object may be created before MlrTemplates is set. The
// result can still be null.
TMlrTemplates* TMlrTemplatesEx::Templates() const { return FTemplates ? FTemplates : MlrTemplates; }

TMlrTemplateInfo TMlrTemplatesEx::GetTemplateInfoFromPath(const QString& aPath) const
{
    TMlrTemplates* templates = Templates();
    if (!templates || aPath.isEmpty())
        return {};
    // Both sides get a trailing delimiter before the comparison, so "/t/html/a" and "/t/html/a/"
    // name the same template.
    const QString wanted = mlr::AddTrailingDelimiter(aPath);
    for (const TMlrTemplateInfo& t : templates->GetTemplateList())
        if (mlr::AddTrailingDelimiter(t.folder) == wanted)
            return t;
    return {};
}

QString TMlrTemplatesEx::GetTemplateKindFromPath(const QString& aPath) const { return GetTemplateInfoFromPath(aPath).kind; }

QString TMlrTemplatesEx::GetTemplateRawNameFromPath(const QString& aPath)
{
    QString p = aPath;
    if (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    // "/t/html/default/" gives default; a path without a delimiter is returned whole.
    return slash < 0 ? p : p.mid(slash + 1);
}

bool TMlrTemplatesEx::CopyAndMergeTemplateToFolder(const TMlrTemplateInfo& aTemplate, const QString& aFolder) const
{
    try {
        if (aTemplate.folder.isEmpty() || !QFileInfo(aTemplate.folder).isDir())
            throw mlr::Exception(QStringLiteral("The template folder \"%1\" doesn't exist.").arg(aTemplate.folder));
        if (!QDir().mkpath(aFolder))
            throw mlr::Exception(QStringLiteral("The folder \"%1\" can't be created.").arg(aFolder));
        const QString target = WithoutTrailingDelimiter(aFolder);
        const QString targetInfo = target + QLatin1Char('/') + InfoFileName;
        mlr::ini::IniFile merged;
        // The target's description has to be read before the copy, which overwrites it with the
        // template's file.
        merged.LoadFromFile(targetInfo);
        mlr::CopyDirectory(aTemplate.folder, target);
        mlr::ini::IniFile own;
        own.LoadFromFile(targetInfo); // the template's own file, copied over the earlier one
        // With a=1 and b=2 in the target and b=3 in the template, the result is a=1 and b=3. So
        // the parent has to be copied first and the inheriting template after it.
        for (const QString& section : own.Sections())
            for (const QString& key : own.Keys(section))
                merged.SetValue(section, key, own.Value(section, key));
        merged.SaveToFile(targetInfo);
        return true;
    } catch (const std::exception& e) {
        const QString title = mlr::DebugTitle(QStringLiteral("TMlrTemplatesEx.CopyAndMergeTemplateToFolder"),
                                              {mlr::TitlePlaceholder::Object, aFolder});
        if (auto log = DebugLog())
            log->LogException(e, title);
        // A running generator is told as well, so the failure shows up in its output log; the
        // exception itself goes no further.
        if (IMlrRunningGenerator* generator = RunningGenerator())
            generator->LogContentException(title + QStringLiteral(": ") + mlr::ExceptionMessage(e));
        return false;
    }
}
