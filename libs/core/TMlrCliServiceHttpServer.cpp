/*
 * Serves the files of one base folder over a loopback HTTP server and builds its own pages for
 * missing files and errors. The server calls HandleRequest for a request, LocalFile maps the path
 * to a file inside the folder, and ContentTypeFor names its type. A found file is answered by its
 * path, the other answers by a body made here. Folder and port are meant to be set before Start,
 * because requests read the folder while the server runs.
 */
#include "libs/core/TMlrCliServiceHttpServer.h"
#include "libs/core/MlrStrings.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/http/LoopbackServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace {

// Looked up at each call under this fixed context, so a translation installed later still takes
// effect.
QString Tr(const char* text)
{
    return QCoreApplication::translate("TMlrCliServiceHttpServer", text);
}

const char kStyle[] =
    "<style>"
    "html,body{font-family:\"Helvetica Neue\",\"Segoe UI\",\"Oxygen\",\"Ubuntu\",\"Cantarell\",\"Open Sans\",sans-serif;"
    "font-weight:300;margin:0;padding:0}"
    "body{display:flex;flex-direction:column;min-height:100vh;line-height:1.5}"
    "h1{font-size:72px;font-weight:300}"
    "h2{font-size:54px;font-weight:300}"
    "h3{font-size:22px;font-weight:400}"
    "a{color:#246500;text-decoration:none}"
    "a:hover{text-decoration:underline}"
    "ul{list-style-type:square}"
    "header{background:#24292e;padding:0 4em}"
    "header h1{color:#fff}"
    "article{flex:1}"
    "article .content{max-width:75%;padding:0 4em}"
    "footer{background:#eee;padding:0 4em}"
    "</style>";

