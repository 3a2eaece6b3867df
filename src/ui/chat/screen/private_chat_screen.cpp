/*
 * Builds the page of one private chat and keeps its widgets in step with two sources of state, the
 * chat controller and the composer state. Controller notifications go through _onControllerChanged
 * into the rows, the typing line and the reply bar; composer changes go through _onComposerChanged
 * into the emoji panel, the profile and the send button. User input travels the other way, as
 * lifetime-guarded callbacks that start coroutines on the controller. A coroutine can outlive the
 * page, so those that use members after a wait check a lifetime token first. The constructor
 * creates the widgets both handlers need and then calls each once.
 */
#include "ui/chat/screen/private_chat_screen.h"

#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "data/services/identity/identity_service.h"
#include "domain/models/identity_ui.h"
#include "ui/chat/private_chat_controller.h"
#include "ui/chat/screen/private_chat_header.h"
#include "ui/chat/screen/private_chat_painters.h"
#include "ui/chat/screen/private_chat_profile.h"
#include "ui/chat/screen/private_chat_send_button.h"
#include "ui/chatkit/screen/base_chat_rules.h"
#include "ui/chatkit/screen/chat_screen_helper.h"
#include "ui/chatkit/screen/chat_texts.h"
#include "ui/chatkit/widgets/block_sheet.h"
#include "ui/chatkit/widgets/bubble_style.h"
#include "ui/chatkit/widgets/chat_bubble_layout.h"
#include "ui/chatkit/widgets/chat_composer_bar.h"
#include "ui/chatkit/widgets/chat_composer_state.h"
#include "ui/chatkit/widgets/image_preview_sheet.h"
#include "ui/chatkit/widgets/match_celebration.h"
#include "ui/chatkit/widgets/message_selection_header.h"
#include "ui/chatkit/widgets/orbit_frames.h"
#include "ui/chatkit/widgets/typing_indicator.h"
#include "ui/kit/app_title_bar.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/kit/emoji_picker_panel.h"
#include "ui/kit/painters/background_painters.h"
#include "ui/kit/zemi_image.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/ambient_animated_builder.h"
#include "ui/runtime/curves.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/navigator.h"
#include "ui/runtime/painter_view.h"
#include "util/async.h"

namespace cv::chat {

namespace {

// Used as the user's own colour when the identity service is absent or has no cached identity.
const QColor kNoIdentityColor = QColor::fromRgba(0xFF6366F1);
const QString kDividerKey = QStringLiteral("private-chat-matched");

} // namespace

// The conversation's area: the background rings under the message list.
class PrivateChatScreen::Conversation : public QWidget {
public:
    static constexpr int kColumnMaxWidth = 720;
    static constexpr int kSideMargin = 16;

