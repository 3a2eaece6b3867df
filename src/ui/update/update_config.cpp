/*
 * Decides by scheme and host alone whether an address may be used, without any name lookup.
 */
#include "ui/update/update_config.h"

#include <QHostAddress>

namespace cv::update {

bool isAllowedUpdateUrl(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    // Parses numeric addresses only; any other host name gives a null address and is refused.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

} // namespace cv::update
