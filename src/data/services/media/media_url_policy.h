#pragma once
// Which addresses of media named by a partner (images, voice messages) the
// client fetches, and the bounds of each fetch. A partner's message may name
// any address; only https, or the backend's own origin (which may be plain
// http on a local backend), is fetched, and never with more than the bounds
// below.

#include <QUrl>
#include <optional>

#include "data/services/api/http_transport.h"

namespace cv::media {

enum class MediaKind { image, voice };

struct MediaFetchLimits {
    qint64 maxBytes;
    qint64 headersWithinMs;
    qint64 completeWithinMs;

    HttpLimits httpLimits() const { return {headersWithinMs, completeWithinMs, maxBytes}; }
};

inline constexpr MediaFetchLimits kImageLimits{20 * 1024 * 1024, 15'000, 60'000};
inline constexpr MediaFetchLimits kVoiceLimits{10 * 1024 * 1024, 15'000, 60'000};

MediaFetchLimits limitsFor(MediaKind kind);

// The backend origin of the process (scheme, host and port of AppConfig's
// base URL).
QUrl backendOrigin();

// Same scheme, host and port as the backend (see isSameOrigin).
bool isBackendUrl(const QUrl &url);
bool isBackendUrl(const QUrl &url, const QUrl &backend);

// True when a partner's media address may be fetched: https with a host, or
// an address of the backend origin. Everything else (http elsewhere, file:,
// data:, relative addresses, user information in the address) is refused.
bool isAllowedMediaUrl(const QUrl &url);
bool isAllowedMediaUrl(const QUrl &url, const QUrl &backend);

// The text of an address for log lines: no query, fragment or user information
// (they may hold signatures or tokens).
QString urlForLog(const QUrl &url);

} // namespace cv::media
