#pragma once
// The page of past roulette partners ("/roulette-chats"): one tile per
// conversation of the application-wide chat list, in its order. The page
// owns no data: it binds the list on opening (which refreshes it from the
// server) and follows its changes. A tile opens the conversation or, after
// the confirmation, deletes it (optionally blocking the partner); the round
// button starts a new spin.

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/models/chat_partner.h"
#include "domain/models/identity.h"
#include "ui/chat/list_screen/chat_list_source.h"
#include "ui/chat/list_screen/chat_list_tile.h"
#include "ui/runtime/animation_controller.h"
#include "util/lifetime_guard.h"

class QScrollArea;
class QVBoxLayout;

namespace cv {
class IdentityService;
}

namespace cv::ui {
class AtmosphereBackground;
class FadeSwitcher;
class RouletteFab;
} // namespace cv::ui

namespace cv::chat {

class ChatListController;

struct ChatListScreenPorts {
    // Required: the list the page shows.
    std::shared_ptr<ChatListSource> list;
    // The user's current identity; none: the page does not bind the list.
    std::function<std::optional<Identity>()> currentIdentity;
    // Blocks the partner (after a deletion with "Also block").
    std::function<QCoro::Task<bool>(QString identityId)> blockUser;
    // The conversation with `partner`; empty: pushes "/roulette-chat" with
    // the partner on the nearest navigator.
    std::function<void(QWidget *from, const Identity &partner)> openChat;
    // A new spin for `me`; empty: the round button does nothing.
    std::function<void(QWidget *from, const Identity &me)> openRoulette;

    // The current identity and blocking from the user's identity service.
    static ChatListScreenPorts withIdentityService(std::shared_ptr<ChatListController> controller,
                                                   std::shared_ptr<IdentityService> identity);
};

class ChatListScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kEntranceMs = 900;
    static constexpr qint64 kPulseMs = 1800;
    static constexpr qint64 kOrbitMs = 10'000;
    static constexpr int kColumnMaxWidth = 620;

    explicit ChatListScreen(ChatListScreenPorts ports, QWidget *parent = nullptr);
    ~ChatListScreen() override;

    ChatListSource *list() const { return _ports.list.get(); }
    QColor pageColor() const;
    // "loading" or "content".
    QString bodyKey() const;
    bool showsEmptyState() const;
    // The tiles in list order.
    QList<ChatListTile *> tiles() const;
    ChatListTile *tileFor(const QString &partnerId) const;
    ui::RouletteFab *rouletteButton() const { return _fab; }
    double entranceValue() const { return _entrance.value(); }

    // What a tile's tap and delete do (also reachable without a gesture).
    void openChat(const Identity &partner);
    void requestDelete(const ChatPartner &chat);
    void openRoulette();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _rebuild();
    void _syncTiles();
    void _revealOnFirstChats();
    void _placeFab();
    QWidget *_buildHeader(QWidget *parent);
    QCoro::Task<void> _deleteAfterConfirm(ChatPartner chat);

    ChatListScreenPorts _ports;
    ui::AnimationController _entrance{kEntranceMs, this};
    ui::AnimationController _pulse{kPulseMs, this};
    ui::AnimationController _orbit{kOrbitMs, this};
    ui::AtmosphereBackground *_background = nullptr;
    ui::FadeSwitcher *_body = nullptr;
    QPointer<QScrollArea> _list;
    QPointer<QVBoxLayout> _listColumn;
    QHash<QString, QPointer<ChatListTile>> _tiles;
    QList<QPointer<ChatListTile>> _order;
    ui::RouletteFab *_fab = nullptr;
    LifetimeGuard _lifetime;
};

} // namespace cv::chat