    // The rings move only when the stepper reports a step, not directly with the clock. setParams
    // replaces the whole parameter set, so the accent is captured and passed again with each
    // value.
    Conversation(QColor accent, ui::AnimationController *clock, QWidget *parent)
        : QWidget(parent), _rings(new ui::PainterView<ui::DriftingRingsPainter>(
                               ui::paintDriftingRings, ui::DriftingRingsPainter{0, accent}, this)),
          _stepper(new ui::AmbientAnimatedBuilder(clock, kBackgroundSteps, this)) {
        connect(_stepper, &ui::AmbientAnimatedBuilder::stepped, this, [this, accent](double value) {
            _rings->setParams({value, accent});
        });
    }
    // setParent hides a widget, so the list has to be shown again here. It is raised because the
    // rings are its sibling and must stay beneath it, and it gets its geometry at once because no
    // resize event need follow.
    void setList(QWidget *list) {
        _list = list;
        _list->setParent(this);
        _list->raise();
        _list->setGeometry(listRect());
        _list->show();
    }
    ui::PainterView<ui::DriftingRingsPainter> *rings() const { return _rings; }

protected:
    void resizeEvent(QResizeEvent *) override {
        _rings->setGeometry(rect());
        if (_list) _list->setGeometry(listRect());
    }
    // The conversation reads as a column on a wide window.
    QRect listRect() const {
        // Keeps a margin on each side, caps the width and centres the rest. At 1000 px the column
        // is min(968, 720) = 720 wide and starts at 140; at 400 px it is 368 wide and starts at
        // 16.
        const int width = std::min(this->width() - 2 * kSideMargin, kColumnMaxWidth);
        return {(this->width() - width) / 2, 0, width, height()};
    }
    void mousePressEvent(QMouseEvent *event) override {
        // A tap on the conversation takes the keyboard focus away.
        if (QWidget *focused = window()->focusWidget()) focused->clearFocus();
        // The base class ignores the press, so it still travels on to the parent widget.
        QWidget::mousePressEvent(event);
    }

private:
    ui::PainterView<ui::DriftingRingsPainter> *_rings;
    ui::AmbientAnimatedBuilder *_stepper;
    // Null until setList runs, and null again if the list is destroyed elsewhere; resizeEvent can
    // arrive in either state and checks for it.
    QPointer<QWidget> _list;
};

// The order of construction matters. The colours come first because most parts take them, the
// controller precedes the rules built on it, and the helper precedes the column because it
// supplies the selection header, the list and the toast. Callbacks given to the helper mention
// widgets that do not exist yet, so they must not run before the constructor is done.
PrivateChatScreen::PrivateChatScreen(Identity partner, PrivateChatScreenPorts ports, QWidget *parent)
    : QWidget(parent), _partner(std::move(partner)), _ports(std::move(ports)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Lets the page itself hold the keyboard focus, so that Escape reaches keyPressEvent even when
    // the text field is not focused.
    setFocusPolicy(Qt::StrongFocus);
    const std::optional<Identity> me =
        _ports.services.chat.identity ? _ports.services.chat.identity->cachedIdentity() : std::optional<Identity>();
    _myColor = me ? IdentityUI::uniqueColor(*me) : kNoIdentityColor;
    _partnerColor = IdentityUI::uniqueColor(_partner);

    _orbit.repeat();
    _bg.repeat();
    _profileOrbit.repeat();
    // One clock drives both the composer pill and the send button, so their orbits stay in phase
    // while each repaints at its own rate.
    ui::followAtFps(&_orbit, &_pillFrames, ui::OrbitFps::pill);
    ui::followAtFps(&_orbit, &_sendFrames, ui::OrbitFps::send);
    ui::followAtFps(&_profileOrbit, &_profileFrames, ui::OrbitFps::photo);

    _controller = PrivateChatController::create(_ports.services, _partner);

    _background = new ui::AtmosphereBackground(ui::lerpColor(_myColor, _partnerColor, 0.5), false, 0.4, this);
    auto *content = new QWidget;
    _background->setContent(content);
    auto *column = new QVBoxLayout(content);
    // The background runs under the title bar; the header starts below it,
    // clear of the window buttons.
    column->setContentsMargins(0, ui::AppTitleBar::kHeight, 0, 0);
    column->setSpacing(0);

    // The shared list and its helper, with this chat's rules.
    ui::ChatScreenConfig config;
    config.style = ui::BubbleStyle::privateChat();
    config.services = _ports.bubbles;
    config.accent = _partnerColor;
    config.rules = ui::baseChatRules(_controller);
    // The base rule is copied into the capture before its slot is overwritten, so the wrapper
    // still runs it and then moves the focus to the text field.
    config.rules.reply = _lifetime.guard([this, reply = config.rules.reply](const ChatMessage &m) {
        reply(m);
        _composerBar->textField()->setFocus();
    });
    config.rules.edit = _lifetime.guard([this](const ChatMessage &m) { startEditing(m); });
    // A Safespace one-time image is marked by its own chat, not here.
    config.rules.oneTimeViewed = [viewed = config.rules.oneTimeViewed](const QString &id) {
        if (!PrivateChatController::isSafespaceId(id)) viewed(id);
    };
    config.rules.report = _lifetime.guard([this](ReportReason reason, std::optional<QString> details) {
        return _submitReport(reason, std::move(details));
    });
    // Swaps the two headers, so one of them shows at a time. The haptic is given on each call made
    // while a selection is on, not on the one that ends it.
    config.onSelectionChanged = _lifetime.guard([this] {
        const bool selecting = _helper->isSelecting();
        _header->setVisible(!selecting);
        _helper->selectionHeader()->setVisible(selecting);
        if (selecting) _haptic(ui::Haptic::selectionClick);
    });
    _helper = new ui::ChatScreenHelper(std::move(config), this);

    // 1. Header, or the selection header.
    _header = new PrivateChatHeader(_partner.nickname, _partnerColor, _controller,
                                    _lifetime.guard([this] { goBack(); }), content);
    column->addWidget(_header);
    _helper->selectionHeader()->setParent(content);
    _helper->selectionHeader()->hide();
    column->addWidget(_helper->selectionHeader());

    // 2. Profile.
    PrivateChatProfile::Actions profileActions;
    profileActions.onTap = _lifetime.guard([this] { _switchImage(); });
    profileActions.onLongPress = _lifetime.guard([this] { showProfileSheet(); });
    // The profile gets the rate-limited _profileFrames, not _profileOrbit. It shares
    // _clickReaction with this page: the photo swells with it, and its completion switches the
    // picture.
    _profile = new PrivateChatProfile(_partner, _partnerColor, &_profileFrames, &_clickReaction,
                                      std::move(profileActions), content);
    column->addWidget(_profile);

    // 3. Conversation.
    _conversation = new Conversation(_partnerColor, &_bg, content);
    _conversation->setList(_helper->list());
    // Rows are laid out oldest first, so nearing the top means the reader needs older messages.
    // canLoadMore decides whether another page is requested.
    _helper->list()->setNearTop(_lifetime.guard([this] {
        if (_controller->canLoadMore()) _controller->loadMore();
    }));
    // The only item in the column with a stretch factor, so it takes up the height that the
    // profile and the emoji panel release and gives it back when they grow.
    column->addWidget(_conversation, 1);

    // 4. Typing line.
    _typing = new ui::TypingIndicator(_partnerColor, false, content);
    auto *typingRow = new QHBoxLayout;
    typingRow->setContentsMargins(16, 0, 16, 0);
    typingRow->addWidget(_typing, 0, Qt::AlignLeft);
    column->addLayout(typingRow);

    // 5. Toasts, above the emoji panel: their padding shows no band of
    // page between the panel and the composer.
    _helper->toast()->setParent(content);
    column->addWidget(_helper->toast());

    // 6. Emoji panel: as wide as the composer it opens from, resting on it.
    _emoji = new ui::EmojiPickerPanel(_partnerColor, content);
    _emoji->hide();
    column->addWidget(_emoji);

    // 7. Composer.
    _buildComposer(content);
    column->addWidget(_composerBar);

    // The panel opens and closes by its height.
    connect(&_emojiReveal, &ui::AnimationController::valueChanged, this, [this](double value) {
        // The height follows the animation value, so 0.5 shows half the panel. At 0 the panel is
        // hidden as well, which removes it from the layout.
        _emoji->setFixedHeight(static_cast<int>(std::lround(ui::EmojiPickerPanel::kHeight * value)));
        _emoji->setVisible(value > 0);
    });
    connect(_emoji, &ui::EmojiPickerPanel::emojiSelected, this,
            [this](const QString &emoji) { _composer->insertEmoji(emoji); });

    connect(&_clickReaction, &ui::AnimationController::statusChanged, this,
            [this](ui::AnimationStatus status) { _onClickReactionStatus(status); });
    // These two lambdas capture a bare this without a guard, so the ids are kept and the
    // destructor must remove both listeners.
    _listener = _controller->addListener([this] { _onControllerChanged(); });
    _matchListener = _controller->matchSignal().addListener([this](int) { _onMatchSignal(); });

    // The partner's photos load while the page opens.
    QTimer::singleShot(0, this, [this] { ui::ZemiImage::precacheUrls(_partner.imageUrls); });
    // Hands out the photo widget as an anchor; the destructor passes the same pointer to the
    // matching unregister hook.
    if (_ports.registerDebugOrbit) _ports.registerDebugOrbit(_myColor, _partnerColor, _profile->photo(), kOrbitSize);

    // Brings the widgets to the current state without waiting for a first notification. Both calls
    // need the composer, the profile and the send button to exist.
    _onComposerChanged();
    _onControllerChanged();
}

PrivateChatScreen::~PrivateChatScreen() {
    // Expires before anything is torn down, so guarded callbacks set off by the steps below no
    // longer run and waiting coroutines find their token dead.
    _lifetime.expire();
    // The composer state watches the text field: it goes before the widgets.
    delete _composer;
    if (_ports.unregisterDebugOrbit) _ports.unregisterDebugOrbit(_profile->photo());
    // Both listeners go before dispose, so the controller cannot call into a page that is being
    // destroyed. A running coroutine may still hold the controller, which then outlives this page.
    _controller->removeListener(_listener);
    _controller->matchSignal().removeListener(_matchListener);
    _controller->dispose();
}

// Wires the composer in both directions: the bar's actions call the composer state or the
// controller, and the state's hooks call back into this page to send or preview. The bar is built
// first because the state works on its text field.
void PrivateChatScreen::_buildComposer(QWidget *parent) {
    ui::ChatComposerBar::Actions actions;
    actions.onTextChanged = _lifetime.guard([this](const QString &text) { _controller->handleTyping(text); });
    actions.onEmoji = _lifetime.guard([this] { _composer->toggleEmojiPicker(); });
    actions.onAttach =
        _lifetime.guard([this] { startDetached(_composer->pickAndPreviewImage(), QStringLiteral("Pick an image")); });
    actions.onSubmit = _lifetime.guard([this] { startDetached(_composer->submit(), QStringLiteral("Send message")); });
    actions.onCancelRecording =
        _lifetime.guard([this] { startDetached(_composer->cancelRecording(), QStringLiteral("Cancel recording")); });
    actions.onStopAndSendRecording =
        _lifetime.guard([this] { startDetached(_composer->stopAndSendRecording(), QStringLiteral("Send recording")); });
    actions.onCancelReply = _lifetime.guard([this] { _controller->clearReply(); });
    actions.onCancelEditing = _lifetime.guard([this] { cancelEditing(); });
    _composerBar = new ui::ChatComposerBar(_partnerColor, QString::fromUtf8(kHint), std::move(actions), parent);
    _composerBar->setOrbit(&_pillFrames);
    _sendButton = new PrivateChatSendButton(_partnerColor);
    _sendButton->setOrbit(&_sendFrames);
    _composerBar->setSendSlot(_sendButton);

    ui::ChatComposerState::Hooks hooks;
    // An emoji from the panel is reported as typing too, just like typed text.
    hooks.onEmojiInserted = _lifetime.guard([this](const QString &text) { _controller->handleTyping(text); });
    hooks.sendText = _lifetime.guard([this](QString text) { return _sendText(std::move(text)); });
    // Passed on without a guard because it uses nothing of this page; it may be empty.
    hooks.pickImage = _ports.pickImage;
    hooks.previewImage = _lifetime.guard([this](QString path) { return _previewImage(std::move(path)); });
    hooks.onVoiceRecorded = _lifetime.guard([this](QString path) { return _sendVoice(std::move(path)); });
    hooks.haptic = _ports.haptic;
    // Without a recorder factory the state is given a null recorder.
    _composer = new ui::ChatComposerState(_composerBar->textField(),
                                          _ports.newRecorder ? _ports.newRecorder() : nullptr, std::move(hooks), this);
    _composerBar->follow(_composer);
    connect(_composer, &ui::ChatComposerState::changed, this, [this] { _onComposerChanged(); });
}

// ---- Controller and composer changes ----

void PrivateChatScreen::_onControllerChanged() {
    // The notification does not say what changed, so all three parts are refreshed each time.
    // Before the history has loaded, _syncRows returns early but the typing line and the reply bar
    // are still updated.
    _syncRows();
    _typing->setShown(_controller->isPartnerTyping());
    _composerBar->setReply(_controller->replyingTo());
}

// Rebuilds the whole row list from the controller's messages and hands it to the helper, so no row
// state is kept here between calls.
void PrivateChatScreen::_syncRows() {
    // Nothing until the history has loaded.
    if (!_controller->initialized()) return;
    const QList<ChatMessage> visible = _controller->visibleMessages(); // newest first
    const bool matched = _controller->match().has_value();
    const QString partnerId = _partner.id.value_or(QString());
    QList<ui::ChatListRow> rows;
    // The extra place is for the match divider.
    rows.reserve(visible.size() + 1);
    // Walks the newest-first list backwards to produce rows from oldest to newest. With three
    // messages i runs 2, 1, 0, and visible[i - 1] is the next newer message; i == 0 has none, so
    // the divider test below checks for it first.
    for (qsizetype i = visible.size() - 1; i >= 0; --i) {
        const ChatMessage &m = visible[i];
        ui::ChatBubbleInput input;
        input.message = m;
        input.mine = m.senderId != partnerId;
        input.accent = _partnerColor;
        if (m.replyToId || m.replyTo) {
            std::optional<ReplyPreview> quote;
            // The controller's preview is preferred, and the copy carried by the message is the
            // fallback when the id cannot be resolved. With neither, the bubble shows no quote.
            if (m.replyToId) quote = _controller->resolveReplyPreview(*m.replyToId);
            if (!quote) quote = m.replyTo;
            if (quote) {
                input.quote = quote;
                input.quoteLabel = ui::quoteLabelFor(*quote, m, input.mine, _partner.nickname);
            }
        }
        rows << _helper->messageRow(std::move(input));
        // "YOU MATCHED" right below the newest roulette message once the pair matched.
        if (matched && !m.isSafespace && (i == 0 || visible[i - 1].isSafespace))
            rows << ui::ChatListRow::divider(kDividerKey, ui::chat_texts::youMatched());
    }
    _helper->setRows(std::move(rows));
}

// Runs on every change the composer state reports, so each step sets a state outright and can be
// repeated without harm.
void PrivateChatScreen::_onComposerChanged() {
    const bool emojiOpen = _composer->showEmojiPicker();
    // The panel opens over 250 ms, the same time the profile takes to collapse, so the two height
    // changes run side by side.
    _emojiReveal.animateTo(emojiOpen ? 1.0 : 0.0, kEmojiRevealMs, ui::curves::easeOut());
    _profile->setCollapsed(emojiOpen);
    // _editingMessageId decides the mode, so the bar is set from it each time.
    _composerBar->setEditing(_editingMessageId.has_value());
    _sendButton->setHasText(_composer->hasText());
    _syncSendActions();
}

// Chooses what the send button does, in order of priority: text is sent, a running recording is
// stopped and sent, otherwise a recording starts. A hold passes through two of these states:
// onHoldStart starts the recording, the composer then reports it, this runs again, and the new
// onHoldEnd sends it on release.
void PrivateChatScreen::_syncSendActions() {
    PrivateChatSendButton::Actions actions;
    // Text sets no hold actions, so a long press on the button still counts as a tap.
    if (_composer->hasText()) {
        actions.onTap = _lifetime.guard([this] { startDetached(_composer->submit(), QStringLiteral("Send message")); });
    } else if (_composer->isRecording()) {
        actions.onTap = _lifetime.guard(
            [this] { startDetached(_composer->stopAndSendRecording(), QStringLiteral("Send recording")); });
        actions.onHoldEnd = actions.onTap;
    } else {
        actions.onTap =
            _lifetime.guard([this] { startDetached(_composer->startRecording(), QStringLiteral("Start recording")); });
        actions.onHoldStart = actions.onTap;
    }
    // Replaces the whole set, so no hold action from the previous state stays behind.
    _sendButton->setActions(std::move(actions));
}

// ---- Sending ----

QCoro::Task<bool> PrivateChatScreen::_sendText(QString text) {
    // Taken before the first wait, because after each co_await the page may be gone and only the
    // token and the locals can be used until it is checked.
    const LifetimeToken lifetime = _lifetime.token();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) co_return false;
    // The local pointer keeps the controller alive across the waits even if the page is destroyed.
    const std::shared_ptr<PrivateChatController> chat = _controller;
    if (_editingMessageId) {
        // The id is copied out and edit mode ends before the wait, so anything submitted while the
        // edit is under way goes out as a new message.
        const QString id = *_editingMessageId;
        _editingMessageId.reset();
        _composerBar->setEditing(false);
        const bool edited = co_await chat->editMessage(id, trimmed);
        if (!lifetime.alive()) co_return false;
        _haptic(ui::Haptic::mediumImpact);
        co_return edited;
    }
    const SendResult result = co_await chat->sendMessage(trimmed);
    if (!lifetime.alive()) co_return false;
    // The emoji panel closes only once the message has been handed over; otherwise it stays as it
    // is and false is returned.
    if (result.handed()) {
        _haptic(ui::Haptic::mediumImpact);
        if (_composer->showEmojiPicker()) _composer->toggleEmojiPicker();
    }
    co_return result.handed();
}

