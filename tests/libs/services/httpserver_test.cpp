// The preview server, checked from outside with curl and wrk on the loopback address.
#include "libs/core/TMlrCliServiceHttpServer.h"
#include "libs/platform/http/LoopbackServer.h"
#include "tests/libs/services/PictureFixtures.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Starts the preview server on a random loopback port over a small site built for each test, then
// talks to it with curl, wrk and raw sockets. Requests run from Url through Curl into a
// CurlResult, whose status is 0 when no reply came; some tests read that as a refused connection.
// One test calls HandleRequest directly, and the last three check pages, content types and
// defaults without starting a server. The site folder sits inside the temporary folder, with a
// secret file beside it that must not be sent.
void Write(const QString& path, const QByteArray& data)
{
    ASSERT_TRUE(fixtures::WriteFile(path, data)) << path.toStdString();
}

struct CurlResult {
    QByteArray headers;
    QByteArray body;
    int status = 0;
    // The colon is part of the comparison, so "Content" doesn't match "Content-Type". Case is
    // ignored, the first match wins, trimmed drops the carriage return, and a missing header gives
    // an empty value.
    QByteArray Header(const QByteArray& name) const
    {
        for (const QByteArray& line : headers.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ":"))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }
};

// Headers go to a file and the body to stdout, so body bytes can be compared untouched. -g keeps
// curl from reading brackets in a URL as a pattern. Nothing is asserted here, as a failed
// connection is an expected result for some callers.
CurlResult Curl(const QString& url, const QStringList& extra = {})
{
    QTemporaryDir dir;
    const QString headerFile = dir.filePath("headers");
    QStringList args{"-s", "-g", "--max-time", "20", "-D", headerFile, "-o", "-"};
    args << extra << url;
    const auto r = mlrtest::RunProgram("curl", args);
    CurlResult result;
    result.headers = mlrtest::ReadFile(headerFile);
    result.body = r.out;
    // "HTTP/1.1 200 OK" splits at the blanks and part 1 is the code. With no headers the list has
    // one part and the status is 0. With -L the first reply is the one read, not the final page's.
    const QList<QByteArray> first = result.headers.split('\n').value(0).split(' ');
    result.status = first.size() > 1 ? first[1].toInt() : 0;
    return result;
}

class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.isValid());
        root = site.path() + "/site <&\"x\">";
        Write(root + "/index.html", "<html><body>Index</body></html>");
        Write(root + "/B.HTM", "<p>b</p>");
        Write(root + "/a <b>&'x.html", "odd name");
        Write(root + "/sub/page.html", "<html>sub page</html>");
        Write(root + "/sub/deep.htm", "deep");
        Write(root + "/guide/index.html", "<html>guide index</html>");
        QDir().mkpath(root + "/empty");
        QDir().mkpath(root + "/outward");
        QFile::link(site.path() + "/secret.html", root + "/outward/index.html");
        Write(root + "/data.json", "{\"a\":1}");
        Write(root + "/style.css", "body{}");
        Write(root + "/script.js", "var a=1;");
        Write(root + "/notes.txt", "plain");
        Write(root + "/image.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, '\0'));
        Write(root + "/blob.zzqq", "blob");
        // \xe9 is a single windows-1252 byte, not valid UTF-8 here, so the declared charset has to
        // reach the header and the bytes must go out unconverted.
        Write(root + "/latin.html", "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                    "charset=windows-1252\"></head><body>\xe9t\xe9</body></html>");
        Write(root + "/meta5.html", "<html><head><META Charset='ISO-8859-2'></head></html>");
        Write(site.path() + "/secret.html", "outside the site");
        // Three kinds of link: a file outside the root, a file inside it, and a folder link to the
        // root's parent. Just the second may be served.
        QFile::link(site.path() + "/secret.html", root + "/link-out.html");
        QFile::link(root + "/sub/page.html", root + "/link-in.html");
        QFile::link(site.path(), root + "/up");
        server = MakeServer();
        server->SetBasePath(root);
        port = StartOnFreePort(*server);
        ASSERT_GT(port, 0);
    }

    // The footer text comes from a function and is HTML already: the listing shows its italics tag
    // unescaped.
    static std::shared_ptr<TMlrCliServiceHttpServer> MakeServer()
    {
        return std::make_shared<TMlrCliServiceHttpServer>(nullptr, [] { return QStringLiteral("Footer <i>text</i>"); });
    }
    // Tries random high ports until one binds: the raise on a taken port is what lets us.
    static int StartOnFreePort(TMlrCliServiceHttpServer& s)
    {
        // bounded leaves out its upper limit, so ports run from 20000 to 59999. After 50 failed
        // attempts the result is 0, which callers must treat as failure; SetUp does so with
        // ASSERT_GT.
        for (int attempt = 0; attempt < 50; ++attempt) {
            const int candidate = QRandomGenerator::global()->bounded(20000, 60000);
            s.SetPort(candidate);
            try {
                s.Start();
                return candidate;
            } catch (const mlr::EMlrHttpServerException&) {
            }
        }
        return 0;
    }
    // The path goes in last: its own %20 or %3C would otherwise be open to the next arg call as a
    // place marker.
    QString Url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }

    // Declared before server, so it is destroyed after it, and the folder outlives this fixture's
    // hold on the server.
    QTemporaryDir site;
    QString root;
    std::shared_ptr<TMlrCliServiceHttpServer> server;
    int port = 0;
};

