#pragma once
// The application as the executable starts it, in this process and in
// temporary folders, for the benchmarks of bench/app: a stand-in browser that
// follows the Google stand-in's consent, the event loop driven until a
// condition holds, and a coroutine awaited from plain code.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "app/startup.h"
#include "config/app_config.h"
#include "core/backend_server.h"
#include "data/services/auth/auth_service.h"
#include "data/services/core/injector.h"
#include "data/services/core/logger.h"
#include "data/services/identity/identity_service.h"
#include "data/services/storage/instance_isolation.h"
#include "platform/memory_secure_storage.h"
#include "platform/plugin_registry.h"
#include "platform/url_launcher_plugin.h"
#include "routing/app_router.h"

namespace cv::bench {

// Runs the event loop until `done` or 20 s.
inline bool spinUntil(const std::function<bool()> &done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > 20'000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Sleeps in the event loop (a polling loop would be the CPU a benchmark
// measures).
inline void spinFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The browser: follows the Google stand-in's consent back to the loopback.
class FollowingBrowser final : public platform::UrlLauncherPlugin {
public:
    QCoro::Task<bool> launch(QUrl url) override {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = _network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        co_return true;
    }

private:
    QNetworkAccessManager _network;
};

// One started application in temporary folders.
struct StartedApp {
    QTemporaryDir dir;
    std::shared_ptr<platform::MemorySecureStorage> secure = std::make_shared<platform::MemorySecureStorage>();
    platform::PluginRegistry registry;
    std::unique_ptr<QWidget> view = std::make_unique<QWidget>();
    platform::EngineContext context;
    int frames = 0;

    StartedApp() {
        qputenv("APPDATA", dir.filePath("roaming").toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        Logger::resetForTests();
        resetInstanceIsolationForTests();
        injector().reset();
        AppRouter::clearPageBuilders();
        registry.registerPlugin(secure);
        registry.registerPlugin(std::make_shared<FollowingBrowser>());
        context.registrar = &registry;
        context.view = view.get();
        context.firstFrame = [this] { ++frames; };
        view->resize(1280, 720);
        view->show();
    }
    ~StartedApp() {
        view.reset();
        injector().reset();
        AppRouter::clearPageBuilders();
        platform::setPlugins(nullptr);
        resetInstanceIsolationForTests();
        Logger::resetForTests();
    }
    bool start() {
        return startApplication(context) == 0 && spinUntil([this] { return frames > 0; });
    }
};

template <typename T> std::optional<T> await(QCoro::Task<T> task) {
    std::optional<T> out;
    bool done = false;
    auto body = [](QCoro::Task<T> inner, std::optional<T> *value, bool *finished) -> QCoro::Task<void> {
        *value = co_await inner;
        *finished = true;
    };
    body(std::move(task), &out, &done);
    spinUntil([&] { return done; });
    return out;
}

// Points Google's sign-in and Drive at the local backend at `baseUrl`
// (http://127.0.0.1:port); before the start, which reads them.
inline void pointGoogleAt(const QString &baseUrl) {
    qputenv("CORVANTIS_GOOGLE_AUTH_URL", (baseUrl + "/oauth/authorize").toUtf8());
    qputenv("CORVANTIS_GOOGLE_TOKEN_URL", (baseUrl + "/oauth/token").toUtf8());
    qputenv("CORVANTIS_GOOGLE_DRIVE_URL", baseUrl.toUtf8());
    qputenv("CORVANTIS_GOOGLE_CLIENT_ID", "corvantis-bench");
}

inline void pointGoogleAt(const backend::BackendServer &server) { pointGoogleAt(server.baseUrl()); }

inline void forgetGoogleEnvironment() {
    for (const char *name : {"CORVANTIS_GOOGLE_AUTH_URL", "CORVANTIS_GOOGLE_TOKEN_URL", "CORVANTIS_GOOGLE_DRIVE_URL",
                             "CORVANTIS_GOOGLE_CLIENT_ID"})
        qunsetenv(name);
}

// After the start: a signed-in user with an identity, as a returning user
// starts (the identity in `made` when given), against the local backend on
// `port`. Empty on success, else what failed.
inline QString signInWithIdentity(quint16 port, Identity *made = nullptr) {
    // The start read the configured host; this run talks to the local backend.
    AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(port));
    if (!await(injector().get<AuthService>()->signInWithGoogle()).value_or(std::nullopt)) {
        for (const QString &line : Logger::buffer())
            std::fprintf(stderr, "%s\n", qPrintable(line));
        return QStringLiteral("sign-in failed");
    }
    Identity mine;
    mine.nickname = QStringLiteral("Bench User");
    mine.gender = QStringLiteral("W");
    mine.age = 30;
    mine.zemis = {ZemiType::talk};
    mine.duration = QString::fromLatin1(Identity::kLifetime);
    const std::optional<Identity> created =
        await(injector().get<IdentityService>()->createIdentity(mine, {})).value_or(std::nullopt);
    if (!created) return QStringLiteral("no identity");
    if (made) *made = *created;
    return {};
}

inline QString signInWithIdentity(const backend::BackendServer &server, Identity *made = nullptr) {
    return signInWithIdentity(server.port(), made);
}

} // namespace cv::bench