// Only shows the sheet. Sending happens in the callback, which receives the file, the one-time
// choice and the caption from the sheet.
QCoro::Task<void> PrivateChatScreen::_previewImage(QString path) {
    co_await ui::showImagePreviewSheet(
        this, _partnerColor, path, _lifetime.guard([this](QString file, bool oneTime, std::optional<QString> caption) {
            return _sendImage(std::move(file), oneTime, std::move(caption));
        }));
}

QCoro::Task<void> PrivateChatScreen::_sendImage(QString path, bool oneTime, std::optional<QString> caption) {
    const LifetimeToken lifetime = _lifetime.token();
    QFile file(path);
    // The file is read whole into memory before the first wait. A file that cannot be opened ends
    // the task with an exception, and nothing is sent.
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("The image could not be read");
    PickedFile picked{QFileInfo(path).fileName(), file.readAll()};
    const std::shared_ptr<PrivateChatController> chat = _controller;
    co_await chat->sendImage(std::move(picked), oneTime);
    // The caption waits for the image so that it follows it in the chat; it is not sent if the
    // page has closed meanwhile.
    if (!lifetime.alive()) co_return;
    // A caption follows as a text message of its own.
    if (caption && !caption->trimmed().isEmpty()) co_await chat->sendMessage(*caption);
}

