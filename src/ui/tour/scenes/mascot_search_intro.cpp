/*
 * Flies the mascot in from beyond the right edge over a dimmed screen and shows a sequence of
 * speech bubbles, then finishes. The constructor shows the first bubble and calls _scheduleBeat,
 * which starts the flight and a timer; when the timer fires, advance moves to the next beat and
 * schedules again, or calls finish after the last one. Meanwhile the looping _idle controller
 * keeps calling _frame, so mascot and bubble follow the anchor even after the flight has ended.
 */
#include "ui/tour/scenes/mascot_search_intro.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/tour/scenes/entrance_painters.h"
#include "ui/tour/scenes/mascot_bubble.h"
#include "ui/tour/scenes/mascot_skip_button.h"
#include "ui/tour/scenes/tour_scene_timing.h"

namespace cv::ui {

namespace {

constexpr double kSize = 120;
constexpr double kHalf = kSize / 2;
constexpr double kBubbleMaxWidth = 320;
constexpr double kBubbleGap = 64;

} // namespace

const std::vector<SearchIntroBeat> &searchIntroBeats() {
    // Built once, on the first call. Left alone, the intro lasts 2400 + 2900 = 5300 ms.
    static const std::vector<SearchIntroBeat> beats{
        {QStringLiteral("This is where you create your identity."), MascotState::happy, 2400, true},
        {QStringLiteral("It self-destructs after 12 hours, no traces left."), MascotState::talking, 2900, true},
    };
    return beats;
}

SearchIntroFlight searchIntroFlight(double v, QPointF rest, double width) {
    v = std::clamp(v, 0.0, 1.0);
    const double e = curves::easeOutCubic()(v);
    SearchIntroFlight flight;
    // An upward arc from beyond the right edge, with a wobble that dies out on landing.
    const double left = lerp(width + 60, rest.x() - kHalf, e);
    // Both added terms vanish at v = 0 and v = 1, so the flight starts at the resting height and
    // lands on it: with rest at (200, 256) the corner ends at (140, 196).
    const double top = rest.y() - kHalf - 36 * std::sin(kPi * e) + 12 * std::sin(5 * kPi * v) * (1 - e);
    flight.topLeft = QPointF(left, top);
    // Looks ahead along the flight, then turns to face the user.
    const double turn = curves::easeInOutCubic()(std::clamp((v - 0.58) / 0.42, 0.0, 1.0));
    // Until v = 0.58 turn stays 0 and the gaze is (-1, -0.12), leftwards as the mascot travels; on
    // landing it is (0, 0.04).
    flight.gaze = QPointF(lerp(-1, 0, turn), lerp(-0.12, 0.04, turn));
    return flight;
}

MascotSearchIntro::MascotSearchIntro(QColor color, AnchorKey restKey, std::function<void()> onDone, QWidget *parent)
    : TourSceneBase(parent, SceneInput::all), _color(std::move(color)), _restKey(std::move(restKey)),
      _onDone(std::move(onDone)), _idle(kIdleMs, this), _flyIn(kFlyInMs, this), _bubbles(kBubbleFadeMs, this) {

    MascotParams params;
    params.state = searchIntroBeats().front().mood;
    params.variant = 0;
    params.color = _color;
    params.size = kSize;
    params.interactive = false;
    _mascot = new Mascot(std::move(params), this);
    _mascot->resize(static_cast<int>(kSize), static_cast<int>(kSize));
    _mascot->setAttribute(Qt::WA_TransparentForMouseEvents);
    _skip = new MascotSkipButton([this] { finish(); }, false, this);

    connect(&_idle, &AnimationController::valueChanged, this, [this] { _frame(); });
    connect(&_flyIn, &AnimationController::valueChanged, this, [this] { _frame(); });

    _idle.repeat();
    // _showBubble raises _skip, so the button has to exist by now.
    _showBubble();
    _scheduleBeat();
    _frame();
}

MascotSearchIntro::~MascotSearchIntro() {
    // Our members go before QObject's children: no filtered event may reach them.
    stopFollowingParent();
    if (_beatTimer) Clock::instance().cancel(_beatTimer);
    _idle.stop();
    _flyIn.stop();
}

void MascotSearchIntro::_scheduleBeat() {
    if (_beatTimer) Clock::instance().cancel(_beatTimer);
    _beatTimer = 0;
    // A flight that has begun is no longer dismissed, so later beats leave it running or landed.
    if (_flyIn.status() == AnimationStatus::dismissed && _flyIn.value() == 0) _flyIn.forward(0);
    const auto &beat = searchIntroBeats()[static_cast<std::size_t>(_beat)];
    _beatTimer = Clock::instance().schedule(
        beat.durationMs,
        [this] {
            // Cleared before advance, so that nothing there cancels a timer that has already
            // fired.
            _beatTimer = 0;
            advance();
        },
        this);
}

void MascotSearchIntro::advance() {
    if (finished()) return;
    if (_beat + 1 < static_cast<int>(searchIntroBeats().size())) {
        ++_beat;
        _showBubble();
        _frame();
        _scheduleBeat();
        return;
    }
    finish();
}

void MascotSearchIntro::finish() {
    if (finished()) return;
    if (_beatTimer) Clock::instance().cancel(_beatTimer);
    _beatTimer = 0;
    finishOnce(_onDone);
}

void MascotSearchIntro::_showBubble() {
    if (_bubbleBeat == _beat) return;
    const auto &beat = searchIntroBeats()[static_cast<std::size_t>(_beat)];
    const double width = std::min(this->width() - 48.0, kBubbleMaxWidth);
    auto *bubble = new MascotBubble(QString(), beat.text, _color, width, BubbleTextAlign::center, BubbleTail::top, 0,
                                    nullptr, this);
    bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    _bubbles.replace(bubble);
    _bubbleBeat = _beat;
    bubble->show();
    // The new bubble is stacked above its older siblings and would otherwise cover the button
    // where they overlap.
    _skip->raise();
}

void MascotSearchIntro::_frame() {
    const double w = width();
    const double h = height();
    const std::optional<QRectF> rest = anchorRectIn(_restKey, this);
    // Without the anchor the mascot rests at mid width and 32 % of the height: (200, 256) on a 400
    // by 800 scene.
    _rest = rest ? rest->center() : QPointF(w / 2, 0.32 * h);

    const SearchIntroFlight flight = searchIntroFlight(_flyIn.value(), _rest, w);
    if (_mascot) {
        _mascot->setState(searchIntroBeats()[static_cast<std::size_t>(_beat)].mood);
        _mascot->setGaze(flight.gaze);
        _mascot->move(static_cast<int>(std::round(flight.topLeft.x())),
                      static_cast<int>(std::round(flight.topLeft.y())));
    }
    if (MascotBubble *bubble = _bubbles.current()) {
        // The width is set before the move because centring reads it back. A 360 wide scene asks
        // for min(312, 320) = 312.
        bubble->setBubbleWidth(std::min(w - 48, kBubbleMaxWidth));
        bubble->move(static_cast<int>(std::round((w - bubble->width()) / 2)),
                     static_cast<int>(std::round(_rest.y() + kBubbleGap)));
    }
    update();
}

void MascotSearchIntro::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    paintSceneScrim(canvas, QSizeF(size()), kSceneScrimOpacity);
}

void MascotSearchIntro::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _frame();
}

} // namespace cv::ui
