/*
 * Drives a script editor that works on either a script file or a template's script.
 * StartTemplateEdit selects the second: ModifiedCheck(true) then takes over the name and text, and
 * Save writes nothing. For files, Load and OpenGalleryScript go through ModifiedCheck, which
 * offers to save modified text before it is replaced. Run builds the editor's text first and goes
 * on only when it compiles; both report into one message list, which the script's own output joins
 * through the host's print event.
 */
#include "gui/generation/TMlrScriptEditorPresenter.h"

#include "libs/content/TMlrGeneratorInfo.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceStrings.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/forms/TMlrFileDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace {

const char* const kEmptyName = "The script's name is empty. Please specify a valid unique name for that script.";
const char* const kUsedName = "The script's name is already used by another script. Please specify a valid unique name for that script.";
const char* const kPasName = "The script's name must include \".pas.\" before the extension. For example \"script.pas.html\" is a "
                             "valid script name while \"script.html.pas\" isn't.";
const char* const kFileName = "The script's name contains characters that are not allowed in file names. Please specify a valid "
                              "unique name for that script.";

const char* const kScriptModified = "The current script has been modified. Do you want to save it first ?";

// The template script becomes a file of the template folder under its name.
bool IsPlainFileName(const QString& aName)
{
    return !aName.contains(QLatin1Char('/')) && !aName.contains(QLatin1Char('\\')) && !aName.contains(QChar(0)) &&
           aName != QLatin1String(".") && aName != QLatin1String("..");
}

// A dialog given a folder that doesn't exist starts in the process's current folder: the
// user scripts folder is made on first use, and when it can't be, the dialog starts in the
// nearest folder above it that exists.
QString ScriptsFolderForDialogs(const QString& aFolder)
{
    if (aFolder.isEmpty())
        return aFolder;
    // The result isn't checked, as the loop below finds out whether the folder is there. If only
    // /a exists and /a/b/c can't be made, it climbs to /a.
    QDir().mkpath(aFolder);
    QFileInfo folder(QDir::cleanPath(aFolder));
    while (!folder.isDir() && !folder.isRoot() && folder.absoluteFilePath() != folder.absolutePath())
        folder = QFileInfo(folder.absolutePath());
    return folder.isDir() ? mlr::AddTrailingDelimiter(folder.absoluteFilePath()) : aFolder;
}

} // namespace

TMlrScriptEditorPresenter::TMlrScriptEditorPresenter(IMlrScriptEditorControl& anEditor) : FEditor(anEditor)
{
    auto& c = mlr::di::GlobalContainer();
    FOptionsSettings = c.TryResolve<IMlrCliOptionsSettings>();
    FSvcStrings = c.TryResolve<IMlrCliServiceStrings>();
    FSvcUserNotification = c.TryResolve<IMlrCliServiceUserNotification>();
    // A host of this window's own: every resolve makes a new one.
    FSvcScripter = c.TryResolve<IMlrCliServiceScripter_Pax>();
    FDummyGeneratorInfo = new TMlrGeneratorInfo();
    if (FSvcScripter) {
        FSvcScripter->RegisterAll();
        // The host gets the address of the field, not its value, so the field has to stay in place
        // while scripts run.
        FSvcScripter->SetVariableAddress_GeneratorInfo(&FDummyGeneratorInfo);
        // The handler captures this, so the destructor has to disconnect it. At most one line
        // break is cut: a text ending in two keeps the first.
        FPrintConnection = FSvcScripter->OnPrint().Subscribe([this](QString aText) {
            // printfln and WriteLn end their text with a line break; the list shows lines.
            if (aText.endsWith(QLatin1String("\r\n")))
                aText.chop(2);
            else if (aText.endsWith(QLatin1Char('\n')) || aText.endsWith(QLatin1Char('\r')))
                aText.chop(1);
            AddMessage(aText);
        });
    }
    // Without a notification service the answer is Cancel, so ModifiedCheck refuses and the text
    // stays in the editor.
    AskSave = [this](const QString& aQuestion) {
        return FSvcUserNotification ? FSvcUserNotification->NotifyUser(aQuestion, mtInformation,
                                                                       MlrButton(mbYes) | MlrButton(mbNo) | MlrButton(mbCancel))
                                    : int(mrCancel);
    };
    ShowError = [this](const QString& aMessage) {
        if (FSvcUserNotification)
            FSvcUserNotification->NotifyUser(aMessage, mtError, MlrButton(mbOK));
    };
}

