/*
 * Shows the page for an unreachable server, with an emblem redrawn from the base page's frame
 * signal. With autoRetry, one repeating timer moves the dots of the reconnecting text and another
 * calls onRetry. Both run until stopTimers, which the destructor also calls.
 */
#include "ui/auth/server_offline_view.h"

#include <QVBoxLayout>

#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"

namespace cv::ui {

ServerOfflineView::ServerOfflineView(std::function<void()> onRetry, bool autoRetry, QWidget *parent)
    : StatusPage({.colour = argb(0xFF6366F1), .alphaBase = 0.10, .alphaPulse = 0.07}, kPulseMs, parent),
      _onRetry(std::move(onRetry)) {
    setObjectName(QStringLiteral("serverOfflineView"));
    QVBoxLayout *col = column();
    addStatusLogo(col, 0.24);
    col->addSpacing(56);
    _emblem = new StatusEmblemView(paintStatusEmblem, {.kind = StatusEmblem::offline, .orbit = 0, .pulse = 0});
    _emblem->setFixedSize(160, 160);
    col->addWidget(_emblem, 0, Qt::AlignHCenter);
    col->addSpacing(48);
    auto *title = centredText(QStringLiteral("DISCONNECTED"),
                              {.font = Fonts::text(18, QFont::Black), .color = Qt::white, .letterSpacing = 5});
    title->setObjectName(QStringLiteral("title"));
    col->addWidget(title);
    col->addSpacing(12);
    auto *message =
        centredLines(QStringLiteral("Unable to reach the server.\nCheck your connection."),
                     {.font = Fonts::text(12), .color = whiteAt(0.55), .letterSpacing = 0.4, .lineHeight = 1.7});
    message->setObjectName(QStringLiteral("message"));
    col->addWidget(message);
    col->addSpacing(36);
    if (autoRetry) {
        _reconnecting = centredText(
            reconnectingText(0),
            {.font = Fonts::text(10, QFont::Bold), .color = withOpacity(argb(0xFFB4B7FF), 0.7), .letterSpacing = 3});
        _reconnecting->setObjectName(QStringLiteral("reconnecting"));
        col->addWidget(_reconnecting);
        _dotsTimer = Clock::instance().scheduleRepeating(
            kDotsMs, [this] { _tickDots(); }, this);
        // Without a callback no retry timer is started; the dots still run.
        if (_onRetry)
            _retryTimer = Clock::instance().scheduleRepeating(
                kRetryMs,
                [this] {
                    if (_onRetry) _onRetry();
                },
                this);
    }
    // Replaces the zero orbit and pulse given at construction with the current values of both
    // clocks on each frame.
    connect(this, &StatusPage::frame, this, [this] {
        _emblem->setParams(
            {.kind = StatusEmblem::offline, .orbit = orbitClock().value(), .pulse = pulseClock().value()});
    });
}

ServerOfflineView::~ServerOfflineView() { stopTimers(); }

// Setting the ids to 0 makes repeated calls harmless: after an early stop, the destructor's call
// finds nothing to cancel.
void ServerOfflineView::stopTimers() {
    if (_retryTimer) Clock::instance().cancel(_retryTimer);
    if (_dotsTimer) Clock::instance().cancel(_dotsTimer);
    _retryTimer = 0;
    _dotsTimer = 0;
}

// Dots and trailing spaces add up to three, so the text is always 15 characters long: `dots` = 1
// gives the word, one dot and two spaces. `dots` must lie between 0 and 3, or one of the counts
// turns negative.
QString ServerOfflineView::reconnectingText(int dots) {
    return QStringLiteral("RECONNECTING") + QString(dots, QLatin1Char('.')) + QString(3 - dots, QLatin1Char(' '));
}

void ServerOfflineView::_tickDots() {
    // Runs 0, 1, 2, 3 and back to 0, which stays within the range reconnectingText needs.
    _dots = (_dots + 1) % 4;
    if (_reconnecting) _reconnecting->setText(reconnectingText(_dots));
}

} // namespace cv::ui
