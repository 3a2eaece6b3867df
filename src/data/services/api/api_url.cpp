/*
 * Joins endpoint, segment and suffix as text and parses the result once.
 */
#include "data/services/api/api_url.h"

#include "config/app_config.h"

namespace cv {

QUrl apiUrl(ApiEndpoint endpoint, const QString &segment, const QString &suffix) {
    QString url = AppConfig::url(endpoint).toString();
    // A segment "a/b" becomes "a%2Fb" and stays one path step.
    if (!segment.isEmpty()) url += QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(segment));
    return QUrl(url + suffix);
}

} // namespace cv