TMlrScriptEditorPresenter::~TMlrScriptEditorPresenter()
{
    // Done before the fields go, so that no print event reaches AddMessage while the object is
    // being taken apart.
    FPrintConnection.Disconnect();
    delete FDummyGeneratorInfo;
    FDummyGeneratorInfo = nullptr;
}

void TMlrScriptEditorPresenter::StartTemplateEdit(const QString& aScriptName, const QString& aScriptContent,
                                                  TScriptEditorCheckUniqueName aCheckUniqueNameMethod)
{
    // None of the methods below switches this back, so after this call Save does nothing and
    // ModifiedCheck takes the template branch.
    FTemplateEditMode = true;
    FTemplateScriptName = aScriptName;
    FTemplateScriptContent = aScriptContent;
    FTemplateCheckUniqueNameMethod = std::move(aCheckUniqueNameMethod);
    FCurrentFileName.clear();
    FEditor.SetText(aScriptContent);
    FEditor.SetCaret(1, 1);
    FEditor.SetUnmodified();
}

void TMlrScriptEditorPresenter::NewScript()
{
    // With no file name the next Save of modified text asks for one. The text is replaced without
    // a question, so a caller who must keep it runs ModifiedCheck first.
    FCurrentFileName.clear();
    FEditor.SetText(QStringLiteral("begin\n  \nend."));
    FEditor.SetCaret(2, 1);
    FEditor.SetUnmodified();
}

// Returns the message for the first rule the trimmed name breaks, or an empty string for a usable
// name. Uniqueness is tested before the form, and only if a check was given: an unused
// "script.pas" passes it but then fails, as ".pas." needs the second dot.
QString TMlrScriptEditorPresenter::NameError(const QString& aScriptName) const
{
    const QString name = aScriptName.trimmed();
    if (name.isEmpty())
        return QLatin1String(kEmptyName);
    if (FTemplateCheckUniqueNameMethod && !FTemplateCheckUniqueNameMethod(name))
        return QLatin1String(kUsedName);
    if (!name.contains(QLatin1String(".pas.")))
        return QLatin1String(kPasName);
    if (!IsPlainFileName(name))
        return QLatin1String(kFileName);
    return QString();
}

// True means the caller may go on and replace or close the text. In template mode leaving without
// OK is always allowed; with OK the name must pass NameError first.
bool TMlrScriptEditorPresenter::ModifiedCheck(bool aClosingWithOk)
{
    if (FTemplateEditMode) {
        if (!aClosingWithOk)
            return true;
        const QString name = NameBoxText ? NameBoxText() : FTemplateScriptName;
        const QString error = NameError(name);
        if (!error.isEmpty()) {
            Error(error);
            return false;
        }
        // Both are stored only after the name has passed, so a refused OK leaves the earlier pair
        // as it was.
        FTemplateScriptName = name.trimmed();
        FTemplateScriptContent = FEditor.Text();
        return true;
    }
    if (!FEditor.Modified())
        return true;
    // What would be lost is the script, not the project (which has its own question).
    const int answer = AskSave ? AskSave(QLatin1String(kScriptModified)) : int(mrCancel);
    if (answer == mrNo)
        return true;
    // Yes goes on only with the script saved: a refused dialog or a failed write would
    // otherwise throw the script away.
    if (answer == mrYes)
        return Save();
    return false;
}

QString TMlrScriptEditorPresenter::MessageLine(const TMlrScriptMessage& aMessage)
{
    const QString where = QStringLiteral("%1(%2, %3): %4").arg(aMessage.module).arg(aMessage.line).arg(aMessage.col).arg(aMessage.msg);
    if (aMessage.kind == llWarning)
        return QStringLiteral("[Warning] ") + where;
    if (aMessage.kind == llError)
        return QStringLiteral("[Error] ") + where;
    return where;
}

