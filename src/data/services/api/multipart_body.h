#pragma once
// Multipart form bodies for the REST client: a JSON field followed by files.

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class QHttpMultiPart;

namespace cv {

struct MultipartField {
    QString name;
    QByteArray bytes;
    QByteArray contentType;
    // Set for a file part.
    QString fileName;
};

// A form-data body with the parts in the given order.
std::shared_ptr<QHttpMultiPart> makeMultipartBody(const QList<MultipartField> &fields);

} // namespace cv