TEST_F(HttpServerTest, ServesFilesWithTypesAndHeaders)
{
    // path is what curl sends, file the one whose bytes must come back; they differ for the
    // percent-encoded name and for the link within the site. The charset of an HTML page is taken
    // from its meta element, else utf-8.
    const struct { const char* path; const char* file; const char* type; } cases[] = {
        {"/index.html", "index.html", "text/html; charset=utf-8"},
        {"/sub/page.html", "sub/page.html", "text/html; charset=utf-8"},
        {"/data.json", "data.json", "application/json"},
        {"/style.css", "style.css", "text/css; charset=utf-8"},
        {"/notes.txt", "notes.txt", "text/plain; charset=utf-8"},
        {"/image.png", "image.png", "image/png"},
        {"/blob.zzqq", "blob.zzqq", "application/octet-stream"},
        {"/latin.html", "latin.html", "text/html; charset=windows-1252"},
        {"/meta5.html", "meta5.html", "text/html; charset=ISO-8859-2"},
        {"/a%20%3Cb%3E%26'x.html", "a <b>&'x.html", "text/html; charset=utf-8"},
        {"/link-in.html", "sub/page.html", "text/html; charset=utf-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const CurlResult r = Curl(Url(QString::fromLatin1(c.path)));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.Header("Server"), "0.1");
        EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
        EXPECT_EQ(r.Header("Content-Type"), c.type);
        EXPECT_EQ(r.body, mlrtest::ReadFile(root + "/" + QString::fromUtf8(c.file)));
    }
    // Checked apart because MIME tables differ between text/javascript and application/javascript;
    // endsWith takes both.
    const CurlResult js = Curl(Url("/script.js"));
    EXPECT_TRUE(js.Header("Content-Type").endsWith("javascript; charset=utf-8")) << js.Header("Content-Type").toStdString();
}

TEST_F(HttpServerTest, RootAndMissingFilesGiveTheListing)
{
    // A folder without an index page, with or without the closing slash, gives the same 404 page
    // as a missing file, and the list is the root's, whatever folder was asked for.
    for (const char* path : {"/sub", "/sub/", "/missing.html", "/sub/missing.htm", "/empty/"}) {
        SCOPED_TRACE(path);
        const CurlResult r = Curl(Url(QString::fromLatin1(path)));
        EXPECT_EQ(r.status, 404);
        EXPECT_EQ(r.Header("Server"), "0.1");
        EXPECT_EQ(r.Header("Content-Type"), "text/html; charset=utf-8");
        const QString page = QString::fromUtf8(r.body);
        EXPECT_TRUE(page.startsWith("<!DOCTYPE html><html><head><title>Manulore HTTP Server Error</title><style>"));
        EXPECT_TRUE(page.contains("<header><h1>Error 404: File Not Found...</h1></header>"));
        EXPECT_TRUE(page.contains("<h2>The requested file couldn't be found</h2>"));
        EXPECT_TRUE(page.contains("<p>Server's root directory: <code>" + root.toHtmlEscaped() +
                                  "</code><br>Available HTML files in that directory:</p>"));
        // Byte order, names escaped, hrefs percent-encoded, sub-folders and other types absent.
        EXPECT_TRUE(page.contains("<ul><li><a href=\"B.HTM\">B.HTM</a></li>"
                                  "<li><a href=\"a%20%3Cb%3E%26%27x.html\">a &lt;b&gt;&amp;'x.html</a></li>"
                                  "<li><a href=\"index.html\">index.html</a></li>"))
            << page.toStdString();
        EXPECT_FALSE(page.contains("page.html"));
        EXPECT_FALSE(page.contains("notes.txt"));
        EXPECT_TRUE(page.endsWith("<footer id=\"footer\"><p>Footer <i>text</i></p></footer></body></html>"));
    }
}

TEST_F(HttpServerTest, TheRootAndAFolderServeTheirIndexPage)
{
    // A null body means the body isn't compared, as for the redirect. Without -L curl stops at the
    // 301, so its Location can be seen.
    const struct {
        const char* path;
        int status;
        const char* body;      // empty: the 404 listing
        const char* location;  // the redirect's target
    } cases[] = {
        {"/", 200, "<html><body>Index</body></html>", ""},
        {"/guide/", 200, "<html>guide index</html>", ""},
        {"/guide/index.html", 200, "<html>guide index</html>", ""},
        {"/guide", 301, nullptr, "/guide/"},
        {"/guide/?x=1", 200, "<html>guide index</html>", ""},
        // An index page that leads out of the folder is none.
        {"/outward/", 404, "", ""},
        {"/empty/", 404, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const CurlResult r = Curl(Url(QString::fromLatin1(c.path)));
        EXPECT_EQ(r.status, c.status);
        if (c.body && *c.body)
            EXPECT_EQ(r.body, QByteArray(c.body));
        else if (c.body)
            EXPECT_TRUE(r.body.contains("Error 404: File Not Found")) << r.body.toStdString();
        if (*c.location)
            EXPECT_EQ(r.Header("Location"), QByteArray(c.location));
    }
    // curl follows the redirect to the page.
    EXPECT_EQ(Curl(Url("/guide"), {"-L"}).body, QByteArray("<html>guide index</html>"));
}

// A thousand connections that send nothing and twenty that send a request a byte at a
// time hold the server up no more than their sockets: a real request is answered at once.
TEST_F(HttpServerTest, IdleAndDrippingConnectionsDelayNoRequest)
{
    // Plain sockets, because curl would send a whole request. EXPECT is used as the lambda returns
    // a value; a failed connect is reported but its descriptor still goes into the list.
    auto connectOne = [&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0) << std::strerror(errno);
        return fd;
    };
    std::vector<int> idle, dripping;
    for (int i = 0; i < 1000; ++i)
        idle.push_back(connectOne());
    for (int i = 0; i < 20; ++i)
        dripping.push_back(connectOne());
    // A complete request that is never sent whole: five bytes, "GET /", go out before the rounds
    // and one more in each of the three, eight in all.
    const std::string request = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    for (size_t byte = 0; byte < 5; ++byte) {
        for (int fd : dripping)
            EXPECT_EQ(::send(fd, request.data() + byte, 1, MSG_NOSIGNAL), 1);
        QThread::msleep(100);
    }
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        const CurlResult r = Curl(Url("/sub/page.html"));
        EXPECT_EQ(r.status, 200) << "round " << round;
        EXPECT_LT(t.elapsed(), 1000) << "round " << round;
        // The result isn't checked: the server may have closed a slow connection by now, and
        // MSG_NOSIGNAL makes that an error instead of a signal that would end the test program.
        for (int fd : dripping)
            ::send(fd, request.data() + 5 + round, 1, MSG_NOSIGNAL);
    }
    for (int fd : idle)
        ::close(fd);
    for (int fd : dripping)
        ::close(fd);
}

