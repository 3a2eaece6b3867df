#pragma once
// A small client of the Google Drive v3 files API, as far as the key backup
// needs it: list files by query within a space, download a file's content,
// create a file with metadata and content, replace a file's content. Every
// request goes through an authorised Google API client and has a time limit,
// so a stalled Drive fails the call instead of holding key set-up forever.

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "data/services/auth/google_api_client.h"
#include "data/services/backup/drive_settings.h"
#include "util/json.h"

namespace cv {

struct DriveFile {
    QString id;
    QString name;
};

// Drive answered with an error status; the text carries Google's message.
class DriveApiError : public std::runtime_error {
public:
    DriveApiError(int status, const std::string &what) : std::runtime_error(what), _status(status) {}
    int status() const { return _status; }

private:
    int _status;
};

// A download was answered with something other than the file's content.
class DriveUnexpectedResponse : public std::runtime_error {
public:
    explicit DriveUnexpectedResponse(const std::string &what) : std::runtime_error(what) {}
};

class DriveFilesClient {
public:
    static constexpr qint64 kRequestTimeoutMs = 30'000;

    DriveFilesClient(std::shared_ptr<GoogleApiClient> http, DriveSettings settings);

    // files.list with a query ("name = '...'"), the spaces to search
    // ("appDataFolder") and a field selection ("files(id, name)").
    QCoro::Task<QList<DriveFile>> list(QString query, QString spaces, QString fields);
    // files.get with alt=media: the whole content.
    QCoro::Task<QByteArray> downloadContent(QString fileId);
    // files.create as a multipart upload of `metadata` ({"name", "parents"}) and the content.
    QCoro::Task<void> create(Json metadata, QByteArray content, QByteArray contentType);
    // files.update as a multipart upload with empty metadata: replaces the content only.
    QCoro::Task<void> updateContent(QString fileId, QByteArray content, QByteArray contentType);

private:
    QCoro::Task<HttpResponse> _send(HttpRequest request);

    std::shared_ptr<GoogleApiClient> _http;
    DriveSettings _settings;
};

} // namespace cv
