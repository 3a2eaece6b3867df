#pragma once
// Build settings of the update check: where the manifest is published, the
// running version and who must have signed an installer.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace cv::update {

inline const QString kRunningVersion = QStringLiteral("1.0.0");
// The publisher's download host; the manifest lives at "windows/version.json".
inline const QUrl kDownloadHost = QUrl(QStringLiteral("https://download.corvantis.app/"));
inline QUrl manifestUrl() { return kDownloadHost.resolved(QUrl(QStringLiteral("windows/version.json"))); }
// The signer an installer's Authenticode signature must name.
inline const QString kInstallerPublisher = QStringLiteral("Corvantis");
inline const QString kInstallerFileName = QStringLiteral("corvantis-update.exe");
inline const QStringList kInstallerArguments = {QStringLiteral("/VERYSILENT"), QStringLiteral("/CLOSEAPPLICATIONS"),
                                                QStringLiteral("/RESTARTAPPLICATIONS")};

// Update addresses must be https; plain http only for a local test host.
bool isAllowedUpdateUrl(const QUrl &url);

} // namespace cv::update