// The slash is added so that only whole folder names match: with root "/srv/web",
// "/srv/web/a.html" is inside but "/srv/website" is not. A root of "/" already ends in one and
// must not become "//". Both paths have to be cleaned beforehand, as ".." isn't resolved here.
bool IsInside(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace

TMlrCliServiceHttpServer::TMlrCliServiceHttpServer(std::shared_ptr<IMlrCliServiceDebugLogging> debugLogging,
                                                   std::function<QString()> footer)
    : FDebugLogging(std::move(debugLogging)), FFooter(std::move(footer)),
      FBasePath(QCoreApplication::applicationDirPath())
{
    // A server that can't be created is logged, not raised. FServer then stays null, IsActive
    // gives false and Start raises. The handler captures this, so the object must stay alive while
    // the server runs.
    try {
        FServer = std::make_unique<mlr::http::LoopbackServer>(
            [this](const mlr::http::Request& request, mlr::http::Response& response) {
                HandleRequest(request, response);
            });
    } catch (const std::exception& e) {
        if (FDebugLogging)
            FDebugLogging->LogException(e, QStringLiteral("TMlrCliServiceHttpServer.Create TIdHTTPServer"));
    }
}

TMlrCliServiceHttpServer::~TMlrCliServiceHttpServer()
{
    // Ends the serving before the fields that the handler uses are destroyed.
    Stop();
}

bool TMlrCliServiceHttpServer::IsActive() const
{
    return FServer && FServer->IsListening();
}

void TMlrCliServiceHttpServer::SetBasePath(const QString& folder)
{
    FBasePath = folder;
    // "/srv/web//" becomes "/srv/web", while the size check keeps "/" from becoming empty.
    while (FBasePath.size() > 1 && FBasePath.endsWith(QLatin1Char('/')))
        FBasePath.chop(1);
}

void TMlrCliServiceHttpServer::SetPort(int port)
{
    // Only Start reads the port, so a change while the server runs waits for the next Start.
    FPort = port;
}

void TMlrCliServiceHttpServer::Start()
{
    if (!FServer)
        throw mlr::EMlrHttpServerException(QStringLiteral("The HTTP server could not be created."));
    // Failures of the server are turned into one exception type, the same one raised above for a
    // missing server.
    try {
        FServer->Start(FPort);
    } catch (const std::exception& e) {
        throw mlr::EMlrHttpServerException(QString::fromUtf8(e.what()));
    }
}

void TMlrCliServiceHttpServer::Stop()
{
    if (FServer)
        FServer->Stop();
}

QString TMlrCliServiceHttpServer::LocalFile(const std::string& requestPath, bool* isFolder) const
{
    if (isFolder)
        *isFolder = false;
    // Every request path starts with "/"; anything else names nothing.
    if (requestPath.find('\0') != std::string::npos || requestPath.empty() || requestPath.front() != '/')
        return QString();
    // The root is made canonical too, since it is compared with canonical paths below; a base
    // folder reached through a link would otherwise refuse its own files. The result is empty when
    // the folder doesn't exist.
    const QString root = QFileInfo(FBasePath).canonicalFilePath();
    if (root.isEmpty())
        return QString();
    // cleanPath resolves ".." in the text itself: with root "/srv/web", "/../x" becomes "/srv/x"
    // and is refused before the disk is asked about it.
    const QString wanted = QDir::cleanPath(root + QLatin1Char('/') + QString::fromUtf8(requestPath));
    if (!IsInside(wanted, root))
        return QString();
    // Canonical form resolves symbolic links: a link inside pointing outside is refused.
    const QFileInfo info(wanted);
    // Also empty for a path that doesn't exist, so missing files end here.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !IsInside(canonical, root))
        return QString();
    if (QFileInfo(canonical).isDir() && isFolder) {
        // A folder stands for its index page, which must itself lie inside.
        const QString index = QFileInfo(canonical + QStringLiteral("/index.html")).canonicalFilePath();
        // isFolder is set only after this check, so a folder without an index page is answered as
        // not found and not redirected.
        if (index.isEmpty() || !IsInside(index, root) || !QFileInfo(index).isFile())
            return QString();
        *isFolder = true;
        return index;
    }
    if (!QFileInfo(canonical).isFile())
        return QString();
    return canonical;
}

QByteArray TMlrCliServiceHttpServer::ContentTypeFor(const QString& fileName, const QByteArray& head)
{
    // The type comes from the name alone, without opening the file. JSON is settled by its suffix
    // and leaves below without a charset, as it isn't among the text types.
    static const QMimeDatabase mimeDatabase;
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    QString type = suffix == QLatin1String("json")
                       ? QStringLiteral("application/json")
                       : mimeDatabase.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    const bool html = type == QLatin1String("text/html");
    const bool text = html || type == QLatin1String("text/css") || type == QLatin1String("text/plain")
                      || type == QLatin1String("text/javascript") || type == QLatin1String("application/javascript");
    if (!text)
        return type.toUtf8();
    QByteArray charset = "utf-8";
    if (html) {
        static const QRegularExpression meta(
            QStringLiteral("<meta\\b[^>]*?charset\\s*=\\s*[\"']?([A-Za-z0-9._:-]+)"),
            QRegularExpression::CaseInsensitiveOption);
        // Latin-1 maps each byte to one character, so the ASCII text of the tag can be found
        // whatever encoding the page uses. A tag with content="text/html; charset=windows-1252"
        // gives "windows-1252".
        const auto match = meta.match(QString::fromLatin1(head));
        if (match.hasMatch())
            charset = match.captured(1).toLatin1();
    }
    return type.toUtf8() + "; charset=" + charset;
}

void TMlrCliServiceHttpServer::HandleRequest(const mlr::http::Request& request, mlr::http::Response& response) const
{
    response.headers.emplace("Server", "0.1");
    response.headers.emplace("Cache-Control", "no-cache");
    try {
        bool folder = false;
        const QString file = LocalFile(request.path, &folder);
        // A folder named without its closing slash is sent there first: the page's relative
        // links are resolved against the folder, not its parent.
        if (folder && !request.path.empty() && request.path.back() != '/') {
            // "/docs" is sent to "/docs/". The path arrives decoded, so it is encoded again for
            // the header, with its slashes kept.
            response.status = 301;
            response.headers.emplace("Location", QUrl::toPercentEncoding(QString::fromStdString(request.path), "/").toStdString() + "/");
            response.contentType = "text/html; charset=utf-8";
            // The link is relative and needs just the last segment: for "/a/docs" it is "docs/",
            // which a browser resolves against "/a/".
            response.body = "<a href=\"" + QUrl::toPercentEncoding(QString::fromStdString(request.path).section(QLatin1Char('/'), -1), "").toStdString() + "/\">Moved</a>";
            return;
        }
        if (!file.isEmpty()) {
            // Opening the file here turns an unreadable one into a 500 answer. Only its first 4096
            // bytes are read, so a charset tag further down isn't seen and utf-8 is sent.
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly))
                throw mlr::EFileError(QStringLiteral("Cannot open file \"%1\".").arg(QFileInfo(file).fileName()));
            response.status = 200;
            response.contentType = ContentTypeFor(file, f.read(4096)).toStdString();
            response.filePath = QFile::encodeName(file).toStdString();
            return;
        }
        response.status = 404;
        response.contentType = "text/html; charset=utf-8";
        response.body = NotFoundPage().toStdString();
    } catch (const std::exception& e) {
        response.status = 500;
        response.contentType = "text/html; charset=utf-8";
        // The failure may come after a path was set; clearing it leaves the error page as the only
        // content.
        response.filePath.clear();
        response.body = ErrorPage(mlr::ExceptionMessage(e)).toStdString();
    }
}

