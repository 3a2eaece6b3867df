#pragma once
// Checking and starting a downloaded installer. Only a file whose code
// signature is valid and names the configured publisher is ever started.

#include <QString>
#include <QStringList>
#include <memory>

namespace cv::update {

class InstallerVerifier {
public:
    virtual ~InstallerVerifier() = default;
    // True only when `path` carries a valid signature by `publisher`.
    virtual bool verify(const QString &path, const QString &publisher) = 0;
};

class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // Starts `path` without waiting for it; false when it could not start.
    virtual bool start(const QString &path, const QStringList &arguments) = 0;
};

// Authenticode on Windows; elsewhere no Windows installer can be verified, so
// it fails closed.
std::unique_ptr<InstallerVerifier> makePlatformVerifier();
std::unique_ptr<InstallerLauncher> makeProcessLauncher();

} // namespace cv::update
