/*
 * Keeps the registered orbit and turns a valid console command into a signal carrying a rising
 * counter.
 */
#include "data/services/debug/match_preview_service.h"

#include "util/whole_number.h"

namespace cv::debug {

MatchPreviewService &MatchPreviewService::instance() {
    static auto *service = new MatchPreviewService();
    return *service;
}

void MatchPreviewService::registerOrbit(QColor own, QColor partner, QObject *orbitKey, double orbitSize) {
    _own = own;
    _partner = partner;
    _orbitKey = orbitKey;
    _orbitIdentity = orbitKey;
    _orbitSize = orbitSize;
}

void MatchPreviewService::unregisterOrbit(QObject *orbitKey) {
    // Ignores a late call from a replaced orbit: if A registers, then B, A's unregistering leaves
    // B in place.
    if (!orbitKey || orbitKey != _orbitIdentity) return;
    _orbitKey = nullptr;
    _orbitIdentity = nullptr;
    _own.reset();
    _partner.reset();
}

QString MatchPreviewService::runDebugCommand(const QStringList &words) {
    static const QString usage = QStringLiteral("Usage: like <1-2>");
    if (words.size() < 2) return usage;
    const auto value = parseWholeNumber(words.at(1));
    if (!value || (*value != 1 && *value != 2)) return usage;
    _variant = static_cast<int>(*value);
    // The variant is already set when the signal goes out, and the counter makes a repeated
    // variant a new trigger.
    ++_trigger;
    emit triggered(_trigger);
    return QStringLiteral("Match animation variant %1").arg(_variant);
}

} // namespace cv::debug
