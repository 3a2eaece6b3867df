/*
 * Turns live message and like frames into desktop notifications. init prepares the notifications
 * plugin and then subscribes to both queues; the frame handlers decode the body, drop what needs
 * no announcement and hand the texts to _show, which starts a detached coroutine. Message texts
 * use the nicknames stored through cacheNicknames. Callbacks and the code after the wait in init
 * depend on the lifetime guard, since the service may be destroyed before they run.
 */
#include "data/services/notifications/notification_service.h"

#include <QUuid>

#include "data/services/core/logger.h"
#include "platform/notifications_plugin.h"
#include "platform/window_manager_plugin.h"
#include "util/async.h"
#include "util/chat_frame_dispatch.h"

namespace cv {

namespace {

// The decoded body; a body that is not a JSON object raises.
Json decodeObject(const StompFrame &frame) {
    Json body = parseJson(frame.body);
    if (!body.is_object()) throw JsonTypeError("Frame body is not a JSON object");
    return body;
}

void bringMainWindowForward() {
    auto window = platform::plugins().find<platform::WindowManagerPlugin>();
    // Without a window plugin nothing is raised, but the click handler still pushes its route.
    if (!window) return;
    if (window->isMinimized()) window->restore();
    window->show();
    window->focus();
}

} // namespace

// The accounts parameter is already moved from when _nicknames is built, so _nicknames takes the
// member instead; this needs _accounts to be declared before _nicknames in the class.
NotificationService::NotificationService(std::shared_ptr<WebSocketService> live,
                                         std::shared_ptr<CurrentIdentitySource> identity,
                                         std::shared_ptr<AccountManager> accounts,
                                         std::shared_ptr<PreferencesStore> preferences,
                                         std::shared_ptr<NotificationNavigator> navigator)
    : _live(std::move(live)), _identity(std::move(identity)), _accounts(std::move(accounts)),
      _nicknames(std::move(preferences), _accounts), _navigator(std::move(navigator)) {}

NotificationService::~NotificationService() { _lifetime.expire(); }

QCoro::Task<void> NotificationService::init() {
    if (_initialized) co_return;
    // Set before the first await, so a second call during the plugin setup returns at once and the
    // queues are not subscribed twice. That second call does not wait for the setup to finish.
    _initialized = true;
    const LifetimeToken lifetime = _lifetime.token();
    if (auto plugin = platform::plugins().find<platform::NotificationsPlugin>()) {
        try {
            co_await plugin->initialize({QString::fromLatin1(kAppName), QString::fromLatin1(kShortcutPolicy)});
        } catch (...) {
            Logger::error(QStringLiteral("Desktop notifications setup failed"), currentExceptionText());
        }
    } else {
        Logger::debug(QStringLiteral("Desktop notifications unavailable on this system"));
    }
    // The service may have been destroyed during the plugin setup, and _live must not be read
    // then. A failed or absent plugin does not end init: the subscriptions are made all the same.
    if (!lifetime.alive()) co_return;
    // No owner: these stay for the life of the process, across reconnects.
    _live->subscribe(QString::fromLatin1(kMessagesQueue),
                     _lifetime.guard([this](const StompFrame &frame) { _onMessageFrame(frame); }));
    _live->subscribe(QString::fromLatin1(kLikesQueue),
                     _lifetime.guard([this](const StompFrame &frame) { _onLikeFrame(frame); }));
}

QCoro::Task<void> NotificationService::cacheNicknames(QMap<QString, QString> nicknames) {
    try {
        co_await _nicknames.merge(std::move(nicknames));
    } catch (...) {
        // The merged cache stays in memory and goes along with the next write.
        Logger::error(QStringLiteral("Nickname cache write failed"), currentExceptionText());
    }
}

void NotificationService::_onMessageFrame(const StompFrame &frame) {
    // An empty body is skipped quietly, whereas decodeObject would raise on it.
    if (frame.body.isEmpty()) return;
    const Json body = decodeObject(frame);
    // Typing, reactions, receipts, edits and the like are no new messages.
    dispatchChatFrame(body, [this](const Json &message) { _onNewMessage(message); });
}

void NotificationService::_onNewMessage(const Json &message) {
    // A message without a sender is dropped, because it can be neither compared with the user's
    // own id nor given a name.
    const auto sender = json::idText(message, "sender_id");
    if (!sender) return;
    // The user's own message, echoed from another device.
    const auto self = _identity ? _identity->currentIdentity() : std::nullopt;
    if (self && self->id == *sender) return;
    if (_mainWindowFocused()) return;
    // Either name may be nullopt: the sender's when the cache has no entry, the account's when
    // fewer than two accounts exist.
    _show(notification_texts::message(_nicknames.nicknameOf(*sender), _accountNickname()));
}

void NotificationService::_onLikeFrame(const StompFrame &frame) {
    if (frame.body.isEmpty()) return;
    const Json body = decodeObject(frame);
    const auto content = body.find("content");
    // A like taken back arrives on the same queue and is not announced. Missing or non-text
    // content counts as a like.
    if (content != body.end() && content->is_string() && content->get<std::string>() == "UNLIKE") return;
    const auto sender = json::idText(body, "sender_id");
    // The open chat shows a like from its partner itself.
    if (sender && activeChatPartnerId == sender) return;
    // Repeated likes from one sender are announced once while the sender is in the set; a like
    // without a sender has nothing to compare and passes.
    if (sender && _announcedLikeSenders.contains(*sender)) return;
    if (_mainWindowFocused()) return;
    // Recorded only after the focus check, so a like that arrives while the window is focused does
    // not use up the sender's announcement.
    if (sender) _announcedLikeSenders.insert(*sender);
    _show(notification_texts::like(_accountNickname()));
}

bool NotificationService::_mainWindowFocused() const {
    try {
        auto window = platform::plugins().find<platform::WindowManagerPlugin>();
        // Without a window plugin the answer is false, so notifications are shown.
        return window && window->isFocused();
    } catch (...) {
        // Unknown focus counts as not focused: better one notification too many.
        return false;
    }
}

std::optional<QString> NotificationService::_accountNickname() const {
    // With a single account there is nothing to tell apart, so the nickname is given only from two
    // accounts on.
    if (!_accounts || _accounts->accounts().size() < 2 || !_identity) return std::nullopt;
    const auto self = _identity->currentIdentity();
    if (!self) return std::nullopt;
    return self->nickname;
}

// The frame handlers are not coroutines and cannot await, so showing runs detached.
void NotificationService::_show(const notification_texts::Texts &texts) {
    startDetached(_showNow(texts), QStringLiteral("Desktop notification"));
}

// The texts are taken by value, because the caller's reference ends while the plugin is still
// being awaited. No member is read after that await.
QCoro::Task<void> NotificationService::_showNow(notification_texts::Texts texts) {
    auto plugin = platform::plugins().find<platform::NotificationsPlugin>();
    if (!plugin) co_return;
    platform::DesktopNotification notification{QUuid::createUuid().toString(QUuid::WithoutBraces), texts.title,
                                               texts.body, false};
    // The plugin may hold the click handler longer than the service lives, so the handler captures
    // no this and only a weak reference. Once the navigator is gone, a click just brings the
    // window forward.
    std::weak_ptr<NotificationNavigator> navigator = _navigator;
    auto onClick = [navigator] {
        bringMainWindowForward();
        if (auto target = navigator.lock()) target->push(QString::fromLatin1(kOpenRoute));
    };
    try {
        co_await plugin->show(std::move(notification), std::move(onClick));
    } catch (...) {
        Logger::error(QStringLiteral("Desktop notification failed"), currentExceptionText());
    }
}

} // namespace cv
