#pragma once
// The "files" parts of a photo upload: every picked photo converted to JPEG
// on the worker pool, the parts in the order given.

#include <QList>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "data/services/api/multipart_body.h"

namespace cv {

// One photo decoded at a time keeps the memory of a large upload to one
// full-size image; an edit converts its few new photos side by side.
enum class PhotoConversion { oneAfterAnother, allAtOnce };

// Raises when a file cannot be read.
QCoro::Task<QList<MultipartField>> photoUploadParts(QStringList photos, PhotoConversion conversion);

} // namespace cv
