#pragma once
// Turns a photo the user picked into the multipart part of the identity and
// profile uploads: decoded, turned upright, at most 1440 px on its longer side
// and re-encoded as JPEG, so the server receives small, uniform images. The
// heavy work runs on a background worker, never on the UI thread.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/media/multipart_file_part.h"

namespace cv {

class ImageUploadEncoder {
public:
    static constexpr int kMaxDimension = 1440;
    static constexpr int kJpegQuality = 85;
    static constexpr const char *kFieldName = "files";

    // The part for the photo at `filePath`, named "photo_<index>.jpg"; a file
    // that cannot be turned into a JPEG is sent unchanged under its own name.
    // Raises when the file cannot be read.
    static QCoro::Task<MultipartFilePart> toJpegPart(QString filePath, int index);

    // Decode, apply the EXIF orientation, downscale, encode as JPEG quality 85;
    // none when any step fails. Safe to call off the UI thread.
    static std::optional<QByteArray> _normalizeToJpeg(const QByteArray &bytes);
    // The image itself when its longer side is at most 1440 px, else a
    // nearest-neighbour copy whose longer side is 1440 px.
    static QImage _downscaleToMaxDimension(const QImage &image);
};

} // namespace cv
