#pragma once
// The description of this device that goes to the server with the device's
// public key and with diagnostics, and the platform facts it is made from.

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace cv {

struct DeviceMetadata {
    std::optional<QString> deviceModel;
    std::optional<QString> osName;
    std::optional<QString> osVersion;
    std::optional<QString> appVersion;
};

struct PackageInfo {
    QString version;
    QString buildNumber;
};

struct SystemInfo {
    QString computerName;
    // Set on Windows; decides the OS name and version text there.
    std::optional<int> windowsBuild;
    // Used on other systems.
    QString osName;
    QString osVersion;
};

// Where the facts come from; either source may fail.
struct DeviceInfoSource {
    std::function<QCoro::Task<PackageInfo>()> package;
    std::function<QCoro::Task<SystemInfo>()> system;

    // The running program and machine.
    static DeviceInfoSource platform();
};

// "1.0.0 (7)", "1.0.0" without a build number, nullopt without a version.
std::optional<QString> formatAppVersion(const PackageInfo &package);

// "Windows 10" below build 22000, "Windows 11" from there on.
QString windowsNameForBuild(int build);

// Every failure of the source becomes missing fields.
QCoro::Task<DeviceMetadata> collectDeviceMetadata(DeviceInfoSource source);

} // namespace cv