QCoro::Task<void> PrivateChatScreen::_sendVoice(QString path) {
    // No lifetime token is needed: after the wait nothing of the page is touched, and this pointer
    // keeps the controller alive.
    const std::shared_ptr<PrivateChatController> chat = _controller;
    co_await chat->sendVoice(std::move(path));
}

// ---- Editing ----

void PrivateChatScreen::startEditing(const ChatMessage &message) {
    // Set before the panel and the field change, because a composer change runs
    // _onComposerChanged, which reads this id to choose the bar's mode.
    _editingMessageId = message.id;
    if (_composer->showEmojiPicker()) _composer->toggleEmojiPicker();
    // A message is either a reply or an edit, so starting an edit drops the pending reply.
    _controller->clearReply();
    auto *field = _composerBar->textField();
    field->setPlainText(message.content);
    // setPlainText leaves the cursor at the start, so it is moved to the end for the user to
    // continue typing.
    QTextCursor cursor = field->textCursor();
    cursor.movePosition(QTextCursor::End);
    field->setTextCursor(cursor);
    field->setFocus();
    _composerBar->setEditing(true);
}

// The id goes first, so that a change caused by clearing the field already sees edit mode as over.
// The text being edited is discarded.
void PrivateChatScreen::cancelEditing() {
    _editingMessageId.reset();
    _composerBar->textField()->clear();
    _composerBar->setEditing(false);
}

