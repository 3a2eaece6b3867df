/*
 * Builds the chat page around a message source and keeps its widgets in step with it. The source
 * calls _onUpdate(), which reads the messages afresh, refills _shown and hands new rows to the
 * helper; user input runs the other way, through the composer or the helper's rules, into the
 * source. The constructor makes the widgets first and opens the source last, and the destructor
 * expires the lifetime before it takes anything apart. Callbacks that may outlive the page are
 * tied to that lifetime, while image and voice sends hold the source themselves and carry on
 * without the page.
 */
#include "ui/safespace/chat_screen/safe_space_chat_screen.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCursor>
#include <QVBoxLayout>

#include "ui/chatkit/screen/chat_message_list.h"
#include "ui/chatkit/screen/chat_screen_helper.h"
#include "ui/chatkit/widgets/chat_composer_bar.h"
#include "ui/chatkit/widgets/chat_composer_state.h"
#include "ui/chatkit/widgets/chat_send_button.h"
#include "ui/chatkit/widgets/image_preview_sheet.h"
#include "ui/chatkit/widgets/message_selection_header.h"
#include "ui/chatkit/widgets/orbit_frames.h"
#include "ui/chatkit/widgets/typing_indicator.h"
#include "ui/kit/app_title_bar.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/kit/emoji_picker_panel.h"
#include "ui/kit/painters/background_painters.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/ambient_animated_builder.h"
#include "ui/runtime/navigator.h"
#include "ui/runtime/painter_view.h"
#include "ui/safespace/chat_screen/safespace_chat_empty_state.h"
#include "ui/safespace/chat_screen/safespace_chat_header.h"
#include "ui/safespace/chat_screen/safespace_chat_painters.h"
#include "ui/safespace/chat_screen/safespace_chat_rules.h"
#include "util/async.h"

namespace cv::safespace {

namespace {

const QString kErrorIcon = QString(QChar(0xe000)); // error
constexpr int kSideMargin = 12;

// Sends go on when the page closes meanwhile; `notSent` is told of a failure.
QCoro::Task<void> sendImage(std::shared_ptr<SafespaceChatSource> source, QString path, bool oneTime,
                            std::optional<QString> caption, std::function<void(QString)> notSent) {
    // The parameters are taken by value so that they live in the coroutine's own frame across
    // every co_await; references could dangle once the caller has returned.
    if (!source) co_return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        notSent(QString::fromLatin1(SafeSpaceChatScreen::kNotSent));
        co_return;
    }
    // The whole file is read into memory before the first co_await, so a later change or removal
    // of the file does not affect the send.
    const chat::PickedFile picked{QFileInfo(path).fileName(), file.readAll()};
    const chat::SendResult sent = co_await source->sendImage(picked, oneTime);
    if (sent.outcome == chat::SendOutcome::NotSent) {
        // NotSent with an empty error ends quietly: no message is shown for it.
        if (!sent.error.isEmpty()) notSent(QString::fromLatin1(SafeSpaceChatScreen::kNotSent));
        co_return;
    }
    // The caption travels as a text message of its own, after the image, and a caption of blanks
    // is dropped. If the image was not sent, the return above keeps the caption from going out
    // alone.
    if (caption && !caption->trimmed().isEmpty()) co_await source->sendMessage(*caption);
}

QCoro::Task<void> sendVoice(std::shared_ptr<SafespaceChatSource> source, QString path,
                            std::function<void(QString)> notSent) {
    if (!source) co_return;
    const chat::SendResult sent = co_await source->sendVoice(path);
    if (sent.outcome == chat::SendOutcome::NotSent && !sent.error.isEmpty())
        notSent(QString::fromLatin1(SafeSpaceChatScreen::kNotSent));
}

} // namespace

