#pragma once
// A web server on 127.0.0.1 for the pictures that pasted and imported pages name: each path
// answers as a table says (status, type, body, a redirect's target), and every request is
// recorded, so a test sees what the program asked for. Header-only: the editor's and the
// topic editor frame's tests share it.
#include "libs/platform/http/LoopbackServer.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace webtest {

// A picture of one colour as PNG bytes.
inline QByteArray PngOf(const QColor& aColor, int aWidth = 12, int aHeight = 8)
{
    QImage image(aWidth, aHeight, QImage::Format_RGB32);
    image.fill(aColor);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

struct Answer {
    int status = 200;
    std::string type = "image/png";
    QByteArray body;
    std::string location; // a redirect's target
};

class WebPictureServer {
public:
    explicit WebPictureServer(std::map<std::string, Answer> anAnswers) : FAnswers(std::move(anAnswers))
    {
        FServer = std::make_unique<mlr::http::LoopbackServer>([this](const mlr::http::Request& aRequest, mlr::http::Response& aResponse) {
            {
                std::lock_guard lock(FMutex);
                FRequests << QString::fromStdString(aRequest.method + " " + aRequest.path);
            }
            const auto it = FAnswers.find(aRequest.path);
            if (it == FAnswers.end()) {
                aResponse.status = 404;
                aResponse.contentType = "text/plain";
                aResponse.body = "not here";
                return;
            }
            aResponse.status = it->second.status;
            aResponse.contentType = it->second.type;
            aResponse.body = it->second.body.toStdString();
            if (!it->second.location.empty())
                aResponse.headers.emplace("Location", it->second.location);
        });
        // Random high ports until one binds: a taken one raises.
        for (int attempt = 0; attempt < 50 && FPort == 0; ++attempt) {
            const int candidate = QRandomGenerator::global()->bounded(20000, 60000);
            try {
                FServer->Start(candidate);
                FPort = candidate;
            } catch (const mlr::http::BindError&) {
            }
        }
    }
    ~WebPictureServer() { FServer->Stop(); }

    int Port() const { return FPort; }
    QString Url(const QString& aPath) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(aPath); }
    QStringList Requests() const
    {
        std::lock_guard lock(FMutex);
        return FRequests;
    }

private:
    std::map<std::string, Answer> FAnswers;
    std::unique_ptr<mlr::http::LoopbackServer> FServer;
    int FPort = 0;
    mutable std::mutex FMutex;
    QStringList FRequests;
};

} // namespace webtest
