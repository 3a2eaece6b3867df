#pragma once
// The "files" parts of a photo upload: every picked photo converted to JPEG
// side by side on the worker pool, in the order given.

#include <QList>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "data/services/api/multipart_body.h"

namespace cv {

// Raises when a file cannot be read.
QCoro::Task<QList<MultipartField>> photoUploadParts(QStringList photos);

} // namespace cv
