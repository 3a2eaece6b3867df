/*
 * Plays the swipe tutorial on top of the page, with a mascot, a speech bubble or closing card, a
 * scrim and a skip button. Timers, controller changes, photo switches and scrim taps are put to
 * _beats; the Step that comes back goes through _apply() to _moveTo(), which restarts the timer
 * and redraws the narration. The director itself lets the mouse through, and a separate Controls
 * widget above it takes the input. Once _end() has set _ended, later events are ignored and the
 * chosen callback decides what happens to the page.
 */
#include "ui/roulette/screen/roulette_tutorial_director.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/roulette/roulette_controller.h"
#include "ui/roulette/screen/roulette_tap_counter.h"
#include "ui/roulette/screen/roulette_tutorial_ready_card.h"
#include "ui/roulette/screen/roulette_tutorial_tap_hint.h"
#include "ui/runtime/geometry.h"
#include "ui/tour/mascot/mascot.h"
#include "ui/tour/scenes/mascot_bubble.h"
#include "ui/tour/scenes/mascot_skip_button.h"

namespace cv::roulette {

namespace {
// Room kept around the skip pill and the ready card so their glows are not cut.
constexpr int kControlMargin = 24;
} // namespace

// Takes input only where the director's controls are, or everywhere in the
// beats that wait for a tap on the scrim; elsewhere input reaches the page.
class RouletteTutorialDirector::Controls : public QWidget {
public:
    explicit Controls(RouletteTutorialDirector *director, QWidget *parent) : QWidget(parent), _director(director) {
        setObjectName(QStringLiteral("tutorialControls"));
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // Only stores the flag; the input area changes at the next syncMask(), which _layout() calls.
    void setTakesTaps(bool takes) { _takesTaps = takes; }
    void syncMask() {
        if (_takesTaps) {
            clearMask();
            return;
        }
        QRegion region;
        // The mask clips painting as well as input, hence the margin: a child at (100, 100) sized
        // 80x30 adds a 128x78 area from (76, 76). isHidden() stays false for a child that is
        // merely waiting for this overlay to be shown, which matters because _layout() builds the
        // mask before show().
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!child->isHidden())
                region += child->geometry().adjusted(-kControlMargin, -kControlMargin, kControlMargin, kControlMargin);
        // An empty mask would mean none at all: keep one pixel out of the way.
        setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { _pressed = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton || !_pressed) return;
        _pressed = false;
        // Presses in the margin around a control also land here; outside the tap beats they end
        // without effect. The release must still be inside the overlay, so dragging off it cancels
        // the tap.
        if (_takesTaps && rect().contains(event->position().toPoint()) && _director) _director->tapScrim();
    }

private:
    // The overlay normally belongs to the page, not to the director, so Qt does not tie their
    // lifetimes together.
    QPointer<RouletteTutorialDirector> _director;
    bool _takesTaps = false;
    bool _pressed = false;
};

RouletteTutorialDirector::RouletteTutorialDirector(std::shared_ptr<chat::RouletteController> controller, QColor color,
                                                   RouletteTapCounter *photoTaps, std::function<void()> onSpin,
                                                   std::function<void()> onToggleLike,
                                                   std::function<void()> onStartForReal, std::function<void()> onBack,
                                                   std::function<void()> onSkip, QWidget *parent)
    : QWidget(parent), _controller(std::move(controller)), _color(color), _photoTaps(photoTaps),
      _onSpin(std::move(onSpin)), _onToggleLike(std::move(onToggleLike)), _onStartForReal(std::move(onStartForReal)),
      _onBack(std::move(onBack)), _onSkip(std::move(onSkip)) {
    setObjectName(QStringLiteral("rouletteTutorialDirector"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);

    _mascot = new ui::Mascot({.state = ui::MascotState::thinking,
                              .variant = 0,
                              .color = _color,
                              .size = kMascotSize,
                              .flavor = std::nullopt,
                              .eye = std::nullopt,
                              .motion = std::nullopt,
                              // Looking up at the roulette.
                              .gaze = QPointF(0, -0.55),
                              .interactive = false,
                              .onFling = {}},
                             this);
    _mascot->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Made a child of the page because WA_TransparentForMouseEvents also shuts out a widget's
    // children: buttons inside the director would get no clicks.
    _controls = new Controls(this, parent ? parent : this);
    _skip = new ui::MascotSkipButton([this] { _end(_onSkip); }, true, _controls);
    _skip->setObjectName(QStringLiteral("tutorialSkip"));

    // The size is taken over before the first _moveTo(), so the first bubble is built for the
    // page's width.
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    if (_controller) _listener = _controller->addListener([this] { _onControllerChanged(); });
    if (_photoTaps)
        connect(_photoTaps, &RouletteTapCounter::changed, this, [this](int value) {
            if (_ended) return;
            _apply(_beats.onPhotoTaps(value));
        });
    // Needs the mascot, which _syncNarration() uses without a check. It also has to come before
    // the zero-delay check below, because _moveTo() cancels everything in _timers.
    _moveTo(TutorialBeat::intro);
    // A roulette that has found someone already: the first frame meets them.
    _timers.push_back(Clock::instance().schedule(
        0,
        [this] {
            if (_ended || beat() != TutorialBeat::intro || !_controller) return;
            if (_controller->state() == chat::RouletteState::found) _moveTo(TutorialBeat::meet);
        },
        this));
}

// The listener holds a bare this and the controller is shared, so it must be removed in case the
// controller lives on. The overlay is deleted by hand because the page is its parent; the QPointer
// is null if the page deleted it first.
RouletteTutorialDirector::~RouletteTutorialDirector() {
    _cancelTimers();
    if (_controller) _controller->removeListener(_listener);
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    if (_controls) delete _controls.data();
}

QWidget *RouletteTutorialDirector::controls() const { return _controls; }

// The order matters: raising the director last would put its scrim and mascot over the buttons.
void RouletteTutorialDirector::bringToFront() {
    raise();
    if (_controls) _controls->raise();
}

void RouletteTutorialDirector::tapScrim() {
    if (_ended) return;
    _apply(_beats.onTap());
}

// An action may make the controller notify at once, so _onControllerChanged() can run inside this
// call and move the beat. Steps that carry an action have no moveTo, so nothing here overrides
// that move. cancelTimers matters for steps that stay in their beat, as _moveTo() cancels anyway.
void RouletteTutorialDirector::_apply(const RouletteTutorialBeats::Step &step) {
    if (step.cancelTimers) _cancelTimers();
    if (step.action == RouletteTutorialBeats::Action::spin && _onSpin) _onSpin();
    if (step.action == RouletteTutorialBeats::Action::like && _onToggleLike) _onToggleLike();
    if (step.moveTo) _moveTo(*step.moveTo);
}

// The old timer must go first, because _onTimer() acts on whatever beat is current. If meet is
// tapped away after 6400 ms, its timer would otherwise fire 100 ms later and skip photos.
void RouletteTutorialDirector::_moveTo(TutorialBeat beat) {
    _cancelTimers();
    _beats.enter(beat, _photoTaps ? _photoTaps->value() : 0);
    _syncNarration();
    if (const qint64 ms = tutorialBeatTimerMs(beat); ms > 0)
        _timers.push_back(Clock::instance().schedule(
            ms, [this] { _onTimer(); }, this));
}

void RouletteTutorialDirector::_cancelTimers() {
    for (const TimerId id : _timers)
        Clock::instance().cancel(id);
    _timers.clear();
}

void RouletteTutorialDirector::_onTimer() {
    if (_ended) return;
    _apply(_beats.onTimer());
}

void RouletteTutorialDirector::_onControllerChanged() {
    if (_ended || !_controller) return;
    // Steps from onController() never carry an action, so a notification cannot set off another
    // spin or like.
    _apply(_beats.onController(_controller->state(), _controller->likedByMe(), _controller->likedByPartner()));
    // The partner's name may have changed.
    _syncNarration();
}

// Leaves 24 px on each side of the centred narration: a 300 px page allows at most 252. A page
// narrower than 48 px gives 0, not a negative width.
double RouletteTutorialDirector::_narrationWidth() const {
    return std::max(0, std::min(width() - 48, kMaxNarrationWidth));
}

// Runs on beat changes, controller notifications and resizes, so it rebuilds the widgets only when
// the text, beat or width differs and otherwise just lays them out. The tap flag is set ahead of
// both paths, since _layout() ends in syncMask(), which reads it.
void RouletteTutorialDirector::_syncNarration() {
    const TutorialBeat current = beat();
    std::optional<QString> nickname;
    if (_controller && _controller->partner()) nickname = _controller->partner()->nickname;
    const TutorialNarration narration = tutorialNarration(current, nickname);
    _mascot->setState(narration.mood);
    if (_controls) _controls->setTakesTaps(tutorialBeatTakesTaps(current));
    const double width = _narrationWidth();
    if (_shown == narration && _shownBeat == current && _shownWidth == width) {
        _layout();
        return;
    }
    _shown = narration;
    _shownBeat = current;
    _shownWidth = width;
    // Deleting clears these QPointers, and _layout() relies on that to tell which pieces are on
    // screen.
    if (_bubble) delete _bubble.data();
    if (_tapHint) delete _tapHint.data();
    if (_readyCard) delete _readyCard.data();
    // The card has buttons and therefore lives in _controls; the bubble and hint are only looked
    // at and stay in the director. Both need an explicit show(), since Qt keeps a child added to a
    // visible parent hidden.
    if (current == TutorialBeat::ready) {
        _readyCard = new RouletteTutorialReadyCard(
            width, narration.title, narration.text, _color, [this] { _end(_onStartForReal); },
            [this] { _end(_onBack); }, _controls);
        _readyCard->show();
    } else {
        _bubble = new ui::MascotBubble(narration.title, narration.text, _color, width, ui::BubbleTextAlign::center,
                                       ui::BubbleTail::none, 0, nullptr, this);
        _bubble->setObjectName(QStringLiteral("tutorialBubble"));
        _bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
        _bubble->show();
        if (tutorialBeatTakesTaps(current)) {
            _tapHint = new RouletteTutorialTapHint(this);
            _tapHint->show();
        }
    }
    _layout();
}

void RouletteTutorialDirector::_layout() {
    const int w = width();
    const int h = height();
    _mascot->move(int(std::round((w - kMascotSize) / 2)), int(std::round(h - kMascotBottom - kMascotSize)));
    // The narration is stacked upwards from this line, so longer text grows towards the top and
    // keeps clear of the mascot. With a hint 20 px high, the bubble ends kHintGap + 20 above it.
    const int bottom = h - kNarrationBottom;
    if (_bubble) {
        const int hintHeight = _tapHint ? kHintGap + _tapHint->sizeHint().height() : 0;
        const int top = bottom - hintHeight - _bubble->height();
        _bubble->move((w - _bubble->width()) / 2, top);
        if (_tapHint) {
            const int hintWidth = std::max(_bubble->width(), _tapHint->sizeHint().width());
            _tapHint->setGeometry((w - hintWidth) / 2, top + _bubble->height() + kHintGap, hintWidth,
                                  _tapHint->sizeHint().height());
        }
    }
    if (_controls) {
        // geometry() is in the page's coordinates, which fit the overlay because it is a sibling.
        // The card is moved before syncMask(), as the mask is made from the children's positions.
        _controls->setGeometry(geometry());
        if (_readyCard) _readyCard->move((w - _readyCard->width()) / 2, bottom - _readyCard->height());
        _controls->syncMask();
        _controls->show();
    }
}

// The first ending wins: _ended is set before the callback runs, so a second click or a controller
// change during it does nothing. No member may be touched after run().
void RouletteTutorialDirector::_end(const std::function<void()> &ending) {
    if (_ended) return;
    _ended = true;
    _cancelTimers();
    // A copy: the ending may delete the director (and the function with it).
    const std::function<void()> run = ending;
    if (run) run();
}

// Nothing is painted above top, so the upper part of the page stays undimmed while the scrim
// darkens towards the bottom edge.
void RouletteTutorialDirector::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const double top = height() * kScrimClear;
    QLinearGradient scrim(QPointF(0, top), QPointF(0, height()));
    scrim.setColorAt(0, ui::blackAt(0));
    scrim.setColorAt(1, ui::blackAt(0.8));
    painter.fillRect(QRectF(0, top, width(), height() - top), scrim);
}

// The page already has its new size when its resize event arrives, so its rect can be copied here.
// The event is passed on, not consumed, and the page still handles it.
bool RouletteTutorialDirector::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // The narration's width follows the page's.
        _syncNarration();
        bringToFront();
    }
    return QWidget::eventFilter(watched, event);
}

// Widgets the page has added or raised in the meantime may lie above the tutorial, so the stacking
// is restored on each show.
void RouletteTutorialDirector::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _layout();
    bringToFront();
}

void RouletteTutorialDirector::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _syncNarration();
}

} // namespace cv::roulette
