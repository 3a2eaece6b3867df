#pragma once
// Tells the user of new messages and likes through the operating system's
// notifications while the main window is not focused. It listens on the live
// connection, decrypts nothing and announces a message by its sender's
// nickname from a small cache that the chat list keeps filled. A click on a
// notification opens the conversation list.

#include <QMap>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/live/web_socket_service.h"
#include "data/services/notifications/nickname_cache.h"
#include "data/services/notifications/notification_ports.h"
#include "data/services/notifications/notification_texts.h"
#include "data/services/storage/account_manager.h"
#include "util/json.h"
#include "util/lifetime_guard.h"

namespace cv {

class NotificationService {
public:
    static constexpr const char *kMessagesQueue = "/user/queue/messages";
    static constexpr const char *kLikesQueue = "/user/queue/like";
    static constexpr const char *kAppName = "Corvantis";
    static constexpr const char *kShortcutPolicy = "requireCreate";
    static constexpr const char *kOpenRoute = "/roulette-chats";

    NotificationService(std::shared_ptr<WebSocketService> live, std::shared_ptr<CurrentIdentitySource> identity,
                        std::shared_ptr<AccountManager> accounts, std::shared_ptr<PreferencesStore> preferences,
                        std::shared_ptr<NotificationNavigator> navigator);
    ~NotificationService();
    NotificationService(const NotificationService &) = delete;
    NotificationService &operator=(const NotificationService &) = delete;

    // The first call sets up the system's notifications and starts listening
    // for messages and likes for the rest of the process; later calls do nothing.
    QCoro::Task<void> init();
    bool isInitialized() const { return _initialized; }

    // Remembers partners' nicknames by identity id, for the active account only.
    QCoro::Task<void> cacheNicknames(QMap<QString, QString> nicknames);

    // Identity id of the partner whose private chat is open, if any; set and
    // cleared by that chat. A like from that partner is shown by the chat itself.
    std::optional<QString> activeChatPartnerId;

private:
    void _onMessageFrame(const StompFrame &frame);
    void _onLikeFrame(const StompFrame &frame);
    void _onNewMessage(const Json &message);
    bool _mainWindowFocused() const;
    // The current identity's nickname when more than one account is signed in.
    std::optional<QString> _accountNickname() const;
    void _show(const notification_texts::Texts &texts);
    QCoro::Task<void> _showNow(notification_texts::Texts texts);

    std::shared_ptr<WebSocketService> _live;
    std::shared_ptr<CurrentIdentitySource> _identity;
    std::shared_ptr<AccountManager> _accounts;
    NicknameCache _nicknames;
    std::shared_ptr<NotificationNavigator> _navigator;
    bool _initialized = false;
    QSet<QString> _announcedLikeSenders;
    LifetimeGuard _lifetime;
};

} // namespace cv
