// The built-in variables: fixed captions, values from the project, the clock in the
// project's language and formats, and the current topic.
#include "LibraryWorld.h"
#include "libs/content/MlrBuiltInVariables.h"
#include "libs/content/MlrContentSeams.h"
#include "libs/common/MlrFormatDateTime.h"
#include "libs/server/MlrProjectIds.h"

#include <gtest/gtest.h>

using namespace libtest;

namespace {

// The look-up is by exact caption. A caption that isn't in the table gives an empty id, so a
// misspelt one shows up as a wrong value in the calling test, not as a failure here.
QString IdOf(const char* caption)
{
    for (const auto& v : mlr::server::BuiltInVariables)
        if (QLatin1String(v.caption) == QLatin1String(caption))
            return QLatin1String(v.id);
    return QString();
}

// The world is built anew for each test, but no project is opened in advance: the tests pick the
// language themselves, and one of them checks what comes back before a project is open.
class BuiltInVariablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 7 August 2026 is a Friday. The one-digit day and month show the padding ("07", "08"),
        // and 21:05:09 has a different number in each field.
        mlr::SetClock([] { return QDateTime(QDate(2026, 8, 7), QTime(21, 5, 9)); });
    }
    // The replaced clock outlives the fixture, so it is given back here; an empty function
    // restores the real one.
    void TearDown() override { mlr::SetClock({}); }
    // ASSERT_FALSE returns only from Open, not from the test that called it.
    void Open(int language) { ASSERT_FALSE(w.OpenWith(NewProjectFile(QStringLiteral("P1"), language)).isEmpty()); }
    QString Value(const char* caption) { return w.items->GetItemContentAsText(IdOf(caption)); }
    LibraryWorld w;
};

} // namespace

TEST_F(BuiltInVariablesTest, CaptionsAreFixedForTheTwentyIdsOnly)
{
    for (const auto& v : mlr::server::BuiltInVariables)
        EXPECT_EQ(GetSystemVariableCaption(QLatin1String(v.id)), QLatin1String(v.caption));
    // The same id in lower case is unknown and gives an empty caption.
    EXPECT_EQ(GetSystemVariableCaption(QStringLiteral("B9235B49A5C64DEEAD6502F78F73EC3D").toLower()), QString())
        << "ids are compared exactly";
    // The table checks above need no project, but creating an item does. An ordinary variable then
    // gets neither a fixed caption nor a computed value, even though it is a variable too.
    Open(1033);
    const QString variable = w.AddItem(likVariable, QStringLiteral("Mine"));
    EXPECT_EQ(GetSystemVariableCaption(variable), QString());
    EXPECT_EQ(GetSystemVariableValue(variable), QString());
}

TEST_F(BuiltInVariablesTest, ValuesOfAnEnglishProject)
{
    Open(1033);
    // The project title is the caption of the project topic, so it has to be set before the values
    // are read.
    w.topics->SetTopicCaption(mlr::server::ProjectTopicId, QStringLiteral("Handbook"));
    struct Case {
        const char* caption;
        QString value;
    } cases[] = {
        {"Project Title", "Handbook"},
        {"Project Author", "Ann Author"},
        {"Project Copyright", "(c) Ann"},
        {"Project Version", "1.2"},
        {"Project Summary", "A summary"},
        {"Project Comment", "A comment"},
        {"Day", "07"},
        {"Day - long", "Friday"},
        {"Month", "08"},
        {"Month - long", "August"},
        {"Year", "26"},
        {"Year - long", "2026"},
        {"Current Page Number", ""},
        {"Total Number of Pages", ""},
    };
    // The two page-number variables are expected to be empty here, as no page count is known from
    // the clock or the project.
    for (const Case& c : cases)
        EXPECT_EQ(Value(c.caption), c.value) << c.caption;
    // The locale's own formats: whatever they are, they show this date and this time.
    EXPECT_TRUE(Value("Date").contains(QStringLiteral("2026"))) << Value("Date").toStdString();
    EXPECT_TRUE(Value("Date - long").contains(QStringLiteral("August"))) << Value("Date - long").toStdString();
    // Only the minutes are looked for, since the hour may be written as 21 or as 9 depending on
    // the locale's clock.
    EXPECT_TRUE(Value("Time").contains(QStringLiteral("05"))) << Value("Time").toStdString();
    EXPECT_TRUE(Value("Time - long").contains(QStringLiteral("09"))) << Value("Time - long").toStdString();
    // The combined value is the short date, a blank, and then the time.
    EXPECT_TRUE(Value("Current Date/Time").startsWith(Value("Date") + QLatin1Char(' ')));
}

