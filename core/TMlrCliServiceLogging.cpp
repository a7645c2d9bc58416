/*
 * Sends log lines to the console and, once InitLogging has opened one, to a log file. Log builds
 * the formatted line and decides whether the console may show it; LogRaw writes to both targets
 * and WriteToFile to the file alone. The silent and verbose options are asked again at each call,
 * so a change takes effect at once.
 */
#include "core/TMlrCliServiceLogging.h"
#include "core/IMlrCliOptions.h"
#include "core/IMlrCliServiceConsole.h"
#include "core/common/MlrException.h"
#include "platform/container/MlrContainer.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>

TMlrCliServiceLogging::TMlrCliServiceLogging(std::shared_ptr<IMlrCliOptionsGlobal> optionGlobal,
                                             std::shared_ptr<IMlrCliServiceConsole> console)
    : FOptionGlobal(std::move(optionGlobal)), FSvcConsole(std::move(console))
{
}

QString TMlrCliServiceLogging::LevelPrefix(TMlrCliServiceLoggingLevel level)
{
    switch (level) {
    case llVerbose: return QStringLiteral("...");
    case llInfo: return QStringLiteral("(i)");
    case llWarning: return QStringLiteral("/!\\");
    case llError: return QStringLiteral("[X]");
    }
    return {};
}

uint8_t TMlrCliServiceLogging::LevelColor(TMlrCliServiceLoggingLevel level)
{
    switch (level) {
    case llVerbose: return ccWhite;
    case llInfo: return ccCyan;
    case llWarning: return ccYellow;
    case llError: return ccLightRed;
    }
    return ccLightGray;
}

void TMlrCliServiceLogging::InitLogging()
{
    // A blank path means no log file: the writer stays null and WriteToFile drops its text.
    const QString path = FOptionGlobal->GetLogFilePath().trimmed();
    if (path.isEmpty())
        return;
    auto file = std::make_unique<QFile>(path);
    // Cleared first so that a code left by an earlier call isn't reported as the reason.
    errno = 0;
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        // QFile's own text is vague; the system's reason is what a user can act on.
        const int err = errno;
        QString reason = err ? QString::fromLocal8Bit(std::strerror(err)) : file->errorString();
        if (QFileInfo(path).isDir())
            reason = QStringLiteral("Is a directory");
        throw mlr::EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(QFileInfo(path).absoluteFilePath(), reason));
    }
    // The byte-order mark goes into an empty file only; when appending to an older log it would
    // land in the middle of the text.
    if (file->size() == 0) {
        file->write("\xEF\xBB\xBF");
        file->flush();
    }
    // Stored only after a successful open, so an exception leaves the previous writer in place.
    FLogFileWriter = std::move(file);
}

void TMlrCliServiceLogging::WriteToFile(const QString& text)
{
    if (!FLogFileWriter)
        return;
    // Lines in the file end in CR LF, line breaks inside a text as well.
    QString t = text;
    // CR LF is reduced to LF first, or the next step would turn it into CR CR LF. The text "a\nb"
    // ends up as "a\r\nb\r\n".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    FLogFileWriter->write((t + QStringLiteral("\r\n")).toUtf8());
    FLogFileWriter->flush();
}

void TMlrCliServiceLogging::LogRaw(const QString& value)
{
    if (!FOptionGlobal->GetIsVerySilent())
        FSvcConsole->WriteLn(value);
    WriteToFile(value);
}

void TMlrCliServiceLogging::Log(const QString& value, TMlrCliServiceLoggingLevel level, const QString& service)
{
    // Log("Done", llInfo, "build") gives "(i) [BUILD] - Done". The three texts are filled in by
    // one arg call, so a "%1" inside a message stays as it is.
    const QString line = QStringLiteral("%1 [%2] - %3").arg(LevelPrefix(level), service.toUpper(), value);
    const bool shown = !FOptionGlobal->GetIsVerySilent() && (FOptionGlobal->GetIsVerbose() || level != llVerbose);
    if (shown) {
        FSvcConsole->SetTextColor(LevelColor(level));
        LogRaw(line);
        FSvcConsole->ResetColors();
    } else {
        // Goes straight to the file, because LogRaw would print a verbose line whenever the run
        // isn't very silent.
        WriteToFile(line);
    }
}

void TMlrCliServiceLogging::LogVerbose(const QString& value, const QString& service)
{
    // Without the verbose option the line is dropped for the file too, unlike a direct Log call
    // with llVerbose.
    if (FOptionGlobal->GetIsVerbose())
        Log(value, llVerbose, service);
}

void TMlrCliServiceLogging::WaitForUserInput()
{
    if (!FOptionGlobal->GetIsSilent())
        FSvcConsole->Pause(QString());
}

void RegisterMlrCliServiceLogging(mlr::di::Container& c)
{
    c.RegisterType<IMlrCliServiceLogging>(mlr::di::Lifetime::Singleton, [](mlr::di::Container& c) {
        return std::make_shared<TMlrCliServiceLogging>(c.Resolve<IMlrCliOptionsGlobal>(), c.Resolve<IMlrCliServiceConsole>());
    });
}