// ---- Profile, report, block ----

void PrivateChatScreen::_switchImage() {
    if (_partner.imageUrls.size() < 2) return;
    _haptic(ui::Haptic::selectionClick);
    // The photo changes at the top of the pulse (see the constructor).
    _clickReaction.forward(0.0);
}

// Acts on the completed status alone, which the forward run started by _switchImage reaches at its
// peak.
void PrivateChatScreen::_onClickReactionStatus(ui::AnimationStatus status) {
    const qsizetype photos = _partner.imageUrls.size();
    if (status != ui::AnimationStatus::completed || photos < 2) return;
    // Wraps around: with three photos the index goes 0, 1, 2, 0. The check above rules out a
    // division by zero.
    _imageIndex = static_cast<int>((_imageIndex + 1) % photos);
    _profile->setImageIndex(_imageIndex);
    _clickReaction.reverse();
}

void PrivateChatScreen::showProfileSheet() {
    _haptic(ui::Haptic::selectionClick);
    // Blocking and reporting each open a further sheet; the guards keep a late choice from
    // reaching a page that has gone.
    startDetached(ui::showPartnerInfoSheet(this, IdentityUI::genderLabel(_partner), _partner.nickname,
                                           _lifetime.guard([this] { showBlockSheet(); }),
                                           _lifetime.guard([this] { showReportSheet(); })),
                  QStringLiteral("Partner sheet"));
}

