/*
 * Decides whether a request may go to a host, in a fixed order: scheme, trusted origins, an
 * address written directly in the URL, and last the resolved name. Addresses are judged by
 * isPublicAddress, which checks IPv4 against a table of reserved ranges and leaves other IPv6 to
 * Qt's classification.
 */
#include "data/services/media/public_address_guard.h"

#include <QHostInfo>

#include "data/services/api/http_redirect.h"
#include "util/deferred.h"

namespace cv::media {

namespace {

bool isPublicIpv4(quint32 ip) {
    struct Range {
        quint32 base;
        int bits;
    };
    static constexpr Range kReserved[] = {
        {0x00000000, 8},  {0x0A000000, 8},  {0x64400000, 10}, {0x7F000000, 8},  {0xA9FE0000, 16},
        {0xAC100000, 12}, {0xC0000000, 24}, {0xC0000200, 24}, {0xC0A80000, 16}, {0xC6120000, 15},
        {0xC6336400, 24}, {0xCB007100, 24}, {0xE0000000, 4},  {0xF0000000, 4},
    };
    for (const Range &range : kReserved) {
        const quint32 mask = range.bits == 0 ? 0 : ~quint32(0) << (32 - range.bits);
        if ((ip & mask) == range.base) return false;
    }
    return true;
}

} // namespace

bool isPublicAddress(const QHostAddress &address) {
    if (address.isNull()) return false;
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    if (address.protocol() == QAbstractSocket::IPv4Protocol || mapped) return isPublicIpv4(ipv4);
    if (address.isLoopback() || address.isLinkLocal() || address.isSiteLocal() || address.isUniqueLocalUnicast() ||
        address.isMulticast() || address == QHostAddress(QHostAddress::AnyIPv6))
        return false;
    return address.isGlobal();
}

PublicAddressGuard::PublicAddressGuard(std::function<QList<QUrl>()> trusted, Resolver resolver)
    : _trusted(std::move(trusted)), _resolver(resolver ? std::move(resolver) : Resolver(resolveHost)) {}

QCoro::Task<bool> PublicAddressGuard::allows(QUrl url) const {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return false;
    const QList<QUrl> trusted = _trusted ? _trusted() : QList<QUrl>();
    for (const QUrl &origin : trusted)
        if (origin.isValid() && isSameOrigin(url, origin)) co_return true;
    const QHostAddress literal(url.host());
    if (!literal.isNull()) co_return isPublicAddress(literal);
    // The local copy keeps the callable alive during the wait, independent of the guard.
    const Resolver resolver = _resolver;
    const QList<QHostAddress> addresses = co_await resolver(url.host());
    if (addresses.isEmpty()) co_return false;
    for (const QHostAddress &address : addresses)
        if (!isPublicAddress(address)) co_return false;
    co_return true;
}

QCoro::Task<QList<QHostAddress>> resolveHost(QString host) {
    Deferred<QList<QHostAddress>> result;
    QHostInfo::lookupHost(host, [result](const QHostInfo &info) mutable {
        // A failed lookup gives an empty list instead of an exception, and allows refuses an empty
        // list.
        result.resolve(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
    });
    co_return co_await result;
}

} // namespace cv::media
