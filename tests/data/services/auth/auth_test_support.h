/*
 * Lets auth tests run a whole Google sign-in inside one process. The fake browser loads the
 * launched authorization URL from the local server, which issues a code and redirects to the
 * client's loopback address. The client trades that code at the token endpoint, then hands the id
 * token to the backend's login endpoint. Issued codes are kept between these requests, so the
 * token step can check PKCE and the redirect URI against the authorization step. Mismatches there
 * are collected in a list while the request still succeeds, so a test has to look at that list
 * itself.
 */
#pragma once
// Fakes shared by the auth tests: an in-memory secure scope, JWT making, a
// backend with a Google stand-in on one local test server, and a URL launcher
// that plays the browser.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <functional>
#include <map>

#include <qcoro/qcoronetworkreply.h>

#include "config/app_config.h"
#include "data/services/crypto/key_store.h"
#include "platform/url_launcher_plugin.h"
#include "support/test_http_server.h"
#include "util/async.h"
#include "util/encoding.h"
#include "util/json.h"

namespace cv::test {

// Secure keys under a scope token, like the real scoped store (the flat
// crypto::MemoryKeyStore holds one account only). A bound view shares the
// entries and keeps the scope it was bound to.
class ScopedMemoryKeyStore : public crypto::KeyStore, public std::enable_shared_from_this<ScopedMemoryKeyStore> {
public:
    QString scope;
    std::map<QString, QString> entries;
    QStringList log;

    // Scope "acct" and key "access_token" give "acct_access_token". An empty scope leaves the key
    // bare, so unscoped entries live in the same map as scoped ones.
    static QString full(const QString &in, const QString &key) { return in.isEmpty() ? key : in + "_" + key; }
    QString full(const QString &key) const { return full(scope, key); }
    std::optional<QString> value(const QString &key) const { return valueIn(scope, key); }
    std::optional<QString> valueIn(const QString &in, const QString &key) const {
        auto it = entries.find(full(in, key));
        return it == entries.end() ? std::nullopt : std::optional<QString>(it->second);
    }

    // These overrides copy the current scope into the task when they are called, so a later change
    // of scope does not move a pending operation to another account.
    QCoro::Task<std::optional<QString>> read(QString key) override { return readIn(scope, key); }
    QCoro::Task<void> write(QString key, QString value) override { return writeIn(scope, key, value); }
    QCoro::Task<void> remove(QString key) override { return deleteIn(scope, key); }
    QCoro::Task<QStringList> keys() override { return keysIn(scope); }
    QCoro::Task<void> deleteOwnScope() override { return deleteScope(scope); }
    QString scopeToken() const override { return scope; }

