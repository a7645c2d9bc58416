#pragma once
// The shared components the editor services use and don't own: the project's style set,
// the HTML importer and the office converter. The action module holds them and publishes
// them here for its lifetime; without it (a test, a tool) the operations that need one
// skip that step.

#include "libs/platform/richtext/RichHooks.h"
#include "libs/platform/richtext/RichStyle.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <vector>

class QTextCursor;

// Where an HTML import reads its page: by default at once, on the calling thread. A long
// operation (the import run) sets Run to read on a worker while the calling thread stays
// responsive (Run hands the reader the stop flag and returns once it has read), and
// OnCallingThread to run the document's hooks (links, local files), which reach the
// project, back on the calling thread; it clears both when it ends.
struct TMlrHtmlReadRunner {
    std::function<void(const std::function<void(const std::atomic<bool>& aStop)>& aRead)> Run;
    std::function<void(const std::function<void()>& aCall)> OnCallingThread;
};
TMlrHtmlReadRunner& MlrHtmlReadRunner();

// HTML import into rich text: the page read into a scratch document and inserted at the
// cursor when complete, its styles merged into the target's.
class TMlrHtmlViewImporter {
public:
    // False, the document unchanged and Error() saying why, when the page can't be read.
    bool Import(const QByteArray& aHtml, QTextCursor& aCursor, mlr::richtext::RichStyle& aStyle,
                const mlr::richtext::RichHooks& aHooks, const QString& aBaseFolder);
    const QString& Error() const { return FError; }

private:
    QString FError;
};

// One import converter: its name and its filter text ("Word documents (*.doc;*.docx)").
struct TMlrOfficeImportConverter {
    QString Name;
    QString Filter;
};

// The word-processor documents the program can read through LibreOffice: with "soffice"
// found on the PATH, one import converter for doc, docx, odt, wpd and wps (HTML import and
// export converters are never listed); without it none, and such files go in as text.
//
// A conversion runs soffice headless with an argument list and the program's kept profile
// (libs/common/MlrOffice.h: a LibreOffice already running with it takes the request) into
// an output folder of its own, whose RTF alone is read back. It is killed after TimeoutMs a
// file and then counts as failed.
class TMlrOfficeConverter {
public:
    // The program to run; empty looks "soffice" up on the PATH.
    explicit TMlrOfficeConverter(const QString& aProgram = QString());
    ~TMlrOfficeConverter();
    TMlrOfficeConverter(const TMlrOfficeConverter&) = delete;
    TMlrOfficeConverter& operator=(const TMlrOfficeConverter&) = delete;

    // Converts the files to RTF ahead of their ImportRtf, in one soffice run for files whose
    // names differ (another run for each further file of a name already taken), so that an
    // import of many Word documents starts LibreOffice once. A file it couldn't convert is
    // converted alone by its ImportRtf, which then says why. Setting aStop kills soffice.
    void ConvertAhead(const QStringList& aFiles, const std::atomic<bool>* aStop = nullptr);
    // How many times soffice was started.
    int Runs() const { return FRuns; }

    const std::vector<TMlrOfficeImportConverter>& ImportConverters() const { return FImportConverters; }
    // Converts a file to RTF with converter anIndex; false (LastError() saying why) when it
    // failed, timed out or wrote no RTF.
    bool ImportRtf(int anIndex, const QString& aFileName, QByteArray& aRtf);
    const QString& LastError() const { return FLastError; }
    const QString& Program() const { return FProgram; }

    int TimeoutMs = 120000;
    const bool ExcludeHTMLImportConverter = true;
    const bool ExcludeHTMLExportConverter = true;
    const bool ExtensionsInFilter = true;

private:
    // Runs soffice over the files into anOutput; false with FLastError set.
    bool Run(const QStringList& aFiles, const QString& anOutput, const std::atomic<bool>* aStop = nullptr);
    QString FProgram;
    std::vector<TMlrOfficeImportConverter> FImportConverters;
    QString FLastError;
    int FRuns = 0;
    std::map<QString, QByteArray> FAhead; // converted ahead, by absolute path
};

struct TMlrEditorComponents {
    mlr::richtext::RichStyle* RVStyleTemplates = nullptr;
    TMlrHtmlViewImporter* RVHTMLViewImporter = nullptr;
    TMlrOfficeConverter* RVOfficeConverter = nullptr;
};

// The components of the action module, null while it doesn't exist.
extern TMlrEditorComponents* MlrEditorComponents;