SafeSpaceChatScreen::SafeSpaceChatScreen(Match match, SafespaceChatScreenPorts ports, QWidget *parent)
    : QWidget(parent), _match(std::move(match)), _ports(std::move(ports)),
      _accent(_ports.accent.value_or(kDefaultAccent)) {
    setObjectName(QStringLiteral("SafeSpaceChatScreen"));
    setFocusPolicy(Qt::StrongFocus);
    _orbit.setVisibleWith(this);
    _backgroundLoop.setVisibleWith(this);
    _orbit.repeat();
    _backgroundLoop.repeat();
    // One orbit loop feeds three followers, each at its own frame rate, so the avatar, the
    // composer's pill and the send button turn together but repaint only as often as each needs.
    ui::followAtFps(&_orbit, &_avatarFrames, ui::OrbitFps::photo);
    ui::followAtFps(&_orbit, &_pillFrames, ui::OrbitFps::pill);
    ui::followAtFps(&_orbit, &_sendFrames, ui::OrbitFps::send);

    _background = new ui::AtmosphereBackground(_accent, false, 0.4, this);
    auto *track = new QWidget;
    auto *trackLayout = new QHBoxLayout(track);
    trackLayout->setContentsMargins(0, 0, 0, 0);
    // The track fills the page while the column inside it stops growing at kColumnMaxWidth, so a
    // wide window does not stretch the conversation.
    _column = new QWidget(track);
    _column->setMaximumWidth(kColumnMaxWidth);
    trackLayout->addWidget(_column);
    auto *column = new QVBoxLayout(_column);
    // The background runs under the title bar; the header starts below it,
    // clear of the window buttons.
    column->setContentsMargins(0, ui::AppTitleBar::kHeight, 0, 0);
    column->setSpacing(0);

    _header = new SafespaceChatHeader(_match.displayName(), headerPhotoUrl(_match), _match.isPartnerOnline, _accent,
                                      _lifetime.guard([this] { showReportSheet(); }),
                                      _lifetime.guard([this] { handleBack(); }), _column);
    _header->setOrbit(&_avatarFrames);
    column->addWidget(_header);

    // Has to come before the lines below: it creates _helper, which supplies the selection header,
    // the list and the toast placed in this column.
    _wireHelper();
    QWidget *selectionHeader = _helper->selectionHeader();
    selectionHeader->setParent(_column);
    // It shares the top of the column with the normal header; _onSelectionChanged() shows one and
    // hides the other.
    selectionHeader->hide();
    column->addWidget(selectionHeader);

    // The conversation: the drifting rings behind the list or the empty state.
    _area = new QWidget(_column);
    _area->setObjectName(QStringLiteral("safespaceConversationArea"));
    // Made before the list and the empty state, because later siblings are stacked on top and the
    // rings belong behind both.
    _rings = new ui::PainterView<ui::DriftingRingsPainter>(
        ui::paintDriftingRings, ui::DriftingRingsPainter{.progress = 0, .color = _accent}, _area);
    auto *stepper = new ui::AmbientAnimatedBuilder(&_backgroundLoop, kBackgroundSteps, this);
    connect(stepper, &ui::AmbientAnimatedBuilder::stepped, this,
            [this](double value) { _rings->setParams(ui::DriftingRingsPainter{.progress = value, .color = _accent}); });
    ui::ChatMessageList *list = _helper->list();
    list->setParent(_area);
    list->hide();
    // A press on the list goes to the list and not to _area, so both are watched; eventFilter()
    // treats them alike.
    list->installEventFilter(this);
    _empty = new SafespaceChatEmptyState(_accent, _area);
    _empty->hide();
    _area->installEventFilter(this);
    column->addWidget(_area, 1);

    // The typing bubble lines up with the partner's bubbles.
    auto *typingRow = new QWidget(_column);
    auto *typingLayout = new QHBoxLayout(typingRow);
    typingLayout->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    _typing = new ui::TypingIndicator(_accent, false, typingRow);
    typingLayout->addWidget(_typing, 0, Qt::AlignLeft);
    typingLayout->addStretch(1);
    column->addWidget(typingRow);

    _emojiHolder = new QWidget(_column);
    auto *emojiLayout = new QVBoxLayout(_emojiHolder);
    emojiLayout->setContentsMargins(0, 0, 0, 0);
    _emoji = new ui::EmojiPickerPanel(_accent, _emojiHolder);
    emojiLayout->addWidget(_emoji, 0, Qt::AlignBottom);
    _emojiHolder->setFixedHeight(0);
    _emojiHolder->hide();
    connect(&_emojiReveal, &ui::AnimationController::valueChanged, this, [this](double value) {
        // The holder's height follows the animation, so the conversation above gives way step by
        // step: a value of 0.5 opens half of kHeight. At 0 the holder is hidden as well.
        _emojiHolder->setFixedHeight(int(std::round(value * ui::EmojiPickerPanel::kHeight)));
        _emojiHolder->setVisible(value > 0);
    });
    column->addWidget(_emojiHolder);

    // The toast has a slot of its own above the composer: the conversation
    // ends above it, so it never covers the newest message.
    ui::ZemiToast *toast = _helper->toast();
    toast->setParent(_column);
    column->addWidget(toast);

    _buildComposer(_column);
    column->addWidget(_composer);
    _background->setContent(track);

    _online = _match.isPartnerOnline;
    // The port returns the function that ends the watch, kept for the destructor. Without the port
    // the header keeps the online state the match came with.
    if (_ports.watchPresence)
        _stopPresence =
            _ports.watchPresence(_match.partnerUuid, _lifetime.guard([this](bool online) { _setOnline(online); }));

    // Opened only now because _onUpdate() touches the helper, the empty state, the typing bubble
    // and the composer, all of which must exist by then.
    _source = _ports.openChat ? _ports.openChat(_match) : nullptr;
    if (_source) {
        _source->setCloseHandler(_lifetime.guard([this] { _closePage(); }));
        // Removed when the page goes.
        _listener = _source->addListener([this] { _onUpdate(); });
    }
    // Called once by hand to show the source's present state without waiting for a change. With no
    // source, neither the list nor the empty state appears.
    _onUpdate();
}