    // Strings are taken by value because a coroutine can outlive its caller's arguments. The log
    // line comes before the lookup, so reading an absent key is logged too.
    QCoro::Task<std::optional<QString>> readIn(QString in, QString key) {
        log << "read:" + full(in, key);
        co_return valueIn(in, key);
    }
    QCoro::Task<void> writeIn(QString in, QString key, QString value) {
        log << "write:" + full(in, key);
        entries[full(in, key)] = value;
        co_return;
    }
    // Erasing an absent key changes nothing but still leaves a log line, so the log shows attempts
    // and not effects.
    QCoro::Task<void> deleteIn(QString in, QString key) {
        log << "delete:" + full(in, key);
        entries.erase(full(in, key));
        co_return;
    }
    // The prefix for "acct" is "acct_", so "acct_access_token" is returned as "access_token". With
    // an empty scope the prefix is empty too, and the full names of all entries come back, scoped
    // ones included.
    QCoro::Task<QStringList> keysIn(QString in) {
        const QString prefix = full(in, QString());
        QStringList keys;
        for (const auto &[key, value] : entries)
            if (key.startsWith(prefix)) keys << key.mid(prefix.size());
        co_return keys;
    }
    // The exception is kept in the task and surfaces where the task is awaited. The underscore
    // belongs to the match: deleting "acct-1" leaves "acct-10_access_token" alone, since that key
    // does not start with "acct-1_".
    QCoro::Task<void> deleteScope(QString in) {
        if (in.isEmpty()) throw std::logic_error("refusing the unscoped scope");
        log << "deleteScope:" + in;
        // The loop header has no increment because erase invalidates the current iterator and
        // returns the following one.
        for (auto it = entries.begin(); it != entries.end();)
            it = it->first.startsWith(in + "_") ? entries.erase(it) : std::next(it);
        co_return;
    }

protected:
    // shared_from_this needs the store to be owned by a shared_ptr already; a store on the stack
    // would throw std::bad_weak_ptr here.
    std::shared_ptr<crypto::KeyStore> fixedToCurrentScope() const override {
        // The view writes into these entries; only the handle is const here.
        return std::make_shared<Bound>(std::const_pointer_cast<ScopedMemoryKeyStore>(shared_from_this()), scope);
    }

private:
    // Already fixed: binding it again answers the view itself.
    class Bound : public crypto::KeyStore {
    public:
        // The strong reference keeps the entries alive as long as a view exists, even when the
        // test has dropped its own pointer to the store.
        Bound(std::shared_ptr<ScopedMemoryKeyStore> owner, QString scope)
            : _owner(std::move(owner)), _scope(std::move(scope)) {}
        QCoro::Task<std::optional<QString>> read(QString key) override { return _owner->readIn(_scope, key); }
        QCoro::Task<void> write(QString key, QString value) override { return _owner->writeIn(_scope, key, value); }
        QCoro::Task<void> remove(QString key) override { return _owner->deleteIn(_scope, key); }
        QCoro::Task<QStringList> keys() override { return _owner->keysIn(_scope); }
        QCoro::Task<void> deleteOwnScope() override { return _owner->deleteScope(_scope); }
        // Answers the copied scope, which can differ from the owner's scope once another account
        // is active.
        QString scopeToken() const override { return _scope; }

    private:
        std::shared_ptr<ScopedMemoryKeyStore> _owner;
        QString _scope;
    };
};

// The third segment encodes the plain word "signature", so such a token serves code that reads the
// claims without checking an HMAC.
inline QString makeJwt(const Json &claims) {
    return toBase64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + toBase64Url(dumpJson(claims)) + "." +
           toBase64Url("signature");
}

// The expiry is an absolute Unix time in seconds, not a lifetime; callers add the lifetime to
// nowSeconds().
inline QString tokenFor(const QString &sub, qint64 expSeconds) {
    Json claims = Json::object();
    claims["sub"] = sub;
    claims["exp"] = expSeconds;
    return makeJwt(claims);
}

// Goes through Clock, so token expiries follow a ManualClock when a test installs one. The
// division drops the rest: 1999 ms gives 1.
inline qint64 nowSeconds() { return Clock::instance().nowMs() / 1000; }

// An absent key gives an empty string, so a missing field and an empty one look the same to the
// caller.
inline QString formValue(const QByteArray &body, const QString &key) {
    return QUrlQuery(QString::fromUtf8(body)).queryItemValue(key, QUrl::FullyDecoded);
}

// The local backend and Google's endpoints as the client sees them.
class FakeBackend {
public:
    // How each endpoint answers; tests change them.
    std::function<TestResponse(const TestRequest &)> refresh;
    // The handlers are looked up on each request, so a replacement takes effect from the next
    // request on.
    std::function<TestResponse(const TestRequest &)> googleLogin;
    std::function<TestResponse(const TestRequest &)> api;
    // Google's consent: "" grants, otherwise the redirect carries this error.
    QString consentError;
    // Any value but 200 makes the token endpoint answer with that status and an error before it
    // checks a single field.
    int tokenStatus = 200;
    bool includeRefreshToken = true;
    // Without a value the field is left out of the answer to a code exchange. The answer to a
    // token renewal always says 3600.
    std::optional<int> expiresIn = 3600;
    QString accountId = "acct-1";

    // While set, refresh requests wait for releaseRefreshes().
    bool holdRefresh = false;
    QList<std::pair<TestRequest, Reply>> heldRefreshes;
    // The list is moved out first because a reply can cause another refresh request, which would
    // append to the list while it is being walked. The flag stays as it is: while holdRefresh is
    // true, later refreshes are held again.
    void releaseRefreshes() {
        auto held = std::move(heldRefreshes);
        heldRefreshes.clear();
        for (auto &[request, reply] : held)
            reply(refresh(request));
    }

