#pragma once
// One visit of the roulette: asks the server for a partner every 3 s; once
// one is named, shows the pair's earlier conversation, the like state of both
// sides and the partner's presence, and runs the live chat with that partner
// (sending, edits, reactions, typing, receipts, likes and the match signal
// come from the base). A swipe to the next partner or a block starts a new
// search with the same controller.
//
// Built by makeController<RouletteController>(services, ownIdentity), which
// starts the first search; dispose() before letting go of it.

#include <QList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/models/identity.h"
#include "ui/chatkit/engine/base_chat_controller.h"
#include "ui/roulette/roulette_services.h"
#include "ui/roulette/roulette_state.h"
#include "util/clock.h"

namespace cv {
class PresenceStream;
}

namespace cv::chat {

class RouletteController : public BaseChatController {
public:
    static constexpr qint64 kPollIntervalMs = 3000;

    ~RouletteController() override;

    RouletteState state() const { return _state; }
    // The partner of the last successful search; none while searching.
    const std::optional<Identity> &partner() const { return _partner; }
    bool partnerOnline() const { return _partnerOnline; }
    const std::optional<DateTime> &partnerLastSeen() const { return _partnerLastSeen; }
    const Identity &myIdentity() const { return _myIdentity; }
    bool isPolling() const { return _pollTimer != 0; }

    // Drops the partner, the conversation, the likes, the reply and the
    // presence watch, and polls again (first request after 3 s).
    virtual QCoro::Task<void> startSearch();
    // Stops polling; the state stays.
    void pauseSearch();
    // Polls again while searching; nothing once a partner is shown.
    void resumeSearch();
    void dispose() override;

    QString myId() const override;
    std::optional<QString> partnerIdentityId() const override;
    std::optional<QString> partnerUserUuid() const override;

protected:
    template <typename T, typename... A> friend std::shared_ptr<T> makeController(A &&...args);
    RouletteController(RouletteServices services, Identity myIdentity);

    void start() override;
    void subscribeToChannels() override;
    // Shows `partner` with `messages` at once, as a found search does, but
    // without the server: no history, like status, channels or presence, and
    // no further polling. For a subclass that serves its own partners (the
    // swipe tutorial, pictures of the screen).
    void presentPartner(Identity partner, QList<ChatMessage> messages, bool likedByMe, bool likedByPartner);
    // Everything of startSearch() but the polling: no partner, no likes, no
    // reply, state searching. For a subclass that serves its own partners.
    void showSearching();

private:
    void _startPollingTimer();
    void _cancelPollTimer();
    QCoro::Task<void> _poll(quint64 search);
    QCoro::Task<void> _foundSequence(Identity partner, quint64 search);
    QCoro::Task<void> _runFoundSequence(Identity partner, quint64 search);
    // Whether work begun for `search` may go on. Asked after an await, when
    // the controller may be gone: static, it reads `self` only while alive.
    static bool _searchCurrent(const LifetimeToken &token, const RouletteController *self, quint64 search) {
        return stillLive(token) && search == self->_search;
    }
    QCoro::Task<void> _loadExistingHistory(QString partnerId, quint64 search);
    void _watchPresence(const QString &identityId);
    void _unwatchPresence();

    std::shared_ptr<PresenceService> _presenceService;
    Identity _myIdentity;
    RouletteState _state = RouletteState::idle;
    std::optional<Identity> _partner;
    TimerId _pollTimer = 0;
    bool _partnerOnline = false;
    std::optional<DateTime> _partnerLastSeen;
    std::shared_ptr<PresenceStream> _presenceStream;
    std::optional<QMetaObject::Connection> _presenceConnection;
    std::optional<QString> _watchedPresenceId;
    // One per search; work of an earlier search is dropped.
    quint64 _search = 0;
    // A poll answer is being turned into the shown partner.
    bool _finding = false;
};

} // namespace cv::chat
