#pragma once
// The generator family's common base: one generator per build kind, serving one build.
// A caller sets the output file and template folder, names the build in the generator
// information and calls Compile; every log line goes to OnLog.
//
// Compile settles the output file (default: <output folder>/<kind>/<project title>.<ext>)
// and the template folder (default: the kind's default template), checks them, makes the
// final template (the template merged over its direct parent, in a session folder) and
// copies its assets, fixes up a missing default topic, then runs DoBeforeCompile,
// DoCompile and DoAfterCompile, each one whatever the earlier ones returned.
//
// For the run the build's overrides (variables, date/time formats, project settings)
// replace the project's values; DoAfterCompile puts them back as they were stored (what
// was never stored stays unstored) and deletes the library
// items the run created. DoAfterCompile also runs when an earlier step raised, so a failed
// run never leaves the project overridden.
//
// Output goes through WriteToFile: a file is replaced on its first write of a run and
// appended to by later ones (names compared without regard to case). Names are confined to
// the output folder: an absolute name elsewhere or one that leaves the folder is refused
// and reported like a file that couldn't be created; "\" counts as "/".
//
// Nothing the run writes may land on the open project, its SQLite companions or its lock
// file (by place or by inode): an output file, a printed file or an asset copied there is
// refused with an error line naming it, and the run fails.

#include "libs/content/MlrContentSeams.h"
#include "libs/content/TMlrGeneratorInfo.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrProjects.h"
#include "libs/generation/MlrPageNames.h"

#include <QIODevice>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <QStringConverter>
#include <QStringList>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>

class IMlrCliOptionsSettings;
class IMlrCliServiceDebugLogging;

// Live spelling of the editors pauses while a generator runs and resumes after it: the
// spell-check dictionaries fill these at start-up (unset, nothing happens).
struct TMlrGeneratorLiveSpellHooks {
    std::function<void()> pause;
    std::function<void()> resume;
};
TMlrGeneratorLiveSpellHooks& GeneratorLiveSpellHooks();

class TMlrGeneratorBase : public IMlrRunningGenerator, public IMlrExportContext {
public:
    TMlrGeneratorBase();
    ~TMlrGeneratorBase() override;
    TMlrGeneratorBase(const TMlrGeneratorBase&) = delete;
    TMlrGeneratorBase& operator=(const TMlrGeneratorBase&) = delete;

    using TOnGeneratorLogEvent = std::function<void(TMlrGeneratorBase& aGenerator, const QString& aLogText, TMlrGeneratorLogType aType)>;
    // Makes a generator of one class.
    using TMlrGeneratorClass = std::function<std::unique_ptr<TMlrGeneratorBase>()>;

    // The class for a build kind (compared without regard to case); empty for an unknown kind.
    static TMlrGeneratorClass GetGeneratorClassFromBuildKind(const QString& aKind);
    // The generators that live in libraries above this one register their kinds at
    // start-up: the class, and the template variables it adds (the class method
    // AddCustomVariables, which template discovery lists for templates of that kind). A
    // registered kind wins over the built-in answer; registering again replaces the row.
    using TMlrAddCustomVariables = std::function<void(TMlrTemplateVariableInfoArray& aVariableList)>;
    static void RegisterGeneratorClass(const QString& aKind, TMlrGeneratorClass aClass,
                                       TMlrAddCustomVariables anAddCustomVariables = {});
    // The generator whose Compile is running; nullptr outside a run.
    static TMlrGeneratorBase* CurrentGenerator();
    // For code outside the generators: an error line "An exception occurred: [ ... ]" on
    // the running generator; nothing when none runs.
    static void LogException(const std::exception& e);
    static void LogException(const QString& aClassName, const QString& aMessage);

