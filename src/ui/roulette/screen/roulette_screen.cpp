/*
 * Runs the roulette page by turning controller state, mouse input and animations into the look of
 * its child widgets. A controller notification enters through _onControllerUpdate(), which sets
 * the animations and ends in _rebuild(); that hands the derived state to the children and calls
 * _layoutStage(). The Stage tells taps, long presses and drags apart and calls back into the
 * screen. The tutorial runs the same page on a controller with made-up partners until
 * _finishTutorial() swaps in the real one. Work started here can outlast the page, so its
 * callbacks go through _lifetime.
 */
#include "ui/roulette/screen/roulette_screen.h"

#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "data/services/identity/identity_service.h"
#include "domain/models/identity_ui.h"
#include "tutorial/tutorial.h"
#include "ui/chatkit/screen/base_chat_rules.h"
#include "ui/chatkit/screen/chat_message_list.h"
#include "ui/chatkit/screen/chat_screen_helper.h"
#include "ui/chatkit/widgets/block_sheet.h"
#include "ui/chatkit/widgets/chat_composer_bar.h"
#include "ui/chatkit/widgets/chat_composer_state.h"
#include "ui/chatkit/widgets/chat_send_button.h"
#include "ui/chatkit/widgets/composer_banners.h"
#include "ui/chatkit/widgets/image_preview_sheet.h"
#include "ui/chatkit/widgets/match_celebration.h"
#include "ui/chatkit/widgets/message_selection_header.h"
#include "ui/chatkit/widgets/report_sheet.h"
#include "ui/kit/app_title_bar.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/kit/emoji_picker_panel.h"
#include "ui/kit/zemi_image.h"
#include "ui/kit/zemi_toast.h"
#include "ui/roulette/roulette_controller.h"
#include "ui/roulette/screen/roulette_conversation.h"
#include "ui/roulette/screen/roulette_details.h"
#include "ui/roulette/screen/roulette_header.h"
#include "ui/roulette/screen/roulette_orbit_area.h"
#include "ui/roulette/screen/roulette_tap_counter.h"
#include "ui/roulette/screen/roulette_tutorial_director.h"
#include "ui/roulette/tutorial/roulette_tutorial_controller.h"
#include "ui/roulette/tutorial/roulette_tutorial_fakes.h"
#include "ui/runtime/curves.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/navigator.h"
#include "ui/tour/mascot/mascot.h"
#include "util/async.h"
#include "util/clock.h"

namespace cv::roulette {

using chat::RouletteController;
using chat::RouletteState;

namespace {

constexpr double kDragSlop = 6;
constexpr qint64 kLongPressMs = 500;
constexpr qint64 kVelocityWindowMs = 100;
constexpr int kConversationTop = 220;
constexpr int kConversationTopCompact = 45;
constexpr int kSearchingBottom = 40;

// ---- Work that outlives a tap: free coroutines over what they need ----

QCoro::Task<bool> notSent() { co_return false; }

// The text goes as a new message, or as the edit of `editingId`; `done`
// hears whether it went (the composer keeps the text until then).
QCoro::Task<bool> sendComposerText(std::shared_ptr<RouletteController> controller, std::optional<QString> editingId,
                                   QString text, std::function<void(bool)> done) {
    const QString trimmed = text.trimmed();
    bool sent = false;
    // Blank text is not handed to the controller, but done still runs, with false.
    if (trimmed.isEmpty()) {
        sent = false;
    } else if (editingId) {
        sent = co_await controller->editMessage(*editingId, trimmed);
    } else {
        const chat::SendResult result = co_await controller->sendMessage(trimmed);
        sent = result.handed();
    }
    done(sent);
    co_return sent;
}

QCoro::Task<void> sendPickedImage(std::shared_ptr<RouletteController> controller, QString filePath, bool oneTime,
                                  std::optional<QString> caption) {
    // The whole file is read into memory before the first co_await, so the upload no longer
    // depends on the file afterwards.
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("The picture could not be read");
    const chat::PickedFile picked{QFileInfo(filePath).fileName(), file.readAll()};
    const chat::SendResult sent = co_await controller->sendImage(picked, oneTime);
    if (sent.outcome == chat::SendOutcome::NotSent && !sent.error.isEmpty())
        throw std::runtime_error(sent.error.toStdString());
    // The caption travels as a text message of its own after the picture. The throw above skips
    // it, and a blank caption sends nothing.
    if (caption && !caption->trimmed().isEmpty()) co_await controller->sendMessage(caption->trimmed());
}

// The parameters are taken by value, so they live in the coroutine's frame: the shared pointer
// keeps the controller alive during the upload even if the page drops it.
QCoro::Task<void> sendRecording(std::shared_ptr<RouletteController> controller, QString filePath) {
    co_await controller->sendVoice(filePath);
}

// Without the partner's account there is nobody to report: it fails at once.
QCoro::Task<bool>
submitPartnerReport(std::function<QCoro::Task<bool>(ReportReason, std::optional<QString>, QString, QString)> submit,
                    std::optional<QString> partnerUuid, QString partnerId, ReportReason reason,
                    std::optional<QString> comment) {
    // A missing submit function ends the same way, which also keeps the call below from invoking
    // an empty std::function.
    if (!submit || !partnerUuid || partnerUuid->isEmpty()) co_return false;
    co_return co_await submit(reason, std::move(comment), partnerId, *partnerUuid);
}

} // namespace

// The area under the header: takes horizontal drags and taps; holds the
// orbit, the conversation, the searching caption and the celebration.
class RouletteScreen::Stage : public QWidget {
public:
    Stage(RouletteScreen *screen, QWidget *parent) : QWidget(parent), _screen(screen) {
        setObjectName(QStringLiteral("rouletteStage"));
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return;
        _pressed = true;
        _dragging = false;
        _pressAt = event->position();
        _last = event->position();
        _samples.clear();
        _samples.append({Clock::instance().nowMs(), event->position().x()});
        // Whether the gesture belongs to the orbit is settled at the press. A later release counts
        // as an orbit tap by this flag, wherever the pointer is by then.
        _onOrbit = _screen->_orbit->hitsOrbit(_screen->_orbit->mapFrom(this, event->position().toPoint()));
        Clock::instance().cancel(_longPress);
        _longPress = 0;
        if (_onOrbit) {
            _longPress = Clock::instance().schedule(
                kLongPressMs,
                [this] {
                    // A long press uses the gesture up: with _pressed cleared, the following
                    // release is neither a tap nor the end of a drag. This holds while searching
                    // too, where no sheet opens.
                    if (!_pressed || _dragging) return;
                    _longPress = 0;
                    _pressed = false;
                    if (_screen->isFound()) _screen->showPartnerInfo();
                },
                this);
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        if (!_pressed) return;
        const QPointF at = event->position();
        if (!_dragging) {
            const QPointF moved = at - _pressAt;
            // A drag needs at least 6 pixels sideways and no more movement up or down than
            // sideways: (8, 3) starts one, (8, 10) and (5, 0) do not. Until then the press can
            // still become a tap or a long press.
            if (std::abs(moved.x()) < kDragSlop || std::abs(moved.x()) < std::abs(moved.y())) return;
            _dragging = true;
            Clock::instance().cancel(_longPress);
            _longPress = 0;
        }
        const qint64 now = Clock::instance().nowMs();
        _samples.append({now, at.x()});
        // Samples older than 100 ms are dropped so that the velocity describes the end of the
        // drag, not its whole length. Two always stay, because _velocity() needs a pair.
        while (_samples.size() > 2 && now - _samples.first().first > kVelocityWindowMs)
            _samples.removeFirst();
        // _last still holds the press point on the first drag move, since moves below the slop
        // return before setting it. The first dx therefore includes the slop, and the orbit
        // catches up with the pointer.
        const double dx = at.x() - _last.x();
        _last = at;
        _screen->_dragUpdate(dx);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton || !_pressed) return;
        _pressed = false;
        Clock::instance().cancel(_longPress);
        _longPress = 0;
        if (_dragging) {
            _dragging = false;
            _screen->_dragEnd(_velocity());
            return;
        }
        // A tap: the orbit's, or one that puts the composer away.
        if (_onOrbit) {
            _screen->onOrbitTap();
        } else if (_screen->_composer) {
            // Outside the orbit a tap takes the focus from the text field. The emoji picker can
            // only be toggled, hence the check that it is open.
            _screen->_composer->textField()->clearFocus();
            if (_screen->_composerState && _screen->_composerState->showEmojiPicker())
                _screen->_composerState->toggleEmojiPicker();
        }
    }
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        _screen->_layoutStage();
    }

private:
    // Pixels per second over the last moves (0 when no time passed).
    double _velocity() const {
        if (_samples.size() < 2) return 0;
        const auto &first = _samples.first();
        const auto &last = _samples.last();
        const qint64 ms = last.first - first.first;
        // For example, 60 pixels to the right within 80 ms give 750; a move to the left gives a
        // negative value.
        return ms > 0 ? (last.second - first.second) * 1000.0 / double(ms) : 0;
    }

