/*
 * Chooses the Drive root, with a non-blank environment variable winning over the compiled-in
 * address, and joins API paths to it.
 */
#include "data/services/backup/drive_settings.h"

#ifndef CORVANTIS_GOOGLE_DRIVE_URL
#define CORVANTIS_GOOGLE_DRIVE_URL "https://www.googleapis.com"
#endif

namespace cv {

QUrl DriveSettings::url(const QString &path) const {
    QString root = rootUrl.toString();
    // The path brings its own leading slash, so "root//" and "/drive" give "root/drive".
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return QUrl(root + path);
}

DriveSettings DriveSettings::fromBuild() {
    const QString fromEnvironment = qEnvironmentVariable("CORVANTIS_GOOGLE_DRIVE_URL").trimmed();
    return {QUrl(fromEnvironment.isEmpty() ? QStringLiteral(CORVANTIS_GOOGLE_DRIVE_URL) : fromEnvironment)};
}

} // namespace cv
