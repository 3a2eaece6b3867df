#pragma once
// What the pages that end an identity (expiry and purge) need of the
// services; tests give fakes.

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace cv::identity {

struct IdentityEndPorts {
    // AuthService::accessToken: none when signed out; may raise.
    std::function<QCoro::Task<std::optional<QString>>()> accessToken;
    // IdentityService::purgeIdentity: true once the server deleted it.
    std::function<QCoro::Task<bool>()> purgeIdentity;
    // Forgets the ended identity's data held on this device.
    std::function<void()> forgetIdentity;
    // Replaces the whole navigation stack.
    std::function<void(const QString &route, const QVariant &argument)> replaceAll;
};

// The access token for the onboarding: the empty text when there is none or
// it cannot be read (logged under `where`).
QCoro::Task<QString> readTokenForOnboarding(IdentityEndPorts ports, QString where);

} // namespace cv::identity
