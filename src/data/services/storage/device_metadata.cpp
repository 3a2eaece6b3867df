#include "data/services/storage/device_metadata.h"

#include <QCoreApplication>
#include <QSysInfo>

#include "data/services/core/logger.h"
#include "util/async.h"

#ifndef CORVANTIS_VERSION
#define CORVANTIS_VERSION ""
#endif

namespace cv {

namespace {

// Qt knows the version only where the executable carries it (Windows version
// resource); elsewhere the build's own version stands in, so the server and
// the diagnostics always learn which release is running.
QCoro::Task<PackageInfo> runningPackage() {
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) version = QStringLiteral(CORVANTIS_VERSION);
    co_return PackageInfo{version, QString()};
}

QCoro::Task<SystemInfo> runningSystem() {
    SystemInfo info;
    info.computerName = QSysInfo::machineHostName();
#ifdef Q_OS_WIN
    // kernelVersion() is "10.0.<build>" on Windows 10 and 11.
    const QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    bool ok = false;
    const int build = parts.size() >= 3 ? parts.at(2).toInt(&ok) : 0;
    if (ok) info.windowsBuild = build;
#endif
    info.osName = QSysInfo::prettyProductName();
    info.osVersion = QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
    co_return info;
}

} // namespace

DeviceInfoSource DeviceInfoSource::platform() { return {runningPackage, runningSystem}; }

std::optional<QString> formatAppVersion(const PackageInfo &package) {
    if (package.version.isEmpty()) return std::nullopt;
    if (package.buildNumber.isEmpty()) return package.version;
    return package.version + QStringLiteral(" (") + package.buildNumber + QLatin1Char(')');
}

QString windowsNameForBuild(int build) {
    return build < 22000 ? QStringLiteral("Windows 10") : QStringLiteral("Windows 11");
}

QCoro::Task<DeviceMetadata> collectDeviceMetadata(DeviceInfoSource source) {
    DeviceMetadata metadata;
    try {
        metadata.appVersion = formatAppVersion(co_await source.package());
    } catch (...) {
        // The metadata goes without the app version.
        Logger::debug(QStringLiteral("Device metadata: app version unknown: ") + currentExceptionText());
    }
    try {
        const SystemInfo system = co_await source.system();
        metadata.deviceModel = system.computerName;
        if (system.windowsBuild) {
            metadata.osName = windowsNameForBuild(*system.windowsBuild);
            metadata.osVersion = QStringLiteral("Build ") + QString::number(*system.windowsBuild);
        } else {
            metadata.osName = system.osName;
            metadata.osVersion = system.osVersion;
        }
    } catch (...) {
        // The metadata goes without the device and system facts.
        Logger::debug(QStringLiteral("Device metadata: system facts unknown: ") + currentExceptionText());
    }
    co_return metadata;
}

} // namespace cv
