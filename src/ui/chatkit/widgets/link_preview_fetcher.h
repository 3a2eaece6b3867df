#pragma once
// Fetches the preview of a link (image, title, description) from the
// platform's oEmbed service, a metadata service or the page's Open Graph
// tags, and keeps the last 50 results for the whole process. Every failure
// ends in the empty preview, which is kept like any other result.
//
// Requests go only to http(s), bodies are bounded (1 MB), at most 3
// redirects are followed, each hop is checked by the address guard (no
// loopback or private network unless trusted), and every request has its
// time limit (5 s YouTube oEmbed, 6 s pages and other oEmbed services, 8 s the
// metadata service).

#include <QString>
#include <QUrl>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/api/http_transport.h"
#include "data/services/media/public_address_guard.h"
#include "ui/chatkit/widgets/link_preview_settings.h"
#include "ui/chatkit/widgets/message_content_type.h"

namespace cv::ui::chat {

using media::PublicAddressGuard;

struct LinkPreview {
    std::optional<QString> image;
    std::optional<QString> title;
    std::optional<QString> description;

    bool isEmpty() const { return !image && !title && !description; }
    bool operator==(const LinkPreview &) const = default;
};

class LinkPreviewFetcher : public std::enable_shared_from_this<LinkPreviewFetcher> {
public:
    static constexpr int kCacheSize = 50;
    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;
    static constexpr int kMaxRedirects = 3;
    static constexpr qint64 kYoutubeOembedMs = 5'000;
    static constexpr qint64 kPageMs = 6'000;
    static constexpr qint64 kMicrolinkMs = 8'000;
    static constexpr int kMaxDescriptionLength = 80;

    // `backend`: the configured backend origin, which may be local.
    LinkPreviewFetcher(LinkPreviewSettings settings, std::function<QUrl()> backend,
                       std::shared_ptr<HttpTransport> transport = std::make_shared<HttpTransport>(),
                       PublicAddressGuard::Resolver resolver = {});

    // The process-wide fetcher with the current settings and the backend of AppConfig.
    static std::shared_ptr<LinkPreviewFetcher> shared();

    // The cached preview of `url`, or the fetched one. Never raises.
    QCoro::Task<LinkPreview> fetch(QString url, LinkPlatform platform);
    std::optional<LinkPreview> cached(const QString &url) const;
    // Whether a picture or page at `url` may be requested (see PublicAddressGuard).
    QCoro::Task<bool> allows(QUrl url) const { return _guard.allows(std::move(url)); }

    const LinkPreviewSettings &settings() const { return _settings; }

private:
    friend struct LinkPreviewPaths;

    // A GET whose answer is 200, or nothing (refused, other status, no answer,
    // too large, too late, too many redirects).
    QCoro::Task<std::optional<HttpResponse>> _get(QUrl url, qint64 withinMs, bool browserHeaders);
    void _store(const QString &url, const LinkPreview &preview);

    LinkPreviewSettings _settings;
    std::shared_ptr<HttpTransport> _transport;
    PublicAddressGuard _guard;
    std::map<QString, LinkPreview> _cache;
    std::deque<QString> _order;
};

// Open Graph value of `key` in a page ("og:image"), verbatim, or nothing.
std::optional<QString> extractMeta(const QString &page, const QString &key);

// Percent-encoding of a whole URL as a query value: letters, digits and
// - _ . ! ~ * ' ( ) stay, everything else is escaped as UTF-8.
QString encodeUriComponent(const QString &text);

// The video id of a YouTube link, or nothing.
std::optional<QString> extractYouTubeId(const QString &url, const LinkPreviewSettings &settings);

} // namespace cv::ui::chat
