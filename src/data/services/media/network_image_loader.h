#pragma once
// The one network image loader of the process. Every screen loads pictures
// through it:
// - one request per URL at a time; further callers await the one in flight;
// - only http and https, by the rules of MediaFetcher: server-given photos
//   with the bearer token of the active account for the backend's own origin
//   (a 401 is retried once after a session refresh), partner-chosen pictures
//   without credentials and from public hosts only;
// - the body is bounded (images 20 MB) and decoded on the background worker;
// - decoded pictures are kept in a memory cache and the downloaded bytes in a
//   disk cache that belongs to the account (deleteAccountCache removes it).
// Caches are keyed by the account and the URL, never by the headers.

#include <QCache>
#include <QImage>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "data/services/media/image_source.h"
#include "data/services/media/media_fetcher.h"
#include "data/services/storage/storage_scope.h"
#include "util/deferred.h"
#include "util/lifetime_guard.h"

namespace cv::media {

// A body that is not a picture (or one larger than the decoding bound).
class ImageDecodeError : public MediaFetchError {
public:
    explicit ImageDecodeError(const std::string &what) : MediaFetchError(what) {}
};

// The picture in `bytes`, refused (ImageDecodeError) when it is no picture or
// larger than `maxSide` pixels on a side; the size is read before any pixel.
// One longer than `keptSide` (when given) on its longer side is decoded
// scaled down to it. Safe on the background worker.
QImage decodeBoundedImage(const QByteArray &bytes, int maxSide, int keptSide = 0);

struct ImageLoaderSettings {
    // The folder under which each account's disk cache lives; nullopt: no disk cache.
    std::function<std::optional<QString>()> supportFolder;
    MediaFetchLimits limits = kImageLimits;
    qint64 memoryCacheBytes = 64 * 1024 * 1024;
    qint64 diskCacheBytes = 200 * 1024 * 1024;
    // The largest decoded picture, in pixels per side.
    int maxDecodedSide = 8192;
    // Pictures are kept at most this long on their longer side: the largest
    // a photo is shown (a full window on a high-density screen). A camera's
    // 4000 x 3000 photo would otherwise hold 48 MB in the memory cache.
    int keptSide = 2048;
};

class NetworkImageLoader : public ImageSource {
public:
    static constexpr const char *kCacheFolderName = "image_cache";

    NetworkImageLoader(std::shared_ptr<MediaFetcher> fetcher, ImageLoaderSettings settings);
    ~NetworkImageLoader() override;

    // The picture at `url`, from memory, disk or the network. Raises
    // MediaFetchError (NoAccessTokenError for a backend picture without a
    // token, ImageDecodeError for a body that is no picture).
    QCoro::Task<QImage> load(QUrl url) override;
    QCoro::Task<QImage> loadPartnerImage(QUrl url) override;
    // The decoded picture when it is in the memory cache of the active account.
    std::optional<QImage> cached(const QUrl &url) const override;
    // Starts loading without waiting; failures are logged.
    void precache(const QUrl &url) override;

    // Forgets the decoded pictures (account switch).
    void clearMemory();
    // Deletes the disk cache of the account of `scope` (the account is removed).
    QCoro::Task<void> deleteAccountCache(StorageScope scope);
    // The disk cache folder of the account of `scope`; nullopt without a support folder.
    std::optional<QString> cacheFolderFor(const StorageScope &scope) const;

private:
    QString _memoryKey(const QString &scope, const QUrl &url) const;
    QCoro::Task<QImage> _load(QUrl url, bool partner);
    QCoro::Task<QImage> _fetchAndDecode(QUrl url, QString scope, bool partner);

    std::shared_ptr<MediaFetcher> _fetcher;
    ImageLoaderSettings _settings;
    QCache<QString, QImage> _memory;
    std::map<QString, Deferred<QImage>> _inFlight;
    LifetimeGuard _lifetime;
};

} // namespace cv::media