SafeSpaceChatScreen::~SafeSpaceChatScreen() {
    // Expired first, so that a guarded callback set off by any step below does nothing instead of
    // reaching into a page half taken apart.
    _lifetime.expire();
    if (_stopPresence) std::exchange(_stopPresence, nullptr)();
    _orbit.stop();
    _backgroundLoop.stop();
    // The composer state watches the text field: it goes before the field.
    delete std::exchange(_composerState, nullptr);
    if (_source) {
        // The listener captures a bare `this` without a guard, so it must be removed here; handler
        // and listener both go before dispose(), which could otherwise still call them.
        _source->setCloseHandler(nullptr);
        _source->removeListener(_listener);
        _source->dispose();
    }
}

ui::ChatMessageList *SafeSpaceChatScreen::messageList() const { return _helper->list(); }

// Returns a copy, so a caller can keep the message while the next _onUpdate() clears and refills
// _shown. An id that is no longer shown gives nullopt.
std::optional<SafeSpaceMessage> SafeSpaceChatScreen::shownMessage(const QString &id) const {
    const auto it = _shown.constFind(id);
    if (it == _shown.constEnd()) return std::nullopt;
    return *it;
}

// ---- The shared helper with the Safespace rules ----

void SafeSpaceChatScreen::_wireHelper() {
    ui::ChatRules rules;
    // The helper's sheets and dialogs may ask after the page went: every
    // answer is no then and every action does nothing.
    const LifetimeToken alive = _lifetime.token();
    // The token is captured by value and checked before `this` is used, so the lookup works even
    // when the page is destroyed. The rules below build on it.
    auto shown = [this, alive](const ChatMessage &m) -> std::optional<SafeSpaceMessage> {
        if (!alive.alive()) return std::nullopt;
        return shownMessage(m.id);
    };
    auto safespaceOnly = [shown](const ChatMessage &m) {
        const auto message = shown(m);
        return message && !message->isRouletteHistory;
    };
    rules.canEdit = [this, shown](const ChatMessage &m) {
        const auto message = shown(m);
        // The order of the tests matters: shown() gives nullopt once the page is gone, and the &&
        // chain then stops before it reads _source through a dead `this`.
        return message && !message->isRouletteHistory && _source && _source->canEdit(*message);
    };
    rules.canDeleteForEveryone = [this, shown](const ChatMessage &m) {
        const auto message = shown(m);
        // Unlike the other rules this one does not test isRouletteHistory itself;
        // deleteAsksFirst() gets the message and the source's answer and decides.
        return message && _source && deleteAsksFirst(*message, _source->canDeleteForEveryone(*message));
    };
    rules.canReply = safespaceOnly;
    rules.canReact = safespaceOnly;
    rules.react = _lifetime.guard([this](const ChatMessage &m, const QString &emoji) {
        if (_source) _source->sendReaction(m.id, emoji);
    });
    rules.reply = _lifetime.guard([this, shown](const ChatMessage &m) {
        // Looked up again when the action runs, since the message may have left the conversation
        // after the menu was opened.
        const auto message = shown(m);
        if (!message || message->isRouletteHistory || !_source) return;
        _source->setReply(*message);
        _composer->textField()->setFocus(Qt::OtherFocusReason);
    });
    rules.edit = _lifetime.guard([this, shown](const ChatMessage &m) {
        if (const auto message = shown(m); message && !message->isRouletteHistory) startEditing(*message);
    });
    rules.deleteForMe = _lifetime.guard([this](const QStringList &ids) {
        for (const QString &id : ids)
            if (_source) _source->deleteMessageLocally(id);
    });
    rules.deleteForEveryone = _lifetime.guard([this](const QStringList &ids) {
        for (const QString &id : ids)
            if (_source) _source->deleteForEveryone(id);
    });
    rules.oneTimeViewed = _lifetime.guard([this](const QString &id) {
        const auto message = shownMessage(id);
        if (message && !message->isRouletteHistory && _source)
            startDetached(_source->markOneTimeViewed(id), QStringLiteral("Mark one-time media viewed"));
    });
    // This answers with a bool, so it tests the token by hand, and first, before _shown is
    // touched.
    rules.isLoaded = [this, alive](const QString &id) { return alive.alive() && _shown.contains(id); };
    rules.canLoadMore = [this, alive] { return alive.alive() && _source && _source->canLoadMore(); };
    rules.loadMore = _lifetime.guard([this] {
        if (_source) _source->loadMore();
    });
    // Without the port the rule stays unset; showReportSheet() tests the same port, so the
    // header's report button does nothing either.
    if (_ports.submitReport) {
        rules.report = _lifetime.guard([this](ReportReason reason, std::optional<QString> details) {
            SafespaceReport report;
            report.reason = reason;
            report.comment = std::move(details);
            report.reportedIdentityId = _match.partnerIdentityUuid;
            report.reportedUserUuid = _match.partnerUuid;
            // The context is gathered when the report is submitted, not when the sheet opens, so
            // it reflects the conversation at that moment.
            report.attachedContext = _source ? _source->buildReportContext() : std::nullopt;
            return _ports.submitReport(std::move(report));
        });
    }

    ui::ChatScreenConfig config;
    config.style = safespaceBubbleStyle();
    config.services = _ports.bubbles;
    config.accent = _accent;
    config.rules = std::move(rules);
    config.toastOnSingleCopy = true;
    config.onSelectionChanged = _lifetime.guard([this] { _onSelectionChanged(); });
    _helper = new ui::ChatScreenHelper(std::move(config), this);
    _helper->list()->setNearTop(_lifetime.guard([this] {
        // canLoadMore() is asked on every call, so scrolling near the top requests nothing once
        // the source has no more to give.
        if (_source && _source->canLoadMore()) _source->loadMore();
    }));
}

