#pragma once
// One HTTP request and its answer as the REST layer passes them around. Header
// names compare case-insensitively; order is kept as sent or received.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QHttpMultiPart;

namespace cv {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

std::optional<QByteArray> findHeader(const HttpHeaders &headers, const QByteArray &name);
// Replaces every header of that name (any case) with one entry.
void setHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value);

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // A multipart body; when set, `body` is ignored. It can be sent only once.
    std::shared_ptr<QHttpMultiPart> multipart;

    bool isMultipart() const { return multipart != nullptr; }
    std::optional<QByteArray> header(const QByteArray &name) const { return findHeader(headers, name); }
    void setHeader(const QByteArray &name, const QByteArray &value) { cv::setHeader(headers, name, value); }
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray &name) const { return findHeader(headers, name); }
    QString bodyText() const { return QString::fromUtf8(body); }
};

} // namespace cv