    RouletteScreen *_screen;
    bool _pressed = false;
    bool _dragging = false;
    bool _onOrbit = false;
    QPointF _pressAt, _last;
    QList<std::pair<qint64, double>> _samples;
    TimerId _longPress = 0;
};

// The controller is chosen first, because the rules, the tutorial pictures and the first update
// need it. The widgets follow, then the animation connections, and only then is the controller
// listened to.
RouletteScreen::RouletteScreen(Identity me, RouletteScreenPorts ports, QWidget *parent)
    : QWidget(parent), _me(std::move(me)), _ports(std::move(ports)),
      _shownOffset(500, ui::curves::easeOutCubic(), this), _orbitTop(500, ui::curves::easeOutCubic(), this) {
    setObjectName(QStringLiteral("RouletteScreen"));
    setFocusPolicy(Qt::StrongFocus);
    _photoTaps = new RouletteTapCounter(this);
    // The gate is asked once: a second visit in the same tour is the real roulette.
    _isTutorial = tutorial::Tutorial::shouldShow(QString::fromLatin1(tutorial::kSwipe));
    if (_isTutorial) {
        tutorial::Tutorial::complete(QString::fromLatin1(tutorial::kSwipe));
        _controller = chat::makeController<chat::RouletteTutorialController>(_ports.services, _me,
                                                                             RouletteTutorialFakes::build());
    } else {
        _controller = _makeRealController();
    }

    // Created before the column and so stacked beneath it.
    _background = new ui::AtmosphereBackground(ownColor(), false, 0.4, this);
    // Both ends start out equal, so _animateBackground() does nothing until the target colour
    // really changes.
    _backgroundFrom = _backgroundTo = ownColor();
    _column = new QWidget(this);
    auto *column = new QVBoxLayout(_column);
    // The background runs under the title bar; the header starts below it,
    // clear of the window buttons.
    column->setContentsMargins(0, ui::AppTitleBar::kHeight, 0, 0);
    column->setSpacing(0);
    _header = new RouletteHeader({.onBack = _lifetime.guard([this] { _close(); }),
                                  .onFilter = _lifetime.guard([this] { openFilter(); }),
                                  .onToggleLike = _lifetime.guard([this] {
                                      // The header may still show the state before the
                                      // like became mutual; a mutual like stays.
                                      if (_controller->likedByMe() && _controller->likedByPartner()) return;
                                      _haptic(ui::Haptic::mediumImpact);
                                      _controller->toggleLike();
                                  })},
                                 _column);
    column->addWidget(_header);
    _chat = new ui::ChatScreenHelper({.style = ui::BubbleStyle::roulette(),
                                      .services = _ports.bubbles,
                                      .accent = ownColor(),
                                      .rules = _rules(),
                                      // Copying one message is silent here.
                                      .toastOnSingleCopy = false,
                                      .onSelectionChanged = _lifetime.guard([this] { _syncSelection(); })},
                                     this);
    // The selection header takes the place of the normal one in the column; _syncSelection() shows
    // exactly one of the two.
    _chat->selectionHeader()->setParent(_column);
    column->addWidget(_chat->selectionHeader());
    _chat->selectionHeader()->hide();
    _banner = new ui::DisconnectedBanner(false, _column);
    column->addWidget(_banner);
    _stage = new Stage(this, _column);
    column->addWidget(_stage, 1);
    // The box stays in the column for good and is empty until _syncComposer() has a partner to
    // build a composer for.
    _composerBox = new QWidget(_column);
    auto *composerColumn = new QVBoxLayout(_composerBox);
    composerColumn->setContentsMargins(0, 0, 0, 0);
    composerColumn->setSpacing(0);
    column->addWidget(_composerBox);

    // The orbit and the loader get _orbitFrames rather than _rotation: _stepFrames() copies the
    // rotation into it at a limited frame rate, which limits how often they repaint.
    _orbit = new RouletteOrbitArea(&_orbitFrames, &_ripple, &_clickReaction, _stage);
    if (_isTutorial) {
        _orbit->setPhotoBuilder([this](int index, QWidget *parent) -> QWidget * {
            return RouletteTutorialFakes::partnerMascot(*_controller, index, ownColor(), parent);
        });
        _orbit->setSearchingContent(RouletteTutorialFakes::searchingMascot(ownColor()));
    }
    _searching = new RouletteSearchingInfo(&_orbitFrames, ownColor(), _stage);
    _conversation = new RouletteConversationView(_stage);
    _conversation->setList(_chat->list());
    connect(_chat->toasts(), &ui::ToastController::changed, this, [this] {
        _layoutOverlays();
        // Once the leaving card has gone, the empty toast hides.
        Clock::instance().schedule(
            600, [this] { _layoutOverlays(); }, this);
    });
    // _controller is read when the callback fires, so paging follows the swap at the end of the
    // tutorial.
    _chat->list()->setNearTop(_lifetime.guard([this] { _controller->loadMore(); }));

    connect(&_rotation, &ui::AnimationController::valueChanged, this, [this](double value) { _stepFrames(value); });
    _rotation.setDuration(kSpinSearchingMs);
    _rotation.repeat();
    connect(&_searchSpin, &ui::AnimationController::valueChanged, this, [this](double value) {
        // Without a spin range the value is ignored, so a spin that a drag has taken over cannot
        // move _spinAngle any more.
        if (!_spinAnimation) return;
        _spinAngle = ui::lerp(_spinAnimation->first, _spinAnimation->second, ui::curves::easeOutCubic()(value));
        _rebuild();
    });
    connect(&_backgroundFade, &ui::AnimationController::valueChanged, this, [this](double value) {
        _background->setAccentColor(ui::lerpColor(_backgroundFrom, _backgroundTo, value));
    });
    for (ui::AnimatedValue *value : {&_shownOffset, &_orbitTop})
        connect(value, &ui::AnimatedValue::valueChanged, this, [this] { _layoutStage(); });

    _attachController();
    if (_isTutorial) _buildTutorialDirector();
    // The listeners only hear later changes, so the state the controller already has is applied by
    // hand.
    _onControllerUpdate();
}