QString TMlrScriptEditorPresenter::ModuleName() const
{
    if (!FTemplateEditMode)
        return QString(); // the host's default name
    const QString name = (NameBoxText ? NameBoxText() : FTemplateScriptName).trimmed();
    return name.contains(QLatin1String(".pas.")) ? name : QString();
}

bool TMlrScriptEditorPresenter::Build()
{
    ClearMessages();
    AddMessage(QStringLiteral("[Info] ") + QStringLiteral("Building") + QStringLiteral("..."));
    bool compiled = false;
    try {
        TMlrDataControlsDetached detached;
        // Thrown so that a missing host takes the same way as other failures: logged, shown, and
        // false returned.
        if (!FSvcScripter)
            throw std::runtime_error("The script host is not available.");
        // The text comes from the editor, so unsaved changes are built too.
        FSvcScripter->LoadFromString(FEditor.Text(), ModuleName());
        compiled = FSvcScripter->CompileScript(true);
        if (!compiled) {
            // Fetched only after a failed compile: warnings from a successful one aren't listed.
            const TMlrScriptMessageList messages = FSvcScripter->GetMessagesCompile();
            AddMessage(QStringLiteral("[Error] ") + QStringLiteral("%1 errors occurred while building the Templates").arg(messages.size()));
            AddScriptMessages(messages);
        }
    } catch (const std::exception& e) {
        if (auto log = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
            log->LogException(e, QStringLiteral("TwinScriptEditor.Build"));
        Error(QString::fromUtf8(e.what()));
        compiled = false;
    }
    AddMessage(QStringLiteral("[Info] ") + QStringLiteral("Done") + QStringLiteral("."));
    return compiled;
}

bool TMlrScriptEditorPresenter::Run()
{
    bool ran = false;
    {
        // Spans the build and the run, so the gap between the end of Build's own object and the
        // start of the script is covered as well.
        TMlrDataControlsDetached detached;
        // Build empties the list first and ends with its own "Done", so a run shows that line
        // twice, even after a failed build. True also means that the host exists, so RunScript
        // needs no null check.
        if (Build()) {
            AddMessage(QStringLiteral("[Info] ") + QStringLiteral("Running") + QStringLiteral("..."));
            try {
                ran = FSvcScripter->RunScript(true);
                if (!ran)
                    AddScriptMessages(FSvcScripter->GetMessagesRuntime());
            } catch (const std::exception& e) {
                if (auto log = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
                    log->LogException(e, QStringLiteral("TwinScriptEditor.Run"));
                AddMessage(QStringLiteral("[Error] ") + QString::fromUtf8(e.what()));
            }
        }
    }
    AddMessage(QStringLiteral("[Info] ") + QStringLiteral("Done") + QStringLiteral("."));
    return ran;
}

QString TMlrScriptEditorPresenter::ScriptFilter()
{
    return QStringLiteral("Manulore Script file  (*.pas)|*.pas") + QLatin1Char('|') + QStringLiteral("All Files  (*.*)|*.*");
}

void TMlrScriptEditorPresenter::PrepareDialog(mlr::forms::TMlrFileDialog& aDialog) const
{
    aDialog.DefaultExt = QStringLiteral("pas");
    aDialog.Filter = ScriptFilter();
    aDialog.FilterIndex = 1;
    aDialog.InitialDir = FOptionsSettings ? ScriptsFolderForDialogs(FOptionsSettings->GetScriptsUserPath()) : QString();
    aDialog.FileName.clear();
}

bool TMlrScriptEditorPresenter::Load()
{
    // Asked before the dialog opens, so a Cancel here leaves both the script and its file name
    // alone.
    if (!ModifiedCheck(false))
        return false;
    if (!OpenDialog && !FOwnOpenDialog)
        FOwnOpenDialog = std::make_unique<mlr::forms::TMlrFileDialog>(mlr::forms::TMlrFileDialog::Kind::Open);
    mlr::forms::TMlrFileDialog& dialog = OpenDialog ? *OpenDialog : *FOwnOpenDialog;
    QString chosen;
    {
        mlr::forms::TMlrFileDialogState keep(dialog);
        PrepareDialog(dialog);
        if (!dialog.Execute())
            return false;
        chosen = dialog.FileName;
    }
    return LoadFile(chosen);
}

bool TMlrScriptEditorPresenter::LoadFile(const QString& aPath)
{
    // False for a folder as well as for a missing path. This check and the opening come before the
    // editor is touched, so if either fails the current script and its name stay in place.
    if (!QFileInfo(aPath).isFile()) {
        Error(QStringLiteral("File \"%1\" doesn't exist").arg(aPath));
        return false;
    }
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly)) {
        Error(file.errorString());
        return false;
    }
    const QString text = mlr::DecodeTextFile(file.readAll());
    FEditor.SetText(text);
    FEditor.SetCaret(1, 1);
    FEditor.SetUnmodified();
    FCurrentFileName = aPath;
    return true;
}

