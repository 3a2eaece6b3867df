/*
 * Gathers the account's export document, photos and locally stored conversations and packs them
 * into one ZIP held in memory. buildArchive sets the order: fetch and parse the document, take the
 * image addresses from it, download them one at a time, read the conversations through the
 * callbacks in the sources, then render the page and compress. A failed document fetch ends the
 * build, while a failed image, chat list or match list is logged and skipped. The address text of
 * an image ties its archive entry to the page, so it must stay unchanged from the document to the
 * links map.
 */
#include "data/services/export/account_export_service.h"

#include <QBuffer>
#include <QHash>
#include <algorithm>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <zlib.h>

#include "config/api_endpoint.h"
#include "config/app_config.h"
#include "data/services/api/api_error.h"
#include "data/services/core/logger.h"
#include "data/services/export/archive_page.h"
#include "data/services/media/media_url_policy.h"
#include "domain/models/safe_space_message.h"
#include "util/async.h"
#include "util/clock.h"

namespace cv {

using account_export::ChatLine;
using account_export::Conversation;
using account_export::MediaFile;
using account_export::MediaKey;

namespace {

constexpr qint64 kMediaHeadersTimeoutMs = 30'000;

// Stands in when an address names no port, so an https address without a port and one with :443
// count as the same origin.
int defaultPort(const QString &scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

// Only the backend's own origin may see the user's token and device id.
bool isBackendOrigin(const QUrl &url) {
    // Scheme, host and port must all match. An http address on an https backend's host, or the
    // same host on another port, is foreign and gets the plain request.
    const QUrl backend(AppConfig::baseUrl());
    return url.scheme() == backend.scheme() && url.host().compare(backend.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort(url.scheme())) == backend.port(defaultPort(backend.scheme()));
}

// The text is displayText(), the same form the HTML page shows, so both views of a message agree.
// The line's id is not written.
Json lineJson(const ChatLine &line) {
    Json json = Json::object();
    json["timestamp"] = line.timestamp.toIso8601();
    json["direction"] = line.mine ? "sent" : "received";
    json["type"] = line.type;
    json["text"] = line.displayText();
    return json;
}

// Json::array() matters for an account without conversations: the root then holds an empty list,
// where a default-made value would be written as null.
Json conversationsJson(const QList<Conversation> &conversations) {
    Json list = Json::array();
    for (const Conversation &conversation : conversations) {
        Json item = Json::object();
        item["partner"] = conversation.partner;
        item["partner_uuid"] = json::orNull(conversation.partnerUuid);
        Json messages = Json::array();
        for (const ChatLine &line : conversation.messages)
            messages.push_back(lineJson(line));
        item["messages"] = std::move(messages);
        list.push_back(std::move(item));
    }
    Json root = Json::object();
    root["conversations"] = std::move(list);
    return root;
}

QByteArray indented(const Json &json) {
    return QByteArray::fromStdString(json.dump(2, ' ', false, Json::error_handler_t::replace));
}

// Every entry DEFLATE-compressed, mode 0644, stamped with the building time,
// names in UTF-8.
QByteArray encodeZip(const QList<QPair<QString, QByteArray>> &entries, const QDateTime &builtAt) {
    // The inner scope destroys zip and buffer, which write into these bytes, before the bytes are
    // returned.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        QuaZip zip(&buffer);
        zip.setUtf8Enabled(true);
        if (!zip.open(QuaZip::mdCreate))
            throw std::runtime_error("Cannot create the archive: error " + std::to_string(zip.getZipError()));
        for (const auto &[name, content] : entries) {
            QuaZipNewInfo info(name);
            info.dateTime = builtAt;
            info.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                                QFile::ReadGroup | QFile::ReadOther);
            QuaZipFile file(&zip);
            if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION))
                throw std::runtime_error("Cannot add " + name.toStdString() + " to the archive");
            // The entry is closed before the result is judged, because closing finishes the entry
            // and can fail itself; getZipError then covers both steps.
            const bool written = file.write(content) == content.size();
            file.close();
            if (!written || file.getZipError() != 0)
                throw std::runtime_error("Cannot write " + name.toStdString() + " into the archive");
        }
        // Closing writes the central directory, without which a ZIP reader finds no entries, so
        // the last error check has to come after it.
        zip.close();
        if (zip.getZipError() != 0)
            throw std::runtime_error("Cannot finish the archive: error " + std::to_string(zip.getZipError()));
    }
    return bytes;
}

} // namespace