    QString clientId = "client-123";
    QString clientSecret = "secret-xyz";

    // The handlers capture this, so the object has to stay at its address for as long as the
    // server can call them.
    FakeBackend() {
        refresh = [this](const TestRequest &) {
            return TestResponse::json(200, dumpJson({{"access_token", tokenFor(accountId, nowSeconds() + 3600)},
                                                     {"refresh_token", "refresh-2"}}));
        };
        // Accepts only the id token that _token hands out, which ties this login to a completed
        // code exchange.
        googleLogin = [this](const TestRequest &request) {
            const auto body = parseJson(request.body);
            if (body.value("id_token", "") != "google-id-token") return TestResponse{401, {}, "bad id token"};
            return TestResponse::json(200, dumpJson({{"access_token", tokenFor(accountId, nowSeconds() + 3600)},
                                                     {"refresh_token", "refresh-1"}}));
        };
        api = [](const TestRequest &) { return TestResponse::json(200, "{}"); };
        server.setHandler([this](const TestRequest &request, Reply reply) { _handle(request, reply); });
        // The host is a process-wide setting and the port differs between servers, so the backend
        // must exist before client code builds its URLs.
        AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    }

    QUrl authorizeUrl() const { return server.url("/oauth/authorize"); }
    QUrl tokenUrl() const { return server.url("/oauth/token"); }
    QUrl apiUrl(const QString &path) const { return server.url("/api/v1" + path); }

    TestHttpServer server;
    // PKCE challenge and redirect URI per issued code.
    std::map<QString, std::pair<QString, QString>> issuedCodes;
    // Names of the token request fields that did not match, in the order they were checked; empty
    // after a correct exchange.
    QStringList tokenRequestProblems;

private:
    // The two auth paths have to be tested before the general "/api/v1/" prefix, which would
    // otherwise catch them and send them to the api handler.
    void _handle(const TestRequest &request, Reply reply) {
        if (request.path == "/api/v1/auth/refresh") {
            if (holdRefresh) return heldRefreshes.append({request, reply});
            return reply(refresh(request));
        }
        if (request.path == "/api/v1/auth/google") return reply(googleLogin(request));
        if (request.path == "/oauth/authorize") return reply(_authorize(request));
        if (request.path == "/oauth/token") return reply(_token(request));
        if (request.path.startsWith("/api/v1/")) return reply(api(request));
        reply({404, {}, {}});
    }

    TestResponse _authorize(const TestRequest &request) {
        const QString redirectUri = request.query.queryItemValue("redirect_uri", QUrl::FullyDecoded);
        const QString state = request.query.queryItemValue("state", QUrl::FullyDecoded);
        QUrlQuery back;
        if (consentError.isEmpty()) {
            // Numbered by the count of codes issued so far: the first is "code-1", the second
            // "code-2".
            const QString code = "code-" + QString::number(issuedCodes.size() + 1);
            issuedCodes[code] = {request.query.queryItemValue("code_challenge", QUrl::FullyDecoded), redirectUri};
            back.addQueryItem("code", code);
        } else {
            back.addQueryItem("error", consentError);
        }
        // The state goes back unchanged, on consent and on refusal alike, because the client
        // recognises its own redirect by it.
        back.addQueryItem("state", state);
        QUrl location(redirectUri);
        // The path becomes the root and the query is replaced, so a redirect URI without a path
        // leads to "/?code=code-1&state=..." on the same host and port.
        location.setPath("/");
        location.setQuery(back);
        return {302, {{"Location", location.toEncoded()}}, {}};
    }

