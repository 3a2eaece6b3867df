/*
 * Turns photo paths into multipart fields, either finishing each conversion before the next starts
 * or starting all of them and then collecting the results. Both ways keep the order of the paths.
 */
#include "data/services/identity/photo_upload_parts.h"

#include <vector>

#include "data/services/media/image_upload_encoder.h"

namespace cv {

QCoro::Task<QList<MultipartField>> photoUploadParts(QStringList photos, PhotoConversion conversion) {
    QList<MultipartField> parts;
    // Shared by both branches; `parts` lives in the coroutine frame, so the reference holds across
    // suspensions.
    auto add = [&parts](const MultipartFilePart &file) {
        parts.append({file.fieldName, file.bytes, file.effectiveContentType().toUtf8(), file.fileName});
    };
    if (conversion == PhotoConversion::oneAfterAnother) {
        for (int index = 0; index < photos.size(); ++index) {
            const MultipartFilePart file = co_await ImageUploadEncoder::toJpegPart(photos[index], index);
            add(file);
        }
        co_return parts;
    }
    // Started together so the conversions run side by side.
    std::vector<QCoro::Task<MultipartFilePart>> pending;
    for (int index = 0; index < photos.size(); ++index)
        pending.push_back(ImageUploadEncoder::toJpegPart(photos[index], index));
    // Awaited by position, not by completion: if the third photo is ready first, its part still
    // comes third.
    for (auto &task : pending) {
        const MultipartFilePart file = co_await std::move(task);
        add(file);
    }
    co_return parts;
}

} // namespace cv