TEST_F(HttpServerTest, EmptyFolderSaysNoFiles)
{
    QTemporaryDir empty;
    auto other = MakeServer();
    other->SetBasePath(empty.path() + "/");
    EXPECT_EQ(other->BasePath(), empty.path());
    const int otherPort = StartOnFreePort(*other);
    const CurlResult r = Curl(QStringLiteral("http://127.0.0.1:%1/").arg(otherPort));
    EXPECT_EQ(r.status, 404);
    EXPECT_TRUE(r.body.contains("<p>No files available.</p>"));
}

TEST_F(HttpServerTest, NothingOutsideTheBaseFolderIsServed)
{
    // Without a real link the 404 below would come from a missing file and prove nothing.
    ASSERT_TRUE(QFileInfo(root + "/link-out.html").isSymLink());
    // Plain and encoded "..", a file link and a folder link, a zero byte before a second ending,
    // and a doubled slash. "root:" stands at the start of /etc/passwd.
    for (const char* path : {"/../secret.html", "/sub/../../secret.html", "/%2e%2e/secret.html",
                             "/link-out.html", "/up/secret.html", "/index.html%00.txt", "//etc/passwd",
                             "/../../../../etc/passwd"}) {
        SCOPED_TRACE(path);
        // --path-as-is stops curl from resolving the ".." itself, which would hide it from the
        // server.
        const CurlResult r = Curl(Url(QString::fromLatin1(path)), {"--path-as-is"});
        EXPECT_EQ(r.status, 404);
        EXPECT_FALSE(r.body.contains("outside the site"));
        EXPECT_FALSE(r.body.contains("root:"));
    }
    // ".." that stays inside is resolved.
    EXPECT_EQ(Curl(Url("/sub/../index.html"), {"--path-as-is"}).status, 200);
}

