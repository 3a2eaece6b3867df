#pragma once
// Where the protocol core gets a peer device's prekey bundle: the backend's
// GET on preKeyBundlePath() through the REST client. An interface so that
// the core runs without a network in tests and in the harness.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace cv::crypto {

struct BundleReply {
    int status = 0;
    QByteArray body;
};

class PreKeyBundleSource {
public:
    virtual ~PreKeyBundleSource() = default;
    // Network failures and time limits are raised unchanged.
    virtual QCoro::Task<BundleReply> fetchPreKeyBundle(QString userUuid, QString deviceId) = 0;
};

// "/api/v1/keys/<uuid>/<device id>/prekey-bundle"; both ids percent-encoded
// so that an id can never change the path.
inline QString preKeyBundlePath(const QString &userUuid, const QString &deviceId) {
    return QStringLiteral("/api/v1/keys/") + QString::fromLatin1(QUrl::toPercentEncoding(userUuid)) + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(deviceId)) + QStringLiteral("/prekey-bundle");
}

} // namespace cv::crypto
