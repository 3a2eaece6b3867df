#pragma once
// Reads multipart bodies: form-data (the client's uploads) and related (the
// cloud-drive uploads, metadata part then media part).

#include <QByteArray>
#include <QList>
#include <optional>

#include "core/http_message.h"

namespace cv::backend {

struct MultipartPart {
    QByteArray name;        // form-data field name, empty for related parts
    QByteArray fileName;    // form-data file name, may be empty
    QByteArray contentType; // as sent, empty when absent
    QByteArray data;
};

// The parts of a multipart body, or nothing when the request is not multipart
// or its body is malformed.
std::optional<QList<MultipartPart>> parseMultipart(const HttpRequest &request);

// Like parseMultipart, but answers 400 (HttpError) instead of nothing.
QList<MultipartPart> requireMultipart(const HttpRequest &request);

} // namespace cv::backend
