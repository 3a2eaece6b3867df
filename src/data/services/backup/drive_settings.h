#pragma once
// Where the Google Drive API lives: the root under which the files API
// ("/drive/v3/files") and its uploads ("/upload/drive/v3/files") are served.
// A build setting (CORVANTIS_GOOGLE_DRIVE_URL, Google's own address by
// default), overridable by the environment variable of the same name.

#include <QString>
#include <QUrl>

namespace cv {

struct DriveSettings {
    QUrl rootUrl;

    // rootUrl with `path` appended ("/drive/v3/files").
    QUrl url(const QString &path) const;

    static DriveSettings fromBuild();
};

} // namespace cv
