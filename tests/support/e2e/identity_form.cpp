/*
 * Builds a filled-in identity form and paints a one-colour picture for its photo, so a test needs
 * no image file at hand.
 */
#include "support/e2e/identity_form.h"

#include <QImage>
#include <stdexcept>

namespace cv::e2e {

Identity identityNamed(const QString &nickname) {
    Identity identity;
    identity.nickname = nickname;
    identity.gender = QStringLiteral("W");
    identity.age = 30;
    identity.zemis = {ZemiType::talk};
    identity.duration = QString::fromLatin1(Identity::kLifetime);
    return identity;
}

QString writePhoto(const QDir &folder, const QString &name, const QColor &color) {
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(color);
    const QString path = folder.filePath(name);
    // A failed save raises here, so the caller is not handed the path of a missing picture.
    if (!image.save(path, "PNG")) throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

} // namespace cv::e2e