// ---- Composer ----

void SafeSpaceChatScreen::_buildComposer(QWidget *column) {
    ui::ChatComposerBar::Actions actions;
    actions.onTextChanged = _lifetime.guard([this](const QString &text) {
        if (_source) _source->handleTyping(text);
    });
    // _composerState is created further down in this method. The actions read it through `this`
    // when they run, so it must be set before the user can reach the composer.
    actions.onEmoji = _lifetime.guard([this] { _composerState->toggleEmojiPicker(); });
    actions.onAttach = _lifetime.guard(
        [this] { startDetached(_composerState->pickAndPreviewImage(), QStringLiteral("Pick an image")); });
    actions.onSubmit =
        _lifetime.guard([this] { startDetached(_composerState->submit(), QStringLiteral("Send a message")); });
    actions.onCancelRecording = _lifetime.guard(
        [this] { startDetached(_composerState->cancelRecording(), QStringLiteral("Cancel a recording")); });
    actions.onStopAndSendRecording = _lifetime.guard(
        [this] { startDetached(_composerState->stopAndSendRecording(), QStringLiteral("Send a recording")); });
    actions.onCancelReply = _lifetime.guard([this] {
        if (_source) _source->clearReply();
    });
    actions.onCancelEditing = _lifetime.guard([this] { cancelEditing(); });
    _composer = new ui::ChatComposerBar(_accent, QString::fromLatin1(kHint), std::move(actions), column);
    _composer->setOrbit(&_pillFrames);
    _send = new ui::ChatSendButton(_accent, _lifetime.guard([this] { _tapSend(); }), _composer);
    _send->setOrbit(&_sendFrames);
    _composer->setSendSlot(_send);

    ui::ChatComposerState::Hooks hooks;
    // Text put in by the emoji panel is reported as typing too, just as onTextChanged does for the
    // keyboard.
    hooks.onEmojiInserted = _lifetime.guard([this](const QString &text) {
        if (_source) _source->handleTyping(text);
    });
    hooks.sendText = _lifetime.guard([this](QString text) { return _submit(std::move(text)); });
    hooks.pickImage = _ports.pickImage;
    hooks.previewImage = _lifetime.guard([this](QString path) { return _previewImage(std::move(path)); });
    hooks.onVoiceRecorded = _lifetime.guard([this](QString path) {
        // The send gets its own hold on the source and is not tied to the page; only the error
        // message is guarded, so a late failure shows nothing once the page is gone.
        return sendVoice(_source, std::move(path), _lifetime.guard([this](QString text) { _showError(text); }));
    });
    hooks.haptic = _ports.haptic;
    // The recorder is optional: without the port the state is given a null one.
    _composerState = new ui::ChatComposerState(
        _composer->textField(), _ports.newRecorder ? _ports.newRecorder() : nullptr, std::move(hooks), this);
    _composer->follow(_composerState);
    connect(_composerState, &ui::ChatComposerState::changed, this, [this] { _syncComposer(); });
    connect(_emoji, &ui::EmojiPickerPanel::emojiSelected, _composerState, &ui::ChatComposerState::insertEmoji);
}

