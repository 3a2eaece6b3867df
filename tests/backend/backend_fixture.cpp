/*
 * Turns each test step into a blocking HTTP call against a server that the fixture owns. The
 * request helpers build headers and a body, and finish() then runs a local event loop until the
 * answer is in and copies it into a plain Reply. signIn chains several of them: queue a consent,
 * authorize, exchange the code, then log in to the backend. All of this needs a running server,
 * which SetUp starts through restart(), and the server's clock reads nowMs, so a test moves time
 * by changing that field.
 */
#include "backend_fixture.h"

#include <QEventLoop>
#include <QTimer>

#include "core/crypto.h"

namespace cv::backend::test {

// Ignores case on both sides, as HTTP header names require. The first match wins, and a missing
// header gives an empty array, just like a header with an empty value.
QByteArray Reply::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers)
        if (key.toLower() == name.toLower()) return value;
    return {};
}

void BackendFixture::SetUp() { restart({}); }

// The server goes while the fixture is still whole, because its clock reaches nowMs through the
// captured `this`.
void BackendFixture::TearDown() { server.reset(); }

void BackendFixture::restart(BackendOptions options) {
    // The old server is destroyed before the new one is built, so two servers never work on the
    // same state file when the options name one.
    server.reset();
    // Captures the fixture and not the current value, so a change to nowMs takes effect at the
    // next clock read. It overwrites any clock the caller set.
    options.clock = [this] { return nowMs; };
    server = std::make_unique<BackendServer>(options);
    QString error;
    // A failed ASSERT returns only from this function. After SetUp, gtest then skips the test
    // body, but a test that calls restart itself carries on.
    ASSERT_TRUE(server->start(&error)) << error.toStdString();
}

namespace {

// Takes over the reply: it is read out here and then scheduled for deletion, so callers must not
// use the pointer afterwards.
Reply finish(QNetworkReply *reply) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The limit is ten seconds of real time, independent of nowMs. With the loop as context
    // object, the timer cannot fire into a loop that is already gone.
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again, and entering the loop
    // would then wait out the whole timeout.
    if (!reply->isFinished()) loop.exec();
    Reply out;
    // Without an HTTP answer, as after a timeout or a failed connection, the attribute is unset
    // and the status becomes 0, which matches no expected code.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return out;
}

QNetworkRequest makeRequest(const QString &url, const QList<QPair<QByteArray, QByteArray>> &headers) {
    QNetworkRequest request{QUrl(url)};
    // Redirects stay unfollowed because authorize() needs the Location of the 302 itself;
    // following it would request the client's redirect address instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

} // namespace

QList<QPair<QByteArray, QByteArray>> BackendFixture::authHeaders(const Session *session) {
    // No session means no headers at all, which is how tests make a call without a token.
    if (!session) return {};
    return {{"Authorization", "Bearer " + session->accessToken.toLatin1()},
            {"X-Device-Id", session->deviceId.toLatin1()}};
}

Reply BackendFixture::send(const QByteArray &method, const QString &path, const QByteArray &body,
                           const QList<QPair<QByteArray, QByteArray>> &headers) {
    return finish(network.sendCustomRequest(makeRequest(url(path), headers), method, body));
}

Reply BackendFixture::sendJson(const QByteArray &method, const QString &path, const Json &body,
                               const Session *session) {
    auto headers = authHeaders(session);
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return send(method, path, QByteArray::fromStdString(body.dump()), headers);
}

Reply BackendFixture::get(const QString &path, const Session *session) {
    return send("GET", path, {}, authHeaders(session));
}

Reply BackendFixture::del(const QString &path, const Session *session) {
    return send("DELETE", path, {}, authHeaders(session));
}

Reply BackendFixture::multipart(const QByteArray &method, const QString &path, const QList<FilePart> &parts,
                                const Session *session, QHttpMultiPart::ContentType type,
                                const QList<QPair<QByteArray, QByteArray>> &headers) {
    auto *body = new QHttpMultiPart(type);
    for (const FilePart &file : parts) {
        QHttpPart part;
        // Only form-data parts carry a name. In a related body the parts are told apart by their
        // order, so field and fileName are ignored there.
        if (type == QHttpMultiPart::FormDataType) {
            QByteArray disposition = "form-data; name=\"" + file.field + "\"";
            if (!file.fileName.isEmpty()) disposition += "; filename=\"" + file.fileName + "\"";
            part.setRawHeader("Content-Disposition", disposition);
        }
        if (!file.contentType.isEmpty()) part.setRawHeader("Content-Type", file.contentType);
        part.setBody(file.data);
        body->append(part);
    }
    auto all = authHeaders(session);
    // Added after the session's headers, and setRawHeader replaces an earlier value, so a caller's
    // own Authorization wins over the session's.
    all.append(headers);
    QNetworkReply *reply = network.sendCustomRequest(makeRequest(url(path), all), method, body);
    // The body must live until the upload is done. As a child of the reply it is deleted together
    // with it, so this has to happen before finish() gives the reply away.
    body->setParent(reply);
    return finish(reply);
}

