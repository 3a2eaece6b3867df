#pragma once
// A layer over every page that plays the real match celebration each time
// the console asks for one ("like"), over the orbit a chat screen registered
// or, without one, in the middle of the window. It never takes input, and it
// is hidden while nothing plays: a transparent layer over the whole window
// would otherwise be repainted with every animation beneath it.

#include <QPointer>
#include <QWidget>

#include "data/services/debug/match_preview_service.h"
#include "ui/chatkit/widgets/match_celebration.h"

namespace cv::console {

class MatchPreviewOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kDurationMs = 2400;
    static constexpr QRgb kDefaultOwn = 0xFF6366F1;
    static constexpr QRgb kDefaultPartner = 0xFFFF6FB5;

    explicit MatchPreviewOverlay(debug::MatchPreviewService &service = debug::MatchPreviewService::instance(),
                                 QWidget *parent = nullptr);

    // 0 while nothing plays.
    int playingVariant() const { return _playing; }
    ui::MatchCelebration *celebration() const { return _celebration; }
    ui::AnimationController *controller() const { return _controller; }

    // Showing takes effect only while a preview plays.
    void setVisible(bool visible) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _play();
    void _finish();

    debug::MatchPreviewService &_service;
    ui::AnimationController *_controller;
    QPointer<ui::MatchCelebration> _celebration;
    int _playing = 0;
};

} // namespace cv::console
