/*
 * Classifies a chat text by the links in it and turns GIF links into addresses that can be loaded.
 * getMessageContentType pulls the links out with extractUrls, then asks resolveGifUrl and
 * detectPlatform when one link is the whole text, or firstPreviewableUrl otherwise. Hosts come
 * from webHost and are compared through hostMatches with the domain lists of the settings passed
 * in. No state is kept apart from two patterns built once, so a result depends only on the text
 * and the settings.
 */
#include "ui/chatkit/widgets/message_content_type.h"

#include <QRegularExpression>
#include <QUrl>

namespace cv::ui::chat {

namespace {

const QRegularExpression &urlPattern() {
    // Compiled on the first call and shared afterwards. A match runs up to whitespace or one of
    // the excluded characters, so a link in square brackets or quotes is captured without them.
    static const QRegularExpression pattern(QStringLiteral(R"re(https?://[^\s<>"{}|\\^\[\]`]+)re"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The host of an http(s) link, lower-cased; empty for anything else.
QString webHost(const QString &url) {
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    // Without the scheme test an ftp link to a listed host would count as a platform link.
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) return {};
    return parsed.host().toLower();
}

bool hostMatchesAny(const QString &host, const QStringList &domains) {
    for (const QString &domain : domains)
        if (hostMatches(host, domain)) return true;
    return false;
}

} // namespace

// A new platform needs a case here and a row in the table of detectPlatform.
LinkPlatformLook platformLook(LinkPlatform platform) {
    switch (platform) {
    case LinkPlatform::youtube:
        return {QStringLiteral("YouTube"), QString(QChar(0xe038)), QColor(0xFFFF3B30)};
    case LinkPlatform::spotify:
        return {QStringLiteral("Spotify"), QString(QChar(0xe310)), QColor(0xFF1DB954)};
    case LinkPlatform::tiktok:
        return {QStringLiteral("TikTok"), QString(QChar(0xe405)), QColor(0xFF69C9D0)};
    case LinkPlatform::instagram:
        return {QStringLiteral("Instagram"), QString(QChar(0xe3b0)), QColor(0xFFE1306C)};
    case LinkPlatform::twitter:
        return {QStringLiteral("X (Twitter)"), QString(QChar(0xe9ef)), QColor(0xFF1D9BF0)};
    case LinkPlatform::reddit:
        return {QStringLiteral("Reddit"), QString(QChar(0xe0bf)), QColor(0xFFFF4500)};
    case LinkPlatform::twitch:
        return {QStringLiteral("Twitch"), QString(QChar(0xea28)), QColor(0xFF9146FF)};
    case LinkPlatform::soundcloud:
        return {QStringLiteral("SoundCloud"), QString(QChar(0xe1b8)), QColor(0xFFFF5500)};
    case LinkPlatform::tenor:
        return {QStringLiteral("Tenor"), QString(QChar(0xe908)), QColor(0xFF00AAFF)};
    }
    return {};
}

QStringList extractUrls(const QString &text) {
    QStringList urls;
    auto matches = urlPattern().globalMatch(text);
    while (matches.hasNext())
        urls << matches.next().captured(0);
    return urls;
}

bool hostMatches(const QString &host, const QString &domain) {
    // webHost gives an empty host for anything but http(s); without this test it would equal an
    // empty domain entry.
    if (host.isEmpty() || domain.isEmpty()) return false;
    // The dot in front keeps the match on whole labels: for the domain "b.c", "a.b.c" matches and
    // "ab.c" does not.
    return host.compare(domain, Qt::CaseInsensitive) == 0 ||
           host.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive);
}

std::optional<LinkPlatform> detectPlatform(const QString &url, const LinkPreviewSettings &settings) {
    const QString host = webHost(url);
    if (host.isEmpty()) return std::nullopt;
    // The rows point at the lists to avoid copying them. Their order is the priority: a host found
    // in two lists gets the earlier platform.
    const std::pair<LinkPlatform, const QStringList *> table[] = {
        {LinkPlatform::youtube, &settings.youtubeDomains}, {LinkPlatform::spotify, &settings.spotifyDomains},
        {LinkPlatform::tiktok, &settings.tiktokDomains},   {LinkPlatform::instagram, &settings.instagramDomains},
        {LinkPlatform::twitter, &settings.twitterDomains}, {LinkPlatform::reddit, &settings.redditDomains},
        {LinkPlatform::twitch, &settings.twitchDomains},   {LinkPlatform::soundcloud, &settings.soundcloudDomains},
        {LinkPlatform::tenor, &settings.tenorDomains},
    };
    for (const auto &[platform, domains] : table)
        if (hostMatchesAny(host, *domains)) return platform;
    return std::nullopt;
}

bool isDirectGifUrl(const QString &url, const LinkPreviewSettings &settings) {
    // Looks at the end of the whole address, so with a query after ".gif" the link counts only if
    // its host is a media host.
    if (url.toLower().endsWith(QLatin1String(".gif"))) return true;
    const QString host = webHost(url);
    return hostMatches(host, settings.giphyMediaHost) || hostMatchesAny(host, settings.tenorMediaHosts);
}

std::optional<QString> giphyShareToDirectUrl(const QString &url, const LinkPreviewSettings &settings) {
    const QString host = webHost(url);
    // The media host may itself be a subdomain of the share domain, so it has to be ruled out
    // separately.
    if (!hostMatches(host, settings.giphyDomain) || hostMatches(host, settings.giphyMediaHost)) return std::nullopt;
    const QStringList segments = QUrl(url).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty() || segments.first() != QLatin1String("gifs")) return std::nullopt;
    const QString last = segments.last();
    // The id follows the last dash: "cat-dance-abc123" gives "abc123". Without a dash lastIndexOf
    // returns -1, and the whole segment is taken from position 0.
    const QString id = last.mid(last.lastIndexOf(QLatin1Char('-')) + 1);
    // Only the characters of a media id, so the result stays one plain address.
    static const QRegularExpression idPattern(QStringLiteral("^[A-Za-z0-9]+$"));
    if (id.isEmpty() || !idPattern.match(id).hasMatch()) return std::nullopt;
    return QStringLiteral("https://") + settings.giphyMediaHost + QStringLiteral("/media/") + id +
           QStringLiteral("/giphy.gif");
}

std::optional<QString> resolveGifUrl(const QString &url, const LinkPreviewSettings &settings) {
    if (isDirectGifUrl(url, settings)) return url;
    return giphyShareToDirectUrl(url, settings);
}

std::optional<QString> firstPreviewableUrl(const QStringList &urls, const LinkPreviewSettings &settings) {
    for (const QString &url : urls) {
        // GIF links are skipped before the platform test, because their host can be in a platform
        // list too.
        if (isDirectGifUrl(url, settings) || giphyShareToDirectUrl(url, settings)) continue;
        if (detectPlatform(url, settings)) return url;
    }
    return std::nullopt;
}

MessageContentType getMessageContentType(const QString &text, const LinkPreviewSettings &settings) {
    const QString trimmed = text.trimmed();
    const QStringList urls = extractUrls(trimmed);
    if (urls.isEmpty()) return MessageContentType::text;
    // Both tests are needed: a link with words around it also gives one match, but differs from
    // the trimmed text.
    if (urls.size() == 1 && urls.first() == trimmed) {
        if (resolveGifUrl(trimmed, settings)) return MessageContentType::gif;
        return detectPlatform(trimmed, settings) ? MessageContentType::preview : MessageContentType::text;
    }
    // A GIF link among other words is not embedded: firstPreviewableUrl passes over it, and
    // without another platform link the message stays plain text.
    return firstPreviewableUrl(urls, settings) ? MessageContentType::textWithPreview : MessageContentType::text;
}

} // namespace cv::ui::chat
