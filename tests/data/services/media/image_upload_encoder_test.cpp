#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include "data/services/core/logger.h"
#include "data/services/media/image_upload_encoder.h"
#include "support/task_runner.h"

using namespace cv;

namespace {

QByteArray encode(const QImage &image, const char *format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

QImage decode(const QByteArray &bytes) { return QImage::fromData(bytes); }

// A JPEG whose EXIF metadata says it must be turned by 90 degrees clockwise
// (orientation 6): one APP1 segment inserted right after the start marker.
QByteArray withExifOrientation6(const QByteArray &jpeg) {
    const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008"         // big-endian TIFF header, IFD at 8
                                                "0001"                     // one entry
                                                "011200030000000100060000" // orientation, SHORT, 1, value 6
                                                "00000000");               // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    const int length = static_cast<int>(payload.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

struct SizeCase {
    QSize source;
    QSize expected;
};

class Downscale : public testing::TestWithParam<SizeCase> {};

TEST_P(Downscale, LimitsTheLongerSide) {
    QImage image(GetParam().source, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_EQ(ImageUploadEncoder::_downscaleToMaxDimension(image).size(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Downscale,
                         testing::Values(SizeCase{{4000, 3000}, {1440, 1080}}, SizeCase{{3000, 4000}, {1080, 1440}},
                                         SizeCase{{2000, 2000}, {1440, 1440}}, SizeCase{{1440, 900}, {1440, 900}},
                                         SizeCase{{1441, 1}, {1440, 1}}, SizeCase{{2881, 10}, {1440, 5}},
                                         SizeCase{{10, 1441}, {10, 1440}}, SizeCase{{5000, 1}, {1440, 1}}));

TEST(DownscaleSampling, TakesTheSourcePixelRoundedDown) {
    QImage image(2881, 3, QImage::Format_RGB32);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < 3; ++y)
            image.setPixel(x, y, qRgb(x % 256, (x / 256) % 256, y * 100));
    }
    const QImage scaled = ImageUploadEncoder::_downscaleToMaxDimension(image);
    ASSERT_EQ(scaled.size(), QSize(1440, 1));
    for (int x : {0, 1, 719, 720, 1439}) {
        const int sourceX = static_cast<int>(qint64(x) * 2881 / 1440);
        EXPECT_EQ(scaled.pixel(x, 0) & 0xFFFFFF, image.pixel(sourceX, 0) & 0xFFFFFF) << x;
    }
}

TEST(NormalizeToJpeg, ReencodesSmallImagesAtQuality85) {
    QImage image(1440, 900, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    const auto jpeg = ImageUploadEncoder::_normalizeToJpeg(encode(image, "png"));
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(jpeg->startsWith("\xff\xd8"));
    EXPECT_EQ(decode(*jpeg).size(), QSize(1440, 900));
    EXPECT_EQ(*jpeg, encode(image, "jpeg", 85));
}

TEST(NormalizeToJpeg, TurnsUprightBeforeLimitingTheLongerSide) {
    QImage image(2000, 1000, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    const auto jpeg = ImageUploadEncoder::_normalizeToJpeg(withExifOrientation6(encode(image, "jpeg", 95)));
    ASSERT_TRUE(jpeg);
    const QImage upright = decode(*jpeg);
    EXPECT_EQ(upright.size(), QSize(720, 1440));
}

TEST(NormalizeToJpeg, NotAnImageGivesNone) {
    EXPECT_FALSE(ImageUploadEncoder::_normalizeToJpeg("plain text, not a picture"));
    EXPECT_FALSE(ImageUploadEncoder::_normalizeToJpeg(QByteArray()));
    EXPECT_FALSE(ImageUploadEncoder::_normalizeToJpeg(encode(QImage(30, 30, QImage::Format_RGB32), "png").left(40)));
}

class ToJpegPart : public testing::Test {
protected:
    QString write(const QString &name, const QByteArray &bytes) {
        QFile file(_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }
    QTemporaryDir _dir;
};

TEST_F(ToJpegPart, ImageBecomesNumberedJpeg) {
    QImage image(3000, 4000, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const MultipartFilePart part =
        test::runTask(ImageUploadEncoder::toJpegPart(write("IMG_1.PNG", encode(image, "png")), 3));
    EXPECT_EQ(part.fieldName, "files");
    EXPECT_EQ(part.fileName, "photo_3.jpg");
    EXPECT_EQ(part.contentType, "image/jpeg");
    EXPECT_EQ(decode(part.bytes).size(), QSize(1080, 1440));
}

TEST_F(ToJpegPart, OtherFilesGoUnchangedUnderTheirOwnName) {
    Logger::resetForTests();
    const QByteArray bytes("%PDF-1.4 not an image");
    const MultipartFilePart part = test::runTask(ImageUploadEncoder::toJpegPart(write("scan.pdf", bytes), 0));
    EXPECT_EQ(part.fieldName, "files");
    EXPECT_EQ(part.fileName, "scan.pdf");
    EXPECT_EQ(part.bytes, bytes);
    EXPECT_EQ(part.contentType, std::nullopt);
    EXPECT_EQ(part.effectiveContentType(), "application/octet-stream");
    EXPECT_TRUE(
        Logger::buffer().join('\n').contains("ImageUploadEncoder: could not normalize scan.pdf, uploading original"));
}

TEST_F(ToJpegPart, UnreadableFileFails) {
    EXPECT_ANY_THROW(test::runTask(ImageUploadEncoder::toJpegPart(_dir.filePath("missing.jpg"), 0)));
}

} // namespace
