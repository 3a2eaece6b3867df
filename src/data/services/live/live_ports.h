#pragma once
// What the live connection takes from its neighbours, as small interfaces so
// the service can be tested with fakes and the neighbours stay unaware of it.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace cv {

// The access token of the signed-in account.
class LiveTokenSource {
public:
    virtual ~LiveTokenSource() = default;
    // A token with more than a minute left, refreshed first where needed; none
    // when there is no session to be had.
    virtual QCoro::Task<std::optional<QString>> ensureValidToken() = 0;
    // Time from now to the token's expiry, negative when past; none when the
    // token cannot be read.
    virtual std::optional<qint64> timeUntilExpiryMs(const QString &token) = 0;
};

// The device id of this installation. May raise when the secure store is unavailable.
class LiveDeviceIdSource {
public:
    virtual ~LiveDeviceIdSource() = default;
    virtual QCoro::Task<QString> ensureDeviceId() = 0;
};

// Replaces the whole navigation stack by one route ("/banned", "/", "/identity-removed").
class LiveNavigator {
public:
    virtual ~LiveNavigator() = default;
    virtual void replaceStack(const QString &route) = 0;
};

} // namespace cv
