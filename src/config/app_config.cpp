/*
 * Keeps one process-wide host string and derives addresses from it on demand. The host decides
 * between the plain and the TLS schemes, scheme and host form the base, and the API prefix and
 * endpoint path follow.
 */
#include "config/app_config.h"

#include <QHostAddress>
#include <QRegularExpression>

#ifndef CORVANTIS_BACKEND_HOST
// Fallback for a build that defines no host; a replacement must also be a string literal, since
// QStringLiteral wraps it below.
#define CORVANTIS_BACKEND_HOST "api.corvantis.app"
#endif

namespace cv {

namespace {
// The static is filled on first use, so a call made before init() already finds the production
// host.
QString &currentHost() {
    static QString host = AppConfig::productionHost();
    return host;
}

// The host without a trailing ":port" (IPv6 literals in brackets keep theirs).
QString withoutPort(const QString &host) {
    // "[::1]:8080" has its bracket at index 4, so mid(1, 3) yields "::1", without brackets or
    // port.
    if (host.startsWith(QLatin1Char('['))) {
        const int end = host.indexOf(QLatin1Char(']'));
        return end > 0 ? host.mid(1, end - 1) : host;
    }
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    // Only a single colon marks a port: "localhost:8080" becomes "localhost", while a bare "::1"
    // stays whole.
    if (colon > 0 && host.indexOf(QLatin1Char(':')) == colon) return host.left(colon);
    return host;
}
} // namespace

QCoro::Task<void> AppConfig::init() {
    currentHost() = productionHost();
    co_return;
}

QString AppConfig::productionHost() {
    const QString fromEnvironment = qEnvironmentVariable("CORVANTIS_BACKEND_HOST").trimmed();
    // A variable that is unset or holds only spaces falls through to the build's host.
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    return QStringLiteral(CORVANTIS_BACKEND_HOST);
}

QString AppConfig::host() { return currentHost(); }
void AppConfig::setHost(const QString &host) { currentHost() = host; }

bool AppConfig::isLocalHost(const QString &host) {
    const QString name = withoutPort(host.trimmed());
    if (name == QLatin1String("localhost") || name == QLatin1String("10.0.2.2")) return true;
    QHostAddress address;
    // Only a full dotted-quad literal counts; "10.example.com" does not parse.
    static const QRegularExpression dottedQuad(QStringLiteral(R"(^\d{1,3}(\.\d{1,3}){3}$)"));
    if (!dottedQuad.match(name).hasMatch() || !address.setAddress(name)) return false;
    static const QRegularExpression privateRange(
        QStringLiteral(R"(^(127\.|192\.168\.|10\.|172\.(1[6-9]|2\d|3[01])\.))"));
    return privateRange.match(name).hasMatch();
}

QString AppConfig::scheme() { return isLocalHost(host()) ? QStringLiteral("http") : QStringLiteral("https"); }
QString AppConfig::wsScheme() { return isLocalHost(host()) ? QStringLiteral("ws") : QStringLiteral("wss"); }

QString AppConfig::baseUrl() { return scheme() + QStringLiteral("://") + host(); }

QUrl AppConfig::url(ApiEndpoint endpoint) {
    return QUrl(baseUrl() + QStringLiteral("/api/v1") + apiEndpointPath(endpoint));
}

QString AppConfig::wsUrl() { return wsScheme() + QStringLiteral("://") + host() + QStringLiteral("/ws"); }
QString AppConfig::wsRouletteChat(const QString &identityId) { return QStringLiteral("/app/chat/") + identityId; }
QString AppConfig::wsSafeSpaceChat(const QString &userUuid) { return QStringLiteral("/app/safespace/") + userUuid; }
QString AppConfig::wsPresence(const QString &userUuid) { return QStringLiteral("/topic/presence/") + userUuid; }

} // namespace cv
