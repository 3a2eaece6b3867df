#pragma once
// The texts of a linked device's card: the platform's name, the system line
// and the date it was linked.

#include <QString>
#include <optional>

#include "data/services/account/device_info.h"

namespace cv::ui {

// "Android", "iOS", "Windows", "macOS", "Linux"; anything else "Unknown device".
QString platformLabel(const std::optional<QString> &platform);
// "Windows 11 Build 22631" from a Windows build number, else the system's
// name and version; none for an unknown device without either.
std::optional<QString> deviceOsLine(const DeviceInfo &device);
// "Linked Mar 7, 2025", from the first link (else the creation) in the zone
// the time was given in; none without either.
std::optional<QString> deviceLinkedAt(const DeviceInfo &device);
// The current device first, then the most recently seen (never seen last).
void sortDevices(QList<DeviceInfo> &devices);

} // namespace cv::ui
