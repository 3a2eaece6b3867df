#pragma once
// One file of a multipart upload, as the REST client sends it: the form
// field, the file name, the bytes and the content type (none means the
// multipart default "application/octet-stream").

#include <QByteArray>
#include <QString>
#include <optional>

namespace cv {

struct MultipartFilePart {
    static constexpr const char *kDefaultContentType = "application/octet-stream";

    QString fieldName;
    QString fileName;
    QByteArray bytes;
    std::optional<QString> contentType;

    QString effectiveContentType() const { return contentType.value_or(QString::fromLatin1(kDefaultContentType)); }
};

} // namespace cv
