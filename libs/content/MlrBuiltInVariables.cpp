/*
 * Turns the id of a built-in variable into its caption or its present value. The id is looked up
 * once in the shared id table, and the index found there also selects the row of kValues, which
 * names the source: a project property, the clock or the current topic. Clock values pass through
 * the locale conversions of FormatSettingsOf before they are formatted. Results are not kept here,
 * so each call reads the project objects again, and MlrProjects must be set and hold a project for
 * a value to come out.
 */
#include "libs/content/MlrBuiltInVariables.h"
#include "libs/content/MlrContentObjects.h"
#include "libs/content/MlrContentSeams.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/server/MlrProjectIds.h"

#include <QCoreApplication>

namespace {

enum class Source { Title, Copyright, Author, Version, Summary, Comment, Clock, Empty, TopicTitle };

// `format` is read for Clock rows only, where it points to the member that holds the pattern, so
// such a row must not leave it null. The other rows do.
struct VariableValue {
    Source source;
    QString TMlrProjectDateTimeFormat::*format;
};

// In the order of the id table.
const VariableValue kValues[] = {
    {Source::Title, nullptr},
    {Source::Copyright, nullptr},
    {Source::Author, nullptr},
    {Source::Version, nullptr},
    {Source::Summary, nullptr},
    {Source::Comment, nullptr},
    {Source::Clock, &TMlrProjectDateTimeFormat::Date},
    {Source::Clock, &TMlrProjectDateTimeFormat::DateLong},
    {Source::Clock, &TMlrProjectDateTimeFormat::Day},
    {Source::Clock, &TMlrProjectDateTimeFormat::DayLong},
    {Source::Clock, &TMlrProjectDateTimeFormat::Month},
    {Source::Clock, &TMlrProjectDateTimeFormat::MonthLong},
    {Source::Clock, &TMlrProjectDateTimeFormat::CurrentDateTime},
    {Source::Empty, nullptr}, // current page number: only the page layout knows it
    {Source::Empty, nullptr}, // total number of pages
    {Source::Clock, &TMlrProjectDateTimeFormat::Time},
    {Source::Clock, &TMlrProjectDateTimeFormat::TimeLong},
    {Source::TopicTitle, nullptr},
    {Source::Clock, &TMlrProjectDateTimeFormat::Year},
    {Source::Clock, &TMlrProjectDateTimeFormat::YearLong},
};
// One index serves both tables, so a new variable needs its row at the same position in each. This
// compares the lengths only; a swapped order would still compile and give wrong values.
static_assert(std::size(kValues) == mlr::server::BuiltInVariables.size());

// Exact, case-sensitive search; callers must test for -1 before they index either table with the
// result.
int IndexOf(const QString& anId)
{
    for (size_t i = 0; i < mlr::server::BuiltInVariables.size(); ++i)
        if (anId == QLatin1String(mlr::server::BuiltInVariables[i].id))
            return static_cast<int>(i);
    return -1;
}

QString CurrentTopicTitle()
{
    if (!MlrTopics)
        return QString();
    // The generator's topic wins while one runs; otherwise the user interface is asked, if it has
    // set its function. With neither, the topic stays empty and so does the title.
    QString topic;
    if (RunningGenerator())
        topic = MlrTopics->GetCurrentTopic();
    else if (const auto& ui = LibrarySeams().uiCurrentTopic)
        topic = ui();
    return topic.isEmpty() ? QString() : MlrTopics->GetTopicCaption(topic);
}

} // namespace

bool IsSystemVariableId(const QString& anId) { return IndexOf(anId) >= 0; }

QString GetSystemVariableCaption(const QString& anId)
{
    const int i = IndexOf(anId);
    return i < 0 ? QString() : QCoreApplication::translate("MlrVariables", mlr::server::BuiltInVariables[i].caption);
}

mlr::TMlrFormatSettings FormatSettingsOf(const TMlrLocaleFormats& aLocale)
{
    mlr::TMlrFormatSettings s;
    s.ShortDateFormat = aLocale.ShortDateFormat;
    s.LongDateFormat = aLocale.LongDateFormat;
    s.ShortTimeFormat = aLocale.ShortTimeFormat;
    s.LongTimeFormat = aLocale.LongTimeFormat;
    s.DateSeparator = aLocale.DateSeparator;
    s.TimeSeparator = aLocale.TimeSeparator;
    s.TimeAMString = aLocale.TimeAMString;
    s.TimePMString = aLocale.TimePMString;
    // A name list is taken only when complete, 7 days or 12 months. One with 11 months is passed
    // over, and `s` keeps the names it was constructed with.
    if (aLocale.ShortDayNames.size() == 7)
        s.ShortDayNames = aLocale.ShortDayNames;
    if (aLocale.LongDayNames.size() == 7)
        s.LongDayNames = aLocale.LongDayNames;
    if (aLocale.ShortMonthNames.size() == 12)
        s.ShortMonthNames = aLocale.ShortMonthNames;
    if (aLocale.LongMonthNames.size() == 12)
        s.LongMonthNames = aLocale.LongMonthNames;
    if (aLocale.GenitiveMonthNames.size() == 12)
        s.GenitiveMonthNames = aLocale.GenitiveMonthNames;
    return s;
}

QString GetSystemVariableValue(const QString& anId)
{
    const int i = IndexOf(anId);
    if (i < 0)
        return QString();
    try {
        // Clock variables are empty too without a project, because their language and patterns are
        // the project's. The test is inside the try, so a failure here also gives "error".
        if (!MlrProjects || MlrProjects->GetProjectId().isEmpty())
            return QString();
        // For example, index 6 finds the Clock source with the Date member, so the last case
        // formats the present time with `formats.Date`.
        const VariableValue& v = kValues[i];
        switch (v.source) {
        case Source::Title: return MlrProjects->GetProjectTitle();
        case Source::Copyright: return MlrProjects->GetProjectCopyright();
        case Source::Author: return MlrProjects->GetProjectAuthor();
        case Source::Version: return MlrProjects->GetProjectVersion();
        case Source::Summary: return MlrProjects->GetProjectSummary();
        case Source::Comment: return MlrProjects->GetProjectComment();
        case Source::Empty: return QString();
        case Source::TopicTitle: return CurrentTopicTitle();
        case Source::Clock: {
            const QDateTime now = mlr::CurrentDateTime(); // one reading per value
            const mlr::TMlrFormatSettings settings = FormatSettingsOf(GetLocaleFormats(MlrProjects->GetProjectLanguage()));
            const TMlrProjectDateTimeFormat formats =
                MlrProjectsMetaEx ? MlrProjectsMetaEx->GetProjectDateTimeFormat() : TMlrProjectDateTimeFormat();
            return mlr::FormatDateTime(formats.*v.format, now, settings);
        }
        }
    } catch (...) {
        return QStringLiteral("error");
    }
    return QString();
}