QByteArray TMlrCliServiceHttpServer::NotFoundPage() const
{
    QStringList names = QDir(FBasePath).entryList({QStringLiteral("*.htm"), QStringLiteral("*.html")},
                                                  QDir::Files | QDir::Hidden, QDir::Unsorted);
    // Comparing UTF-8 bytes gives the same order under any locale; "B.html" comes before "a.html".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QString listing;
    if (names.isEmpty())
        listing = QStringLiteral("<p>%1</p>").arg(Tr("No files available."));
    else {
        listing = QStringLiteral("<ul>");
        // Both values go into one arg call. An encoded name such as "a%2Cb.html" contains "%2",
        // which a second, chained arg would replace.
        for (const QString& name : names)
            listing += QStringLiteral("<li><a href=\"%1\">%2</a></li>")
                           .arg(QString::fromLatin1(QUrl::toPercentEncoding(name)), name.toHtmlEscaped());
        listing += QStringLiteral("</ul>");
    }
    const QString body = QStringLiteral("<p>%1: <code>%2</code><br>%3:</p>%4")
                             .arg(Tr("Server's root directory"), FBasePath.toHtmlEscaped(),
                                  Tr("Available HTML files in that directory"), listing);
    return Page(Tr("Error 404: File Not Found..."), Tr("The requested file couldn't be found"), body);
}

QByteArray TMlrCliServiceHttpServer::ErrorPage(const QString& message) const
{
    const QString body = QStringLiteral("<h3>%1:</h3><p>%2</p>").arg(Tr("Error details"), message.toHtmlEscaped());
    return Page(Tr("Error 500: Internal Server Error..."), Tr("An error occurred on the server"), body);
}

// Title, subtitle, body and footer are inserted as HTML without escaping, so callers have to
// escape foreign text first, as ErrorPage does with its message.
QByteArray TMlrCliServiceHttpServer::Page(const QString& title, const QString& subtitle, const QString& body) const
{
    QString page = QStringLiteral("<!DOCTYPE html><html><head><title>%1</title>").arg(Tr("Manulore HTTP Server Error"));
    page += QLatin1String(kStyle);
    page += QStringLiteral("</head><body>");
    page += QStringLiteral("<header><h1>%1</h1></header>").arg(title);
    page += QStringLiteral("<article><div class=\"content\"><h2>%1</h2>%2</div></article>").arg(subtitle, body);
    page += QStringLiteral("<footer id=\"footer\"><p>%1</p></footer>").arg(FFooter ? FFooter() : QString());
    page += QStringLiteral("</body></html>");
    return page.toUtf8();
}

void RegisterMlrCliServiceHttpServer(mlr::di::Container& c)
{
    // Transient, so each resolve gives a server with its own folder and port.
    c.RegisterType<IMlrCliServiceHttpServer>(mlr::di::Lifetime::Transient, [](mlr::di::Container& c) {
        // Read per page: the string system may fill the footer after the server is made.
        return std::make_shared<TMlrCliServiceHttpServer>(c.Resolve<IMlrCliServiceDebugLogging>(),
                                                          [] { return MlrStrings::HttpServerFooter(); });
    });
}
