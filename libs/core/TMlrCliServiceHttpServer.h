#pragma once
#include "libs/core/IMlrCliServiceHttpServer.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include <QByteArray>
#include <functional>
#include <memory>

namespace mlr::di { class Container; }
namespace mlr::http { class LoopbackServer; struct Request; struct Response; }

class TMlrCliServiceHttpServer : public TMlrService, public IMlrCliServiceHttpServer {
public:
    // `footer` gives the HTML put at the foot of the server's own pages.
    TMlrCliServiceHttpServer(std::shared_ptr<IMlrCliServiceDebugLogging> debugLogging,
                             std::function<QString()> footer);
    ~TMlrCliServiceHttpServer() override;
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceHttpServer"); }

    bool IsActive() const override;
    void SetBasePath(const QString& folder) override;
    void SetPort(int port) override;
    void Start() override;
    void Stop() override;

    QString BasePath() const { return FBasePath; }
    int Port() const { return FPort; }

    // Answers one request (the decoded path starting with "/"); runs on the server's thread.
    void HandleRequest(const mlr::http::Request& request, mlr::http::Response& response) const;

    // The content type sent for a file: text types get a charset, HTML the one its own
    // meta tag names (else utf-8).
    static QByteArray ContentTypeFor(const QString& fileName, const QByteArray& head);

    // The server's own pages: the 404 listing of the base folder and the 500 page.
    QByteArray NotFoundPage() const;
    QByteArray ErrorPage(const QString& message) const;

private:
    // The file the request names; a folder (`/` among them) names its index.html, and
    // sets `isFolder`. Empty when there is no such file inside the base folder.
    QString LocalFile(const std::string& requestPath, bool* isFolder = nullptr) const;
    QByteArray Page(const QString& title, const QString& subtitle, const QString& body) const;

    std::shared_ptr<IMlrCliServiceDebugLogging> FDebugLogging;
    std::function<QString()> FFooter;
    QString FBasePath;
    int FPort = 8080;
    std::unique_ptr<mlr::http::LoopbackServer> FServer;
};

void RegisterMlrCliServiceHttpServer(mlr::di::Container& c);
