/*
 * Turns the argument of "host" into a host to connect to: keywords are mapped first, and anything
 * else must pass isBareHost and is returned as typed.
 */
#include "ui/console/host_argument.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace cv::console {

namespace {
bool isPort(const QString &text) {
    // Five digits at most keep toInt from overflowing; "99999" still matches and is refused by the
    // range check.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch()) return false;
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

bool isHostName(const QString &name) {
    // Labels of letters, digits and inner hyphens; an IPv4 literal fits too.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$)"));
    // A label holds up to 1 + 61 + 1 = 63 characters, and the whole name up to 253.
    return name.size() <= 253 && pattern.match(name).hasMatch();
}
} // namespace

bool isBareHost(const QString &host) {
    if (host.startsWith(QLatin1Char('['))) {
        const int end = host.indexOf(QLatin1Char(']'));
        if (end < 0) return false;
        QHostAddress address;
        if (!address.setAddress(host.mid(1, end - 1)) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return false;
        const QString rest = host.mid(end + 1);
        return rest.isEmpty() || (rest.startsWith(QLatin1Char(':')) && isPort(rest.mid(1)));
    }
    // Split at the first colon, so an unbracketed "::1" has an empty name and fails.
    const int colon = host.indexOf(QLatin1Char(':'));
    if (colon < 0) return isHostName(host);
    return isHostName(host.left(colon)) && isPort(host.mid(colon + 1));
}

std::optional<QString> hostForArgument(const QString &argument, const QString &productionHost) {
    const QString keyword = argument.toLower();
    // Returned unchecked and possibly empty; the caller must test for that.
    if (keyword == QLatin1String("prod")) return productionHost;
    if (keyword == QLatin1String("dev") || keyword == QLatin1String("localhost")) return QStringLiteral("localhost");
    if (!isBareHost(argument)) return std::nullopt;
    return argument;
}

} // namespace cv::console
