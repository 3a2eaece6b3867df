/*
 * Holds one flag, which the console command and direct callers both change through setShown, so
 * listeners hear of real changes only.
 */
#include "data/services/debug/offline_preview_service.h"

namespace cv::debug {

OfflinePreviewService &OfflinePreviewService::instance() {
    static auto *service = new OfflinePreviewService();
    return *service;
}

void OfflinePreviewService::setShown(bool shown) {
    // Setting the current value again emits nothing, so "on" given twice signals once.
    if (_shown == shown) return;
    _shown = shown;
    emit shownChanged(shown);
}

QString OfflinePreviewService::runDebugCommand(const QStringList &words) {
    const QString argument = words.size() > 1 ? words.at(1).toLower() : QStringLiteral("toggle");
    if (argument == QLatin1String("off") || argument == QLatin1String("hide")) {
        setShown(false);
        return QStringLiteral("No-signal preview hidden");
    }
    if (argument == QLatin1String("on") || argument == QLatin1String("show"))
        setShown(true);
    else if (argument == QLatin1String("toggle"))
        setShown(!_shown);
    else
        return QStringLiteral("Usage: offline <on|off>");
    // Reads the flag after the change, so a toggle reports the state it led to.
    return _shown ? QStringLiteral("No-signal preview shown (tap to dismiss)")
                  : QStringLiteral("No-signal preview hidden");
}

} // namespace cv::debug