RouletteScreen::~RouletteScreen() {
    // Comes first: from here on a coroutine that resumes finds its token dead and returns without
    // touching the page.
    _lifetime.expire();
    _chat->toasts()->dismiss();
    // The composer's state watches its field: it goes first.
    _dropComposer();
    // The listeners go before dispose(), so nothing it may still announce reaches a page that is
    // being torn down.
    _detachController();
    // The poll stops, presence is unwatched and the channels are released.
    _controller->dispose();
    // The orbit box dies with the page, so the port gets null in place of the pointer that
    // _rebuild() gave it.
    if (_ports.anchorOrbit) _ports.anchorOrbit(ownColor(), partnerColor(), nullptr, RouletteOrbitArea::kOrbitRadius);
}

QWidget *RouletteScreen::stage() const { return _stage; }

RouletteTutorialDirector *RouletteScreen::tutorialDirector() const { return _director; }

int RouletteScreen::photoTapCount() const { return _photoTaps->value(); }

std::shared_ptr<RouletteController> RouletteScreen::_makeRealController() {
    return _ports.makeController ? _ports.makeController(_ports.services, _me)
                                 : chat::makeController<RouletteController>(_ports.services, _me);
}

// Both listeners are removed when the page goes or the controller is swapped.
void RouletteScreen::_attachController() {
    _controllerListener = _controller->addListener([this] { _onControllerUpdate(); });
    _matchListener = _controller->matchSignal().addListener([this](int) { _onMatchSignal(); });
}

void RouletteScreen::_detachController() {
    _controller->removeListener(_controllerListener);
    _controller->matchSignal().removeListener(_matchListener);
}

// ---- The swipe tutorial ----

void RouletteScreen::_buildTutorialDirector() {
    // Of the three finishing callbacks the middle one leaves the page; the other two stay and go
    // on with the real roulette.
    _director = new RouletteTutorialDirector(
        _controller, ownColor(), _photoTaps, _lifetime.guard([this] { _spinTutorial(); }),
        _lifetime.guard([this] { _controller->toggleLike(); }), _lifetime.guard([this] { _finishTutorial(false); }),
        _lifetime.guard([this] { _finishTutorial(true); }), _lifetime.guard([this] { _finishTutorial(false); }), this);
    _director->setGeometry(rect());
    _director->show();
    _director->bringToFront();
}

void RouletteScreen::_spinTutorial() {
    if (!_isTutorial) return;
    _haptic(ui::Haptic::selectionClick);
    startDetached(_controller->startSearch(), QStringLiteral("Tutorial spin"));
    // The page settles into searching first, then the rings spin on.
    _controller->flushNotifications();
    // The flush above may run _onControllerUpdate(), which clears the current spin when a partner
    // has just been left. A spin started before it would be wiped out at once.
    _startSpin(0, kSkipSpinTurns);
    _rebuild();
}

