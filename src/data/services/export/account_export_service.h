#pragma once
// Builds the personal-data archive of the signed-in account: one ZIP file with
// the server's export document, the conversations this device can read in
// plain text, the account's photos and a self-contained HTML page showing all
// of it. The archive is built in memory; writing it out is the caller's
// (ExportArchiveFile keeps it private and removes it after use).
//
// Conversations come only from this device's encrypted local store, never
// from the server archive. Photos are downloaded one after the other; the
// user's token goes only to the backend's own host, other hosts get a plain
// request without credentials.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/services/api/api_client.h"
#include "data/services/api/http_transport.h"
#include "data/services/export/export_records.h"
#include "domain/models/chat_partner.h"
#include "domain/models/match.h"
#include "util/json.h"

namespace cv {

struct AccountArchive {
    QByteArray bytes;
    // "corvantis-archive-<yyyy-MM-dd>.zip", the local date of building.
    QString fileName;
};

// Where the export reads the account's conversations; the wiring looks the
// services up in the locator when the export runs.
struct AccountExportSources {
    // IdentityService: the chat list in memory (none when not loaded), its
    // fetch, and the own identity id.
    std::function<std::optional<QList<ChatPartner>>()> cachedChats;
    std::function<QCoro::Task<QList<ChatPartner>>()> getChats;
    std::function<std::optional<QString>()> ownIdentityId;
    // SafeSpaceService: the matches in memory and their fetch.
    std::function<std::optional<QList<Match>>()> cachedMatches;
    std::function<QCoro::Task<QList<Match>>()> getMatches;
    // MessageStore.load: the stored local-store objects of a conversation key.
    std::function<QCoro::Task<std::optional<std::vector<Json>>>(QString conversationKey)> loadHistory;
};

// What the server's document may make the export download. The document
// itself is bounded by the transport's answer size and the JSON depth bound.
struct AccountExportLimits {
    int maxImages = 500;
    qint64 maxImageBytes = 16 * 1024 * 1024;
    // All images together; once reached, the remaining images are left out.
    qint64 maxMediaBytes = 256 * 1024 * 1024;
};

class AccountExportService {
public:
    AccountExportService(std::shared_ptr<ApiClient> api, AccountExportSources sources,
                         std::shared_ptr<HttpTransport> plainTransport = std::make_shared<HttpTransport>(),
                         AccountExportLimits limits = {});

    // Fails only when the export document cannot be fetched (ApiError for any
    // status but 200, or what the REST client raises) or is not a JSON object.
    QCoro::Task<AccountArchive> buildArchive();
    // The body of the export document; any status but 200 raises ApiError.
    QCoro::Task<QString> fetchExport();

    // Profile images, identity images, then each match's partner image; each
    // non-empty address once, in that order.
    static QStringList collectImageUrls(const Json &document);

private:
    QCoro::Task<QList<account_export::MediaFile>> _downloadMedia(QStringList urls);
    QCoro::Task<QByteArray> _download(QUrl url);
    QCoro::Task<QList<account_export::Conversation>> _collectConversations();

    std::shared_ptr<ApiClient> _api;
    AccountExportSources _sources;
    std::shared_ptr<HttpTransport> _plainTransport;
    AccountExportLimits _limits;
};

} // namespace cv