// The same paths handed straight to the handler, as a client that the HTTP layer lets
// through unchanged could send them.
TEST_F(HttpServerTest, HandlerConfinesRawPaths)
{
    // The length is given because the string holds a zero byte: 11 for /index.html, 1 for the
    // zero, 4 for .txt. Without it the string would end at /index.html, which is served.
    const std::string nul("/index.html\0.txt", 16);
    for (const std::string& path : {std::string("/../secret.html"), std::string("/sub/../../secret.html"),
                                    std::string("/link-out.html"), std::string("/up/secret.html"), nul,
                                    std::string("/../site/../secret.html"), std::string("/.."), std::string("")}) {
        SCOPED_TRACE(path);
        mlr::http::Response response;
        server->HandleRequest({"GET", path}, response);
        EXPECT_EQ(response.status, 404);
        EXPECT_TRUE(response.filePath.empty());
    }
    mlr::http::Response ok;
    server->HandleRequest({"GET", "/../" + QFileInfo(root).fileName().toStdString() + "/index.html"}, ok);
    EXPECT_EQ(ok.status, 200) << "judged by where the resolved path lands";
    server->HandleRequest({"GET", "/sub/./../index.html"}, ok);
    EXPECT_EQ(ok.status, 200);
    // The handler gives the canonical path, with links and dots resolved, so the expected side is
    // put in that form too.
    EXPECT_EQ(QString::fromStdString(ok.filePath), QFileInfo(root + "/index.html").canonicalFilePath());
}

