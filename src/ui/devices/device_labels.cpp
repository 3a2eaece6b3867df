/*
 * Builds the texts of a device's card and the order of the list from a DeviceInfo whose fields may
 * be missing. Each text falls back from the most exact field to a more general one, and the
 * optional results are none when nothing useful is left, so the card can leave that part out. The
 * functions share no state beyond constant tables.
 */
#include "ui/devices/device_labels.h"

#include <QRegularExpression>
#include <algorithm>

namespace cv::ui {

QString platformLabel(const std::optional<QString> &platform) {
    static const QList<QPair<QString, QString>> kLabels = {{QStringLiteral("android"), QStringLiteral("Android")},
                                                           {QStringLiteral("ios"), QStringLiteral("iOS")},
                                                           {QStringLiteral("windows"), QStringLiteral("Windows")},
                                                           {QStringLiteral("macos"), QStringLiteral("macOS")},
                                                           {QStringLiteral("linux"), QStringLiteral("Linux")}};
    if (platform) {
        // The match is exact and case-sensitive: "ios" gives "iOS", while "IOS" ends as "Unknown
        // device".
        for (const auto &[key, label] : kLabels)
            if (*platform == key) return label;
    }
    return QStringLiteral("Unknown device");
}

std::optional<QString> deviceOsLine(const DeviceInfo &device) {
    // An empty osName counts as a missing one.
    const QString name = device.osName && !device.osName->isEmpty() ? *device.osName : platformLabel(device.platform);
    if (name == QStringLiteral("Windows") && device.osVersion) {
        static const QRegularExpression kBuild(QStringLiteral("build (\\d+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = kBuild.match(*device.osVersion);
        if (match.hasMatch()) {
            const QString digits = match.captured(1);
            // Build numbers beyond any integer still name a current system.
            bool fits = false;
            const qlonglong build = digits.toLongLong(&fits);
            // A version containing "Build 19045" gives "Windows 10 Build 19045", and one with
            // "build 22631" gives "Windows 11 Build 22631". The digits are printed as captured, so
            // a number too long to convert still shows in full.
            const QString release = fits && build < 22000 ? QStringLiteral("Windows 10") : QStringLiteral("Windows 11");
            return release + QStringLiteral(" Build ") + digits;
        }
    }
    // Comes before the unknown check, so an unnamed system with version "7" still shows as
    // "Unknown device 7".
    if (device.osVersion && !device.osVersion->isEmpty()) return name + QLatin1Char(' ') + *device.osVersion;
    if (name == QStringLiteral("Unknown device")) return std::nullopt;
    return name;
}

std::optional<QString> deviceLinkedAt(const DeviceInfo &device) {
    const std::optional<DateTime> linked = device.firstLinkedAt ? device.firstLinkedAt : device.createdAt;
    if (!linked) return std::nullopt;
    // A fixed English table, so the text doesn't change with the system's locale.
    static const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = linked->toQDateTime().date();
    return QStringLiteral("Linked %1 %2, %3")
        .arg(QString::fromLatin1(kMonths[date.month() - 1]))
        .arg(date.day())
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

void sortDevices(QList<DeviceInfo> &devices) {
    // Stable, so devices with equal times keep the order they came in. A missing lastSeen counts
    // as 0 and sorts after any later time.
    std::stable_sort(devices.begin(), devices.end(), [](const DeviceInfo &a, const DeviceInfo &b) {
        if (a.isCurrent != b.isCurrent) return a.isCurrent;
        const qint64 seenA = a.lastSeen ? a.lastSeen->micros() : 0;
        const qint64 seenB = b.lastSeen ? b.lastSeen->micros() : 0;
        return seenA > seenB;
    });
}

} // namespace cv::ui
