/*
 * Turns a link into a picture address, a title and a description. A fetch first looks in the
 * cache, then runs the path of the link's platform, which asks an oEmbed service, the page itself
 * or the metadata service. Requests go through _get, which applies the address guard, the time
 * budget and the redirect limit to each hop. Standard exceptions on the way end as an empty or
 * partial preview, and whatever results is stored, so a failed link is not asked for again until
 * it drops out of the cache.
 */
#include "ui/chatkit/widgets/link_preview_fetcher.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>

#include "data/services/api/http_redirect.h"
#include "data/services/media/media_url_policy.h"
#include "util/clock.h"
#include "util/json.h"

namespace cv::ui::chat {

namespace {

constexpr const char *kUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                   "Chrome/124.0.0.0 Safari/537.36";
constexpr const char *kAcceptLanguage = "de-DE,de;q=0.9,en;q=0.8";

// A field that is missing or null is absent; any other type than a string
// makes the whole answer unreadable.
std::optional<QString> optionalString(const Json &object, const char *key) {
    if (!object.contains(key) || object[key].is_null()) return std::nullopt;
    if (!object[key].is_string()) throw std::runtime_error(std::string("Not a string: ") + key);
    return QString::fromStdString(object[key].get<std::string>());
}

// Throws for arrays, plain values and other non-objects, so callers can look up keys without
// checking the type first.
Json parseObject(const QString &text) {
    Json json = parseJson(text.toUtf8());
    if (!json.is_object()) throw std::runtime_error("Not a JSON object");
    return json;
}

// Keeps scheme, host and port of `origin` and puts the given path and query in place of its own.
// The query is taken as already encoded, so callers must escape each value, as they do with
// encodeUriComponent.
QUrl endpoint(const QUrl &origin, const QString &path, const QString &query) {
    return QUrl::fromEncoded(origin.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::StripTrailingSlash).toUtf8() +
                             path.toUtf8() + '?' + query.toUtf8());
}

// By the declared charset, else `fallback`.
QString decodeBody(const HttpResponse &response, const char *fallback) {
    const QByteArray &body = response.body;
    const std::optional<QByteArray> contentType = response.header("Content-Type");
    if (contentType) {
        // Accepts the name with or without quotes: both charset=utf-8 and charset="utf-8" capture
        // utf-8. A charset that the decoder does not know falls through to the fallback.
        static const QRegularExpression charsetPattern(QStringLiteral(R"re(charset\s*=\s*"?([^\s;"]+))re"),
                                                       QRegularExpression::CaseInsensitiveOption);
        const auto match = charsetPattern.match(QString::fromLatin1(*contentType));
        if (match.hasMatch()) {
            QStringDecoder decoder(match.captured(1).toLatin1().constData());
            if (decoder.isValid()) return decoder.decode(body);
        }
    }
    return QStringDecoder(fallback).decode(body);
}

} // namespace

// The platform paths; free of the fetcher's lifetime: each holds it by `self`.
struct LinkPreviewPaths {
    using Self = std::shared_ptr<LinkPreviewFetcher>;

    // Two kinds of failure leave here: nothing when no usable response came, an exception when the
    // body is not a JSON object. Callers that have another service to try must handle both.
    static QCoro::Task<std::optional<Json>> getJson(Self self, QUrl url, qint64 withinMs, bool browserHeaders) {
        const std::optional<HttpResponse> response = co_await self->_get(url, withinMs, browserHeaders);
        if (!response) co_return std::nullopt;
        // JSON is UTF-8 unless the answer says otherwise.
        co_return parseObject(decodeBody(*response, "UTF-8"));
    }

    static QCoro::Task<LinkPreview> oEmbed(Self self, QUrl url) {
        const std::optional<Json> json = co_await getJson(self, url, LinkPreviewFetcher::kPageMs, true);
        if (!json) co_return LinkPreview{};
        // The author's name serves as the description. A field of the wrong type throws, which
        // discards the whole answer.
        co_return LinkPreview{optionalString(*json, "thumbnail_url"), optionalString(*json, "title"),
                              optionalString(*json, "author_name")};
    }

    // The metadata service; nothing unless it answered with success.
    static QCoro::Task<std::optional<LinkPreview>> microlink(Self self, QString url) {
        const QUrl request =
            endpoint(self->_settings.microlink, QStringLiteral("/"), QStringLiteral("url=") + encodeUriComponent(url));
        const std::optional<Json> json = co_await getJson(self, request, LinkPreviewFetcher::kMicrolinkMs, false);
        if (!json || !json->contains("status") || (*json)["status"] != "success") co_return std::nullopt;
        if (!json->contains("data") || !(*json)["data"].is_object()) co_return std::nullopt;
        // Refers into `json`, which lives in the coroutine frame until the return, so the
        // reference holds for the reads below.
        const Json &data = (*json)["data"];
        LinkPreview preview;
        if (data.contains("image") && data["image"].is_object()) preview.image = optionalString(data["image"], "url");
        preview.title = optionalString(data, "title");
        preview.description = optionalString(data, "description");
        co_return preview;
    }

    // The picture address is built from the id alone, without a request. A failing oEmbed service
    // therefore costs just title and author, while a link without a usable id ends at once with an
    // empty preview.
    static QCoro::Task<LinkPreview> youtube(Self self, QString url) {
        const std::optional<QString> id = extractYouTubeId(url, self->_settings);
        if (!id) co_return LinkPreview{};
        LinkPreview preview;
        preview.image = self->_settings.youtubeThumbnails.toString(QUrl::RemovePath | QUrl::StripTrailingSlash) +
                        QStringLiteral("/vi/") + *id + QStringLiteral("/hqdefault.jpg");
        try {
            const QUrl request =
                endpoint(self->_settings.youtubeOembed, QStringLiteral("/oembed"),
                         QStringLiteral("url=") + encodeUriComponent(url) + QStringLiteral("&format=json"));
            const std::optional<Json> json =
                co_await getJson(self, request, LinkPreviewFetcher::kYoutubeOembedMs, true);
            if (json) {
                // Both fields are read before either is assigned, so an unreadable author cannot
                // leave a title standing alone.
                const std::optional<QString> title = optionalString(*json, "title");
                const std::optional<QString> author = optionalString(*json, "author_name");
                preview.title = title;
                preview.description = author;
            }
        } catch (const std::exception &) {
            // An unreadable answer leaves the thumbnail alone.
            preview.title.reset();
            preview.description.reset();
        }
        co_return preview;
    }

    // Drops query, fragment, port and user information, so the services are asked for the bare
    // address. Text without a scheme or host is returned unchanged.
    static QString cleanSpotifyUrl(const QString &url) {
        const QUrl parsed(url);
        if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty()) return url;
        return parsed.scheme() + QStringLiteral("://") + parsed.host() + parsed.path(QUrl::FullyEncoded);
    }

    static QCoro::Task<LinkPreview> spotify(Self self, QString url) {
        const QString clean = cleanSpotifyUrl(url);
        // Asked in this order; the first answer with a picture or a title wins. One that holds
        // neither counts as no answer, even if it names an author.
        const QUrl tries[] = {
            endpoint(self->_settings.spotifyOembed, QStringLiteral("/oembed"),
                     QStringLiteral("url=") + encodeUriComponent(clean)),
            endpoint(self->_settings.noembed, QStringLiteral("/embed"),
                     QStringLiteral("url=") + encodeUriComponent(clean)),
        };
        for (const QUrl &each : tries) {
            try {
                const LinkPreview preview = co_await oEmbed(self, each);
                if (preview.image || preview.title) co_return preview;
            } catch (const std::exception &) {
                // The next service may answer.
                continue;
            }
        }
        try {
            std::optional<LinkPreview> preview = co_await microlink(self, clean);
            if (preview) {
                if (preview->description) {
                    // Keeps what stands before the first middle dot: "Artist · Song" becomes
                    // "Artist". If nothing is left, the description is dropped rather than shown
                    // empty.
                    const QString cut = preview->description->section(QChar(0x00B7), 0, 0).trimmed();
                    preview->description = cut.isEmpty() ? std::nullopt : std::optional<QString>(cut);
                }
                if (preview->image || preview->title) co_return *preview;
            }
        } catch (const std::exception &) {
            co_return LinkPreview{};
        }
        co_return LinkPreview{};
    }

    // A description that reaches the limit is dropped whole, not shortened; one character less is
    // kept as it is.
    static std::optional<QString> shortDescription(const std::optional<QString> &description) {
        if (description && description->size() >= LinkPreviewFetcher::kMaxDescriptionLength) return std::nullopt;
        return description;
    }

    static QCoro::Task<LinkPreview> openGraph(Self self, QString url) {
        const std::optional<HttpResponse> response = co_await self->_get(QUrl(url), LinkPreviewFetcher::kPageMs, true);
        if (response) {
            const QString page = decodeBody(*response, "ISO-8859-1");
            const auto image = extractMeta(page, QStringLiteral("og:image"));
            const auto title = extractMeta(page, QStringLiteral("og:title"));
            // A description alone does not count as a usable page; in that case the metadata
            // service is asked as well.
            if (image || title)
                co_return LinkPreview{image, title,
                                      shortDescription(extractMeta(page, QStringLiteral("og:description")))};
        }
        // Nothing usable from the page: the metadata service may know it.
        std::optional<LinkPreview> preview = co_await microlink(self, url);
        // An exception from the metadata service is not caught here; it passes up to fetch, which
        // turns it into an empty preview.
        if (!preview) co_return LinkPreview{};
        preview->description = shortDescription(preview->description);
        co_return *preview;
    }

    // Platforms without a case of their own are read through the Open Graph tags of their page.
    static QCoro::Task<LinkPreview> run(Self self, QString url, LinkPlatform platform) {
        switch (platform) {
        case LinkPlatform::youtube:
            co_return co_await youtube(self, url);
        case LinkPlatform::spotify:
            co_return co_await spotify(self, url);
        case LinkPlatform::tiktok:
            co_return co_await oEmbed(self, endpoint(self->_settings.tiktokOembed, QStringLiteral("/oembed"),
                                                     QStringLiteral("url=") + encodeUriComponent(url)));
        case LinkPlatform::soundcloud:
            co_return co_await oEmbed(
                self, endpoint(self->_settings.soundcloudOembed, QStringLiteral("/oembed"),
                               QStringLiteral("url=") + encodeUriComponent(url) + QStringLiteral("&format=json")));
        default:
            co_return co_await openGraph(self, url);
        }
    }

    static QCoro::Task<LinkPreview> fetch(Self self, QString url, LinkPlatform platform) {
        LinkPreview preview;
        try {
            preview = co_await run(self, url, platform);
            // The card loads the picture: it passes the same guard as the pages.
            if (preview.image && !co_await self->allows(QUrl(*preview.image))) preview.image.reset();
        } catch (const std::exception &) {
            preview = LinkPreview{};
        }
        // Reached after success and after a caught failure alike, so empty previews are cached
        // too.
        self->_store(url, preview);
        co_return preview;
    }
};

// The guard's list is built from _settings, not from the parameter, which has already been moved
// from; _settings must therefore be initialised before _guard.
LinkPreviewFetcher::LinkPreviewFetcher(LinkPreviewSettings settings, std::function<QUrl()> backend,
                                       std::shared_ptr<HttpTransport> transport, PublicAddressGuard::Resolver resolver)
    : _settings(std::move(settings)), _transport(std::move(transport)),
      _guard(
          [backend = std::move(backend),
           endpoints = QList<QUrl>{_settings.youtubeOembed, _settings.spotifyOembed, _settings.noembed,
                                   _settings.tiktokOembed, _settings.soundcloudOembed, _settings.microlink}] {
              // The service addresses are fixed at construction, but the backend is asked anew on
              // each call, so a changed backend address takes effect without a new fetcher.
              QList<QUrl> trusted = endpoints;
              if (backend) trusted << backend();
              return trusted;
          },
          std::move(resolver)) {}

std::shared_ptr<LinkPreviewFetcher> LinkPreviewFetcher::shared() {
    static const std::shared_ptr<LinkPreviewFetcher> fetcher =
        std::make_shared<LinkPreviewFetcher>(LinkPreviewSettings::current(), [] { return media::backendOrigin(); });
    return fetcher;
}

// The cache is keyed by the address alone, so the platform plays no part in a hit. Calls for the
// same address that overlap each run their own requests, because the cache is filled only at the
// end. shared_from_this requires the fetcher to be owned by a shared_ptr, and the copy passed on
// keeps it alive while requests run.
QCoro::Task<LinkPreview> LinkPreviewFetcher::fetch(QString url, LinkPlatform platform) {
    if (auto hit = cached(url)) co_return *hit;
    co_return co_await LinkPreviewPaths::fetch(shared_from_this(), url, platform);
}

std::optional<LinkPreview> LinkPreviewFetcher::cached(const QString &url) const {
    const auto it = _cache.find(url);
    if (it == _cache.end()) return std::nullopt;
    return it->second;
}

// _order holds each cached address once, oldest first. Storing a known address again replaces its
// preview but keeps its place; a second entry in _order would later evict the address while it
// still counts as cached.
void LinkPreviewFetcher::_store(const QString &url, const LinkPreview &preview) {
    const bool known = _cache.count(url) != 0;
    _cache[url] = preview;
    if (known) return;
    _order.push_back(url);
    while (static_cast<int>(_order.size()) > kCacheSize) {
        _cache.erase(_order.front());
        _order.pop_front();
    }
}

// Follows redirects itself, one request per round, and returns a response only for status 200.
// Refused addresses, used-up time, transport errors and too many redirects all come back as
// nothing.
QCoro::Task<std::optional<HttpResponse>> LinkPreviewFetcher::_get(QUrl url, qint64 withinMs, bool browserHeaders) {
    HttpRequest request;
    request.url = url;
    if (browserHeaders) {
        request.setHeader("User-Agent", kUserAgent);
        request.setHeader("Accept-Language", kAcceptLanguage);
    }
    const qint64 startedMs = Clock::instance().nowMs();
    for (int redirects = 0;; ++redirects) {
        // Checked in every round, because a redirect may lead to a different host than the one
        // checked before.
        if (!co_await _guard.allows(request.url)) co_return std::nullopt;
        // One budget covers all hops, including the time the guard takes. With 5000 ms allowed and
        // 3000 ms spent on the first hop, the second gets 2000 ms.
        const qint64 left = withinMs - (Clock::instance().nowMs() - startedMs);
        if (left <= 0) co_return std::nullopt;
        HttpResponse response;
        try {
            response = co_await _transport->sendOnce(request, HttpLimits{left, left, kMaxBodyBytes});
        } catch (const std::exception &) {
            co_return std::nullopt;
        }
        std::optional<HttpRequest> next = redirectedRequest(request, response);
        if (!next) {
            if (response.status != 200) co_return std::nullopt;
            co_return response;
        }
        // Tested before the next hop is taken, so up to kMaxRedirects redirects are followed,
        // which makes one request more than that.
        if (redirects == kMaxRedirects) co_return std::nullopt;
        request = std::move(*next);
    }
}

// Looks for the tag with property before content, then content before property, then name before
// content, and returns the first match. The key is escaped and adds no group of its own, so group
// 1 is the content in each pattern. An empty content attribute gives an empty string, not nothing.
std::optional<QString> extractMeta(const QString &page, const QString &key) {
    const QString k = QRegularExpression::escape(key);
    const QString q = QStringLiteral("[\"']");
    const QString v = QStringLiteral("([^\"']*)");
    const QString patterns[] = {
        QStringLiteral("<meta[^>]+property=") + q + k + q + QStringLiteral("[^>]+content=") + q + v + q,
        QStringLiteral("<meta[^>]+content=") + q + v + q + QStringLiteral("[^>]+property=") + q + k + q,
        QStringLiteral("<meta[^>]+name=") + q + k + q + QStringLiteral("[^>]+content=") + q + v + q,
    };
    for (const QString &pattern : patterns) {
        const auto match = QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption).match(page);
        if (match.hasMatch()) return match.captured(1);
    }
    return std::nullopt;
}

