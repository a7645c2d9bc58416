#pragma once
// What the content objects need of the subsystems built on top of them, reduced to the
// least they call: the generator that is running (its family, its build and the HTML
// pieces it made) and what copying topics needs of the editor. The owners of those
// subsystems fill them in. The topic editor reaches a running generation the same way,
// through its export context.

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <map>
#include <optional>

class TMlrGeneratorInfo;

// The family a generator belongs to, as far as content objects tell them apart.
enum class TMlrGeneratorFamily { Other, Html, Report };

// The levels of a generation's log lines.
enum TMlrGeneratorLogType { ltText, ltDebug, ltInfo, ltWarning, ltError, ltVolatile };

// The stages of a rich-text component's progress report.
enum class TMlrProgressStage { Starting, Running, Ending };

// A generator while its compile run is in progress.
class IMlrRunningGenerator {
public:
    virtual ~IMlrRunningGenerator() = default;
    virtual TMlrGeneratorFamily GeneratorFamily() const = 0;
    // The id of the build being generated.
    virtual QString CurrentBuildId() const = 0;
    // The HTML piece stored under the key during the run ("_Style", "<topic id>-C");
    // empty when there is none.
    virtual QString GetHtmlPieceFromTopicPart(const QString& aKey) const = 0;
    // A line in the run's log about a failure the content objects handled themselves (a
    // linked file that is missing): a warning, or else an error.
    virtual void LogContentProblem(const QString& aText, bool isWarning) {}
    // An exception the content objects caught during the run, logged as the run's own.
    virtual void LogContentException(const QString& aMessage) {}
};

// What the topic editor reads of a generation while its run is in progress, when it
// exports a document into it: the run's state, what the output is and how its links look,
// and the run's log and progress line.
class IMlrExportContext {
public:
    virtual ~IMlrExportContext() = default;
    // The state the generator, the template scripts and the rich-text items share.
    virtual TMlrGeneratorInfo& Info() = 0;
    virtual TMlrGeneratorFamily Family() const = 0;
    // The build kind ("html", "chm", "word", ...).
    virtual QString Kind() const = 0;
    virtual bool IsXhtmlOutput() const = 0;
    // An image map drawn as an inline SVG picture whose areas scale with it, for readers
    // that scale pictures and run no script; otherwise an <img> with a <map>.
    virtual bool ImageMapsAsSvg() const { return false; }
    // The folder pictures and other files of the HTML go to.
    virtual QString HtmlExportPath() const = 0;
    // The patterns of links to a topic and to an anchor in it ("%topicid%", "%helpid%" and
    // "%anchorname%" stand for the parts).
    virtual QString LinkFormatTopic() const = 0;
    virtual QString LinkFormatAnchor() const = 0;
    // The name (without extension) of the topic's page in this build, which "%helpid%"
    // stands for in a link; empty: the help id as it stands.
    virtual QString TopicPageName(const QString& aTopicId) { return QString(); }
    // The page a report run is laying out (from 0) and its page count.
    virtual int CurrentPageNumber() const = 0;
    virtual int TotalPageNumber() const = 0;
    virtual void Log(const QString& aText, TMlrGeneratorLogType aType) = 0;
    // A rich-text export's progress.
    virtual void Progress(TMlrProgressStage aStage, int aPercentDone) = 0;
};

// The generator whose run is in progress; nullptr outside a run.
IMlrRunningGenerator* RunningGenerator();
// The export context of the run in progress; nullptr outside a run.
IMlrExportContext* RunningExportContext();

// For code outside the generators: an error line "An exception occurred: [ ... ]" in the
// log of the run in progress; nothing outside a run.
void LogRunningExportException(const std::exception& e);
void LogRunningExportException(const QString& aClassName, const QString& aMessage);

// Names the running generator for the life of the scope and restores the previous one on
// every way out of it (return or exception), so nothing keeps acting "as during
// generation" after a failed run. A generator's own run names its export context too; a
// scope without one leaves the export context as it was.
class TMlrRunningGeneratorScope {
public:
    explicit TMlrRunningGeneratorScope(IMlrRunningGenerator& aGenerator);
    TMlrRunningGeneratorScope(IMlrRunningGenerator& aGenerator, IMlrExportContext& anExport);
    ~TMlrRunningGeneratorScope();
    TMlrRunningGeneratorScope(const TMlrRunningGeneratorScope&) = delete;
    TMlrRunningGeneratorScope& operator=(const TMlrRunningGeneratorScope&) = delete;

private:
    IMlrRunningGenerator* FPrevious;
    IMlrExportContext* FPreviousExport;
};

// What copying and pasting topics needs of the editor and the clipboard: the editor library
// fills it at start-up.
struct TMlrTopicCopySeams {
    // Puts the payload on the clipboard under TopicClipboardFormat(), replacing what is there.
    std::function<void(const QByteArray& aPayload)> setClipboard;
    // The clipboard's payload of that format; nullopt when there is none.
    std::function<std::optional<QByteArray>()> clipboard;
    // A topic content saved again with its pictures' bytes, for another project; raises
    // when the content can't be read.
    std::function<QByteArray(const QByteArray& aContent)> contentForCopy;
    // Raises when a content can't be read (an empty one can).
    std::function<void(const QByteArray& aContent)> checkContent;
    // Loads a content (empty: an empty document), points its topic links at the new ids,
    // makes library items of its pictures and stores it as the topic's pending content.
    std::function<void(const QString& aTopicId, const QByteArray& aContent, const std::map<QString, QString>& aOldIdsToNewIds)>
        pasteContent;
};

struct TMlrContentSeams {
    TMlrTopicCopySeams topicCopy;
};
TMlrContentSeams& ContentSeams();