void RouletteScreen::_finishTutorial(bool leave) {
    // More than one callback can end the tutorial, and Escape does too; the flag lets only the
    // first of them through.
    if (!_isTutorial || _tutorialFinished) return;
    _tutorialFinished = true;
    tutorial::Tutorial::end();
    if (leave) {
        // Nothing is swapped when leaving: the destructor detaches and disposes the tutorial
        // controller.
        if (ui::Navigator *navigator = ui::Navigator::of(this)) navigator->pop();
        return;
    }
    // The old controller is detached and disposed before _controller is replaced, because
    // _detachController() removes the listeners from whatever _controller points to.
    _detachController();
    _controller->dispose();
    _controller = _makeRealController();
    _attachController();
    // The rules were made from the tutorial controller, so they are made again for the real one.
    _chat->setRules(_rules());
    _isTutorial = false;
    // The orbit learns the real controller's state before it loses the
    // mascots: without them it would fetch the made-up partner's photo.
    _onControllerUpdate();
    _orbit->setPhotoBuilder({});
    _orbit->setSearchingContent(nullptr);
    // Ended from one of its own buttons: it goes once that tap is over.
    if (_director) {
        _director->hide();
        if (QWidget *controls = _director->controls()) controls->hide();
        _director->deleteLater();
        _director = nullptr;
    }
    // The first update ran while the orbit still held the mascots and the director existed; this
    // one brings the page in line without them.
    _onControllerUpdate();
}

// The partner's mascot follows the likes (the orbit rebuilds it only for another photo).
void RouletteScreen::_syncTutorialPhoto() {
    // The cast yields null when no photo was built or it is no mascot, and then there is nothing
    // to follow. setParams() runs only if state, colour or variant differ, since this is called on
    // each rebuild.
    auto *mascot = qobject_cast<ui::Mascot *>(_orbit->builtPhoto());
    if (!_isTutorial || !mascot) return;
    const ui::MascotParams look = RouletteTutorialFakes::partnerLook(*_controller, _imageIndex, ownColor());
    const ui::MascotParams &shown = mascot->params();
    if (shown.state != look.state || shown.color != look.color || shown.variant != look.variant)
        mascot->setParams(look);
}

QColor RouletteScreen::ownColor() const { return IdentityUI::uniqueColor(_me); }

// Falls back to the own colour, so callers can blend or paint without first asking whether there
// is a partner.
QColor RouletteScreen::partnerColor() const {
    const auto &partner = _controller->partner();
    return partner ? IdentityUI::uniqueColor(*partner) : ownColor();
}

// The state alone is not enough: _rebuild() and _syncComposer() dereference the partner after
// asking only this.
bool RouletteScreen::isFound() const { return _controller->state() == RouletteState::found && _controller->partner(); }

// Looks at the likes alone; _rebuild() and _syncCelebration() combine it with isFound().
bool RouletteScreen::isMutual() const { return _controller->likedByMe() && _controller->likedByPartner(); }

// A height of 0, before the page has been laid out, does not count as compact.
bool RouletteScreen::isCompact() const { return height() > 0 && height() < kCompactHeight; }

QString RouletteScreen::toastMessage() const {
    const auto &current = _chat->toasts()->current();
    return current ? current->message : QString();
}

// ---- Controller changes ----

void RouletteScreen::_onControllerUpdate() {
    // Notifications also arrive for small changes such as typing, so the steps below first check
    // whether something has to change. _wasFound still describes the previous update until it is
    // set near the end, which is how entering and leaving a match are noticed.
    const RouletteState state = _controller->state();
    if (state == RouletteState::searching) {
        _imageIndex = 0;
        // The duration doubles as a note of the current pace. Calling repeat() on each
        // notification would restart the rings again and again.
        if (_rotation.durationMs() != kSpinSearchingMs) {
            _rotation.setDuration(kSpinSearchingMs);
            _rotation.repeat();
        }
        _matchText.reset();
        _ripple.stop();
        if (_wasFound) {
            // A new search: the orbit comes back to rest.
            _searchSpin.stop();
            _spinAnimation.reset();
            _dragOffset = 0;
            _tilt = 0;
            _shownOffset.jumpTo(0);
        }
        // The message being edited belonged to the partner who is gone.
        _editingMessageId.reset();
    } else if (state == RouletteState::found) {
        // While the match animation runs, the faster burst set by _onMatchSignal() is left alone;
        // its completion handler brings back the normal pace.
        if (_rotation.durationMs() != kSpinFoundMs && !_matchText.isAnimating()) {
            _rotation.setDuration(kSpinFoundMs);
            _rotation.repeat();
        }
        if (const auto &partner = _controller->partner()) {
            QStringList urls;
            for (const QString &url : partner->imageUrls)
                if (!url.isEmpty()) urls.append(url);
            // The tutorial's photos are drawn, never fetched.
            if (!_wasFound && !_isTutorial) ui::ZemiImage::precacheUrls(urls);
        }
    }
    if (_controller->isPartnerTyping()) {
        if (!_ripple.isAnimating()) _ripple.repeat();
    } else {
        _ripple.stop();
        // The orbit painter draws ripples for any value above 0, so a ripple stopped halfway would
        // stay on screen as still circles.
        _ripple.reset();
    }
    // Must come after the branches above, which compare with the previous value.
    _wasFound = isFound();
    _animateBackground();
    _rebuild();
}

void RouletteScreen::_onMatchSignal() {
    if (!isFound()) return;
    _haptic(ui::Haptic::heavyImpact);
    _rotation.setDuration(kSpinBurstMs);
    _rotation.repeat();
    // The celebration has to exist before _matchText starts, so that it follows the animation from
    // the beginning. _rebuild() may have made it already, in which case this does nothing.
    _syncCelebration();
    _matchText.forward(0);
    // A single-shot connection is used up by the first status it hears, whichever that is, so it
    // is made only after forward() has been called.
    connect(
        &_matchText, &ui::AnimationController::statusChanged, this,
        [this](ui::AnimationStatus status) {
            if (status != ui::AnimationStatus::completed) return;
            // If the match has ended meanwhile, the pace is left to _onControllerUpdate().
            if (isMutual()) {
                _rotation.setDuration(kSpinFoundMs);
                _rotation.repeat();
            }
        },
        Qt::SingleShotConnection);
}

