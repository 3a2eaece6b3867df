/*
 * Decides which media addresses may be requested and strips addresses down for logging. The
 * one-argument checks read the configured backend origin at each call and pass it to the
 * two-argument forms, whose result depends on their arguments alone.
 */
#include "data/services/media/media_url_policy.h"

#include "config/app_config.h"
#include "data/services/api/http_redirect.h"

namespace cv::media {

MediaFetchLimits limitsFor(MediaKind kind) { return kind == MediaKind::voice ? kVoiceLimits : kImageLimits; }

QUrl backendOrigin() { return QUrl(AppConfig::baseUrl()); }

bool isBackendUrl(const QUrl &url) { return isBackendUrl(url, backendOrigin()); }

bool isBackendUrl(const QUrl &url, const QUrl &backend) {
    return url.isValid() && !url.host().isEmpty() && backend.isValid() && isSameOrigin(url, backend);
}

bool isAllowedMediaUrl(const QUrl &url) { return isAllowedMediaUrl(url, backendOrigin()); }

bool isAllowedMediaUrl(const QUrl &url, const QUrl &backend) {
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
    // user:password@ in a partner's address only serves to disguise its host.
    if (!url.userInfo().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    return scheme == QLatin1String("http") && isBackendUrl(url, backend);
}

QString urlForLog(const QUrl &url) {
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

} // namespace cv::media