void SafeSpaceChatScreen::_syncComposer() {
    // Runs on every change of the composer state and after each change of _editingId, and brings
    // the send button, the emoji panel and the editing look in line with them.
    _send->setHasText(_composerState->hasText());
    const bool open = _composerState->showEmojiPicker();
    // The status test keeps repeated calls from restarting a move already under way. A panel at
    // 0.4 that is closing gets forward() when it is opened again; the next call finds it moving
    // forward and leaves it alone.
    if (open && _emojiReveal.value() < 1 && _emojiReveal.status() != ui::AnimationStatus::forward)
        _emojiReveal.forward();
    else if (!open && _emojiReveal.value() > 0 && _emojiReveal.status() != ui::AnimationStatus::reverse)
        _emojiReveal.reverse();
    _composer->setEditing(_editingId.has_value());
}

void SafeSpaceChatScreen::_tapSend() {
    // Text comes first: with something in the field the button sends it, even during a recording.
    // Only an empty field makes the button stop and send a recording, or start one.
    if (_composerState->hasText())
        startDetached(_composerState->submit(), QStringLiteral("Send a message"));
    else if (_composerState->isRecording())
        startDetached(_composerState->stopAndSendRecording(), QStringLiteral("Send a recording"));
    else
        startDetached(_composerState->startRecording(), QStringLiteral("Start a recording"));
}