    TestResponse _token(const TestRequest &request) {
        if (tokenStatus != 200) return TestResponse::json(tokenStatus, R"({"error":"invalid_grant"})");
        if (formValue(request.body, "client_id") != clientId) tokenRequestProblems << "client_id";
        if (formValue(request.body, "client_secret") != clientSecret) tokenRequestProblems << "client_secret";
        Json answer = Json::object();
        if (formValue(request.body, "grant_type") == "authorization_code") {
            auto it = issuedCodes.find(formValue(request.body, "code"));
            if (it == issuedCodes.end()) return TestResponse::json(400, R"({"error":"invalid_grant"})");
            const QString verifier = formValue(request.body, "code_verifier");
            // The challenge sent at authorization is the base64url SHA-256 of the verifier, so
            // hashing the verifier again must give the stored value.
            if (toBase64Url(sha256(verifier.toUtf8())) != it->second.first) tokenRequestProblems << "pkce";
            if (formValue(request.body, "redirect_uri") != it->second.second) tokenRequestProblems << "redirect_uri";
            answer["access_token"] = "google-access";
            if (expiresIn) answer["expires_in"] = *expiresIn;
            if (includeRefreshToken) answer["refresh_token"] = "google-refresh";
            answer["scope"] = "openid email https://www.googleapis.com/auth/drive.appdata";
            answer["token_type"] = "Bearer";
            answer["id_token"] = "google-id-token";
        } else {
            // Any other grant type is handled as a renewal. The answer carries no new refresh
            // token, so the client has to keep the one it has.
            if (formValue(request.body, "refresh_token") != "google-refresh") tokenRequestProblems << "refresh_token";
            answer["access_token"] = "google-access-renewed";
            answer["expires_in"] = 3600;
            answer["token_type"] = "Bearer";
        }
        return TestResponse::json(200, dumpJson(answer));
    }
};

// Plays the browser: loads the authorization URL, follows its redirect to the
// loopback server and keeps the page it gets. Optionally knocks on the
// loopback server with a wrong state first.
class FakeBrowser : public platform::UrlLauncherPlugin, public std::enable_shared_from_this<FakeBrowser> {
public:
    // When false, launch still records the URL but reports failure and visits nothing, so no
    // redirect reaches the client.
    bool opens = true;
    bool strayRequestFirst = false;
    int strayStatus = 0;
    QList<QUrl> launched;
    // Zero means that the final page has not arrived yet; tests poll for another value.
    int pageStatus = 0;
    QString page;

    // The visit runs detached because its last page is answered only after the caller has gone on
    // and dealt with the redirect. Awaiting it here would leave both sides waiting for each other.
    QCoro::Task<bool> launch(QUrl url) override {
        launched << url;
        if (!opens) co_return false;
        startDetached(_visit(shared_from_this(), url), "fake browser");
        co_return true;
    }

private:
    // Redirects are not followed automatically, so the caller sees the 302 and can send something
    // else first. The reply is handed to the caller, who has to release it.
    static QCoro::Task<std::pair<int, QNetworkReply *>> _get(QNetworkAccessManager *manager, QUrl url) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = manager->get(request);
        co_await reply;
        co_return std::pair{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply};
    }

    // Holds the browser until the visit ends, even past its test.
    static QCoro::Task<void> _visit(std::shared_ptr<FakeBrowser> self, QUrl url) { co_await self->_visitPages(url); }

    QCoro::Task<void> _visitPages(QUrl url) {
        QNetworkAccessManager manager;
        auto [status, reply] = co_await _get(&manager, url);
        const QUrl location = QUrl(QString::fromUtf8(reply->rawHeader("Location")));
        reply->deleteLater();
        // Without a redirect the visit ends here and pageStatus stays 0.
        if (status != 302) co_return;
        if (strayRequestFirst) {
            QUrl stray = location;
            // The stray request keeps the genuine code and changes only the state, so the state
            // alone tells the two requests apart.
            QUrlQuery query(stray);
            query.removeAllQueryItems("state");
            query.addQueryItem("state", "forged");
            stray.setQuery(query);
            auto [code, strayReply] = co_await _get(&manager, stray);
            strayStatus = code;
            strayReply->deleteLater();
        }
        auto [finalStatus, finalReply] = co_await _get(&manager, location);
        // Nothing suspends between this line and the next, so a test that waits for a non-zero
        // status also finds the page filled in.
        pageStatus = finalStatus;
        page = QString::fromUtf8(finalReply->readAll());
        finalReply->deleteLater();
    }
};

} // namespace cv::test
