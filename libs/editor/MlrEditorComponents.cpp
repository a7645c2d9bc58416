/*
 * Brings outside content into the editor in two ways: HTML is read and inserted at a text cursor,
 * and word processor files are turned into RTF by running soffice. The HTML import can split its
 * work, reading through a shared runner and inserting afterwards in the calling function. The
 * converter can work ahead on many files at once; the results wait in FAhead until ImportRtf takes
 * them, and files without one are converted on demand.
 */
#include "libs/editor/MlrEditorComponents.h"

#include "libs/common/MlrOffice.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/richtext/RichHtmlReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>

// Returned by reference so that a caller can install the functions. While either one is empty,
// Import reads and inserts in one step.
TMlrHtmlReadRunner& MlrHtmlReadRunner()
{
    static TMlrHtmlReadRunner runner;
    return runner;
}

bool TMlrHtmlViewImporter::Import(const QByteArray& aHtml, QTextCursor& aCursor, mlr::richtext::RichStyle& aStyle,
                                  const mlr::richtext::RichHooks& aHooks, const QString& aBaseFolder)
{
    mlr::richtext::HtmlReadOptions options;
    options.baseFolder = aBaseFolder;
    // A copy, so the functions tested here are the ones used below even if a hook replaces the
    // shared runner.
    const TMlrHtmlReadRunner runner = MlrHtmlReadRunner();
    if (!runner.Run || !runner.OnCallingThread) {
        mlr::richtext::HtmlReader reader(aHooks, options);
        const bool ok = reader.Insert(aHtml, aCursor, aStyle);
        FError = ok ? QString() : reader.Error();
        return ok;
    }
    // The hooks the reader calls, each run where the document lives.
    mlr::richtext::RichHooks hooks = aHooks;
    const auto back = runner.OnCallingThread;
    if (const auto link = aHooks.readHyperlink)
        hooks.readHyperlink = [link, back](mlr::richtext::RichHyperlinkRead& aLink) { back([&] { link(aLink); }); };
    if (const auto local = aHooks.localFile)
        hooks.localFile = [local, back](const QString& aSrc, const QString& aFolder) {
            // The answer comes back through a local, so OnCallingThread must not return before it
            // has run the function.
            QString file;
            back([&] { file = local(aSrc, aFolder); });
            return file;
        };
    std::optional<mlr::richtext::HtmlReadPage> page;
    QString error;
    // The reading works on a copy; aStyle itself is handed over only at the insertion, so a failed
    // read leaves it as it was.
    const mlr::richtext::RichStyle style = aStyle;
    // The job captures locals by reference and its results are used right after, so Run has to
    // finish it before returning. If no page was made, nothing is inserted.
    runner.Run([&](const std::atomic<bool>& aStop) {
        options.stop = &aStop;
        mlr::richtext::HtmlReader reader(hooks, options);
        page = reader.Read(aHtml, style);
        error = reader.Error();
    });
    if (!page) {
        FError = error;
        return false;
    }
    mlr::richtext::HtmlReader::Insert(*page, aCursor, aStyle);
    FError.clear();
    return true;
}

// ---------------------------------------------------------------------------------------

TMlrOfficeConverter::TMlrOfficeConverter(const QString& aProgram)
    : FProgram(aProgram.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("soffice")) : aProgram)
{
    // Without a program no converter is added. While the list is empty, ConvertAhead does nothing
    // and ImportRtf refuses every index.
    if (!FProgram.isEmpty())
        FImportConverters.push_back({QStringLiteral("LibreOffice"),
                                     QStringLiteral("Word processor documents (*.doc;*.docx;*.odt;*.wpd;*.wps)")});
}

TMlrOfficeConverter::~TMlrOfficeConverter() = default;

// Converts all the files in one soffice process. True means only that it finished with exit code
// 0, not that each file has its RTF, so callers still check the output per file.
bool TMlrOfficeConverter::Run(const QStringList& aFiles, const QString& anOutput, const std::atomic<bool>* aStop)
{
    if (!QDir().mkpath(anOutput)) {
        FLastError = QStringLiteral("the conversion folder can't be made");
        return false;
    }
    QStringList args{QStringLiteral("--convert-to"), QStringLiteral("rtf"), QStringLiteral("--outdir"), anOutput};
    for (const QString& file : aFiles)
        args << QFileInfo(file).absoluteFilePath();
    ++FRuns;
    // The time allowed grows with the number of files up to 100: with TimeoutMs at 60000, 3 files
    // get 180 s, and 250 files get no more than 100 would.
    const int timeout = TimeoutMs * static_cast<int>(std::min<qsizetype>(aFiles.size(), 100));
    const mlr::TOfficeRun run = mlr::RunOffice(FProgram, args, timeout, aStop);
    if (!run.started) {
        FLastError = QStringLiteral("soffice didn't start: ") + run.error;
        return false;
    }
    if (run.stopped || !run.finished) {
        FLastError = run.stopped ? QStringLiteral("the conversion was stopped")
                                 : QStringLiteral("soffice didn't finish within %1 s and was stopped").arg(timeout / 1000.0);
        return false;
    }
    if (run.exitCode != 0) {
        // The output is filled in last, so a percent sign and digit in soffice's own text is not
        // taken for a place marker.
        FLastError = QStringLiteral("soffice failed (exit code %1): %2")
                         .arg(run.exitCode)
                         .arg(QString::fromLocal8Bit(run.output).trimmed());
        return false;
    }
    return true;
}