TEST_F(HttpServerTest, StartStopAndPortConflicts)
{
    EXPECT_TRUE(server->IsActive());
    server->Start();
    EXPECT_TRUE(server->IsActive());

    auto second = MakeServer();
    second->SetBasePath(root);
    second->SetPort(port);
    // A failed Start leaves the server inactive but usable: the same object starts further down,
    // once the port is free.
    EXPECT_THROW(second->Start(), mlr::EMlrHttpServerException);
    EXPECT_FALSE(second->IsActive());
    second->Stop();

    server->Stop();
    EXPECT_FALSE(server->IsActive());
    server->Stop();
    EXPECT_EQ(Curl(Url("/index.html")).status, 0);

    // The freed port can be taken again at once, by this or another server.
    second->Start();
    EXPECT_TRUE(second->IsActive());
    EXPECT_EQ(Curl(Url("/index.html")).status, 200);
    second->Stop();
    server->Start();
    EXPECT_EQ(Curl(Url("/index.html")).status, 200);
}

TEST_F(HttpServerTest, ListensOnLoopbackOnly)
{
    const auto ip6 = Curl(QStringLiteral("http://[::1]:%1/index.html").arg(port));
    // A machine without IPv6 has no such file or an empty one; the IPv6 answer is then not judged.
    if (QFile::exists("/proc/net/if_inet6") && !mlrtest::ReadFile("/proc/net/if_inet6").isEmpty()) {
        EXPECT_EQ(ip6.status, 200);
    }
    // Any non-loopback address of this machine must refuse the connection.
    const auto addresses = mlrtest::RunProgram("hostname", {"-I"});
    // hostname -I ends its line with a blank, which simplified removes. IPv6 addresses are passed
    // over, as they would need brackets in the URL, and a machine without addresses gives one
    // empty part.
    for (const QByteArray& address : addresses.out.simplified().split(' ')) {
        if (address.isEmpty() || address.contains(':'))
            continue;
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(Curl(QStringLiteral("http://%1:%2/index.html").arg(QString::fromLatin1(address)).arg(port),
                       {"--connect-timeout", "3"})
                      .status,
                  0);
    }
}

// A page elsewhere that points its own name at 127.0.0.1 sends its own Host header: it is
// refused before the handler, so nothing of the folder leaves the server.
TEST_F(HttpServerTest, AnswersOnlyRequestsForTheLoopbackByName)
{
    const QString p = QString::number(port);
    const struct {
        QString host;
        int status;
    } cases[] = {
        {"localhost:" + p, 200},  {"LocalHost:" + p, 200}, {"127.0.0.1:" + p, 200}, {"[::1]:" + p, 200},
        {"evil.example", 421},    {"evil.example:" + p, 421}, {"localhost", 421}, {"localhost:1" + p, 421},
        {"localhost.evil.example:" + p, 421}, {"127.0.0.2:" + p, 421}, {"", 421},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        // curl leaves the header out for "Host:" with nothing after it.
        const CurlResult r = Curl(Url("/index.html"), {"-H", "Host: " + c.host});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body.contains("Index"), c.status == 200);
    }
    for (const char* path : {"/", "/missing.html"}) {
        const CurlResult listing = Curl(Url(QString::fromLatin1(path)), {"-H", "Host: evil.example"});
        EXPECT_EQ(listing.status, 421);
        EXPECT_FALSE(listing.body.contains("index.html")) << "no listing of the folder";
    }
}