    // The build kind ("code", "html", ...); empty for the base.
    QString Kind() const override { return FKind; }
    // Appends the generator's own template variables (none in the base).
    virtual void AddCustomVariables(TMlrTemplateVariableInfoArray& aVariableList) const {}
    // The page a report run is laying out (from 0) and its page count; 0 in the base,
    // which paginates nothing.
    int CurrentPageNumber() const override { return 0; }
    int TotalPageNumber() const override { return 0; }
    // What the HTML-based outputs tell the rich-text export, overridden by that family:
    // the folder pictures and other files of the HTML go to (the output folder here), the
    // patterns of links to a topic and to an anchor in it ("%topicid%", "%helpid%" and
    // "%anchorname%" stand for the parts), and whether the pages are XHTML.
    virtual QString GetHtmlExportPath() const { return OutputPath(); }
    QString LinkFormatTopic() const override { return QStringLiteral("%helpid%.html"); }
    QString LinkFormatAnchor() const override { return QStringLiteral("%helpid%.html#%anchorname%"); }
    bool IsXhtmlOutput() const override { return false; }
    // The topic's page name in this run (see MlrPageNames.h): made at the first call of a
    // run from every topic of the project in tree order and the files of the template, the
    // output file and the names the HTML-based builds write beside the pages.
    QString TopicPageName(const QString& aTopicId) override;

    // Names the generator as the running one (to the content objects and, as the export
    // context, to the editor too) for the life of the scope and restores the previous one
    // on every way out: Compile runs inside one, and so does anything that acts as a
    // generator's run.
    class TRunScope {
    public:
        explicit TRunScope(TMlrGeneratorBase& aGenerator);
        ~TRunScope();
        TRunScope(const TRunScope&) = delete;
        TRunScope& operator=(const TRunScope&) = delete;

    private:
        TMlrRunningGeneratorScope FRunning;
        TMlrGeneratorBase* FPrevious;
    };

    // A relative path is made absolute against the project file's folder (logged).
    void SetFileName(const QString& aFileName);
    const QString& FileName() const { return FFileName; }
    const QString& OutputPath() const { return FOutputPath; }
    // Stored with a trailing "/"; empty means the kind's default template.
    void SetTemplatePath(const QString& aTemplatePath);
    const QString& TemplatePath() const { return FTemplatePath; }
    TMlrGeneratorInfo& GeneratorInfo() { return FGeneratorInfo; }
    bool LastResult() const { return FLastResult; }
    // Topics of the last run whose content couldn't be read (each named by an error line):
    // a run with any fails, though it writes everything else.
    int UnreadableTopicCount() const { return FUnreadableTopicCount; }

    // Generates the build; true when every preparation step and all three run steps
    // succeeded. Exceptions reach the caller (after the run state was undone).
    bool Compile();
    virtual bool Compile(const QString& aFileName, const QString& aTemplatePath);

    // Asks the run to end early (the window's close during a run): the running template
    // script is stopped, the loops of the run test StopRequested, and DoAfterCompile still
    // undoes the run's overrides. A stopped run returns false.
    void RequestStop();
    // Asked of this generator (the window's Stop) or of every run (a console's stop signal).
    bool StopRequested() const;

    // Counts info, warning and error lines in the generator information and hands the
    // line to OnLog.
    void Log(const QString& aLogText, TMlrGeneratorLogType aType) override;
    void WarnTopicsOutsideTree();
    // Progress of a rich-text export as a volatile "Progress: n%" line.
    void DoOnRvProgress(TMlrProgressStage aStage, int aPercentDone);

    // Appends the text to the output file (a full path inside the output folder, or a
    // name relative to it); see the header comment.
    virtual void WriteToFile(const QString& aFileName, const QString& aContent);

    TOnGeneratorLogEvent OnLog;

    // IMlrRunningGenerator.
    TMlrGeneratorFamily GeneratorFamily() const override { return TMlrGeneratorFamily::Other; }
    QString CurrentBuildId() const override { return FGeneratorInfo.CurrentBuildId(); }
    QString GetHtmlPieceFromTopicPart(const QString& aKey) const override { return QString(); }
    void LogContentProblem(const QString& aText, bool isWarning) override { Log(aText, isWarning ? ltWarning : ltError); }
    void LogContentException(const QString& aMessage) override { LogException(QStringLiteral("Exception"), aMessage); }