bool TMlrScriptEditorPresenter::Save()
{
    // Nothing to write counts as success; an unmodified new script doesn't even open the dialog.
    if (FTemplateEditMode || !FEditor.Modified())
        return true;
    QString target = FCurrentFileName;
    if (target.isEmpty()) {
        if (!SaveDialog && !FOwnSaveDialog)
            FOwnSaveDialog = std::make_unique<mlr::forms::TMlrFileDialog>(mlr::forms::TMlrFileDialog::Kind::Save);
        mlr::forms::TMlrFileDialog& dialog = SaveDialog ? *SaveDialog : *FOwnSaveDialog;
        mlr::forms::TMlrFileDialogState keep(dialog);
        PrepareDialog(dialog);
        if (!dialog.Execute() || dialog.FileName.isEmpty())
            return false;
        target = dialog.FileName;
    }
    // Written beside and renamed into place: a failure leaves the old file whole.
    QSaveFile file(target);
    const QByteArray bytes = FEditor.Text().toUtf8();
    // write may take fewer bytes than asked, so the count is compared. Until commit succeeds the
    // target is untouched, and only then do the file name and the unmodified mark follow.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        Error(QStringLiteral("An error occurred while saving the file: \"%1\"").arg(file.errorString()));
        return false;
    }
    FCurrentFileName = target;
    FEditor.SetUnmodified();
    return true;
}

std::vector<TMlrScriptGalleryEntry> TMlrScriptEditorPresenter::Gallery()
{
    std::vector<TMlrScriptGalleryEntry> entries;
    if (!FOptionsSettings || !FSvcStrings)
        return entries;
    const std::pair<QString, QString> folders[] = {
        {FOptionsSettings->GetScriptsSystemPath(), QStringLiteral("System scripts")},
        {FOptionsSettings->GetScriptsUserPath(), QStringLiteral("User scripts")},
    };
    for (const auto& [folder, caption] : folders) {
        const QDir dir(folder);
        // A missing folder gets no heading; one that exists without scripts gets a heading alone.
        if (folder.isEmpty() || !dir.exists())
            continue;
        entries.push_back({caption, true, nullptr});
        QStringList names = dir.entryList({QStringLiteral("*.pas")}, QDir::Files | QDir::CaseSensitive);
        // Compared by UTF-8 bytes, so the order doesn't depend on the locale: "B.pas" comes before
        // "a.pas".
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
        for (const QString& name : names)
            entries.push_back({name, false, FSvcStrings->GetStringObject(dir.filePath(name))});
    }
    return entries;
}

bool TMlrScriptEditorPresenter::OpenGalleryScript(const QString& aPath)
{
    if (!ModifiedCheck(false))
        return false;
    return LoadFile(aPath);
}

void TMlrScriptEditorPresenter::ClearMessages()
{
    FMessages.clear();
    if (OnMessagesCleared)
        OnMessagesCleared();
}

void TMlrScriptEditorPresenter::AddMessage(const QString& aLine)
{
    // Stored before the callback, so a listener that reads the list finds the new line in it.
    FMessages << aLine;
    if (OnMessageAdded)
        OnMessageAdded(aLine);
}

void TMlrScriptEditorPresenter::AddScriptMessages(const TMlrScriptMessageList& aMessages)
{
    for (const TMlrScriptMessage& m : aMessages)
        AddMessage(MessageLine(m));
}

void TMlrScriptEditorPresenter::Error(const QString& aMessage)
{
    if (ShowError)
        ShowError(aMessage);
}
