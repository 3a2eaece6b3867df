/*
 * Decides whether a source may be played. A leading slash settles it as a file path; anything else
 * must be a strict http(s) URL with a host and no user info.
 */
#include "platform/audio_playback_plugin.h"

#include <QFileInfo>
#include <QUrl>

namespace cv::platform {

bool isPlayableSource(const QString &source) {
    if (source.startsWith(QLatin1Char('/'))) {
        const QFileInfo file(source);
        return file.isAbsolute() && file.isFile();
    }
    const QUrl url(source, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace cv::platform
