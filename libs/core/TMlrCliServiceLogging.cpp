#include "libs/core/TMlrCliServiceLogging.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliServiceConsole.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrProjectFiles.h"
#include "libs/common/MlrUtils.h"
#include "libs/platform/console/Terminal.h"
#include "libs/platform/container/MlrContainer.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Why a file that exists can't be a log: only regular files keep appended lines, and a
// pipe without a reader or a device could block the run before its first line.
QString NotRegularReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("Is a directory");
    return QStringLiteral("It is %1, not a regular file").arg(mlr::FileKindName(mode));
}

} // namespace

TMlrCliServiceLogging::TMlrCliServiceLogging(std::shared_ptr<IMlrCliOptionsGlobal> optionGlobal,
                                             std::shared_ptr<IMlrCliServiceConsole> console)
    : FOptionGlobal(std::move(optionGlobal)), FSvcConsole(std::move(console))
{
}

TMlrCliServiceLogging::~TMlrCliServiceLogging()
{
    CloseFile();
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

QString TMlrCliServiceLogging::LineText(const QString& text)
{
    const QString visible = mlr::console::VisibleText(text);
    qsizetype end = visible.size();
    while (end > 0 && visible.at(end - 1) == QLatin1Char('\n'))
        --end;
    QString body = visible.left(end);
    body.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    return body + visible.mid(end);
}

void TMlrCliServiceLogging::InitLogging()
{
    const QString path = FOptionGlobal->GetLogFilePath().trimmed();
    if (path.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    auto refuse = [&absolute](const QString& reason) {
        throw mlr::EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(absolute, reason));
    };
    const QString project = FOptionGlobal->GetProjectPath().trimmed();
    if (!project.isEmpty() && mlr::IsProjectOrCompanionFile(path, project))
        refuse(QStringLiteral("It is the project \"%1\" or one of its files, which the log would destroy")
                   .arg(QFileInfo(project).absoluteFilePath()));

    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        refuse(NotRegularReason(st.st_mode));
    // Non-blocking, so that what was swapped in after the look above can't stall the open
    // (a pipe without a reader fails at once); what was opened is checked again.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        refuse(SystemReason(errno));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const QString reason = NotRegularReason(st.st_mode);
        ::close(fd);
        refuse(reason);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FLogFileWriter = fd;
    FLogFilePath = absolute;
    FLogFileError.clear();
    if (st.st_size == 0)
        WriteAll(QByteArrayLiteral("\xEF\xBB\xBF"));
}

void TMlrCliServiceLogging::CloseFile() noexcept
{
    if (FLogFileWriter >= 0)
        ::close(FLogFileWriter);
    FLogFileWriter = -1;
}

void TMlrCliServiceLogging::WriteAll(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(FLogFileWriter, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A log that silently loses lines (a full disk) would pass for a complete one:
            // the run learns of it, and the lines after it still reach the console.
            const int err = n < 0 ? errno : ENOSPC;
            CloseFile();
            FLogFileError = QStringLiteral("Cannot write to the log file \"%1\": %2").arg(FLogFilePath, SystemReason(err));
            throw mlr::EFileError(FLogFileError);
        }
        p += n;
        left -= n;
    }
}

void TMlrCliServiceLogging::WriteToFile(const QString& text)
{
    if (FLogFileWriter < 0)
        return;
    // Lines in the file end in CR LF, line breaks inside a text as well. Each line goes
    // out in one write, so it is in the file before the call returns.
    QString t = text;
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    WriteAll((t + QStringLiteral("\r\n")).toUtf8());
}

void TMlrCliServiceLogging::Emit(const QString& line, bool toConsole)
{
    const QString text = LineText(line);
    if (toConsole && !FOptionGlobal->GetIsVerySilent())
        FSvcConsole->WriteLn(text);
    WriteToFile(text);
}

void TMlrCliServiceLogging::LogRaw(const QString& value)
{
    Emit(value, true);
}

void TMlrCliServiceLogging::Log(const QString& value, TMlrCliServiceLoggingLevel level, const QString& service)
{
    const bool shown = !FOptionGlobal->GetIsVerySilent() && (FOptionGlobal->GetIsVerbose() || level != llVerbose);
    // A build logs a line for each topic it prepares: one nobody sees nor keeps isn't made.
    if (!shown && FLogFileWriter < 0)
        return;
    const QString line = QStringLiteral("%1 [%2] - %3").arg(LevelPrefix(level), service.toUpper(), value);
    if (!shown) {
        Emit(line, false);
        return;
    }
    FSvcConsole->SetTextColor(LevelColor(level));
    struct Reset {
        IMlrCliServiceConsole& console;
        ~Reset() { console.ResetColors(); }
    } reset{*FSvcConsole};
    Emit(line, true);
}

void TMlrCliServiceLogging::LogVerbose(const QString& value, const QString& service)
{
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
