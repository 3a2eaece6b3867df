/*
 * Builds each archive address by extending a shorter one: a conversation sits below the archive
 * root, and a message or the deleted list sits below the conversation. One helper encodes every
 * appended segment, while page adds only a query.
 */
#include "data/services/history/archive_urls.h"

#include <QUrlQuery>

#include "config/app_config.h"

namespace cv::archive_urls {

namespace {

QUrl below(const QUrl &base, const QString &segment) {
    // Joined in encoded form, so a slash in a key stays inside its segment: "a/b" is appended as
    // "a%2Fb".
    return QUrl::fromEncoded(base.toEncoded() + '/' + QUrl::toPercentEncoding(segment), QUrl::StrictMode);
}

} // namespace

QUrl archive() { return AppConfig::url(ApiEndpoint::archive); }

QUrl conversation(const QString &conversationKey) { return below(archive(), conversationKey); }

QUrl message(const QString &conversationKey, const QString &messageId) {
    return below(conversation(conversationKey), messageId);
}

QUrl deleted(const QString &conversationKey) { return below(conversation(conversationKey), QStringLiteral("deleted")); }

QUrl page(const QString &conversationKey, std::optional<int> page, std::optional<int> size) {
    QUrl url = conversation(conversationKey);
    QUrlQuery query;
    if (page) query.addQueryItem(QStringLiteral("page"), QString::number(*page));
    if (size) query.addQueryItem(QStringLiteral("size"), QString::number(*size));
    // With neither value given, the address stays the plain conversation address.
    if (!query.isEmpty()) url.setQuery(query);
    return url;
}

} // namespace cv::archive_urls