AccountExportService::AccountExportService(std::shared_ptr<ApiClient> api, AccountExportSources sources,
                                           std::shared_ptr<HttpTransport> plainTransport, AccountExportLimits limits)
    : _api(std::move(api)), _sources(std::move(sources)), _plainTransport(std::move(plainTransport)), _limits(limits) {}

QCoro::Task<QString> AccountExportService::fetchExport() {
    // The coroutine holds its own reference, so the client stays alive across the await.
    auto api = _api;
    const QUrl url = AppConfig::url(ApiEndpoint::usersExport);
    const HttpResponse response = co_await api->get(url);
    if (response.status != 200) throw ApiError::fromResponse(response);
    co_return response.bodyText();
}

// The order has consequences beyond the list itself: _downloadMedia numbers the files by position
// and cuts the tail at maxImages, so profile photos are kept ahead of match pictures.
QStringList AccountExportService::collectImageUrls(const Json &document) {
    QStringList urls;
    // Values that are not strings, such as a null partner_image_url, add nothing. With profile
    // images a and b, identity image b and a match image c, the result is a, b, c.
    auto take = [&urls](const Json &value) {
        if (!value.is_string()) return;
        const QString url = QString::fromStdString(value.get<std::string>());
        if (!url.isEmpty() && !urls.contains(url)) urls << url;
    };
    // image_urls may be a single string or a list of strings. The contains test comes first
    // because operator[] on a const object requires the key to exist.
    auto takeImageUrls = [&take](const Json &owner) {
        if (!owner.is_object() || !owner.contains("image_urls")) return;
        const Json &value = owner["image_urls"];
        if (value.is_array())
            for (const Json &item : value)
                take(item);
        else
            take(value);
    };
    if (!document.is_object()) return urls;
    if (document.contains("profile")) takeImageUrls(document["profile"]);
    if (document.contains("identity")) takeImageUrls(document["identity"]);
    if (document.contains("matches") && document["matches"].is_array())
        for (const Json &match : document["matches"])
            if (match.is_object() && match.contains("partner_image_url")) take(match["partner_image_url"]);
    return urls;
}

// Empty bytes mean a status other than 200, which the caller passes over without a log line. A
// scheme other than http and https, or a body above maxImageBytes, throws instead and is logged
// there.
QCoro::Task<QByteArray> AccountExportService::_download(QUrl url) {
    auto api = _api;
    auto plain = _plainTransport;
    const qint64 maxBytes = _limits.maxImageBytes;
    // Anything but a web address (a local file, say) is never read into the archive.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw std::invalid_argument("not a web address");
    HttpResponse response;
    if (isBackendOrigin(url)) {
        response = co_await api->get(url);
    } else {
        HttpRequest request;
        request.url = url;
        response = co_await plain->send(std::move(request), {kMediaHeadersTimeoutMs, std::nullopt, maxBytes});
    }
    if (response.status != 200) co_return QByteArray();
    // The backend's answers are bounded by its client only.
    if (response.body.size() > maxBytes) throw ResponseTooLargeError("image larger than allowed");
    co_return response.body;
}

