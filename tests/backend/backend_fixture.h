#pragma once
// Runs the stand-in backend in-process on a loopback port with a clock the
// test controls, and talks to it over real HTTP with QNetworkAccessManager.

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

#include "core/backend_server.h"

namespace cv::backend::test {

struct Reply {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    Json json() const { return Json::parse(body.constBegin(), body.constEnd(), nullptr, false); }
    QByteArray header(const QByteArray &name) const;
};

struct FilePart {
    QByteArray field;
    QByteArray fileName; // empty: a plain field
    QByteArray contentType;
    QByteArray data;
};

// A signed-in user: backend tokens plus the Google tokens of the sign-in.
struct Session {
    QString accessToken;
    QString refreshToken;
    QString accountUuid;
    QString deviceId;
    Json google; // the Google token answer
};

class BackendFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts (again) with these options; the clock is always the fixture's.
    void restart(BackendOptions options);

    QString url(const QString &path) const { return server->baseUrl() + path; }

    // One request; `headers` are sent as given. Redirects are not followed.
    Reply send(const QByteArray &method, const QString &path, const QByteArray &body = {},
               const QList<QPair<QByteArray, QByteArray>> &headers = {});
    Reply sendJson(const QByteArray &method, const QString &path, const Json &body, const Session *session = nullptr);
    Reply get(const QString &path, const Session *session = nullptr);
    Reply del(const QString &path, const Session *session = nullptr);
    Reply multipart(const QByteArray &method, const QString &path, const QList<FilePart> &parts, const Session *session,
                    QHttpMultiPart::ContentType type = QHttpMultiPart::FormDataType,
                    const QList<QPair<QByteArray, QByteArray>> &headers = {});
    static QList<QPair<QByteArray, QByteArray>> authHeaders(const Session *session);

    // Plays the browser and the client through the Google code flow and the
    // backend login; `email` picks the Google account.
    Session
    signIn(const QString &email,
           const QString &scope = QStringLiteral("openid email profile https://www.googleapis.com/auth/drive.appdata"));
    // The authorization redirect for a PKCE challenge; answers the Location.
    QUrl authorize(const QString &challenge, const QString &redirect, const QString &state = {},
                   const QString &scope = QStringLiteral("openid email"));
    Reply exchangeCode(const QString &code, const QString &verifier, const QString &redirect,
                       const QString &clientId = QStringLiteral("test-client"));

    // Creates an identity with one photo and answers its JSON.
    Json createIdentity(const Session &session, const QString &nickname, const QString &gender,
                        const QStringList &zemis, const QString &duration = QStringLiteral("LIFETIME"));

    static QString challengeFor(const QString &verifier);

    qint64 nowMs = 1'780'000'000'000; // fixed start time, moved by the tests
    std::unique_ptr<BackendServer> server;
    QNetworkAccessManager network;
    int _deviceCounter = 0;
};

} // namespace cv::backend::test