namespace {

// A folder of one soffice run's output alone, removed after it was read.
struct OutputFolder {
    // Only the name is made here; Run creates the folder. The unique id keeps runs apart, and the
    // destructor clears the folder on every way out, failures included.
    QString path =
        QDir(mlr::GetVolatileTempFolder()).filePath(QStringLiteral("office-out-") + QUuid::createUuid().toString(QUuid::Id128));
    ~OutputFolder() { QDir(path).removeRecursively(); }
};

// The RTF soffice wrote for the file into a folder of that run alone.
QByteArray ConvertedRtf(const QString& anOutput, const QString& aFile)
{
    // Only the last suffix is replaced: "a.b.docx" is looked for as "a.b.rtf". A missing or
    // unreadable file gives empty bytes, which the callers treat as not converted.
    QFile in(QDir(anOutput).filePath(QFileInfo(aFile).completeBaseName() + QStringLiteral(".rtf")));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

} // namespace

void TMlrOfficeConverter::ConvertAhead(const QStringList& aFiles, const std::atomic<bool>* aStop)
{
    if (FImportConverters.empty())
        return;
    // soffice names each output after its file: files of one name go to separate runs.
    QStringList left;
    // Absolute paths are the keys of FAhead, so a file listed twice, or already waiting there, is
    // not converted again.
    for (const QString& file : aFiles)
        if (QFileInfo(file).isFile() && !FAhead.count(QFileInfo(file).absoluteFilePath()) &&
            !left.contains(QFileInfo(file).absoluteFilePath()))
            left << QFileInfo(file).absoluteFilePath();
    while (!left.isEmpty() && !(aStop && *aStop)) {
        // The first file of each base name runs now and the others wait: a/x.doc, b/x.doc and
        // c/y.doc give a run of a/x.doc with c/y.doc, then one of b/x.doc. Each pass takes at
        // least one file, so the loop ends.
        QStringList run, later, names;
        for (const QString& file : left) {
            const QString name = QFileInfo(file).completeBaseName();
            (names.contains(name) ? later : run) << file;
            names << name;
        }
        const OutputFolder output;
        const QString& folder = output.path;
        // Files of a failed run are not tried again here; ImportRtf converts them singly when
        // asked.
        if (Run(run, folder, aStop))
            for (const QString& file : run) {
                const QByteArray rtf = ConvertedRtf(folder, file);
                if (!rtf.isEmpty())
                    FAhead[file] = rtf;
            }
        left = later;
    }
    // Failures ahead are not reported, since ImportRtf sets its own error if the file fails again.
    FLastError.clear();
}

bool TMlrOfficeConverter::ImportRtf(int anIndex, const QString& aFileName, QByteArray& aRtf)
{
    FLastError.clear();
    aRtf.clear();
    if (anIndex < 0 || anIndex >= static_cast<int>(FImportConverters.size())) {
        FLastError = QStringLiteral("no such converter");
        return false;
    }
    if (!QFileInfo(aFileName).isFile()) {
        FLastError = QStringLiteral("the file doesn't exist");
        return false;
    }
    // A prepared result serves one import and is then removed; importing the file again starts
    // soffice.
    if (const auto ahead = FAhead.find(QFileInfo(aFileName).absoluteFilePath()); ahead != FAhead.end()) {
        aRtf = ahead->second;
        FAhead.erase(ahead);
        return true;
    }
    const OutputFolder output;
    const QString& folder = output.path;
    // No stop flag is passed, so the timeout is what limits this run. On failure Run has already
    // set FLastError.
    if (!Run({aFileName}, folder))
        return false;
    aRtf = ConvertedRtf(folder, aFileName);
    if (aRtf.isEmpty()) {
        FLastError = QStringLiteral("soffice wrote no RTF");
        return false;
    }
    return true;
}
