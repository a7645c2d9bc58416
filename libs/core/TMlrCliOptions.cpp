/*
 * Turns override texts of the form "key:value" into dictionary entries and registers the two
 * option stores as container singletons. The override adders share SplitOverride, and a text it
 * refuses leaves their dictionary as it was.
 */
#include "libs/core/TMlrCliOptions.h"
#include "libs/platform/container/MlrContainer.h"

bool TMlrCliOptionsBuild::SplitOverride(const QString& text, QString& key, QString& value)
{
    // Only the outer blanks go: " a : b " gives the key "a " and the value " b".
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    const int colon = t.indexOf(QLatin1Char(':'));
    // Without a colon the whole text is the key: "x" gives "x" and an empty value, while "a:b:c"
    // gives "a" and "b:c".
    if (colon < 0) {
        key = t;
        value.clear();
    } else {
        key = t.left(colon);
        value = t.mid(colon + 1);
    }
    // ":x" ends here with false, after both outputs have been written.
    return !key.isEmpty();
}

void TMlrCliOptionsBuild::AddOutputOverride(const QString& v)
{
    QString key, value;
    if (SplitOverride(v, key, value))
        FOutputOverrides.Add(key, value);
}

void TMlrCliOptionsBuild::AddTagOverride(const QString& v)
{
    QString key, value;
    if (!SplitOverride(v, key, value))
        return;
    // Empty pieces stay; an empty value is an empty list (the build loses all its tags).
    FTagOverrides.Add(key, value.isEmpty() ? QStringList() : value.split(QLatin1Char(',')));
}

void TMlrCliOptionsBuild::AddTemplateOverride(const QString& v)
{
    QString key, value;
    if (SplitOverride(v, key, value))
        FTemplateOverrides.Add(key, value);
}

void TMlrCliOptionsBuild::AddVariableOverride(const QString& v)
{
    QString key, value;
    if (SplitOverride(v, key, value))
        FVariableOverrides.Add(key, value);
}

void RegisterMlrCliOptionsBuild(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliOptionsBuild>(mlr::di::Lifetime::Singleton,
                                        [](mlr::di::Container&) { return std::make_shared<TMlrCliOptionsBuild>(); });
}

void RegisterMlrCliOptionsGlobal(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliOptionsGlobal>(mlr::di::Lifetime::Singleton,
                                         [](mlr::di::Container&) { return std::make_shared<TMlrCliOptionsGlobal>(); });
}
