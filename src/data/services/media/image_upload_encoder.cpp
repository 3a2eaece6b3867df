#include "data/services/media/image_upload_encoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>

#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv {

namespace {

QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    return file.readAll();
}

// Rounds a / b to the nearest whole number (halves away from zero) for positive
// values; at least 1, so a very long strip still gives an image.
int roundedRatio(qint64 a, qint64 b) { return std::max(1, static_cast<int>((2 * a + b) / (2 * b))); }

// Each target pixel takes the source pixel at the proportional position, rounded down.
QImage nearestNeighbour(const QImage &source, int width, int height) {
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    QImage out(width, height, QImage::Format_ARGB32);
    const qint64 srcWidth = src.width();
    const qint64 srcHeight = src.height();
    for (int y = 0; y < height; ++y) {
        const auto *srcLine =
            reinterpret_cast<const QRgb *>(src.constScanLine(static_cast<int>(y * srcHeight / height)));
        auto *outLine = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < width; ++x)
            outLine[x] = srcLine[x * srcWidth / width];
    }
    return out;
}

} // namespace

QImage ImageUploadEncoder::_downscaleToMaxDimension(const QImage &image) {
    const int width = image.width();
    const int height = image.height();
    const int longer = height < width ? width : height;
    if (longer <= kMaxDimension) return image;
    if (width < height)
        return nearestNeighbour(image, roundedRatio(qint64(width) * kMaxDimension, height), kMaxDimension);
    return nearestNeighbour(image, kMaxDimension, roundedRatio(qint64(height) * kMaxDimension, width));
}

std::optional<QByteArray> ImageUploadEncoder::_normalizeToJpeg(const QByteArray &bytes) {
    try {
        QBuffer input;
        input.setData(bytes);
        input.open(QIODevice::ReadOnly);
        // No format hint: the reader recognises the format by its content.
        QImageReader reader(&input);
        reader.setAutoTransform(true); // applies the EXIF orientation to the pixels
        QImage image = reader.read();
        if (image.isNull()) return std::nullopt;
        // JPEG has no alpha: keep the colour channels as they are.
        const QImage upright = _downscaleToMaxDimension(image).convertToFormat(QImage::Format_RGB32);
        QByteArray jpeg;
        QBuffer output(&jpeg);
        output.open(QIODevice::WriteOnly);
        QImageWriter writer(&output, "jpeg");
        writer.setQuality(kJpegQuality);
        if (!writer.write(upright)) return std::nullopt;
        return jpeg;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<MultipartFilePart> ImageUploadEncoder::toJpegPart(QString filePath, int index) {
    const QByteArray original = co_await runInBackground(&readFile, filePath);
    const std::optional<QByteArray> jpeg = co_await runInBackground(&ImageUploadEncoder::_normalizeToJpeg, original);
    if (jpeg) {
        co_return MultipartFilePart{QString::fromLatin1(kFieldName), QStringLiteral("photo_%1.jpg").arg(index), *jpeg,
                                    QStringLiteral("image/jpeg")};
    }
    const QString fileName = QFileInfo(filePath).fileName();
    Logger::debug(QStringLiteral("ImageUploadEncoder: could not normalize ") + fileName +
                  QStringLiteral(", uploading original"));
    co_return MultipartFilePart{QString::fromLatin1(kFieldName), fileName, original, std::nullopt};
}

} // namespace cv
