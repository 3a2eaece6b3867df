// The small HTTP layer: raw requests (chunked bodies, pipelining, malformed and
// oversized input, form-encoded queries), routing answers, and the loopback-only
// rules for addresses and Host names.

#include "backend_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

using namespace cv::backend;
using namespace cv::backend::test;

namespace {

// Tests request framing, Host checks, upgrades and routing against the running server. raw()
// writes hand-made bytes to a socket, which allows requests that a proper HTTP client would not
// send; where framing does not matter the tests use the fixture's helpers. Many cases aim at an
// unknown path, so a 404 means that the request passed the HTTP layer and any other status shows
// where it was stopped. The restart test follows the state file from one server to the next.
class HttpLayerTest : public BackendFixture {
protected:
    // Sends raw bytes and collects what arrives until the server goes quiet.
    QByteArray raw(const QByteArray &bytes) {
        // The socket is declared before the loop and so destroyed after it. The connections below
        // use the loop as their context and are gone by then, so a late signal from the closing
        // socket cannot reach destroyed locals.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        EXPECT_TRUE(socket.waitForConnected(2000));
        socket.write(bytes);
        QByteArray received;
        QEventLoop loop;
        QTimer quiet;
        quiet.setSingleShot(true);
        QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Each arrival restarts the timer at 150 ms. Two answers 100 ms apart are both collected;
        // after a gap longer than 150 ms the rest is no longer waited for.
        QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
            received += socket.readAll();
            quiet.start(150);
        });
        // When the server closes the connection the wait ends at once, which is why many requests
        // ask for Connection: close.
        QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        // The first byte gets a full second, more than the later gaps, and a server that stays
        // silent cannot hang the test.
        quiet.start(1000);
        loop.exec();
        return received + socket.readAll();
    }
};

TEST_F(HttpLayerTest, ChunkedBodiesAndPipelinedRequestsAreServed) {
    // The body has 24 bytes and is cut after 10, so the chunk sizes are written as hexadecimal "a"
    // and "e". A server that read them as decimal would fail here.
    const QByteArray body = R"({"refresh_token":"nope"})";
    const QByteArray chunked =
        "POST /api/v1/auth/refresh HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\n\r\n" +
        QByteArray::number(10, 16) + "\r\n" + body.left(10) + "\r\n" + QByteArray::number(body.size() - 10, 16) +
        "\r\n" + body.mid(10) + "\r\n0\r\n\r\n";
    const QByteArray plain = "GET /api/v1/nothing HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    // Both requests leave in one write, so the second is already waiting while the first is
    // handled.
    const QByteArray answer = raw(chunked + plain);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 401 ")) << answer.toStdString();
    // This message needs the token from the JSON, so both chunks must have been joined correctly.
    EXPECT_TRUE(answer.contains("Invalid refresh token"));
    EXPECT_TRUE(answer.contains("HTTP/1.1 404 ")) << "the second request of the connection";
}

