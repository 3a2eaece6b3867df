#include "data/services/identity/photo_upload_parts.h"

#include <vector>

#include "data/services/media/image_upload_encoder.h"

namespace cv {

QCoro::Task<QList<MultipartField>> photoUploadParts(QStringList photos) {
    // Started together so the conversions run side by side.
    std::vector<QCoro::Task<MultipartFilePart>> pending;
    for (int index = 0; index < photos.size(); ++index)
        pending.push_back(ImageUploadEncoder::toJpegPart(photos[index], index));
    QList<MultipartField> parts;
    for (auto &task : pending) {
        const MultipartFilePart file = co_await std::move(task);
        parts.append({file.fieldName, file.bytes, file.effectiveContentType().toUtf8(), file.fileName});
    }
    co_return parts;
}

} // namespace cv