void RouletteScreen::_animateBackground() {
    const QColor target = isFound() ? ui::lerpColor(ownColor(), partnerColor(), 0.5) : ownColor();
    if (target == _backgroundTo) return;
    // An interrupted fade goes on from the colour on screen: stopped halfway from A to B, the new
    // one starts at their midpoint. This has to be worked out before _backgroundTo is overwritten
    // and the fade goes back to 0.
    _backgroundFrom = ui::lerpColor(_backgroundFrom, _backgroundTo, _backgroundFade.value());
    _backgroundTo = target;
    _backgroundFade.setValue(0);
    _backgroundFade.animateTo(1, 900, ui::curves::easeInOut());
}

// Derives the whole look from the controller and the page's own fields, so code that changes one
// of them just calls this again. It runs for each drag step and spin step as well as for
// notifications, so the receivers must cope with unchanged input.
void RouletteScreen::_rebuild() {
    const bool found = isFound();
    const bool mutual = found && isMutual();
    const QColor own = ownColor();
    const QColor partner = partnerColor();
    _header->setInput({.tutorial = _isTutorial,
                       .found = found,
                       .own = own,
                       .partner = partner,
                       .likedByMe = _controller->likedByMe(),
                       .likedByPartner = _controller->likedByPartner()});
    _banner->setShown(found && _controller->isReconnecting());
    QStringList urls;
    if (const auto &p = _controller->partner()) urls = p->imageUrls;
    _orbit->setLook({.spin = _spinAngle,
                     .tilt = _tilt,
                     .color = partner,
                     .found = found,
                     .mutual = mutual,
                     .imageUrls = urls,
                     .imageIndex = _imageIndex});
    _searching->setColor(own);
    _searching->setVisible(!found && !_isTutorial);
    _conversation->setVisible(found);
    if (found)
        _conversation->setDetails(*_controller->partner(), isCompact(), _controller->partnerOnline(),
                                  _controller->partnerLastSeen());
    // Runs from 0 at rest to 1 at the swipe distance, equally for both directions, and stays at 1
    // beyond it.
    _conversation->setDragProgress(std::clamp(std::abs(_dragOffset) / kSwipeDistance, 0.0, 1.0));
    _syncComposer();
    _syncCelebration();
    _syncTutorialPhoto();
    _chat->setAccent(partner);
    _syncRows();
    // While searching, the orbit's place depends on the height: 800 pixels give a top of 90. With
    // a partner the orbit is 216 high, so at -170 in the compact layout only its lowest 46 pixels
    // show, about where the conversation begins. _layoutStage() below reads the animated value,
    // not this target.
    _orbitTop.setTarget(found ? (isCompact() ? -170 : 10) : 0.3 * height() - 150);
    _layoutStage();
    if (_ports.anchorOrbit) _ports.anchorOrbit(own, partner, _orbit->orbitBox(), RouletteOrbitArea::kOrbitRadius);
}

void RouletteScreen::_syncCelebration() {
    const bool mutual = isFound() && isMutual();
    if (mutual && !_celebration) {
        _celebration = new ui::MatchCelebration(&_matchText, ownColor(), partnerColor(), 1, _orbit->orbitBox(),
                                                RouletteOrbitArea::kOrbitRadius, _stage);
        // "ZEMIED" never covers the partner's details or the messages.
        _celebration->setKeepClear({_conversation->details(), _chat->list()});
        _celebration->setGeometry(_stage->rect());
        _celebration->show();
        _celebration->raise();
    } else if (!mutual && _celebration) {
        _celebration->deleteLater();
        // Cleared at once, because deleteLater() removes the widget only later and the next match
        // must not take the old one for its own.
        _celebration = nullptr;
    }
}

void RouletteScreen::_layoutStage() {
    if (!_stage) return;
    const QRect area = _stage->rect();
    const bool found = isFound();
    // While the pointer drags, the orbit follows it directly; after the release _shownOffset takes
    // over and eases it back.
    const double offset = _isDragging ? _dragOffset : _shownOffset.value();
    const QSize orbitSize = _orbit->sizeHint();
    const double top = _orbitTop.value();
    _orbit->setGeometry(int(std::round((area.width() - orbitSize.width()) / 2.0 + offset)), int(std::round(top)),
                        orbitSize.width(), orbitSize.height());
    const QSize info = _searching->sizeHint();
    // The caption gets 40 pixels more on each side and stays centred.
    _searching->setGeometry((area.width() - info.width()) / 2 - 40, area.height() - kSearchingBottom - info.height(),
                            info.width() + 80, info.height());
    if (found) {
        const int convTop = isCompact() ? kConversationTopCompact : kConversationTop;
        constexpr int kMaxWidth = 720;
        const int width = std::min(area.width() - 32, kMaxWidth);
        // The conversation moves along at 0.45 of the orbit's offset: a drag of 100 pixels shifts
        // it by 45. Its width keeps 16 pixels free on both sides and stops at 720, so a 600 pixel
        // stage gives 568 and a 1000 pixel one gives 720. The height cannot go below 0 on a very
        // low stage.
        _conversation->setGeometry(int(std::round((area.width() - width) / 2.0 + 0.45 * offset)), convTop, width,
                                   std::max(0, area.height() - convTop));
    }
    if (_celebration) {
        _celebration->setGeometry(area);
        _celebration->raise();
    }
}

