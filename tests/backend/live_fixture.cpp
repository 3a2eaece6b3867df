/*
 * Runs STOMP conversations over a QWebSocket and lets a test wait for the frames it expects.
 * Incoming text goes through the parser into the inbox, and methods that wait for a frame remove
 * their first match from there through _take, leaving the rest for later calls. A MESSAGE that
 * arrives while subscribe waits for its receipt is therefore still there for next. open must run
 * before any write, because it creates the socket. The fixture methods sign users in, pair them
 * and hand out clients on which connectAs has run.
 */
#include "live_fixture.h"

#include "support/task_runner.h"

namespace cv::backend::test {

bool LiveClient::open(const QList<QPair<QByteArray, QByteArray>> &upgradeHeaders) {
    _socket = std::make_unique<QWebSocket>();
    // The parser outlives the message while the frame list is new for each one, so a message can
    // add no frame or several. The handler holds this, so the client must stay at one address
    // while its socket lives.
    QObject::connect(_socket.get(), &QWebSocket::textMessageReceived, [this](const QString &text) {
        QList<StompMessage> frames;
        _parser.feed(text.toUtf8(), frames);
        _inbox.append(frames);
    });
    QObject::connect(_socket.get(), &QWebSocket::disconnected, [this] { _closed = true; });
    QNetworkRequest request{QUrl(_url)};
    for (const auto &[name, value] : upgradeHeaders)
        request.setRawHeader(name, value);
    _socket->open(request);
    // A disconnect also ends the wait, so a failed open need not use up the 5 seconds; the second
    // test then turns it into false.
    return cv::test::waitUntil([&] { return _socket->state() == QAbstractSocket::ConnectedState || _closed; }, 5000) &&
           !_closed;
}

StompMessage LiveClient::connectWith(QList<QPair<QByteArray, QByteArray>> headers) {
    bool hasVersion = false;
    for (const auto &header : headers)
        hasVersion |= header.first == "accept-version";
    // A version list given by the caller wins, which lets a test offer other versions.
    if (!hasVersion) headers.append(qMakePair(QByteArray("accept-version"), QByteArray("1.0,1.1,1.2")));
    write({"CONNECT", headers, {}});
    // ERROR counts as an answer too, so a refusal returns at once. On time-out the default frame's
    // command does not equal CONNECTED, and connectAs answers false.
    return _take([](const StompMessage &f) { return f.command == "CONNECTED" || f.command == "ERROR"; }, 3000)
        .value_or(StompMessage{});
}

bool LiveClient::connectAs(const Session &session) {
    if (!open()) return false;
    return connectWith({{"Authorization", "Bearer " + session.accessToken.toUtf8()},
                        {"X-Device-Id", session.deviceId.toUtf8()},
                        {"heart-beat", "10000,10000"},
                        {"host", "127.0.0.1"},
                        {"purpose", "presence"}})
               .command == "CONNECTED";
}

void LiveClient::write(const StompMessage &frame) { _socket->sendTextMessage(QString::fromUtf8(encodeStomp(frame))); }

void LiveClient::subscribe(const QString &destination) {
    // subscribe and sendRaw share this counter, so a late receipt cannot satisfy a later call: a
    // subscribe followed by a send uses r-1, then r-2.
    const QByteArray receipt = "r-" + QByteArray::number(++_receipts);
    write({"SUBSCRIBE",
           {{"id", "sub-" + QByteArray::number(++_subscriptions)},
            {"destination", destination.toUtf8()},
            {"receipt", receipt}},
           {}});
    EXPECT_TRUE(_take(
        [&](const StompMessage &f) { return f.command == "RECEIPT" && f.headerOr("receipt-id") == receipt; }, 3000))
        << "no receipt for SUBSCRIBE " << destination.toStdString();
}

void LiveClient::send(const QString &destination, const Json &body) {
    sendRaw(destination, QByteArray::fromStdString(body.dump()));
}

void LiveClient::sendRaw(const QString &destination, const QByteArray &body) {
    const QByteArray receipt = "r-" + QByteArray::number(++_receipts);
    write({"SEND", {{"destination", destination.toUtf8()}, {"receipt", receipt}}, body});
    _take([&](const StompMessage &f) { return f.command == "RECEIPT" && f.headerOr("receipt-id") == receipt; }, 3000);
}

bool LiveClient::disconnect() {
    write({"DISCONNECT", {{"receipt", "bye"}}, {}});
    return _take([](const StompMessage &f) { return f.command == "RECEIPT" && f.headerOr("receipt-id") == "bye"; },
                 3000)
        .has_value();
}

std::optional<Json> LiveClient::next(const QString &destination, int ms) {
    auto frame = _take(
        [&](const StompMessage &f) {
            return f.command == "MESSAGE" && f.headerOr("destination") == destination.toUtf8();
        },
        ms);
    if (!frame) return std::nullopt;
    // Parsing without exceptions yields a discarded value for a malformed body, so nullopt means
    // only that no message came.
    return Json::parse(frame->body.constBegin(), frame->body.constEnd(), nullptr, false);
}

// True when nothing came. A message already in the inbox makes it false at once, and that message
// is used up.
bool LiveClient::quietOn(const QString &destination, int ms) { return !next(destination, ms); }

std::optional<StompMessage> LiveClient::waitFor(const QByteArray &command, int ms) {
    return _take([&](const StompMessage &f) { return f.command == command; }, ms);
}

bool LiveClient::waitClosed(int ms) {
    return cv::test::waitUntil([&] { return _closed; }, ms);
}

std::optional<StompMessage> LiveClient::_take(const std::function<bool(const StompMessage &)> &match, int ms) {
    std::optional<StompMessage> found;
    cv::test::waitUntil(
        [&] {
            // Each pass scans from the oldest frame, so earlier arrivals count and order is kept.
            // Returning right after takeAt matters, since it shifts the indices.
            for (qsizetype i = 0; i < _inbox.size(); ++i)
                if (match(_inbox[i])) {
                    found = _inbox.takeAt(i);
                    return true;
                }
            return false;
        },
        ms);
    return found;
}

QString LiveFixture::wsUrl() const {
    return QString(server->baseUrl()).replace(QStringLiteral("http:"), "ws:") + "/ws";
}

LiveFixture::User LiveFixture::makeUser(const QString &name, const QString &gender) {
    User user;
    user.session = signIn(name + QStringLiteral("@example.test"));
    user.identity = createIdentity(user.session, name, gender, {QStringLiteral("talk")});
    return user;
}

void LiveFixture::pair(const User &a, const User &b) {
    // The first user finds nobody and gets 204, the second is matched with the first, and the
    // first learns of it by asking again. This needs a roulette with no one else waiting.
    EXPECT_EQ(get(QStringLiteral("/api/v1/roulette/match"), &a.session).status, 204);
    EXPECT_EQ(get(QStringLiteral("/api/v1/roulette/match"), &b.session).status, 200);
    EXPECT_EQ(get(QStringLiteral("/api/v1/roulette/match"), &a.session).status, 200);
}

std::unique_ptr<LiveClient> LiveFixture::client(const Session &session) {
    auto live = std::make_unique<LiveClient>(wsUrl());
    EXPECT_TRUE(live->connectAs(session));
    return live;
}

} // namespace cv::backend::test