void SafeSpaceChatScreen::_hideEmojiPanel() {
    if (_composerState->showEmojiPicker()) _composerState->toggleEmojiPicker();
}

QCoro::Task<bool> SafeSpaceChatScreen::_submit(QString text) {
    const LifetimeToken lifetime = _lifetime.token();
    // A local hold on the source, because the page and its _source may be gone while the coroutine
    // waits. The returned bool tells the composer state whether the text is dealt with (true) or
    // has to stay (false).
    const std::shared_ptr<SafespaceChatSource> source = _source;
    if (!source) co_return false;
    const QString trimmed = text.trimmed();
    // The id is taken out before anything is awaited, so editing has ended by the time the source
    // reports the change, and _onUpdate() does not mistake it for an edit still open.
    if (const std::optional<QString> editing = std::exchange(_editingId, std::nullopt)) {
        // Only blanks leave the message as it was; editing ends either way.
        _syncComposer();
        _haptic(ui::Haptic::mediumImpact);
        _hideEmojiPanel();
        // Nothing of the page is used after this co_await, so no lifetime check is needed here,
        // unlike after sendMessage() below.
        if (!trimmed.isEmpty()) co_await source->editMessage(*editing, trimmed);
        co_return true;
    }
    if (trimmed.isEmpty()) co_return true;
    const chat::SendResult result = co_await source->sendMessage(trimmed);
    // The page may have been destroyed during the wait; this has to come before any member is
    // touched.
    if (!lifetime.alive()) co_return false;
    if (result.outcome == chat::SendOutcome::NotSent) {
        // The composer keeps the text so it can be sent again.
        if (!result.error.isEmpty()) _showError(source->lastError());
        co_return false;
    }
    _haptic(ui::Haptic::mediumImpact);
    _hideEmojiPanel();
    co_return true;
}

QCoro::Task<void> SafeSpaceChatScreen::_previewImage(QString path) {
    // The sheet's send outlives the page; only its failure is the page's.
    std::function<void(QString)> notSent = _lifetime.guard([this](QString text) { _showError(text); });
    // The callback captures the source and the guarded notSent instead of `this`, since it may run
    // when the page no longer exists.
    co_await ui::showImagePreviewSheet(
        this, _accent, path, [source = _source, notSent](QString file, bool oneTime, std::optional<QString> caption) {
            return sendImage(source, std::move(file), oneTime, std::move(caption), notSent);
        });
}

void SafeSpaceChatScreen::startEditing(const SafeSpaceMessage &message) {
    _editingId = message.id;
    _hideEmojiPanel();
    // An edit and a reply cannot share the composer, so a reply in progress is dropped.
    if (_source) _source->clearReply();
    QPlainTextEdit *field = _composer->textField();
    field->setPlainText(message.content);
    // setPlainText() leaves the cursor at the start; it is moved to the end so typing continues
    // after the old text.
    QTextCursor cursor = field->textCursor();
    cursor.movePosition(QTextCursor::End);
    field->setTextCursor(cursor);
    field->setFocus(Qt::OtherFocusReason);
    _syncComposer();
}

void SafeSpaceChatScreen::cancelEditing() {
    // Reset before the field is cleared, so whatever reacts to the text change already sees that
    // no edit is open.
    _editingId.reset();
    _composer->textField()->clear();
    _syncComposer();
}

// ---- Updates ----

