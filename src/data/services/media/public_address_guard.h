#pragma once
// Link previews, GIFs and partner media request addresses that a partner
// chose. Such a request must not reach this machine or the local network
// (routers, printers, admin pages): a host is allowed only when every address
// it resolves to is public, unless it is an origin the application trusts
// (the configured backend, the configured preview services).

#include <QHostAddress>
#include <QList>
#include <QUrl>
#include <functional>

#include <qcoro/qcorotask.h>

namespace cv::media {

// False for loopback, private, shared (100.64/10), link-local, unique-local,
// multicast, broadcast, unspecified and documentation-only addresses, IPv4
// mapped into IPv6 included.
bool isPublicAddress(const QHostAddress &address);

class PublicAddressGuard {
public:
    using Resolver = std::function<QCoro::Task<QList<QHostAddress>>(QString host)>;

    // `trusted` answers the origins that may be local (read at every check).
    explicit PublicAddressGuard(std::function<QList<QUrl>()> trusted, Resolver resolver = {});

    // True when `url` is http(s) and its host is trusted or resolves to public
    // addresses only (a name that resolves to nothing is refused).
    QCoro::Task<bool> allows(QUrl url) const;

private:
    std::function<QList<QUrl>()> _trusted;
    Resolver _resolver;
};

// The system's resolver (QHostInfo).
QCoro::Task<QList<QHostAddress>> resolveHost(QString host);

} // namespace cv::media
