#pragma once
// Addresses of the archive endpoints: the endpoint table's "archive" path,
// then the conversation key and the message id, each percent-encoded as a URI
// component.

#include <QString>
#include <QUrl>
#include <optional>

namespace cv::archive_urls {

QUrl archive();
QUrl conversation(const QString &conversationKey);
QUrl message(const QString &conversationKey, const QString &messageId);
QUrl deleted(const QString &conversationKey);
// The conversation with "page" (when given) and "size" (when given) as query.
QUrl page(const QString &conversationKey, std::optional<int> page, std::optional<int> size);

} // namespace cv::archive_urls
