// Pictures that pages name by their web address, fetched from a server on 127.0.0.1 that
// answers each path as a table says.
#include "WebPictureServer.h"

#include "libs/editor/MlrWebPicture.h"

#include <gtest/gtest.h>

using webtest::Answer;
using webtest::PngOf;
using webtest::WebPictureServer;

TEST(WebPicture, FetchedOnlyAsAWebPictureMayBe)
{
    const QByteArray red = PngOf(Qt::red);
    WebPictureServer server({
        {"/red.png", Answer{200, "image/png", red, {}}},
        {"/moved.png", Answer{302, "text/plain", "moved", "/red.png"}},
        {"/loop.png", Answer{302, "text/plain", "again", "/loop.png"}},
        {"/to-file.png", Answer{302, "text/plain", "moved", "file:///etc/hostname"}},
        {"/big.png", Answer{200, "image/png", QByteArray(3000, 'x'), {}}},
        {"/empty.png", Answer{200, "image/png", QByteArray(), {}}},
        {"/gone.png", Answer{410, "text/plain", "gone", {}}},
    });
    ASSERT_GT(server.Port(), 0);
    struct Case {
        QString address;
        std::optional<QByteArray> bytes;
        QString reason;         // a part of the reason when there are no bytes
        QStringList requests;   // what the server saw
        int more = 0;           // how many more of the last request it may have seen
    };
    const Case cases[] = {
        {server.Url("/red.png"), red, {}, {"GET /red.png"}},
        {server.Url("/moved.png"), red, {}, {"GET /moved.png", "GET /red.png"}},
        {server.Url("/missing.png"), std::nullopt, "404", {"GET /missing.png"}},
        {server.Url("/gone.png"), std::nullopt, "410", {"GET /gone.png"}},
        {server.Url("/to-file.png"), std::nullopt, "file:///etc/hostname", {"GET /to-file.png"}},
        {server.Url("/big.png"), std::nullopt, "larger than", {"GET /big.png"}},
        {server.Url("/empty.png"), std::nullopt, "sent nothing", {"GET /empty.png"}},
        // Never asked for: not a web address.
        {QStringLiteral("file:///etc/hostname"), std::nullopt, "not a web address", {}},
        {QStringLiteral("ftp://127.0.0.1/red.png"), std::nullopt, "not a web address", {}},
        {QStringLiteral("http:///red.png"), std::nullopt, "not a web address", {}},
        // Last: how many of Qt's requests the server has seen when the fetch gives up is a
        // matter of timing (under load some arrive late); the reason is the rule's.
        {server.Url("/loop.png"), std::nullopt, "more than 5 times", QStringList(6, "GET /loop.png"), 5},
    };
    qsizetype seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        QString why;
        const std::optional<QByteArray> bytes = MlrFetchWebPicture(c.address, 2000, why);
        EXPECT_EQ(bytes, c.bytes);
        if (!c.bytes)
            EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
        else
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        const QStringList all = server.Requests();
        QStringList asked = all.mid(seen);
        seen = all.size();
        if (c.more > 0) {
            // The count is Qt's and the timing's: within `more` of the rule's, each the same.
            EXPECT_LE(qAbs(asked.size() - c.requests.size()), c.more) << asked.join(", ").toStdString();
            EXPECT_EQ(asked.count(c.requests.value(0)), asked.size()) << asked.join(", ").toStdString();
        } else
            EXPECT_EQ(asked, c.requests);
    }
}

TEST(WebPicture, AServerThatIsGoneGivesAReason)
{
    int port = 0;
    {
        WebPictureServer gone({});
        port = gone.Port();
    }
    ASSERT_GT(port, 0);
    QString why;
    EXPECT_FALSE(MlrFetchWebPicture(QStringLiteral("http://127.0.0.1:%1/red.png").arg(port), 1000, why));
    EXPECT_FALSE(why.isEmpty());
}