void RouletteScreen::_layoutOverlays() {
    _background->setGeometry(rect());
    _column->setGeometry(rect());
    // Without a card the toast is hidden: its empty strip over the composer
    // would repaint with every frame of the send button.
    ui::ZemiToast *toast = _chat->toast();
    const int toastHeight = toast->heightForWidth(width());
    toast->setGeometry(0, height() - toastHeight, width(), toastHeight);
    toast->setVisible(_chat->toasts()->current().has_value() || toast->card());
    toast->raise();
    // The toast was just raised, so the tutorial's director has to be brought above it again.
    if (_director) _director->bringToFront();
}

void RouletteScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _layoutOverlays();
    // The height decides between the compact and the normal layout and sets the orbit's place
    // while searching, so new geometry alone would not do.
    _rebuild();
}

void RouletteScreen::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        // Leaving the tutorial ends the tour, as its own way back does.
        if (_isTutorial)
            _finishTutorial(true);
        else
            _close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RouletteScreen::_close() {
    // Back while messages are selected only ends the selection.
    if (_chat->handleBack()) return;
    if (ui::Navigator *navigator = ui::Navigator::of(this)) navigator->pop();
}

void RouletteScreen::_syncSelection() {
    const bool selecting = _chat->isSelecting();
    _chat->selectionHeader()->setVisible(selecting);
    _header->setVisible(!selecting);
}

ui::ChatRules RouletteScreen::_rules() {
    ui::ChatRules rules = ui::baseChatRules(_controller);
    // The base rule is captured before it is replaced, so the new rule can still call it and then
    // move the focus to the text field.
    rules.reply = _lifetime.guard([this, reply = rules.reply](const ChatMessage &m) {
        reply(m);
        if (_composer) _composer->textField()->setFocus();
    });
    rules.edit = _lifetime.guard([this](const ChatMessage &m) { startEditing(m.id); });
    rules.report = _lifetime.guard([this](ReportReason reason, std::optional<QString> details) -> QCoro::Task<bool> {
        if (!_controller->partner()) return notSent();
        // A copy, so the report names the person who was there when it was sent, even if the
        // controller moves on meanwhile.
        const Identity partner = *_controller->partner();
        return submitPartnerReport(_ports.submitReport, partner.userUuid, partner.id.value_or(QString()), reason,
                                   std::move(details));
    });
    return rules;
}

void RouletteScreen::_syncRows() {
    const auto &partner = _controller->partner();
    if (!isFound() || !partner) {
        // Without a partner the list is emptied, so messages from the last conversation do not
        // linger.
        _chat->setRows({});
        return;
    }
    const QString me = _controller->myId();
    const QColor accent = partnerColor();
    const QList<ChatMessage> shown = _controller->visibleMessages();
    QList<ui::ChatListRow> rows;
    rows.reserve(shown.size());
    // The controller holds the newest first; the list wants the oldest on top.
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        const bool mine = it->senderId == me;
        std::optional<ReplyPreview> quote;
        // The controller is asked for the quoted message first; the preview stored in the message
        // itself serves when it finds none.
        if (it->replyToId) quote = _controller->resolveReplyPreview(*it->replyToId);
        if (!quote) quote = it->replyTo;
        const QString label = quote ? ui::quoteLabelFor(*quote, *it, mine, partner->nickname) : QString();
        rows.append(_chat->messageRow(
            {.message = *it, .mine = mine, .accent = accent, .quote = quote, .quoteLabel = label, .selected = false}));
    }
    _chat->setRows(std::move(rows));
}

// ---- Composer ----

void RouletteScreen::_syncComposer() {
    const auto &partner = _controller->partner();
    const bool show = isFound() && !_isTutorial;
    if (!show) {
        _dropComposer();
        return;
    }
    // The composer belongs to one partner. Another id means a new one, so typed text and an open
    // picker do not carry over to the next person.
    if (!_composer || _composerPartner != partner->id) {
        _dropComposer();
        _composerPartner = partner->id;
        _buildComposer();
    }
    _composer->setReply(_controller->replyingTo());
    _composer->setEditing(_editingMessageId.has_value());
}

void RouletteScreen::_dropComposer() {
    _composerPartner.reset();
    // Deleted at once rather than with deleteLater(), because _syncComposer() may fill the same
    // layout again right after this.
    if (_composerState) delete _composerState.data();
    if (_emojiPanel) delete _emojiPanel.data();
    if (_composer) delete _composer.data();
}