TEST_F(BuiltInVariablesTest, FrenchProjectsGetFrenchNamesAndStoredFormatsWin)
{
    Open(1036);
    EXPECT_EQ(Value("Month - long"), QStringLiteral("août"));
    EXPECT_EQ(Value("Day - long"), QStringLiteral("vendredi"));
    EXPECT_EQ(Value("Day"), QStringLiteral("07"));
    // The formats are read, changed in two fields and written back whole, so the patterns not
    // touched here keep their values.
    TMlrProjectDateTimeFormat formats = w.projectsMetaEx->GetProjectDateTimeFormat();
    formats.Year = QStringLiteral("yyyy");
    // These are Delphi patterns, where lower-case m in a date is the month: "dddd d mmmm yyyy"
    // gives "vendredi 7 août 2026", with the names still taken from the project's language.
    formats.Date = QStringLiteral("dddd d mmmm yyyy");
    w.projectsMetaEx->SetProjectDateTimeFormat(formats);
    EXPECT_EQ(Value("Year"), QStringLiteral("2026"));
    EXPECT_EQ(Value("Date"), QStringLiteral("vendredi 7 août 2026"));
}

TEST_F(BuiltInVariablesTest, TopicTitleFollowsTheSelectionOrTheGeneratedTopic)
{
    Open(1033);
    const QString selected = w.topics->CreateTopic();
    w.topics->SetTopicCaption(selected, QStringLiteral("Selected"));
    const QString generated = w.topics->CreateTopic();
    w.topics->SetTopicCaption(generated, QStringLiteral("Generated"));
    // The two sources of a current topic disagree on purpose: the user interface reports one
    // topic, the topics object holds the other, so the title tells which was asked.
    LibrarySeams().uiCurrentTopic = [&] { return selected; };
    ASSERT_TRUE(w.topics->SetCurrentTopic(generated));
    EXPECT_EQ(Value("Topic Title"), QStringLiteral("Selected"));
    struct Html : IMlrRunningGenerator {
        TMlrGeneratorFamily GeneratorFamily() const override { return TMlrGeneratorFamily::Html; }
        QString CurrentBuildId() const override { return {}; }
        QString GetHtmlPieceFromTopicPart(const QString&) const override { return {}; }
    } generator;
    {
        // The generator counts as running only until the closing brace; after it the title follows
        // the selection again.
        TMlrRunningGeneratorScope running(generator);
        EXPECT_EQ(Value("Topic Title"), QStringLiteral("Generated"));
    }
    EXPECT_EQ(Value("Topic Title"), QStringLiteral("Selected"));
}

TEST_F(BuiltInVariablesTest, AFailureGivesErrorAndNoProjectGivesNothing)
{
    // Without a project the result is empty, not "error"; the latter is kept for a failure while
    // computing the value.
    EXPECT_EQ(GetSystemVariableValue(IdOf("Project Author")), QString());
    Open(1033);
    mlr::SetClock([]() -> QDateTime { throw std::runtime_error("clock broken"); });
    EXPECT_EQ(GetSystemVariableValue(IdOf("Date")), QStringLiteral("error"));
    // The author doesn't depend on the clock, so the broken clock leaves it readable.
    EXPECT_EQ(GetSystemVariableValue(IdOf("Project Author")), QStringLiteral("Ann Author"));
}