TEST_F(HttpLayerTest, MalformedOrOversizedRequestsAreAnsweredAndTheServerGoesOn) {
    // Shared head of the chunk cases. The path is unknown, so if the framing were accepted the
    // answer would be 404 instead of the expected status.
    const QByteArray chunked = "POST /api/v1/unknown HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Broken framing gives 400 and too much data gives 413, but a chunk size line without an end
    // counts as broken. The size 4000001 is hexadecimal for 67,108,865, one byte more than 64 MiB,
    // and is refused from its size line alone. The 17 digits of 1ffffffffffffffff need 65 bits and
    // must not wrap to a small size. The endless trailers add up to 160,000 bytes, the endless
    // headers to 150,000.
    const struct Case {
        const char *name;
        QByteArray request;
        int status;
    } cases[] = {
        {"no request line", "NONSENSE\r\n\r\n", 400},
        {"relative target", "GET noslash HTTP/1.1\r\nHost: localhost\r\n\r\n", 400},
        {"length not a number", "POST /api/v1/auth/refresh HTTP/1.1\r\nHost: localhost\r\nContent-Length: abc\r\n\r\n",
         400},
        {"signed length", "POST /api/v1/unknown HTTP/1.1\r\nHost: localhost\r\nContent-Length: +1\r\n\r\nx", 400},
        {"two different lengths",
         "POST /api/v1/unknown HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxy", 400},
        {"length and chunked",
         "POST /api/v1/unknown HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5\r\nTransfer-Encoding: "
         "chunked\r\n\r\n0\r\n\r\n",
         400},
        {"chunk size not hex", chunked + "zz\r\n", 400},
        {"negative chunk size", chunked + "-5\r\nhello\r\n0\r\n\r\n", 400},
        {"chunk without its line end", chunked + "5\r\nhelloXX0\r\n\r\n", 400},
        {"chunk size line that never ends", chunked + QByteArray(200'000, '1'), 400},
        {"chunk extension that never ends", chunked + "5;" + QByteArray(200'000, 'x'), 400},
        {"chunk size near 2^63 after a chunk", chunked + "5\r\nhello\r\n7ffffffffffffff0\r\n", 413},
        {"chunk size past 2^64", chunked + "1ffffffffffffffff\r\n", 413},
        {"chunk past the body limit", chunked + "4000001\r\n", 413},
        {"trailers that never end", chunked + "0\r\n" + QByteArray("X-Trailer: yes\r\n").repeated(10'000), 413},
        {"head that never ends", "GET / HTTP/1.1\r\n" + QByteArray("X-Header: yes\r\n").repeated(10'000), 413},
    };
    for (const Case &c : cases) {
        const QByteArray answer = raw(c.request);
        // The blank after the number makes sure that the whole status code is compared.
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray::number(c.status) + ' '))
            << c.name << ": " << answer.left(200).toStdString();
    }
    EXPECT_EQ(get(QStringLiteral("/api/v1/unknown")).status, 404) << "still serving";
}

TEST_F(HttpLayerTest, OnlyLoopbackHostNamesAreServed) {
    // The port is read from the running server, because a Host that gives a port must give this
    // one.
    const QByteArray port = QByteArray::number(server->port());
    const struct Case {
        QByteArray hostLines;
        int status; // 404: served (the path is unknown)
    } cases[] = {
        {"Host: localhost\r\n", 404},
        {"Host: LocalHost:" + port + "\r\n", 404},
        {"Host: 127.0.0.1\r\n", 404},
        {"Host: 127.0.0.1:" + port + "\r\n", 404},
        {"Host: [::1]:" + port + "\r\n", 404},
        {"Host: [::1]\r\n", 404},
        // A page that rebinds its own name to 127.0.0.1 sends that name.
        {"Host: rebind.example.com:" + port + "\r\n", 421},
        {"Host: localhost.example.com\r\n", 421},
        {"Host: 127.0.0.1.nip.io:" + port + "\r\n", 421},
        {"Host: 127.0.0.2\r\n", 421},
        {"Host: localhost:" + QByteArray::number(server->port() + 1) + "\r\n", 421},
        {"Host: localhost:0" + port + "\r\n", 421},
        {"Host: localhost:\r\n", 421},
        {"Host: user@localhost\r\n", 421},
        {"", 400},
        {"Host: \r\n", 400},
        {"Host: localhost\r\nHost: evil.example\r\n", 400},
    };
    for (const Case &c : cases) {
        // The host lines bring their own line ends, so the empty case sends no Host header at all.
        const QByteArray answer = raw("GET /api/v1/unknown HTTP/1.1\r\n" + c.hostLines + "Connection: close\r\n\r\n");
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray::number(c.status) + ' '))
            << c.hostLines.toStdString() << answer.left(200).toStdString();
    }
    // The live endpoint follows the same rule before any upgrade.
    const QByteArray upgrade = "GET /ws HTTP/1.1\r\nHost: rebind.example.com\r\nUpgrade: websocket\r\nConnection: "
                               "Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: "
                               "dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    EXPECT_TRUE(raw(upgrade).startsWith("HTTP/1.1 421 "));
}

TEST_F(HttpLayerTest, QueryStringsDecodePlusAsASpace) {
    // Browsers write form-encoded queries: "+" for a space, "%2B" for a plus.
    const QByteArray verifier = "a-verifier-that-is-long-enough-for-pkce-0123456789";
    // Sent through raw() so that the plus signs and %2B reach the server exactly as written here.
    const QByteArray target = "/oauth/authorize?client_id=test-client&redirect_uri=http%3A%2F%2Flocalhost%3A50123"
                              "&response_type=code&scope=openid+email&state=a%2Bb+c&code_challenge_method=S256"
                              "&code_challenge=" +
                              challengeFor(QString::fromLatin1(verifier)).toLatin1();
    const QByteArray answer = raw("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(answer.startsWith("HTTP/1.1 302 ")) << answer.toStdString();
    // The 10 is the length of "Location: ", so the address starts right after it and runs to the
    // end of the line.
    const qsizetype at = answer.indexOf("Location: ") + 10;
    const QUrlQuery location(QUrl(QString::fromLatin1(answer.mid(at, answer.indexOf("\r\n", at) - at))));
    // Sent as "a%2Bb+c", the state means "a+b c". QUrlQuery leaves a plus as it is when decoding,
    // so the server has to write the space in its redirect as %20.
    EXPECT_EQ(location.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), QStringLiteral("a+b c"));
    EXPECT_EQ(location.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), QStringLiteral("openid email"));
    const QString code = location.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    const Reply tokens = exchangeCode(code, QString::fromLatin1(verifier), QStringLiteral("http://localhost:50123"));
    ASSERT_EQ(tokens.status, 200) << tokens.body.toStdString();
    EXPECT_TRUE(tokens.json().contains("id_token")) << "openid was granted";
}

TEST_F(HttpLayerTest, UpgradeRequestsGoToTheUpgradeHandlerWhenItTakesThem) {
    QByteArray seenPath;
    // A handler that returns true has taken over the socket and must see to its deletion. One that
    // returns false must leave the socket untouched, because the server then answers the request
    // itself.
    server->setUpgradeHandler([&](QTcpSocket *socket, const HttpRequest &request) {
        if (request.path != QLatin1String("/ws")) return false;
        seenPath = request.path.toLatin1();
        socket->write("HTTP/1.1 101 Switching Protocols\r\n\r\n");
        // Connected before the disconnect is requested, because the signal can fire during that
        // call and the socket would then never be deleted.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // disconnectFromHost() lets pending data go out first, so the 101 line still reaches the
        // client.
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
    // The request carries no token, so 401 shows that it arrived at the ordinary identity route.
    EXPECT_TRUE(declined.startsWith("HTTP/1.1 401 "))
        << "declined upgrades are ordinary requests: " << declined.toStdString();
}

TEST_F(HttpLayerTest, DeeplyNestedJsonIsRefusedBeforeParsing) {
    // The brackets are balanced, so this is valid JSON and only its depth can be the reason for
    // the 400.
    const QByteArray deep = QByteArray(100'000, '[') + QByteArray(100'000, ']');
    Reply reply = send("POST", QStringLiteral("/api/v1/auth/refresh"), deep, {{"Content-Type", "application/json"}});
    EXPECT_EQ(reply.status, 400);
    // With the 100 brackets inside a string the request gets as far as the token check, which
    // answers 401.
    const QByteArray nestedInText = R"({"refresh_token":")" + QByteArray(100, '[') + R"("})";
    EXPECT_EQ(send("POST", QStringLiteral("/api/v1/auth/refresh"), nestedInText, {{"Content-Type", "application/json"}})
                  .status,
              401)
        << "brackets inside strings do not count";
}

TEST_F(HttpLayerTest, UnknownPathsAndMethods) {
    EXPECT_EQ(get(QStringLiteral("/api/v1/unknown")).status, 404);
    // A known path with a wrong method gives 405 even without a session, so the method is checked
    // before the sign-in.
    EXPECT_EQ(send("PATCH", QStringLiteral("/api/v1/identity")).status, 405);
    EXPECT_EQ(send("GET", QStringLiteral("/api/v1/auth/refresh")).status, 405);
}

// AnyIPv4 would listen on every network interface. start() has to refuse it and fill in the error
// text; the fixture's own server is not involved.
TEST_F(HttpLayerTest, OnlyLoopbackAddressesAreServed) {
    BackendOptions options;
    options.address = QHostAddress::AnyIPv4;
    BackendServer open(options);
    QString error;
    EXPECT_FALSE(open.start(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(HttpLayerTest, StateSurvivesARestartWithAStateFile) {
    // The process id in the name keeps test processes that run at the same time apart.
    const QString path =
        QDir::temp().filePath(QStringLiteral("cv-backend-state-%1.json").arg(QCoreApplication::applicationPid()));
    // A file left by an earlier run would be loaded as state by the restart below.
    QFile::remove(path);
    BackendOptions options;
    options.statePath = path;
    // The restart comes before the sign-in, since the session has to belong to the server that
    // writes the file.
    restart(options);
    Session ada = signIn(QStringLiteral("ada@example.test"));
    const Json identity = createIdentity(ada, QStringLiteral("Ada"), QStringLiteral("W"), {QStringLiteral("talk")});
    ASSERT_TRUE(server->saveState());
    QFile stored(path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_FALSE(stored.readAll().contains(ada.refreshToken.toLatin1())) << "tokens are stored hashed";

    // The same options name the same file, so the new server starts from what saveState() wrote.
    restart(options);
    // The signing secret is new, so the old access token is refused and the refresh cures it.
    EXPECT_EQ(get(QStringLiteral("/api/v1/identity"), &ada).status, 401);
    Reply refreshed =
        sendJson("POST", QStringLiteral("/api/v1/auth/refresh"), {{"refresh_token", str(ada.refreshToken)}});
    // Success here shows that the stored hash is enough to recognise the refresh token after the
    // restart.
    ASSERT_EQ(refreshed.status, 200);
    ada.accessToken = qstr(refreshed.json()["access_token"].get<std::string>());
    Reply read = get(QStringLiteral("/api/v1/identity"), &ada);
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.json()["id"], identity["id"]);
    // Photo addresses follow the server's current address.
    const QUrl before(qstr(identity["image_urls"][0].get<std::string>()));
    const QUrl after(qstr(read.json()["image_urls"][0].get<std::string>()));
    // Only the paths are compared, because the new server may listen on another port.
    EXPECT_EQ(after.path(), before.path());
    EXPECT_EQ(after.port(), server->port());
    // The photo's bytes must survive the restart too, not just its address.
    EXPECT_EQ(get(after.path(), &ada).body, "jpeg-bytes-of-Ada");
    // The server goes before the file, so it cannot write the file again after the removal.
    server.reset();
    QFile::remove(path);
}

} // namespace