void RouletteScreen::_buildComposer() {
    const QColor accent = partnerColor();
    ui::ChatComposerBar::Actions actions;
    actions.onTextChanged = _lifetime.guard([this](const QString &text) { _controller->handleTyping(text); });
    actions.onEmoji = _lifetime.guard([this] {
        if (_composerState) _composerState->toggleEmojiPicker();
    });
    actions.onAttach = _lifetime.guard([this] {
        if (_composerState) startDetached(_composerState->pickAndPreviewImage(), QStringLiteral("Pick image"));
    });
    actions.onSubmit = _lifetime.guard([this] {
        if (_composerState && _composerState->hasText())
            startDetached(_composerState->submit(), QStringLiteral("Send message"));
    });
    actions.onCancelRecording = _lifetime.guard([this] {
        if (_composerState) startDetached(_composerState->cancelRecording(), QStringLiteral("Cancel recording"));
    });
    actions.onStopAndSendRecording = _lifetime.guard([this] {
        if (_composerState) startDetached(_composerState->stopAndSendRecording(), QStringLiteral("Send recording"));
    });
    actions.onCancelReply = _lifetime.guard([this] { _controller->clearReply(); });
    actions.onCancelEditing = _lifetime.guard([this] { cancelEditing(); });
    // The cast relies on the constructor having given _composerBox a QVBoxLayout.
    auto *composerColumn = static_cast<QVBoxLayout *>(_composerBox->layout());
    _emojiPanel = new ui::EmojiPickerPanel(accent, _composerBox);
    _emojiPanel->setVisible(false);
    composerColumn->addWidget(_emojiPanel);
    _composer = new ui::ChatComposerBar(accent, QString::fromLatin1(kHint), actions, _composerBox);
    _composer->setObjectName(QStringLiteral("rouletteComposer"));
    composerColumn->addWidget(_composer);
    _composer->setOrbit(&_pillFrames);
    _composer->textField()->setOnSubmit(actions.onSubmit);

    ui::ChatComposerState::Hooks hooks;
    hooks.onEmojiInserted = _lifetime.guard([this](const QString &text) { _controller->handleTyping(text); });
    hooks.sendText = _lifetime.guard([this](QString text) {
        // The edited message's id is read when the text goes, not when typed.
        const std::optional<QString> editing = _editingMessageId;
        // The id is captured as well, because the user may start editing another message while
        // this one is on its way. Edit mode ends only if the same message is still being edited
        // when the answer comes. A failed send changes nothing here.
        return sendComposerText(_controller, editing, std::move(text), _lifetime.guard([this, editing](bool sent) {
            if (!sent) return;
            _haptic(ui::Haptic::mediumImpact);
            if (editing && _editingMessageId == editing) {
                _editingMessageId.reset();
                if (_composer) _composer->setEditing(false);
            }
            if (_composerState && _composerState->showEmojiPicker()) _composerState->toggleEmojiPicker();
        }));
    });
    hooks.pickImage = _ports.pickImage;
    hooks.previewImage = _lifetime.guard([this, accent](QString path) {
        // The sheet's callback holds the controller itself instead of the page, so a picture
        // confirmed after the page has gone still has something to send through.
        std::shared_ptr<RouletteController> controller = _controller;
        return ui::showImagePreviewSheet(
            this, accent, std::move(path), [controller](QString file, bool oneTime, std::optional<QString> caption) {
                return sendPickedImage(controller, std::move(file), oneTime, std::move(caption));
            });
    });
    hooks.onVoiceRecorded =
        _lifetime.guard([this](QString path) { return sendRecording(_controller, std::move(path)); });
    hooks.haptic = _ports.haptic;
    _composerState = new ui::ChatComposerState(_composer->textField(),
                                               _ports.newRecorder ? _ports.newRecorder() : nullptr, hooks, this);
    _composer->follow(_composerState);

    _sendButton = new ui::ChatSendButton(accent, _lifetime.guard([this] {
        // One button, two jobs: with text it submits, without text it starts a voice recording.
        if (!_composerState) return;
        if (_composerState->hasText())
            startDetached(_composerState->submit(), QStringLiteral("Send message"));
        else
            startDetached(_composerState->startRecording(), QStringLiteral("Start recording"));
    }));
    _sendButton->setObjectName(QStringLiteral("rouletteSendButton"));
    _sendButton->setOrbit(&_sendFrames);
    _composer->setSendSlot(_sendButton);
    connect(_emojiPanel, &ui::EmojiPickerPanel::emojiSelected, this, [this](const QString &emoji) {
        if (_composerState) _composerState->insertEmoji(emoji);
    });
    // The send button and the emoji panel take their look from the composer state here, so code
    // that changes the state need not touch them.
    connect(_composerState, &ui::ChatComposerState::changed, this, [this] {
        if (!_composerState) return;
        if (_sendButton) _sendButton->setHasText(_composerState->hasText());
        if (_emojiPanel) _emojiPanel->setVisible(_composerState->showEmojiPicker());
    });
}

void RouletteScreen::startEditing(const QString &messageId) {
    const ChatMessage *message = _controller->messageById(messageId);
    // The message may be unknown to the controller, and in the tutorial there is no composer; both
    // leave the current mode as it is.
    if (!message || !_composer) return;
    _editingMessageId = messageId;
    if (_composerState && _composerState->showEmojiPicker()) _composerState->toggleEmojiPicker();
    // Replying and editing exclude each other: a pending reply is dropped before the field is
    // filled with the old text.
    _controller->clearReply();
    _composer->setEditing(true);
    auto *field = _composer->textField();
    field->setPlainText(message->content);
    field->moveCursor(QTextCursor::End);
    field->setFocus();
}

void RouletteScreen::cancelEditing() {
    // The id goes even without a composer, so a later send cannot be taken for an edit.
    _editingMessageId.reset();
    if (!_composer) return;
    _composer->setEditing(false);
    _composer->textField()->clear();
}

// ---- Orbit, drags and the partner's sheets ----

void RouletteScreen::onOrbitTap() {
    const auto &partner = _controller->partner();
    if (!isFound() || !partner) return;
    const int photos = int(partner->imageUrls.size());
    // With fewer than two photos there is nothing to page through, so the tap opens the partner's
    // sheet instead.
    if (photos < 2) {
        showPartnerInfo();
        return;
    }
    if (_isTutorial) _photoTaps->increment();
    _haptic(ui::Haptic::selectionClick);
    _clickReaction.forward(0);
    // The photo changes when the bump has played forward, and the reverse then settles it.
    // Single-shot, so the end of that reverse does not move on by another photo.
    connect(
        &_clickReaction, &ui::AnimationController::statusChanged, this,
        [this, photos](ui::AnimationStatus status) {
            if (status != ui::AnimationStatus::completed) return;
            // Wraps around: with three photos, index 2 is followed by 0.
            _imageIndex = (_imageIndex + 1) % photos;
            _clickReaction.reverse();
            _rebuild();
        },
        Qt::SingleShotConnection);
}

void RouletteScreen::showPartnerInfo() {
    // Copied, since the sheets stay open while the controller may replace its partner.
    const auto partner = _controller->partner();
    // The made-up partners have no sheet: nobody to block or report.
    if (!isFound() || !partner || _isTutorial) return;
    _haptic(ui::Haptic::selectionClick);
    const QString nickname = partner->nickname;
    const QString partnerId = partner->id.value_or(QString());
    // The sheets outlive a tap and may outlive the page.
    auto onBlock = _lifetime.guard([this, nickname, partnerId] {
        // The id was taken when the sheet opened, so the block hits the person shown there even if
        // the partner has changed by the time it is confirmed.
        startDetached(
            ui::showBlockSheet(this, nickname, _lifetime.guard([this, partnerId] { return _blockPartner(partnerId); })),
            QStringLiteral("Block partner"));
    });
    auto onReport =
        _lifetime.guard([this, nickname] { startDetached(_chat->report(nickname), QStringLiteral("Report partner")); });
    startDetached(ui::showPartnerInfoSheet(this, IdentityUI::genderLabel(*partner), nickname, onBlock, onReport),
                  QStringLiteral("Partner info"));
}