void SafeSpaceChatScreen::_onUpdate() {
    const QList<SafeSpaceMessage> visible = _source ? _source->visibleMessages() : QList<SafeSpaceMessage>();
    // Refilled before setRows(), because the helper's rules look messages up here and should find
    // the same ones the rows show.
    _shown.clear();
    for (const SafeSpaceMessage &message : visible)
        _shown.insert(message.id, message);
    // Until loading is done both the list and the empty state stay hidden, so the empty state does
    // not flash up first. The check for a vanished edited message at the end also needs this flag:
    // before loading, _shown may lack messages that still exist.
    const bool loaded = _source && _source->isLoaded();
    const bool empty = !_source || _source->isEmpty();
    _helper->setRows(conversationRows(
        visible, _accent, [this](ui::ChatBubbleInput input) { return _helper->messageRow(std::move(input)); }));
    _helper->list()->setVisible(loaded && !empty);
    _empty->setVisible(loaded && empty);
    _typing->setShown(_source && _source->isPartnerTyping());
    _composer->setReply(_source ? _source->replyingTo() : std::nullopt);
    // A message being edited that is gone (deleted) ends the edit.
    if (_editingId && loaded && !_shown.contains(*_editingId)) cancelEditing();
}

void SafeSpaceChatScreen::_onSelectionChanged() {
    const bool selecting = _helper->isSelecting();
    _header->setVisible(!selecting);
    _helper->selectionHeader()->setVisible(selecting);
}

void SafeSpaceChatScreen::_setOnline(bool online) {
    _online = online;
    _header->setOnline(online);
}

void SafeSpaceChatScreen::_showError(const QString &text) {
    const QString shown = text.isEmpty() ? QString::fromLatin1(kNotSent) : text;
    _helper->toasts()->show(ui::ZemiToastData(shown, ui::ZemiToastType::error, std::nullopt, kErrorIcon));
}

void SafeSpaceChatScreen::showReportSheet() {
    if (_ports.submitReport)
        startDetached(_helper->report(_match.displayName()), QStringLiteral("Report a Safespace partner"));
}

void SafeSpaceChatScreen::_haptic(ui::Haptic haptic) const {
    if (_ports.haptic) _ports.haptic(haptic);
}

// ---- Leaving ----

void SafeSpaceChatScreen::handleBack() {
    // The helper gets the back step first; if it has something of its own to leave and returns
    // true, the page stays open.
    if (_helper->handleBack()) return;
    ui::Navigator *navigator = ui::Navigator::of(this);
    // Pops only while this page is on top, so a late call cannot close another page.
    if (navigator && navigator->currentPage() == this) navigator->pop();
}

void SafeSpaceChatScreen::_closePage() {
    // Pops this page itself, never the page or dialog on top of it: the
    // page's own dialogs close with it, and a page over it is left first.
    if (_closing) return;
    ui::Navigator *navigator = ui::Navigator::of(this);
    if (!navigator) return;
    // Set only after a navigator was found, so a call without one can be repeated. From here on
    // further calls return early, and the connection below is made at most once.
    _closing = true;
    if (navigator->currentPage() == this) {
        navigator->pop();
        return;
    }
    QPointer<ui::Navigator> at(navigator);
    // Passing `this` as context ends the connection with the page. The signal also reports other
    // pages, so the handler checks both that this page was uncovered and that it is still the
    // current one before it pops.
    connect(navigator->observer(), &ui::RouteObserver::uncovered, this, [this, at](QWidget *page) {
        if (page == this && at && at->currentPage() == this) at->pop();
    });
}

// ---- Events ----

void SafeSpaceChatScreen::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        handleBack();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SafeSpaceChatScreen::eventFilter(QObject *watched, QEvent *event) {
    // _area has no layout, so its three children are laid over each other by hand, each filling
    // it.
    if (watched == _area && event->type() == QEvent::Resize) {
        const QRect box = _area->rect();
        _rings->setGeometry(box);
        _helper->list()->setGeometry(box);
        _empty->setGeometry(box);
    }
    if ((watched == _area || watched == _helper->list()) && event->type() == QEvent::MouseButtonPress) {
        // A tap on the conversation puts the keyboard and the emoji panel away.
        _composer->textField()->clearFocus();
        _hideEmojiPanel();
    }
    // The events are only watched: the base returns false, so the list still receives the press
    // and can scroll or select.
    return QWidget::eventFilter(watched, event);
}

void SafeSpaceChatScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The page has no layout of its own; the background is sized here and carries the track with
    // the whole column as its content.
    _background->setGeometry(rect());
}

} // namespace cv::safespace
