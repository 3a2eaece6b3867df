#pragma once
// What a new identity is made of in the end-to-end tests: the form as a user
// fills it and a small picture for its photo.

#include <QColor>
#include <QDir>
#include <QString>

#include "domain/models/identity.h"

namespace cv::e2e {

// A permanent identity that talks, with `nickname`.
Identity identityNamed(const QString &nickname);
// Writes a small PNG into `folder` and answers its path.
QString writePhoto(const QDir &folder, const QString &name, const QColor &color);

} // namespace cv::e2e
