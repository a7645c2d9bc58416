// mlr5srv: the project server host. See MlrServerHost.h and the README.
#include "app/mlr5srv/MlrServerHost.h"
#include "app/mlr5srv/MlrServerSettings.h"

#include "libs/common/MlrException.h"
#include "libs/common/MlrUtils.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// The default address and port are repeated here from ServerSettings and must be changed with
// them.
const char* const kUsage =
    "Usage: mlr5srv [options]\n"
    "\n"
    "Serves the projects of one folder to Manulore clients over TLS.\n"
    "\n"
    "Options:\n"
    "  -config=FILE         the host's settings file (default: $XDG_CONFIG_HOME/Orvane Software/Manulore/mlr5srv.ini)\n"
    "  -listen=ADDRESS:PORT where to serve (default: the settings' Address and Port, else 127.0.0.1:8095;\n"
    "                       port 0 takes a free port, printed on the first line of output)\n"
    "  -set-credentials     read the accepted user name and password from standard input (one line each),\n"
    "                       store the user name and a salted hash of the password, and exit\n"
    "  -h, -help            show this text\n"
    "\n"
    "The settings file's [Server] section names ProjectsFolder, Certificate and Key (PEM files).\n"
    "Exit code 0: served until stopped, credentials stored or help shown; 1: invalid command line or start-up failure.\n";

// Returns the exit code 1, so callers can write "return Fail(...)". The usage text is added for
// command line mistakes only, not for start-up failures.
int Fail(const QString& message, bool usage)
{
    QTextStream err(stderr);
    err << "mlr5srv: " << message << "\n";
    if (usage)
        err << "\n" << kUsage;
    return 1;
}

// Prompts only at a terminal, and on stderr, so piped input works silently and standard output
// stays free for results. At the end of the input the line is empty, which main refuses.
QString ReadLine(const char* prompt, bool secret)
{
    const bool tty = ::isatty(STDIN_FILENO);
    termios old{};
    if (tty) {
        std::fputs(prompt, stderr);
        if (secret && ::tcgetattr(STDIN_FILENO, &old) == 0) {
            termios quiet = old;
            // Clears only ECHO and leaves line editing on; the saved modes are put back after the
            // line is read.
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        }
    }
    // One stream for every line: a stream reads ahead.
    static QTextStream in(stdin);
    QString line = in.readLine();
    if (tty && secret) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
        // The Enter typed with echo off moved no cursor, so the line is ended here.
        std::fputs("\n", stderr);
    }
    return line;
}

void Quit(int)
{
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString configFile = mlr::srv::DefaultSettingsFile();
    QString listen;
    bool setCredentials = false;
    for (int i = 1; i < argc; ++i) {
        QString arg = QString::fromLocal8Bit(argv[i]);
        if (!arg.startsWith(QLatin1Char('-')))
            return Fail(QStringLiteral("Unknown argument \"%1\"").arg(arg), true);
        // One or two dashes mean the same. Everything after the first "=" is the value, so
        // "--config=a=b" gives the name "config" and the value "a=b".
        arg.remove(0, arg.startsWith(QLatin1String("--")) ? 2 : 1);
        const QString name = arg.section(QLatin1Char('='), 0, 0).toLower();
        const bool hasValue = arg.contains(QLatin1Char('='));
        const QString value = arg.section(QLatin1Char('='), 1);
        // Takes effect as soon as it is reached: later arguments are not looked at, but an invalid
        // one before it has already failed.
        if (name == QLatin1String("h") || name == QLatin1String("help")) {
            QTextStream(stdout) << kUsage;
            return 0;
        }
        if (name == QLatin1String("set-credentials") && !hasValue)
            setCredentials = true;
        else if (name == QLatin1String("config") && hasValue && !value.isEmpty())
            configFile = value;
        else if (name == QLatin1String("listen") && hasValue && !value.isEmpty())
            listen = value;
        else
            return Fail(QStringLiteral("Invalid option \"%1\"").arg(QString::fromLocal8Bit(argv[i])), true);
    }
    try {
        // Comes before the settings are read, so credentials can be stored while no settings file
        // exists yet. A -listen option has no effect here.
        if (setCredentials) {
            const QString user = ReadLine("User name: ", false).trimmed();
            // Unlike the user name, the password is not trimmed: spaces around it are part of it.
            const QString password = ReadLine("Password: ", true);
            if (user.isEmpty() || password.isEmpty())
                return Fail(QStringLiteral("A user name and a password are both needed"), false);
            mlr::srv::StoreCredentials(configFile, user, password);
            QTextStream(stdout) << "Credentials stored in " << configFile << "\n";
            return 0;
        }
        const mlr::srv::ServerSettings settings = mlr::srv::ReadServerSettings(configFile);
        if (!settings.HasCredentials())
            return Fail(QStringLiteral("No credentials are set in \"%1\": run mlr5srv -set-credentials first").arg(configFile), false);
        // May be null if the settings hold no valid address. That is checked only after -listen
        // had its chance to replace it, so a bad address in the file doesn't matter when the
        // option gives a good one.
        QHostAddress address(settings.address);
        quint16 port = settings.port;
        if (!listen.isEmpty()) {
            bool ok = false;
            // The last colon splits address and port, which lets IPv6 through: "::1:8095" has it
            // at index 3, giving "::1" and 8095. No colon (-1) and an empty address (0) are both
            // refused.
            const int colon = listen.lastIndexOf(QLatin1Char(':'));
            const uint p = listen.mid(colon + 1).toUInt(&ok);
            if (colon <= 0 || !ok || p > 65535 || !address.setAddress(listen.left(colon)))
                return Fail(QStringLiteral("Invalid address \"%1\" (ADDRESS:PORT expected)").arg(listen), true);
            port = static_cast<quint16>(p);
        }
        if (address.isNull())
            return Fail(QStringLiteral("Invalid address \"%1\" in the settings").arg(settings.address), false);
        // Declared before the host, whose log function holds a reference to it, so it is destroyed
        // after the host.
        QTextStream err(stderr);
        mlr::srv::MlrServerHost host(settings, mlr::GetProgramFolder() + QStringLiteral("libmlr5lsvr.so"),
                                     [&err](const QString& line) { err << "mlr5srv: " << line << Qt::endl; });
        host.Listen(address, port);
        // Printed once Listen has succeeded, so ServingPort names the real port even if 0 was
        // asked for. Qt::endl flushes, so a program reading the output gets the line at once.
        QTextStream(stdout) << "mlr5srv: serving " << settings.projectsFolder << " on " << address.toString() << ":"
                            << host.ServingPort() << Qt::endl;
        std::signal(SIGINT, Quit);
        std::signal(SIGTERM, Quit);
        // Runs the event loop that serves the clients; after a quit it returns 0, the exit code
        // for "served until stopped".
        return app.exec();
    } catch (const std::exception& e) {
        // Settings that can't be read, credentials that can't be stored and a host that can't
        // serve all end here with their reason and exit code 1.
        return Fail(mlr::ExceptionMessage(e), false);
    }
}
