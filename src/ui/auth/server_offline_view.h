#pragma once
// The full-page "DISCONNECTED" view. With automatic retry it counts dots
// behind "RECONNECTING" every 500 ms and calls its retry every 5 s (the start
// decision drops calls that arrive while a check runs); without, it is a
// still picture (the offline preview).

#include <functional>

#include "ui/auth/status_page.h"
#include "util/clock.h"

namespace cv::ui {

class ServerOfflineView : public StatusPage {
    Q_OBJECT
public:
    static constexpr qint64 kRetryMs = 5000;
    static constexpr qint64 kDotsMs = 500;
    static constexpr qint64 kPulseMs = 2400;

    // The flags are read once, here.
    ServerOfflineView(std::function<void()> onRetry, bool autoRetry, QWidget *parent = nullptr);
    ~ServerOfflineView() override;

    // A later offline result keeps this view with its timers; only the
    // callback is taken.
    void setOnRetry(std::function<void()> onRetry) { _onRetry = std::move(onRetry); }
    int dotCount() const { return _dots; }
    // Stops both timers (the view is being replaced).
    void stopTimers();
    // "RECONNECTING" and three characters of dots and blanks.
    static QString reconnectingText(int dots);

private:
    void _tickDots();

    std::function<void()> _onRetry;
    StatusEmblemView *_emblem;
    StyledText *_reconnecting = nullptr;
    int _dots = 0;
    TimerId _retryTimer = 0;
    TimerId _dotsTimer = 0;
};

} // namespace cv::ui
