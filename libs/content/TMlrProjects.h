#pragma once
// The client's handle on the open project: its life cycle (new, open, save, close, copy,
// move, delete, compact) through the project service, the project's file name, id and
// flags with their events, and the properties kept in the projects row and in the caption
// of the project topic. TMlrProjectsEx moves all properties at once; TMlrProjectsMeta is
// the project's key/value store and TMlrProjectsMetaEx keeps the eleven date/time formats
// there.
//
// With no project open (tables inactive) the getters give their defaults and the setters
// change nothing.

#include "libs/data/TMlrFuncBase.h"

#include <memory>
#include <optional>
#include <vector>

class IMlrCliOptionsSettings;
class IMlrCliServiceEvents;

struct TMlrProjectSettings {
    QString Title;
    QString Author;
    QString DefaultTopic;
    QString Version;
    QString Copyright;
    QString Summary;
    QString Comment;
    int Language = 0; // Windows locale identifier
    int Charset = 0;  // Windows font character-set number
    bool operator==(const TMlrProjectSettings&) const = default;
};

struct TMlrProjectDateTimeFormat {
    QString CurrentDateTime;
    QString Date;
    QString DateLong;
    QString Day;
    QString DayLong;
    QString Month;
    QString MonthLong;
    QString Time;
    QString TimeLong;
    QString Year;
    QString YearLong;
    bool operator==(const TMlrProjectDateTimeFormat&) const = default;
};

// The formats a project of that language has when it stores none: the locale's short and
// long dates and times, "dd", "dddd", "mm", "mmmm", "yy", "yyyy".
TMlrProjectDateTimeFormat DefaultProjectDateTimeFormat(int aLcid);

class TMlrProjects : public TMlrFuncBase {
public:
    // Binds the projects clone; fills the client rules' project-id entry while it lives.
    explicit TMlrProjects(mlr::data::MemTable* aDataTable);
    ~TMlrProjects() override;
    QString ClassName() const override { return QStringLiteral("TMlrProjects"); }

    // Life cycle. New and open return the project id, empty on failure.
    QString NewProject(const QString& aProjectName);
    QString OpenProject(const QString& aProjectName, bool doApplyMigrations);
    void SaveProject();
    void CloseProject();
    bool CopyProject(const QString& aNewProjectName, bool OpenNewOne);
    bool MoveProject(const QString& aNewProjectName);
    bool DeleteProject();
    bool VacuumProject();

    // State.
    QString GetProjectId() const { return FProjectId; }
    QString GetProjectName() const { return FProjectName; }
    bool GetProjectModified() const { return FProjectModified; }
    // Fires OnProjectModificationChanged on every call.
    void SetProjectModified(bool IsModified);
    bool GetProjectNeverSaved() const { return FProjectNeverSaved; }
    void SetProjectNeverSaved(bool IsProjectNeverSaved) { FProjectNeverSaved = IsProjectNeverSaved; }
    bool GetProjectCreating() const { return FProjectCreating; }
    bool GetProjectOpenning() const { return FProjectOpening; }
    bool GetProjectSaving() const { return FProjectSaving; }
    bool GetProjectClosing() const { return FProjectClosing; }
    bool GetProjectBusy() const { return FProjectCreating || FProjectOpening || FProjectSaving || FProjectClosing; }

    // Properties.
    QString GetProjectTitle();
    void SetProjectTitle(const QString& aProjectTitle);
    QString GetProjectAuthor();
    void SetProjectAuthor(const QString& anAuthor);
    QString GetProjectSummary();
    void SetProjectSummary(const QString& aSummary);
    QString GetProjectCopyright();
    void SetProjectCopyright(const QString& aCopyrightValue);
    QString GetProjectComment();
    void SetProjectComment(const QString& aComment);
    QString GetProjectVersion();
    void SetProjectVersion(const QString& aProjectVersion);
    int GetProjectLanguage();
    void SetProjectLanguage(int aLanguage);
    int GetProjectCharset();
    void SetProjectCharset(int aCharSet);
    QString GetProjectDefaultTopic();
    void SetProjectDefaultTopic(const QString& aDefaultTopic);

    // Derived values for generation and templates.
    QString GetProjectCharsetAsHtml();
    QString GetProjectLanguageCode();
    QString GetProjectLanguageCodeAsHtml(bool ShortFormat);
    QString GetProjectCssContent();

    // The row of the open project under the cursor (state saved by the caller); false when
    // there is none.
    bool LocateProjectRow();

private:
    void SetProjectName(const QString& aName);
    QVariant ReadColumn(int aColumn);
    void WriteColumn(int aColumn, const QVariant& aValue);
    QString ReadText(int aColumn);
    // Closes the project on this side: events, tables, pending contents; the server's
    // close runs only when asked (move and delete let the server close it themselves).
    void CloseProjectSteps(bool callServer);
    void DropPendingContents();
    void AddRecent(const QString& aProjectName);

    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
    std::shared_ptr<IMlrCliServiceEvents> FSvcEvents;
    QString FProjectId;
    QString FProjectName;
    bool FProjectModified = false;
    bool FProjectNeverSaved = true;
    bool FProjectCreating = false;
    bool FProjectOpening = false;
    bool FProjectSaving = false;
    bool FProjectClosing = false;
};

class TMlrProjectsEx : public TMlrFuncBase {
public:
    using TMlrFuncBase::TMlrFuncBase;
    QString ClassName() const override { return QStringLiteral("TMlrProjectsEx"); }
    TMlrProjectSettings GetProjectSettings();
    void SetProjectSettings(const TMlrProjectSettings& aProjectSettings);
};

class TMlrProjectsMeta : public TMlrFuncBaseMetaWithId {
public:
    using TMlrFuncBaseMetaWithId::TMlrFuncBaseMetaWithId;
    QString ClassName() const override { return QStringLiteral("TMlrProjectsMeta"); }
    QString GetIdFieldName() const override { return QStringLiteral("idproject"); }
};

class TMlrProjectsMetaEx : public TMlrProjectsMeta {
public:
    using TMlrProjectsMeta::TMlrProjectsMeta;
    QString ClassName() const override { return QStringLiteral("TMlrProjectsMetaEx"); }
    TMlrProjectDateTimeFormat GetProjectDateTimeFormat();
    void SetProjectDateTimeFormat(const TMlrProjectDateTimeFormat& aDateTimeFormat);
};

// The project properties and date/time formats exactly as stored, null columns and absent
// meta keys told apart from values: a generation run remembers them before it writes a
// build's overrides and gives back just that, so a format that was never stored is not
// stored afterwards and a missing language doesn't come back as 1033.
class TMlrStoredProjectProperties : public TMlrFuncBase {
public:
    TMlrStoredProjectProperties() : TMlrFuncBase(nullptr) {}
    QString ClassName() const override { return QStringLiteral("TMlrStoredProjectProperties"); }
    // Reads the open project's values; false (and nothing to give back) when none is open.
    bool Remember();
    // Writes back what Remember read where it differs now; nothing when it read nothing.
    void Restore();

private:
    bool FRemembered = false;
    QString FProjectId;
    QString FTitle;
    std::vector<QVariant> FColumns;               // the property columns of the projects row
    std::vector<std::optional<QString>> FFormats; // the eleven format keys; none: no row
};
