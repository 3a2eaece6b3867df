/*
 * Plays a match celebration whenever the preview service signals one. _play reads the variant,
 * colours and orbit from the service, builds a new celebration driven by the shared controller and
 * starts it; the controller's completed status leads to _finish, which hides the layer and retires
 * the celebration. _playing, nonzero during a preview, decides whether the layer may be shown.
 */
#include "ui/console/previews/match_preview_overlay.h"

#include <QResizeEvent>

#include "ui/chatkit/widgets/match_celebration.h"
#include "ui/runtime/animation_controller.h"

namespace cv::console {

MatchPreviewOverlay::MatchPreviewOverlay(debug::MatchPreviewService &service, QWidget *parent)
    : QWidget(parent), _service(service), _controller(new ui::AnimationController(kDurationMs, this)) {
    // The pages below stay usable while a preview plays.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&_service, &debug::MatchPreviewService::triggered, this, [this] { _play(); });
    connect(_controller, &ui::AnimationController::statusChanged, this, [this](ui::AnimationStatus status) {
        if (status == ui::AnimationStatus::completed) _finish();
    });
}

void MatchPreviewOverlay::_play() {
    // A preview still running starts again from its beginning.
    delete _celebration.data();
    _playing = _service.variant();
    // Null when the key is not a widget.
    auto *target = qobject_cast<QWidget *>(_service.orbitKey());
    const std::optional<double> radius =
        _service.hasOrbit() ? std::optional<double>(_service.orbitSize()) : std::nullopt;
    _celebration = new ui::MatchCelebration(_controller, _service.ownColor().value_or(QColor::fromRgba(kDefaultOwn)),
                                            _service.partnerColor().value_or(QColor::fromRgba(kDefaultPartner)),
                                            _playing, target, radius, this);
    _celebration->setGeometry(rect());
    _celebration->show();
    // Without a parent, showing the layer would open a window of its own.
    if (parentWidget()) QWidget::setVisible(true);
    _controller->forward(0.0);
}

void MatchPreviewOverlay::_finish() {
    _playing = 0;
    QWidget::setVisible(false);
    if (!_celebration) return;
    // Deleted later: the celebration is still being told about the same status.
    _celebration->hide();
    _celebration->deleteLater();
    // Cleared at once, so celebration() does not return a widget waiting for deletion.
    _celebration = nullptr;
}

// A show() from outside while idle leaves the layer hidden.
void MatchPreviewOverlay::setVisible(bool visible) { QWidget::setVisible(visible && _playing != 0); }

void MatchPreviewOverlay::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // No layout manages the celebration, so its size is passed on by hand.
    if (_celebration) _celebration->setGeometry(rect());
}

} // namespace cv::console
