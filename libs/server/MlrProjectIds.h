#pragma once
// The fixed record identifiers of every project file and the schema version of its layout.
// They are part of the file format: never change them.

#include <QString>
#include <array>

namespace mlr::server {

// The layout of a project database that this program writes.
constexpr int CurrentSchemaVersion = 5000;

// The parent of the three roots; no row has this id.
inline const QString NoParentId = QStringLiteral("B83B441ACA1447F09375D76FE462A435");
// The project topic, root of the topic tree.
inline const QString ProjectTopicId = QStringLiteral("923BBCA384CB4BD1B935C8C7AA8AB7CC");
// The keyword root.
inline const QString ProjectKeywordId = QStringLiteral("C674637898DE49E3BB4167F6BFCE2FEB");
// The library root.
inline const QString ProjectLibraryItemId = QStringLiteral("0DD8935649914C1C90BDAF93AE2E51BF");

struct BuiltInVariable {
    const char* id;
    const char* caption;
};

// The built-in variables of the library, in the order a new project stores them.
inline constexpr std::array<BuiltInVariable, 20> BuiltInVariables{{
    {"B9235B49A5C64DEEAD6502F78F73EC3D", "Project Title"},
    {"AC51F826D7DC46FE87CA564F5541A6B7", "Project Copyright"},
    {"CF7150479D3B46889E6D1C41742D7173", "Project Author"},
    {"EEAE286DB25D4A9AB26A596ED5E76F39", "Project Version"},
    {"3F8D1A5F6D97428C86FFC2BF75EA047C", "Project Summary"},
    {"76216A9BE275454EA7B940F39655BE9E", "Project Comment"},
    {"6B1CCA8480784B0DA83E2D173605ACEC", "Date"},
    {"8A6A46D3C9D34B558D829A3EBDF9440D", "Date - long"},
    {"AE9B94E597074036869BD4F5F6E43ED5", "Day"},
    {"476707ED1F624EE48FF896D15DD5211A", "Day - long"},
    {"3E656C47DBA342D8B1459F4A62A38956", "Month"},
    {"D0BCC520090046CB9857363166EEB75C", "Month - long"},
    {"48024B1A532C487987F5A4AC6F9F5148", "Current Date/Time"},
    {"F8E10321CC6B4D6D981EB13776E2AA16", "Current Page Number"},
    {"0A564A207AD24A2C8FA189CD7D5094E5", "Total Number of Pages"},
    {"CA58D6C455B54579BB715B5963A94A82", "Time"},
    {"BF107718A22A4A838A8BCBFB6939F484", "Time - long"},
    {"28B12790AD814335B259D5BF8DC67AD1", "Topic Title"},
    {"7F954CA9E198407099F1CF5A85D20F09", "Year"},
    {"09911E0E49C44D75A706105FB8797E5A", "Year - long"},
}};

// The caption of a built-in variable by its id; a null QString for any other id.
QString BuiltInVariableCaption(const QString& id);
bool IsBuiltInVariableId(const QString& id);

} // namespace mlr::server