QCoro::Task<QList<MediaFile>> AccountExportService::_downloadMedia(QStringList urls) {
    const AccountExportLimits limits = _limits;
    if (urls.size() > limits.maxImages) {
        Logger::error(QStringLiteral("AccountExportService: only the first %1 of %2 images are exported")
                          .arg(limits.maxImages)
                          .arg(urls.size()));
        urls = urls.mid(0, limits.maxImages);
    }
    QList<MediaFile> files;
    // Counts only the bytes of images that were kept; failed and empty downloads leave it
    // unchanged.
    qint64 total = 0;
    int counter = 0;
    for (const QString &url : urls) {
        ++counter; // every address counts, whether its download works or not
        QByteArray bytes;
        // Caught for each image, so a failed download costs that one photo and the loop goes on.
        try {
            bytes = co_await _download(QUrl(url));
        } catch (...) {
            Logger::error(QStringLiteral("AccountExportService: media download failed for ") +
                              media::urlForLog(QUrl(url)),
                          currentExceptionText());
            continue;
        }
        if (bytes.isEmpty()) continue;
        // Tested before the image is added, so the total never passes the limit. With the default
        // 256 MiB, 250 MiB kept and a 10 MiB image next, the loop ends there; later images are not
        // tried, even if a smaller one would fit.
        if (total + bytes.size() > limits.maxMediaBytes) {
            Logger::error(
                QStringLiteral("AccountExportService: images beyond %1 bytes are left out").arg(limits.maxMediaBytes));
            break;
        }
        total += bytes.size();
        // If the second of three addresses fails, the names are built from 1 and 3. The url is
        // kept exactly as the document spells it, because the page looks up its images by that
        // text.
        files.append(MediaFile{MediaKey{url, account_export::mediaFileName(counter, url)}, bytes});
    }
    co_return files;
}

// Merges two sources by partner: chats are keyed by userUuid where there is one, matches by
// partnerUuid. A person found in both gets one conversation holding the lines of both histories,
// under the nickname of the chat, since chats are read first.
QCoro::Task<QList<Conversation>> AccountExportService::_collectConversations() {
    // A copy, so the callbacks stay alive across the awaits below.
    const AccountExportSources sources = _sources;
    QList<Conversation> conversations;
    // Maps a key to a position in conversations. Positions survive an append that moves the
    // elements; a reference returned by conversationFor holds only until the next append.
    QHash<QString, qsizetype> byKey;
    auto conversationFor = [&](const QString &key, const QString &partner,
                               const std::optional<QString> &partnerUuid) -> Conversation & {
        if (!byKey.contains(key)) {
            byKey.insert(key, conversations.size());
            conversations.append(Conversation{partner, partnerUuid, {}, {}});
        }
        return conversations[byKey.value(key)];
    };

    std::optional<QList<ChatPartner>> cachedChats;
    if (sources.cachedChats) cachedChats = sources.cachedChats();
    QList<ChatPartner> chats = cachedChats.value_or(QList<ChatPartner>());
    // A missing and an empty cached list both lead to the fetch. If the fetch fails, the export
    // goes on without chats.
    if (chats.isEmpty() && sources.getChats) {
        try {
            chats = co_await sources.getChats();
        } catch (...) {
            Logger::error(QStringLiteral("AccountExportService: chat list fetch failed"), currentExceptionText());
            chats.clear();
        }
    }
    const std::optional<QString> ownId = sources.ownIdentityId ? sources.ownIdentityId() : std::nullopt;

    for (const ChatPartner &chat : chats) {
        if (!chat.partner.id) continue;
        const QString partnerId = *chat.partner.id;
        // The history is looked up by partner id, but the lines are merged by userUuid, so two
        // chats with different partner ids and the same userUuid share one conversation.
        const QString key = chat.partner.userUuid.value_or(partnerId);
        conversationFor(key, chat.partner.nickname, chat.partner.userUuid);
        std::optional<std::vector<Json>> stored;
        if (sources.loadHistory) stored = co_await sources.loadHistory(QStringLiteral("roulette_") + partnerId);
        if (!stored || stored->empty()) continue;
        for (const Json &item : *stored) {
            const ChatMessage message = ChatMessage::fromStoreJson(item);
            // Without an own identity id, every line of the chat counts as received.
            conversations[byKey.value(key)].add(ChatLine{message.id, message.timestamp,
                                                         ownId.has_value() && *ownId == message.senderId,
                                                         message.messageType, message.content});
        }
    }

    std::optional<QList<Match>> cachedMatches;
    if (sources.cachedMatches) cachedMatches = sources.cachedMatches();
    QList<Match> matches = cachedMatches.value_or(QList<Match>());
    if (matches.isEmpty() && sources.getMatches) {
        try {
            matches = co_await sources.getMatches();
        } catch (...) {
            Logger::error(QStringLiteral("AccountExportService: matches fetch failed"), currentExceptionText());
            matches.clear();
        }
    }
    // Here partnerUuid serves both as merge key and in the history key. The direction comes from
    // the stored message, so the own identity id is not needed.
    for (const Match &match : matches) {
        const QString key = match.partnerUuid;
        conversationFor(key, match.displayName(), match.partnerUuid);
        std::optional<std::vector<Json>> stored;
        if (sources.loadHistory) stored = co_await sources.loadHistory(QStringLiteral("safespace_") + key);
        if (!stored || stored->empty()) continue;
        for (const Json &item : *stored) {
            const SafeSpaceMessage message = SafeSpaceMessage::fromStoreJson(item);
            conversations[byKey.value(key)].add(
                ChatLine{message.id, message.timestamp, message.isMine, message.messageType, message.content});
        }
    }

    // Partners without a stored line are dropped here, so neither chats.json nor the page lists
    // them.
    QList<Conversation> withLines;
    for (Conversation &conversation : conversations) {
        if (conversation.messages.isEmpty()) continue;
        // Needed because a merged conversation holds the chat lines first and the match lines
        // after them. The stable sort keeps that loading order for equal timestamps.
        std::stable_sort(conversation.messages.begin(), conversation.messages.end(),
                         [](const ChatLine &a, const ChatLine &b) { return a.timestamp < b.timestamp; });
        withLines.append(std::move(conversation));
    }
    co_return withLines;
}