// Leaves the same characters unescaped as JavaScript's encodeURIComponent. An "&" becomes "%26",
// so a whole address fits into a single query value. The result is pure ASCII, which makes the
// Latin-1 conversion lossless.
QString encodeUriComponent(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()")); }

// Knows three shapes: the first path segment on the short domain, the "v" query item, and the
// segment after "shorts", so "/shorts/abc" gives "abc". They are tried in that order, and a link
// on the short domain is not tested for the other two.
std::optional<QString> extractYouTubeId(const QString &url, const LinkPreviewSettings &settings) {
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid()) return std::nullopt;
    const QStringList segments = parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    std::optional<QString> id;
    if (hostMatches(parsed.host(), settings.youtubeShortDomain)) {
        if (!segments.isEmpty()) id = segments.first();
    } else if (QUrlQuery query(parsed); query.hasQueryItem(QStringLiteral("v"))) {
        id = query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    } else if (const qsizetype at = segments.indexOf(QStringLiteral("shorts")); at >= 0 && at + 1 < segments.size()) {
        id = segments[at + 1];
    }
    // The id becomes part of the thumbnail address: only the characters an id has.
    static const QRegularExpression idPattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // The pattern also rejects an empty id, such as from a "v" item without a value.
    if (!id || !idPattern.match(*id).hasMatch()) return std::nullopt;
    return id;
}

} // namespace cv::ui::chat
