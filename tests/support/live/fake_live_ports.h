#pragma once
// Fakes for what the live connection takes from its neighbours: a token
// source, a device id source and a navigator, each recording its use.

#include <QString>
#include <QStringList>
#include <optional>

#include "data/services/live/live_ports.h"
#include "util/deferred.h"

namespace cv::test {

class FakeLiveTokens : public LiveTokenSource {
public:
    explicit FakeLiveTokens(std::optional<QString> token = QStringLiteral("token-1"),
                            std::optional<qint64> remainingMs = 3'600'000);

    QCoro::Task<std::optional<QString>> ensureValidToken() override;
    std::optional<qint64> timeUntilExpiryMs(const QString &) override { return remainingMs; }

    std::optional<QString> token;
    std::optional<qint64> remainingMs;
    // While set, every request waits for it.
    std::optional<Deferred<void>> gate;
    int calls = 0;
};

class FakeLiveDeviceIds : public LiveDeviceIdSource {
public:
    explicit FakeLiveDeviceIds(QString id = QStringLiteral("device-1"));

    // Raises like an unavailable secure store while `fail` is set.
    QCoro::Task<QString> ensureDeviceId() override;

    QString id;
    bool fail = false;
};

class RecordingNavigator : public LiveNavigator {
public:
    void replaceStack(const QString &route) override { routes.append(route); }
    QStringList routes;
};

} // namespace cv::test