TEST_F(HttpServerTest, BoundedLoadRunHasNoErrors)
{
    // At most 4 threads x 2500 responses, each thread stopping itself at its count; wrk
    // always runs for its duration, so that is kept short and only errors are judged.
    QTemporaryDir dir;
    const QString script = dir.filePath("count.lua");
    // Every wrk thread has a Lua state of its own, so n counts one thread's responses: 4 * 2500 =
    // 10000 at most, and the 8 connections can each have one more request under way.
    Write(script, "local n = 0\n"
                  "local bad = 0\n"
                  "function response(status, headers, body)\n"
                  "  n = n + 1\n"
                  "  if status ~= 200 then bad = bad + 1 end\n"
                  "  if n >= 2500 then wrk.thread:stop() end\n"
                  "end\n");
    const auto r = mlrtest::RunProgram("wrk", {"-t4", "-c8", "-d3s", "-s", script, Url("/sub/page.html")}, {}, 90000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString out = QString::fromUtf8(r.out);
    EXPECT_FALSE(out.contains("Socket errors")) << out.toStdString();
    EXPECT_FALSE(out.contains("Non-2xx")) << out.toStdString();
    const QRegularExpression total(QStringLiteral("(\\d+) requests in"));
    const auto match = total.match(out);
    ASSERT_TRUE(match.hasMatch()) << out.toStdString();
    EXPECT_GT(match.captured(1).toInt(), 0);
    EXPECT_LE(match.captured(1).toInt(), 10000 + 8); // wrk also counts requests in flight
    std::cout << "wrk: " << match.captured(0).toStdString() << std::endl;
    EXPECT_TRUE(server->IsActive());
    EXPECT_EQ(Curl(Url("/index.html")).status, 200);
}

TEST(HttpServerPages, ErrorPageEscapesTheMessage)
{
    TMlrCliServiceHttpServer s(nullptr, [] { return QStringLiteral("foot"); });
    // The message quotes a file name that holds markup, which must come out as text. ErrorPage
    // needs no running server.
    const QString page = QString::fromUtf8(s.ErrorPage("Cannot open file \"<img src=x onerror=alert(1)>.html\"."));
    EXPECT_TRUE(page.contains("<header><h1>Error 500: Internal Server Error...</h1></header>"));
    EXPECT_TRUE(page.contains("<h2>An error occurred on the server</h2><h3>Error details:</h3>"
                              "<p>Cannot open file &quot;&lt;img src=x onerror=alert(1)&gt;.html&quot;.</p>"))
        << page.toStdString();
    EXPECT_FALSE(page.contains("<img"));
    EXPECT_TRUE(page.contains("<footer id=\"footer\"><p>foot</p></footer>"));
}

TEST(HttpServerContentType, CharsetOnlyForText)
{
    // The charset is looked up in HTML; the stylesheet row ignores its meta element. In the third
    // row the value ends before the line break, leaving "x", so the rest can't become a header of
    // its own. The image, PDF and JSON rows carry no charset.
    const struct { const char* name; QByteArray head; const char* type; } cases[] = {
        {"a.html", "<meta charset=\"koi8-r\">", "text/html; charset=koi8-r"},
        {"a.htm", "<META CHARSET=utf-8>", "text/html; charset=utf-8"},
        {"a.html", "<meta charset=\"x\r\nSet-Cookie: a\">", "text/html; charset=x"},
        {"a.html", "<p>no meta</p>", "text/html; charset=utf-8"},
        {"a.css", "<meta charset=\"koi8-r\">", "text/css; charset=utf-8"},
        {"a.gif", "", "image/gif"},
        {"a.pdf", "", "application/pdf"},
        {"a.json", "", "application/json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TMlrCliServiceHttpServer::ContentTypeFor(QString::fromLatin1(c.name), c.head), c.type);
    }
}

TEST(HttpServerDefaults, PortAndBaseFolder)
{
    // An empty footer function is accepted, and Stop works on a server never started.
    TMlrCliServiceHttpServer s(nullptr, {});
    EXPECT_EQ(s.Port(), 8080);
    EXPECT_EQ(s.BasePath(), QCoreApplication::applicationDirPath());
    EXPECT_FALSE(s.IsActive());
    s.Stop();
}

} // namespace