QString BackendFixture::challengeFor(const QString &verifier) {
    return QString::fromLatin1(base64UrlEncode(sha256(verifier.toLatin1())));
}

QUrl BackendFixture::authorize(const QString &challenge, const QString &redirect, const QString &state,
                               const QString &scope) {
    // Values fully percent-encoded, as the client does: a bare "+" would be a space.
    QUrlQuery query;
    auto add = [&](const QString &key, const QString &value) {
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("client_id"), QStringLiteral("test-client"));
    add(QStringLiteral("redirect_uri"), redirect);
    add(QStringLiteral("response_type"), QStringLiteral("code"));
    add(QStringLiteral("scope"), scope);
    add(QStringLiteral("code_challenge"), challenge);
    add(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    add(QStringLiteral("access_type"), QStringLiteral("offline"));
    if (!state.isEmpty()) add(QStringLiteral("state"), state);
    QUrl target(url(QStringLiteral("/oauth/authorize")));
    target.setQuery(query);
    Reply reply = finish(network.get(makeRequest(target.toString(), {})));
    EXPECT_EQ(reply.status, 302) << reply.body.toStdString();
    return QUrl(QString::fromLatin1(reply.header("Location")));
}

Reply BackendFixture::exchangeCode(const QString &code, const QString &verifier, const QString &redirect,
                                   const QString &clientId) {
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("client_id"), clientId);
    form.addQueryItem(QStringLiteral("client_secret"), QStringLiteral("test-secret"));
    form.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
    form.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(redirect)));
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    // Goes in without encoding, so a verifier must consist of characters that have no special
    // meaning in a form.
    form.addQueryItem(QStringLiteral("code_verifier"), verifier);
    // FullyEncoded keeps the percent sequences made above, so code and redirect are not encoded
    // twice.
    return send("POST", QStringLiteral("/oauth/token"), form.toString(QUrl::FullyEncoded).toLatin1(),
                {{"Content-Type", "application/x-www-form-urlencoded"}});
}

Session BackendFixture::signIn(const QString &email, const QString &scope) {
    // The consent must be queued before authorize(), since nobody is there to choose an account
    // when the request arrives.
    server->queueGoogleConsent(email);
    const QString verifier = randomToken(32);
    const QString redirect = QStringLiteral("http://localhost:49152");
    const QUrl location = authorize(challengeFor(verifier), redirect, {}, scope);
    const QString code = QUrlQuery(location).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    Reply google = exchangeCode(code, verifier, redirect);
    EXPECT_EQ(google.status, 200) << google.body.toStdString();
    Session session;
    session.google = google.json();
    Reply login =
        sendJson("POST", QStringLiteral("/api/v1/auth/google"), {{"id_token", session.google.value("id_token", "")}});
    EXPECT_EQ(login.status, 200) << login.body.toStdString();
    const Json tokens = login.json();
    session.accessToken = qstr(tokens.value("access_token", ""));
    session.refreshToken = qstr(tokens.value("refresh_token", ""));
    auto payload = base64UrlDecode(session.accessToken.section(u'.', 1, 1).toLatin1());
    // The account uuid is taken from the token's sub claim, and it stays empty if the payload
    // cannot be decoded.
    if (payload) session.accountUuid = qstr(Json::parse(*payload).value("sub", ""));
    // Every sign-in counts as a new device, even for the same email: device-1, device-2 and so on
    // within one test.
    session.deviceId = QStringLiteral("device-%1").arg(++_deviceCounter);
    return session;
}

Json BackendFixture::createIdentity(const Session &session, const QString &nickname, const QString &gender,
                                    const QStringList &zemis, const QString &duration) {
    Json zemiList = Json::array();
    for (const QString &zemi : zemis)
        zemiList.push_back(str(zemi));
    Json identity = {{"id", nullptr},
                     {"nickname", str(nickname)},
                     {"gender", str(gender)},
                     {"age", 25},
                     {"zemis", zemiList},
                     {"share_location", false},
                     {"ghost_mode", false},
                     {"duration", str(duration)},
                     {"image_urls", Json::array()},
                     {"expires_at", nullptr}};
    // The photo is only text containing the nickname, not a real JPEG, so its bytes differ between
    // nicknames but cannot be decoded as an image.
    Reply reply = multipart("POST", QStringLiteral("/api/v1/identity"),
                            {{"identity", {}, "application/json", QByteArray::fromStdString(identity.dump())},
                             {"files", "photo_0.jpg", "image/jpeg", "jpeg-bytes-of-" + nickname.toUtf8()}},
                            &session);
    EXPECT_EQ(reply.status, 201) << reply.body.toStdString();
    return reply.json();
}

} // namespace cv::backend::test