void PrivateChatScreen::showReportSheet() {
    startDetached(_helper->report(_partner.nickname), QStringLiteral("Report partner"));
}

// Installed as rules.report in the constructor; false means that the report was not taken.
QCoro::Task<bool> PrivateChatScreen::_submitReport(ReportReason reason, std::optional<QString> details) {
    const std::optional<QString> uuid = _partner.userUuid;
    // Without the partner's account there is nobody to report to the server.
    if (!uuid || uuid->isEmpty() || !_ports.submitReport) co_return false;
    // The transcript is built when the report is submitted, so it reflects the conversation at
    // that moment.
    const std::optional<QString> transcript = _controller->buildReportContext();
    co_return co_await _ports.submitReport(std::move(details), reason, _partner.id, *uuid, transcript);
}

void PrivateChatScreen::showBlockSheet() {
    startDetached(ui::showBlockSheet(this, _partner.nickname, _lifetime.guard([this] { return _confirmBlock(); })),
                  QStringLiteral("Block partner"));
}

QCoro::Task<void> PrivateChatScreen::_confirmBlock() {
    const LifetimeToken lifetime = _lifetime.token();
    // Without a hook or a partner identity id the call is skipped, and the chat still closes.
    if (_ports.blockUser && _partner.id) co_await _ports.blockUser(*_partner.id);
    // The chat closes whatever the server said.
    if (lifetime.alive()) _leave();
}