void RouletteScreen::openFilter() {
    if (!_ports.openFilter) return;
    startDetached(_runFilter(), QStringLiteral("Open filter"));
}

QCoro::Task<void> RouletteScreen::_runFilter() {
    const LifetimeToken lifetime = _lifetime.token();
    _controller->pauseSearch();
    co_await _ports.openFilter(this, ownColor());
    // The filter may close after the page has gone. The destructor has disposed the controller by
    // then, so the search is resumed only if the page still exists.
    if (!lifetime.alive()) co_return;
    _controller->resumeSearch();
}

QCoro::Task<void> RouletteScreen::_blockPartner(QString partnerId) {
    const LifetimeToken lifetime = _lifetime.token();
    // A failed block still moves on to the next partner.
    if (const std::shared_ptr<IdentityService> identities = _ports.services.chat.identity)
        co_await identities->blockUser(partnerId);
    // The page can vanish during the request; without this check the next line would read a member
    // of a deleted object.
    if (!lifetime.alive()) co_return;
    // A local shared pointer keeps this controller alive until startSearch() finishes, even if the
    // page lets go of it.
    const std::shared_ptr<RouletteController> controller = _controller;
    co_await controller->startSearch();
}

void RouletteScreen::_dragUpdate(double dx) {
    const RouletteState state = _controller->state();
    if (state == RouletteState::found) {
        _isDragging = true;
        _dragOffset = std::clamp(_dragOffset + dx, -kMaxDrag, kMaxDrag);
        // One radian per 1000 pixels: a drag of 80 leans the rings by 0.08, and the lean stops at
        // 0.12.
        _tilt = std::clamp(_dragOffset / 1000, -0.12, 0.12);
        // The haptic fires once per crossing. The flag is set when the drag passes the mark and
        // cleared when it comes back below it, so holding still beyond the mark does not repeat
        // it.
        if (std::abs(_dragOffset) >= kDragHaptic && !_pastThreshold) {
            _haptic(ui::Haptic::heavyImpact);
            _pastThreshold = true;
        } else if (std::abs(_dragOffset) < kDragHaptic) {
            _pastThreshold = false;
        }
        // Keeps the animated offset level with the drag, so that after the release it starts from
        // where the orbit is and not from an old place.
        _shownOffset.jumpTo(_dragOffset);
        _rebuild();
    } else if (state == RouletteState::searching) {
        // The drag takes over a running spin at its present angle; from there 700 pixels make one
        // full turn.
        _searchSpin.stop();
        _spinAnimation.reset();
        _spinAngle += dx / 700;
        _rebuild();
    }
}

void RouletteScreen::_dragEnd(double velocity) {
    const RouletteState state = _controller->state();
    if (state == RouletteState::found) {
        // Either a long enough drag or a fast enough flick moves on to the next partner.
        const bool counts = std::abs(_dragOffset) > kSwipeDistance || std::abs(velocity) > kSwipeVelocity;
        _isDragging = false;
        _pastThreshold = false;
        if (counts) {
            _haptic(ui::Haptic::vibrate);
            // The flick decides the direction and the offset only serves when the velocity is 0:
            // an orbit dragged to the right but flicked to the left spins left.
            const double sign = velocity != 0 ? velocity : _dragOffset;
            const double direction = sign < 0 ? -1 : 1;
            _dragOffset = 0;
            _tilt = 0;
            // The next search starts with the orbit centred at once, whereas a drag that does not
            // count glides back through setTarget() below.
            _shownOffset.jumpTo(0);
            startDetached(_controller->startSearch(), QStringLiteral("Next partner"));
            // The page settles into searching first, then the rings spin on.
            _controller->flushNotifications();
            _startSpin(0, direction * kSkipSpinTurns);
        } else {
            _dragOffset = 0;
            _tilt = 0;
            _shownOffset.setTarget(0);
        }
        _rebuild();
    } else if (state == RouletteState::searching) {
        // A slower release leaves the rings where the drag put them.
        if (std::abs(velocity) < 50) return;
        _haptic(ui::Haptic::selectionClick);
        // A velocity of 700 adds half a turn; from 1260 on it stays at 0.9 of a turn.
        _startSpin(_spinAngle, _spinAngle + std::clamp(velocity / 1400, -0.9, 0.9));
    }
}

void RouletteScreen::_startSpin(double from, double to) {
    // Both ends are in turns. The range has to be set before forward(), because the value handler
    // ignores steps that come without one.
    _spinAnimation = std::make_pair(from, to);
    _searchSpin.forward(0);
}

void RouletteScreen::_stepFrames(double rotation) {
    const double seconds = double(_rotation.durationMs()) / 1000.0;
    const auto frame = [seconds](double value, int fps) { return std::floor(value * seconds * fps); };
    // Values are compared by frame number. With a turn of 8 seconds at 30 frames per second, 0.101
    // and 0.102 both fall into frame 24 and the second is dropped, while 0.105 is frame 25 and
    // goes through.
    if (frame(_orbitFrames.value(), kOrbitFps) == frame(rotation, kOrbitFps)) return;
    _orbitFrames.setValue(rotation);
    // Within the same frame, so the window is drawn once for all.
    if (frame(_sendFrames.value(), kSendFps) != frame(rotation, kSendFps)) _sendFrames.setValue(rotation);
    if (frame(_pillFrames.value(), kPillFps) != frame(rotation, kPillFps)) _pillFrames.setValue(rotation);
}

void RouletteScreen::_haptic(ui::Haptic haptic) const {
    // Without a haptic port this does nothing, so callers need not check.
    if (_ports.haptic) _ports.haptic(haptic);
}

} // namespace cv::roulette
