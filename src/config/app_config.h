#pragma once
// The backend host of the process and every address built from it. Nothing is
// cached: a host switch (debug console) takes effect with the next request.

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "config/api_endpoint.h"

namespace cv {

class AppConfig {
public:
    // Sets the host to the production backend host (a build setting, which
    // the environment variable CORVANTIS_BACKEND_HOST overrides).
    static QCoro::Task<void> init();

    static QString host();
    static void setHost(const QString &host);
    // The production host of this build.
    static QString productionHost();

    // True for "localhost", "10.0.2.2" and private or loopback IPv4 literals
    // (127/8, 10/8, 172.16/12, 192.168/16), with or without a ":port".
    // A DNS name that merely begins like one is not local.
    static bool isLocalHost(const QString &host);

    static QString scheme();   // "http" or "https"
    static QString wsScheme(); // "ws" or "wss"
    static QUrl url(ApiEndpoint endpoint);
    static QString baseUrl();
    static QString wsUrl();
    static QString wsRouletteChat(const QString &identityId);
    static QString wsSafeSpaceChat(const QString &userUuid);
    static QString wsPresence(const QString &userUuid);
};

} // namespace cv