QCoro::Task<AccountArchive> AccountExportService::buildArchive() {
    const QString body = co_await fetchExport();
    const Json document = parseJson(body.toUtf8());
    // Checked before the downloads, so an unusable document causes no further requests.
    if (!document.is_object()) throw JsonTypeError("The export document is not a JSON object");

    const QList<MediaFile> media = co_await _downloadMedia(collectImageUrls(document));
    const QList<Conversation> conversations = co_await _collectConversations();

    // Read once and shared by the entry stamps, the page header and the file name, so they agree
    // even when the build runs across midnight.
    const QDateTime builtAt = Clock::instance().now();
    QList<QPair<QString, QByteArray>> entries;
    // Maps an address from the document to its path inside the archive. Only images that were kept
    // are in it, so the page links no file that the archive lacks.
    QHash<QString, QString> links;
    for (const MediaFile &file : media) {
        const QString entry = QStringLiteral("media/") + file.key.fileName;
        entries.append({entry, file.bytes});
        links.insert(file.key.url, entry);
    }
    entries.append({QStringLiteral("data/export.json"), indented(document)});
    entries.append({QStringLiteral("data/chats.json"), indented(conversationsJson(conversations))});
    entries.append({QStringLiteral("index.html"),
                    account_export::renderArchiveHtml(document, links, conversations, builtAt).toUtf8()});

    AccountArchive archive;
    archive.bytes = encodeZip(entries, builtAt);
    archive.fileName =
        QStringLiteral("corvantis-archive-") + builtAt.date().toString(QStringLiteral("yyyy-MM-dd")) + ".zip";
    co_return archive;
}

} // namespace cv
