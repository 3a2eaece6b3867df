/*
 * Encodes a list of fields as form-data parts, each with a quoted name and, where set, a file name
 * and content type.
 */
#include "data/services/api/multipart_body.h"

#include <QHttpMultiPart>

namespace cv {

namespace {
// Quotes a form-data parameter, escaping what would end it early.
QByteArray quoted(const QString &value) {
    QByteArray bytes = value.toUtf8();
    // Backslashes are doubled first; done later, that step would also double the ones added before
    // quotes. Line breaks are dropped, as they would end the header.
    bytes.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', "").replace('\n', "");
    return '"' + bytes + '"';
}
} // namespace

std::shared_ptr<QHttpMultiPart> makeMultipartBody(const QList<MultipartField> &fields) {
    auto body = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto &field : fields) {
        QHttpPart part;
        QByteArray disposition = "form-data; name=" + quoted(field.name);
        // An empty file name leaves the parameter out, which makes the part a plain form field.
        if (!field.fileName.isEmpty()) disposition += "; filename=" + quoted(field.fileName);
        part.setRawHeader("Content-Disposition", disposition);
        if (!field.contentType.isEmpty()) part.setRawHeader("Content-Type", field.contentType);
        part.setBody(field.bytes);
        body->append(part);
    }
    return body;
}

} // namespace cv
