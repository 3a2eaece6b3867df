#pragma once
// Downloads media bytes (pictures, voice notes, encrypted media files) with
// the rules every media request of the client follows:
// - addresses the server gave (photos) must be https or the backend's own
//   origin; the bearer token of the active account goes only to that origin,
//   read when the request starts, and a 401 from the backend is retried once
//   after a session refresh; redirects to another origin lose the token
//   (HttpTransport);
// - addresses a partner chose (GIFs, link-preview pictures, image and voice
//   messages) carry no credentials and reach only public hosts (the backend's
//   origin aside), checked at every hop of a redirect chain;
// - the answer must be 200 and stay within the size and time bounds.
// Logged addresses lose their query (urlForLog).

#include <QByteArray>
#include <QUrl>
#include <functional>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "data/services/api/api_session.h"
#include "data/services/api/http_transport.h"
#include "data/services/media/media_url_policy.h"
#include "data/services/media/public_address_guard.h"

namespace cv::media {

// Any failure to get the bytes: refused address, no answer, a status other
// than 200, a body beyond the bound, a time limit.
class MediaFetchError : public std::runtime_error {
public:
    explicit MediaFetchError(const std::string &what) : std::runtime_error(what) {}
};

// A backend address was asked for while the account has no access token.
class NoAccessTokenError : public MediaFetchError {
public:
    explicit NoAccessTokenError(const std::string &what) : MediaFetchError(what) {}
};

class MediaFetcher {
public:
    explicit MediaFetcher(
        std::shared_ptr<ApiSession> session, std::function<QUrl()> backend = [] { return backendOrigin(); },
        std::shared_ptr<HttpTransport> transport = std::make_shared<HttpTransport>(),
        PublicAddressGuard::Resolver resolver = {});

    // An address the server gave (photos): refused unless isAllowedMediaUrl
    // holds; the token goes to the backend origin.
    QCoro::Task<QByteArray> fetch(QUrl url, MediaFetchLimits limits);
    // An address a partner chose (a GIF, a link-preview picture): no
    // credentials, and every hop must pass the public-address guard.
    QCoro::Task<QByteArray> fetchPartnerLink(QUrl url, MediaFetchLimits limits);
    // The address of a partner's image or voice message (the encrypted file
    // needs no credentials): as fetchPartnerLink, and every hop must also
    // hold isAllowedMediaUrl; the bounds of its kind.
    QCoro::Task<QByteArray> fetchPartnerMedia(QUrl url, MediaKind kind);

    QUrl backend() const { return _backend(); }
    // The account the session speaks for now ("" when unscoped).
    QString accountScope() const { return _session ? _session->accountScope() : QString(); }

private:
    QCoro::Task<HttpResponse> _get(QUrl url, MediaFetchLimits limits, bool withToken);
    QCoro::Task<QByteArray> _fetchPartner(QUrl url, MediaFetchLimits limits, bool mediaPolicy);

    std::shared_ptr<ApiSession> _session;
    std::function<QUrl()> _backend;
    std::shared_ptr<HttpTransport> _transport;
    std::shared_ptr<const PublicAddressGuard> _guard;
};

} // namespace cv::media