    // IMlrExportContext.
    TMlrGeneratorInfo& Info() override { return FGeneratorInfo; }
    TMlrGeneratorFamily Family() const override { return GeneratorFamily(); }
    QString HtmlExportPath() const override { return GetHtmlExportPath(); }
    void Progress(TMlrProgressStage aStage, int aPercentDone) override { DoOnRvProgress(aStage, aPercentDone); }

protected:
    // For the generators that put topic contents into their documents.
    void NoteUnreadableTopic() { ++FUnreadableTopicCount; }
    // Runs the insertion of one topic's stored content. The editor names a topic it can't
    // read in an error line: such a topic is counted, so the run can't end as a success.
    void InsertCountingUnreadable(const std::function<void()>& anInsert);
    virtual bool DoBeforeCompile();
    virtual bool DoCompile() { return true; }
    virtual bool DoAfterCompile();
    virtual void DoCheckOutputDirectory() {}
    // The builds whose file is made from work files (an e-book, a compiled help) write them
    // in a private folder of the run's temporary root and move what they make into the
    // output's folder only when the build succeeded: a failed or stopped build leaves that
    // folder as it was. FileName and OutputPath name the staging place during the run.
    virtual bool StagesOutput() { return false; }
    // What a staged build moves into place, full paths in the staging folder.
    virtual QStringList StagedProducts() const { return {FileName()}; }

    IMlrCliServiceDebugLogging* DebugLogging() const { return FSvcDebugLogging.get(); }
    // The text encoded as the run writes it (the project's code page when forced, else UTF-8).
    QByteArray EncodeOutput(const QString& aText) const;
    // Whether characters the forced code page lacks are written as "&#N;" references (the
    // CHM contents, index and project, read as HTML) instead of the code page's substitute.
    virtual bool ReferencesOutsideCodePage() const { return false; }

    QString FKind;

private:
    bool Prepare(const QString& aFileName, const QString& aTemplatePath);
    void FixDefaultTopic();
    // False, with an error line naming it, when the output file is the open project or one
    // of its files.
    bool RefuseProjectOutput();
    bool RunSteps();
    // Sets up the staging folder (see StagesOutput); false, with an error line, when it
    // can't be made.
    bool BeginStaging();
    // Moves the products into the output's folder after a good run, and names the output
    // again; false, with an error line naming the file, when one can't be moved.
    bool EndStaging(bool aSucceeded);
    // After a failed run that wrote into the output's folder itself: an error line says the
    // folder is incomplete.
    void NameIncompleteOutput(bool aSucceeded);
    bool TemplateUpdateWithInheritance();
    bool TemplateCopyAssets();
    void DoOverrideVariables();
    void DoOverrideProjectSettings();
    void DoRestoreVariablesValues();
    // An output name relative to the output folder ("\\" made "/"); nullopt for an absolute
    // name elsewhere and for a folder's name.
    std::optional<QString> RelativeOutputName(const QString& aFileName) const;
    // The full path of a relative output name inside the output folder; nullopt when
    // refused. anEarlier gets what lstat found at that path (st_mode 0: nothing there).
    std::optional<QString> ConfinedOutputName(const QString& aRelative, struct stat& anEarlier);
    void DebugLogException(const std::exception& e, const QString& aTitle) const;

    std::shared_ptr<IMlrCliOptionsSettings> FOptionsSettings;
    std::shared_ptr<IMlrCliServiceDebugLogging> FSvcDebugLogging;
    QString FFileName;
    QString FOutputPath;
    QString FFinalFileName;             // while staging: the output the run was asked for
    std::unique_ptr<QTemporaryDir> FStage; // while staging
    bool FWroteIntoOutput = false;      // the run created a file of the pool
    bool FStagedRun = false;            // the run's files went to a stage
    QString FTemplatePath;
    TMlrGeneratorInfo FGeneratorInfo;
    bool FLastResult = false;
    bool FStopRequested = false;
    int FUnreadableTopicCount = 0;

