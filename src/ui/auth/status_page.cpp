/*
 * Puts a screen's column over a glow disc on a black page and drives both from three clocks. The
 * constructor builds the widgets, connects the clocks and only then starts them. Fade and pulse
 * ticks meet in _updateGlow, which turns both values into one alpha, while orbit and pulse ticks
 * also go out as frame().
 */
#include "ui/auth/status_page.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace cv::ui {

StatusPage::StatusPage(Glow glow, qint64 pulseMs, QWidget *parent)
    : QWidget(parent), _glow(std::move(glow)), _pulse(pulseMs, this) {
    // Qt clears nothing beneath an opaque widget, so paintEvent has to fill the whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _glowView = new GlowDiscView(paintGlowDisc, {}, this);
    _content = new QWidget(this);
    auto *outer = new QVBoxLayout(_content);
    outer->setContentsMargins(40, 0, 40, 0);
    outer->addStretch();
    _column = new QVBoxLayout;
    _column->setSpacing(0);
    outer->addLayout(_column);
    outer->addStretch();

    // The whole page fades in once; the effect goes when the fade is done.
    _fadeEffect = new QGraphicsOpacityEffect(_content);
    _fadeEffect->setOpacity(0);
    _content->setGraphicsEffect(_fadeEffect);
    connect(&_fade, &AnimationController::valueChanged, this, [this](double value) {
        if (_fadeEffect) _fadeEffect->setOpacity(value);
        _updateGlow();
        if (value >= 1 && _fadeEffect) {
            // This deletes the effect, so the pointer is cleared with it.
            _content->setGraphicsEffect(nullptr);
            _fadeEffect = nullptr;
        }
    });
    connect(&_orbit, &AnimationController::valueChanged, this, &StatusPage::frame);
    connect(&_pulse, &AnimationController::valueChanged, this, [this] {
        _updateGlow();
        emit frame();
    });
    _updateGlow();
    _orbit.repeat();
    _pulse.repeat(true);
    _fade.forward();
}

void StatusPage::_updateGlow() {
    // With base 0.1, pulse share 0.2 and both clocks at 0.5, alpha is (0.1 + 0.1) * 0.5 = 0.1.
    _glowView->setParams({.colour = _glow.colour,
                          .alpha = (_glow.alphaBase + _glow.alphaPulse * _pulse.value()) * _fade.value(),
                          .diameter = kGlowDiameter});
}

void StatusPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _content->setGeometry(rect());
    const int side = static_cast<int>(kGlowDiameter);
    // On a page 400 wide the disc starts at 199 - 230 = -31 and is clipped.
    _glowView->setGeometry(QRect(0, 0, side, side).translated(rect().center() - QPoint(side / 2, side / 2)));
    _glowView->lower();
}

void StatusPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

} // namespace cv::ui