// ---- Match ----

void PrivateChatScreen::_onMatchSignal() {
    _haptic(ui::Haptic::heavyImpact);
    // A second match restarts the celebration from its beginning.
    if (_celebration) _celebration->dismiss();
    // The pointer clears itself when the celebration widget is destroyed, so the check above does
    // not dismiss one that has already gone.
    _celebration = ui::MatchCelebration::play(this, _myColor, _partnerColor, 1, _profile->photo(), kOrbitSize);
    // "ZEMIED" never covers the partner's details or the messages.
    _celebration->setKeepClear({_profile->metaLine(), _helper->list()});
}

// ---- Leaving ----

void PrivateChatScreen::goBack() {
    // The helper gets the first say: when it has used the back step, for instance to end a
    // selection, the page stays.
    if (_helper->handleBack()) return;
    _leave();
}

// The common exit for back, Escape and blocking. The flag is not reset, so a second request while
// the page is closing cannot pop another page from the navigator.
void PrivateChatScreen::_leave() {
    if (_leaving) return;
    _leaving = true;
    if (_ports.leave) {
        // The port takes precedence over the navigator; with neither, nothing happens.
        _ports.leave(this);
    } else if (ui::Navigator *navigator = ui::Navigator::of(this)) {
        navigator->pop();
    }
}

// Returning without the base call leaves the event accepted, so a parent does not handle the same
// key as well.
void PrivateChatScreen::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The page has no layout of its own, so the background, which carries all the content, is sized by
// hand.
void PrivateChatScreen::resizeEvent(QResizeEvent *) { _background->setGeometry(rect()); }

void PrivateChatScreen::_haptic(ui::Haptic haptic) const {
    if (_ports.haptic) _ports.haptic(haptic);
}

} // namespace cv::chat
