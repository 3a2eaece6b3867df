/*
 * Supplies the concrete signature check and process start behind the two interfaces, with the
 * check chosen at compile time, so callers hold them only through the factories.
 */
#include "ui/update/installer.h"

#include <QProcess>

#ifdef _WIN32
#include "ui/update/win32/authenticode.h"
#endif

namespace cv::update {

namespace {

#ifdef _WIN32
class AuthenticodeVerifier final : public InstallerVerifier {
public:
    bool verify(const QString &path, const QString &publisher) override {
        return win32::isSignedBy(path.toStdWString(), publisher.toStdWString());
    }
};
#else
class FailClosedVerifier final : public InstallerVerifier {
public:
    // Rejects every file, so an update off Windows ends at the signature check.
    bool verify(const QString &, const QString &) override { return false; }
};
#endif

class ProcessLauncher final : public InstallerLauncher {
public:
    bool start(const QString &path, const QStringList &arguments) override {
        // Detached, so the installer keeps running after this program has exited.
        return QProcess::startDetached(path, arguments);
    }
};

} // namespace

std::unique_ptr<InstallerVerifier> makePlatformVerifier() {
#ifdef _WIN32
    return std::make_unique<AuthenticodeVerifier>();
#else
    return std::make_unique<FailClosedVerifier>();
#endif
}

std::unique_ptr<InstallerLauncher> makeProcessLauncher() { return std::make_unique<ProcessLauncher>(); }

} // namespace cv::update