    // The run state, from DoBeforeCompile to DoAfterCompile.
    TMlrPageNames FPageNames;
    QByteArray FEncodingName; // the project's code page
    bool FRunStateActive = false;
    // Case-folded name -> the output file of the run. At most a limited number stay open
    // (the least recently opened is closed first, and appended to when written again), so
    // a run writing thousands of files never runs out of file handles. A file's bytes gather
    // in its entry and go to the pool's writer (a thread of the run) when they are many and
    // when the file is closed: the writer does the writing and closing while the scripts go
    // on, in the order handed to it, and what the system refuses there fails the run as a
    // refusal here does.
    struct TMlrPoolFile {
        QString Path;
        int Slot = -1;       // the writer's number of the open file; -1 while closed
        QByteArray Pending;  // bytes not yet handed to the writer
    };
    class TMlrPoolWriter;
    std::unique_ptr<TMlrPoolWriter> FPoolWriter;
    int FNextPoolSlot = 0;
    TMlrPoolWriter& PoolWriter();
    std::map<QString, TMlrPoolFile> FFilePool;
    TMlrPoolFile* FLastWriteEntry = nullptr; // the entry of FLastWriteKey, once found
    // Scripts print into one file in many small pieces: the name of the last write and its
    // folded key, so each piece doesn't fold the whole path again.
    QString FLastWriteName;
    QString FLastWriteKey;
    // The UTF-8 of each write goes straight into the file's pending bytes.
    QStringEncoder FUtf8Encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    // The folder of the last new file, made already (every page of a site shares one).
    QString FLastMadeFolder;
    // Folders of the run's files whose existing part was found to stay inside the output
    // folder: a further file there needs its links checked only when it is one itself.
    // The run's own scripts could make a folder a link since, as they can write anywhere.
    QSet<QString> FConfinedFolders;
    // Those of them where an earlier file was found: a new name there may be taken already.
    QSet<QString> FFoldersWithEarlierFiles;
    std::deque<QString> FOpenOrder; // keys of the open files, oldest first
    // How a pool file is opened here: made or emptied, an earlier plain file written over
    // in place (never through a link; anEarlierSize is its size), or appended to.
    enum class TPoolOpen { Replace, InPlace, Append };
    bool OpenPoolFile(TMlrPoolFile& aEntry, const QString& aKey, TPoolOpen aMode, qint64 anEarlierSize = -1);
    // Makes room among the open files for one more and gives it its number.
    void TakePoolSlot(TMlrPoolFile& aEntry, const QString& aKey);
    // Why the last OpenPoolFile failed, as the system tells it.
    QString FLastOpenError;
    // Hands the entry's pending bytes to the writer (and, closing, its file): the system
    // tells of a full disk or a size limit there. A failure is noted at the latest when
    // the pool is drained (the system's reason and the file's name) and fails the run.
    void HandOnPoolFile(TMlrPoolFile& aEntry, const QString& aKey, bool aClose);
    void ClosePoolFile(TMlrPoolFile& aEntry, const QString& aKey) { HandOnPoolFile(aEntry, aKey, true); }
    // Waits until the writer has written and closed everything handed to it, and takes
    // the failures it met into the run's.
    void DrainPoolWriter();
    // Has the writer make the file of a relative name as a new one (where anything bears
    // the name by then, it goes the full way there) when its folder is confined already and
    // held no earlier file, and the name is none of the project's; false otherwise, and the
    // caller goes the full way.
    bool CreateInConfinedFolder(const QString& aFileName, const QString& aRelative, const QString& aKey, TMlrPoolFile& anEntry);
    // The names and inodes of the open project's files, taken when the run starts: a file
    // the pool opens can only be one of them when it bears one of those names or is one of
    // those files under another name, so most files are cleared with a single stat.
    struct TMlrProjectFileMarks {
        QString Project; // the project file's name
        QSet<QString> Names;
        std::set<std::pair<quint64, quint64>> Inodes;
        // anEarlier: what lstat found at the path (st_mode 0: nothing), which answers for
        // anything but a symbolic link.
        bool Holds(const QString& aPath, const struct stat& anEarlier) const;
    };
    TMlrProjectFileMarks FProjectFileMarks;
    void MarkProjectFiles();
    // Case-folded name -> the name as first written and why it was refused (reported
    // sorted, once each).
    struct TMlrFailedWrite {
        enum TReason { Unwritable, LeavesOutput, ProjectFile };
        // Taken from the writer: a name refused as leaving the folder or being the
        // project's isn't among the generated files.
        static bool Generated(TReason aReason) { return aReason == Unwritable; }
        QString Name;
        TReason Reason = Unwritable;
        QString Detail; // the system's reason for an unwritable file
    };
    std::map<QString, TMlrFailedWrite> FErrorFilePool;
    // Unset until remembered: a run that raised early restores only what it changed.
    std::optional<std::set<QString>> FInitialLibItems;
    std::unique_ptr<TMlrStoredProjectProperties> FInitialProject;
    QString FInitialTopic;
    std::vector<TMlrLibraryItemsEx::TMlrRememberedContent> FOverridenVariables;
};
