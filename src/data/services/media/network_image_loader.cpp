/*
 * Serves pictures from three layers: decoded images in memory, downloaded bytes in a folder per
 * account, and the fetcher. _load answers from memory, joins a running load of the same key or
 * starts a new one; _fetchAndDecode then tries the disk before the network, with reading, writing
 * and decoding on the background worker. The account scope is read once at the start of a load and
 * used for both the memory key and the folder, so the two agree even when the active account
 * changes during the download.
 */
#include "data/services/media/network_image_loader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <algorithm>

#include "data/services/core/logger.h"
#include "util/async.h"
#include "util/private_files.h"

namespace cv::media {

namespace {

// The hash turns an address of any length and content into 64 hex digits, which are valid as a
// file name. The query counts too, so two addresses that differ only there get separate files.
QString fileNameFor(const QUrl &url) {
    return QString::fromLatin1(QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex());
}

} // namespace

QImage decodeBoundedImage(const QByteArray &bytes, int maxSide, int keptSide) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // This is the size before the rotation that setAutoTransform applies; both checks below treat
    // width and height alike, so a quarter turn changes nothing. With maxSide 8192 and keptSide
    // 2048, a 9000 x 100 picture is refused and a 4000 x 3000 one is decoded at 2048 x 1536.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        throw ImageDecodeError("Picture too large to decode");
    // JPEG decodes straight at the smaller size, never holding the full one.
    if (keptSide > 0 && size.isValid() && std::max(size.width(), size.height()) > keptSide)
        reader.setScaledSize(size.scaled(keptSide, keptSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) throw ImageDecodeError("Not a picture: " + reader.errorString().toStdString());
    return image;
}

namespace {

// A file that cannot be opened counts as a cache miss. An empty file gives empty bytes, which fail
// to decode and so lead to a new download.
std::optional<QByteArray> readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// Writes the bytes owner-only, then trims the folder to `maxBytes`, oldest first.
void storeFile(const QString &folder, const QString &name, const QByteArray &bytes, qint64 maxBytes) {
    if (!private_files::ensureFolder(folder)) return;
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly)) return;
    // The rights are set before the bytes go in, and the file takes its final name only in commit,
    // so a reader finds either the old content or the complete new one.
    file.setPermissions(private_files::kOwnerOnlyFile);
    file.write(bytes);
    if (!file.commit()) return;
    // QDir::Time alone puts the newest first, so Reversed is what makes the trimming start with
    // the oldest. The list is read after the commit and therefore counts the new file.
    QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo &entry : entries)
        total += entry.size();
    for (const QFileInfo &entry : entries) {
        if (total <= maxBytes) break;
        // The file just written stays, even when it alone exceeds the bound; otherwise the
        // download would be lost at once.
        if (entry.fileName() == name) continue;
        total -= entry.size();
        QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace

NetworkImageLoader::NetworkImageLoader(std::shared_ptr<MediaFetcher> fetcher, ImageLoaderSettings settings)
    : _fetcher(std::move(fetcher)), _settings(std::move(settings)) {
    // Costs are bytes of decoded pixels, not of the download: a 2048 x 1536 picture at four bytes
    // per pixel costs 12 MB, so five of them fit into the default 64 MB.
    _memory.setMaxCost(static_cast<qsizetype>(_settings.memoryCacheBytes));
}

// Loads still waiting see the expired token and leave the maps of the destroyed loader alone.
NetworkImageLoader::~NetworkImageLoader() { _lifetime.expire(); }

// deleteAccountCache finds an account's entries by the scope and the line break in front, so both
// places must build the prefix alike.
QString NetworkImageLoader::_memoryKey(const QString &scope, const QUrl &url) const {
    return scope + QLatin1Char('\n') + QString::fromUtf8(url.toEncoded());
}

std::optional<QString> NetworkImageLoader::cacheFolderFor(const StorageScope &scope) const {
    const std::optional<QString> support = _settings.supportFolder ? _settings.supportFolder() : std::nullopt;
    if (!support || support->isEmpty()) return std::nullopt;
    return QDir(*support).filePath(scope.key(QString::fromLatin1(kCacheFolderName)));
}

// Returns a copy that shares the pixels, because a later insert may make the cache delete its own
// object.
std::optional<QImage> NetworkImageLoader::cached(const QUrl &url) const {
    const QImage *image = _memory.object(_memoryKey(_fetcher->accountScope(), url));
    if (!image) return std::nullopt;
    return *image;
}

QCoro::Task<QImage> NetworkImageLoader::load(QUrl url) { co_return co_await _load(url, false); }

QCoro::Task<QImage> NetworkImageLoader::loadPartnerImage(QUrl url) { co_return co_await _load(url, true); }

QCoro::Task<QImage> NetworkImageLoader::_load(QUrl url, bool partner) {
    const QString scope = _fetcher->accountScope();
    const QString key = _memoryKey(scope, url);
    if (const QImage *image = _memory.object(key)) co_return *image;
    // A partner's load never shares the flight of a load with credentials.
    const QString flightKey = partner ? QStringLiteral("partner\n") + key : key;
    if (auto running = _inFlight.find(flightKey); running != _inFlight.end()) {
        // Copied out of the map, because the first caller erases the entry before it resolves the
        // flight.
        const Deferred<QImage> shared = running->second;
        co_return co_await shared;
    }
    Deferred<QImage> flight;
    // Registered before the first await, so a second caller arriving during the download finds
    // this flight instead of starting another request.
    _inFlight.emplace(flightKey, flight);
    const LifetimeToken lifetime = _lifetime.token();
    try {
        QImage image = co_await _fetchAndDecode(url, scope, partner);
        if (lifetime.alive()) {
            // The entry goes and the picture enters the memory cache before the waiters resume, so
            // a waiter that asks again finds no finished flight. The cache owns its own copy and
            // deletes it at once if it costs more than the whole bound; the local image stays
            // valid for the results below.
            _inFlight.erase(flightKey);
            _memory.insert(key, new QImage(image), static_cast<qsizetype>(image.sizeInBytes()));
        }
        flight.resolve(image);
        co_return image;
    } catch (...) {
        // A failed load leaves no entry behind, so the next call tries again; the callers already
        // waiting receive the same exception.
        if (lifetime.alive()) _inFlight.erase(flightKey);
        flight.reject(std::current_exception());
        throw;
    }
}

QCoro::Task<QImage> NetworkImageLoader::_fetchAndDecode(QUrl url, QString scope, bool partner) {
    // Nothing of the loader is touched after the first await: the copies keep it valid.
    const std::shared_ptr<MediaFetcher> fetcher = _fetcher;
    const ImageLoaderSettings settings = _settings;
    const int maxSide = settings.maxDecodedSide;
    const int keptSide = settings.keptSide;
    const std::optional<QString> folder = cacheFolderFor(StorageScope(scope));
    const QString name = fileNameFor(url);
    if (folder) {
        const QString path = QDir(*folder).filePath(name);
        const std::optional<QByteArray> stored = co_await runInBackground(readFile, path);
        if (stored) {
            try {
                co_return co_await runInBackground(decodeBoundedImage, *stored, maxSide, keptSide);
            } catch (const BackgroundError &) {
                // A damaged cache file is fetched again and overwritten.
                QFile::remove(path);
            }
        }
    }
    const QByteArray bytes = partner ? co_await fetcher->fetchPartnerLink(url, settings.limits)
                                     : co_await fetcher->fetch(url, settings.limits);
    QImage image;
    try {
        // Decoding comes before storing, so a body that is no picture does not reach the disk
        // cache.
        image = co_await runInBackground(decodeBoundedImage, bytes, maxSide, keptSide);
    } catch (const BackgroundError &error) {
        // Failures on the worker arrive as BackgroundError; callers expect a MediaFetchError,
        // which ImageDecodeError is.
        throw ImageDecodeError(std::string(error.what()) + ": " + urlForLog(url).toStdString());
    }
    // The account may have been removed meanwhile: its folder is not made again.
    if (folder && scope == fetcher->accountScope())
        co_await runInBackground(storeFile, *folder, name, bytes, settings.diskCacheBytes);
    co_return image;
}

namespace {
// Takes the address by value, because precache returns before the load ends. Nobody awaits this
// task, so a failure ends in the log.
QCoro::Task<void> precacheOne(NetworkImageLoader *loader, QUrl url, LifetimeToken lifetime) {
    try {
        if (lifetime.alive()) co_await loader->load(url);
    } catch (...) {
        Logger::error(QStringLiteral("Image precache failed, url=") + urlForLog(url), currentExceptionText());
    }
}
} // namespace

void NetworkImageLoader::precache(const QUrl &url) { precacheOne(this, url, _lifetime.token()); }

// Loads in flight are not stopped; they insert their picture when they finish, under the scope
// they started with.
void NetworkImageLoader::clearMemory() { _memory.clear(); }

QCoro::Task<void> NetworkImageLoader::deleteAccountCache(StorageScope scope) {
    const QString prefix = scope.token() + QLatin1Char('\n');
    // keys() returns a separate list, so removing entries inside the loop is fine.
    for (const QString &key : _memory.keys())
        if (key.startsWith(prefix)) _memory.remove(key);
    const std::optional<QString> folder = cacheFolderFor(scope);
    if (!folder) co_return;
    const bool removed = co_await runInBackground([](QString path) { return QDir(path).removeRecursively(); }, *folder);
    if (!removed) Logger::error(QStringLiteral("Cannot delete the image cache folder ") + *folder);
}

} // namespace cv::media
