// The small HTTP layer: raw requests (chunked bodies, pipelining, malformed
// input), routing answers, and the loopback-only rule.

#include "backend_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>

using namespace cv::backend;
using namespace cv::backend::test;

namespace {

class HttpLayerTest : public BackendFixture {
protected:
    // Sends raw bytes and collects what arrives until the server goes quiet.
    QByteArray raw(const QByteArray &bytes) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        EXPECT_TRUE(socket.waitForConnected(2000));
        socket.write(bytes);
        QByteArray received;
        QEventLoop loop;
        QTimer quiet;
        quiet.setSingleShot(true);
        QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
            received += socket.readAll();
            quiet.start(150);
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        quiet.start(1000);
        loop.exec();
        return received + socket.readAll();
    }
};

TEST_F(HttpLayerTest, ChunkedBodiesAndPipelinedRequestsAreServed) {
    const QByteArray body = R"({"refresh_token":"nope"})";
    const QByteArray chunked =
        "POST /api/v1/auth/refresh HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\n\r\n" +
        QByteArray::number(10, 16) + "\r\n" + body.left(10) + "\r\n" + QByteArray::number(body.size() - 10, 16) +
        "\r\n" + body.mid(10) + "\r\n0\r\n\r\n";
    const QByteArray plain = "GET /api/v1/nothing HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    const QByteArray answer = raw(chunked + plain);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 401 ")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("Invalid refresh token"));
    EXPECT_TRUE(answer.contains("HTTP/1.1 404 ")) << "the second request of the connection";
}

TEST_F(HttpLayerTest, MalformedRequestsAreAnswered400) {
    const QByteArray cases[] = {
        "NONSENSE\r\n\r\n",
        "GET noslash HTTP/1.1\r\n\r\n",
        "POST /api/v1/auth/refresh HTTP/1.1\r\nContent-Length: abc\r\n\r\n",
        "POST /api/v1/auth/refresh HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
    };
    for (const QByteArray &request : cases)
        EXPECT_TRUE(raw(request).startsWith("HTTP/1.1 400 ")) << request.toStdString();
}

TEST_F(HttpLayerTest, UpgradeRequestsGoToTheUpgradeHandlerWhenItTakesThem) {
    QByteArray seenPath;
    server->setUpgradeHandler([&](QTcpSocket *socket, const HttpRequest &request) {
        if (request.path != QLatin1String("/ws")) return false;
        seenPath = request.path.toLatin1();
        socket->write("HTTP/1.1 101 Switching Protocols\r\n\r\n");
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        return true;
    });
    const QByteArray upgrade =
        "GET /ws HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n";
    EXPECT_TRUE(raw(upgrade).startsWith("HTTP/1.1 101 "));
    EXPECT_EQ(seenPath, "/ws");
    const QByteArray elsewhere =
        "GET /api/v1/identity HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: close\r\n\r\n";
    const QByteArray declined = raw(elsewhere);
    EXPECT_TRUE(declined.startsWith("HTTP/1.1 401 "))
        << "declined upgrades are ordinary requests: " << declined.toStdString();
}

TEST_F(HttpLayerTest, DeeplyNestedJsonIsRefusedBeforeParsing) {
    const QByteArray deep = QByteArray(100'000, '[') + QByteArray(100'000, ']');
    Reply reply = send("POST", QStringLiteral("/api/v1/auth/refresh"), deep, {{"Content-Type", "application/json"}});
    EXPECT_EQ(reply.status, 400);
    const QByteArray nestedInText = R"({"refresh_token":")" + QByteArray(100, '[') + R"("})";
    EXPECT_EQ(send("POST", QStringLiteral("/api/v1/auth/refresh"), nestedInText, {{"Content-Type", "application/json"}})
                  .status,
              401)
        << "brackets inside strings do not count";
}

TEST_F(HttpLayerTest, UnknownPathsAndMethods) {
    EXPECT_EQ(get(QStringLiteral("/api/v1/unknown")).status, 404);
    EXPECT_EQ(send("PATCH", QStringLiteral("/api/v1/identity")).status, 405);
    EXPECT_EQ(send("GET", QStringLiteral("/api/v1/auth/refresh")).status, 405);
}

TEST_F(HttpLayerTest, OnlyLoopbackAddressesAreServed) {
    BackendOptions options;
    options.address = QHostAddress::AnyIPv4;
    BackendServer open(options);
    QString error;
    EXPECT_FALSE(open.start(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(HttpLayerTest, StateSurvivesARestartWithAStateFile) {
    const QString path =
        QDir::temp().filePath(QStringLiteral("cv-backend-state-%1.json").arg(QCoreApplication::applicationPid()));
    QFile::remove(path);
    BackendOptions options;
    options.statePath = path;
    restart(options);
    Session ada = signIn(QStringLiteral("ada@example.test"));
    const Json identity = createIdentity(ada, QStringLiteral("Ada"), QStringLiteral("W"), {QStringLiteral("talk")});
    ASSERT_TRUE(server->saveState());
    QFile stored(path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_FALSE(stored.readAll().contains(ada.refreshToken.toLatin1())) << "tokens are stored hashed";

    restart(options);
    // The signing secret is new, so the old access token is refused and the refresh cures it.
    EXPECT_EQ(get(QStringLiteral("/api/v1/identity"), &ada).status, 401);
    Reply refreshed =
        sendJson("POST", QStringLiteral("/api/v1/auth/refresh"), {{"refresh_token", str(ada.refreshToken)}});
    ASSERT_EQ(refreshed.status, 200);
    ada.accessToken = qstr(refreshed.json()["access_token"].get<std::string>());
    Reply read = get(QStringLiteral("/api/v1/identity"), &ada);
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.json()["id"], identity["id"]);
    // Photo addresses follow the server's current address.
    const QUrl before(qstr(identity["image_urls"][0].get<std::string>()));
    const QUrl after(qstr(read.json()["image_urls"][0].get<std::string>()));
    EXPECT_EQ(after.path(), before.path());
    EXPECT_EQ(after.port(), server->port());
    EXPECT_EQ(get(after.path(), &ada).body, "jpeg-bytes-of-Ada");
    server.reset();
    QFile::remove(path);
}

} // namespace
