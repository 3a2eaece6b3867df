// The private chat page over its real controller, fed by the in-process
// stand-in backend seeded with a fixed pair (nothing leaves the machine): a
// conversation with every message kind, the matched pair with the "YOU
// MATCHED" divider and the mutual flame, a selection, the emoji panel, and
// the photo's orbit painter.

#include "gallery.h"
#include "gallery_chat_media.h"

#if CV_GALLERY_BACKEND

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

#include "config/app_config.h"
#include "core/backend_server.h"
#include "core/backend_state.h"
#include "data/services/api/api_client.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/crypto/key_backup.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/database_key_source.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/live_ports.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/safespace/safe_space_service.h"
#include "data/services/storage/account_manager.h"
#include "data/services/storage/device_identity.h"
#include "data/services/storage/preferences_store.h"
#include "data/services/storage/scoped_prefs.h"
#include "data/services/storage/scoped_secure_storage.h"
#include "data/services/storage/storage_scope.h"
#include "platform/memory_secure_storage.h"
#include "ui/chat/private_chat_controller.h"
#include "ui/chat/screen/private_chat_painters.h"
#include "ui/chat/screen/private_chat_screen.h"
#include "ui/chatkit/screen/chat_screen_helper.h"
#include "ui/chatkit/widgets/chat_composer_state.h"
#include "ui/chatkit/widgets/rich_bubble_body.h"
#include "ui/runtime/geometry.h"
#include "ui/safespace/safespace_history.h"
#include "ui/safespace/safespace_inbox_controller.h"
#include "util/clock.h"

using namespace cv;
using namespace cv::gallery;

namespace {

// Runs the clock in frames until `done` or `limitMs`.
bool settleUntil(const std::function<bool()> &done, qint64 limitMs = 8000) {
    // Counts gallery time in steps of 16, not real time: the default limit of 8000 is 500 frames.
    // The condition is tested before each step, so one that already holds costs no frame.
    for (qint64 t = 0; t < limitMs; t += 16) {
        if (done()) return true;
        advance(16);
        // Replies from the backend and resumed coroutines come in through the event loop. Without
        // this call the clock would move on but the awaited condition might never be met.
        QApplication::processEvents();
    }
    // Tests once more, since the last frame may have met the condition. False means the limit ran
    // out.
    return done();
}

// A session that hands out the one token it was built with. A refresh reports failure, so no other
// token can ever take its place, and logging out changes nothing.
class FixedSession : public ApiSession {
public:
    explicit FixedSession(QString token) : _token(std::move(token)) {}
    QCoro::Task<std::optional<QString>> accessToken() override {
        std::optional<QString> token = _token;
        co_return token;
    }
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override { co_return RefreshOutcome::failed; }
    QCoro::Task<void> logout() override { co_return; }

private:
    QString _token;
};

// Restoring finds no bundle, while storing reports success without keeping anything, so the
// encryption service is not told of a failed backup.
class NoBackup : public crypto::KeyBackup {
public:
    QCoro::Task<std::optional<crypto::KeyBundle>> restoreBundle() override { co_return std::nullopt; }
    QCoro::Task<bool> backupBundle(crypto::KeyBundle) override { co_return true; }
};

// The gallery stores nothing: every use of the database key fails (and is logged).
class NoKeys final : public DatabaseKeySource {
public:
    // The co_return below makes this a coroutine, so the exception is kept in the task and reaches
    // the caller where the task is awaited, not where it is called.
    QCoro::Task<QByteArray> databaseKey() override {
        if (!_available) throw std::runtime_error("The gallery keeps nothing");
        co_return {};
    }

private:
    // Nothing sets this to true, so each request for the key ends in the throw.
    bool _available = false;
};

// The socket's counterpart of FixedSession, giving out the same token on each request.
class FixedLiveTokens : public LiveTokenSource {
public:
    explicit FixedLiveTokens(QString token) : _token(std::move(token)) {}
    QCoro::Task<std::optional<QString>> ensureValidToken() override {
        std::optional<QString> token = _token;
        co_return token;
    }
    // One hour in milliseconds, whenever it is asked. The remaining time does not shrink as the
    // gallery clock advances, so the token does not come close to expiry.
    std::optional<qint64> timeUntilExpiryMs(const QString &) override { return 3'600'000; }

private:
    QString _token;
};

// This id, the one from galleryDevice and the one given to the inbox must stay the same text, so
// that the API client, the socket and the inbox speak for one device.
class FixedDeviceIds : public LiveDeviceIdSource {
public:
    QCoro::Task<QString> ensureDeviceId() override { co_return QStringLiteral("gallery-device"); }
};

// Drops requests to replace the page stack, so the live service cannot lead away from the page
// being shown.
class NoNavigation : public LiveNavigator {
public:
    void replaceStack(const QString &) override {}
};

QCoro::Task<QString> galleryDevice() { co_return QStringLiteral("gallery-device"); }

// Paints a sky with two hills, which are ellipses running past the lower edge so that only their
// tops show. At 900 by 620 the first spans x from -180 to 630 and y from 434 to 806, and the image
// cuts it off at 620.
QImage dunes(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, ui::argb(0xFF23395B));
    sky.setColorAt(0.55, ui::argb(0xFFD8845A));
    sky.setColorAt(1, ui::argb(0xFFF3C98B));
    // A QImage made from a size starts with undefined pixels, so the opaque sky has to cover all
    // of it before the hills are drawn.
    painter.fillRect(image.rect(), sky);
    painter.setBrush(ui::argb(0xFF3B2A24));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(-size.width() * 0.2, size.height() * 0.7, size.width() * 0.9, size.height() * 0.6));
    painter.drawEllipse(QRectF(size.width() * 0.4, size.height() * 0.76, size.width() * 0.9, size.height() * 0.6));
    return image;
}

// Must equal the id addPerson derives for nova, the name plus -identity. msg uses it as sender or
// recipient to tell the two sides of a conversation apart.
const QString kMe = QStringLiteral("nova-identity");

// The stand-in backend with the user and two past partners: Kai (both liked,
// matched) and Sol (no likes).
struct Backend {
    std::unique_ptr<backend::BackendServer> server;
    QString token;

    Backend() {
        backend::BackendOptions options;
        // The backend reads the program's own clock, so the times it stamps agree with those the
        // page works out.
        options.clock = [] { return Clock::instance().nowMs(); };
        options.stompHeartbeatMs = 0;
        server = std::make_unique<backend::BackendServer>(options);
        QString error;
        // A server that does not start ends the section here, before any service is built against
        // it.
        if (!server->start(&error)) throw std::runtime_error(error.toStdString());
        // The port is known only once the server has started, and the host has to be set before
        // Installation builds its services.
        AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(server->port()));
        addPerson(QStringLiteral("nova"), QStringLiteral("Nova"), QStringLiteral("W"), 27);
        addPerson(QStringLiteral("kai"), QStringLiteral("Kai"), QStringLiteral("M"), 29);
        addPerson(QStringLiteral("sol"), QStringLiteral("Sol"), QStringLiteral("D"), 31);
        backend::BackendState &state = server->state();
        const qint64 now = server->context().nowMs();
        // Two records with the ends swapped make the like mutual. Sol gets none, which leaves that
        // conversation without likes.
        state.likes << backend::LikeRecord{kMe, QStringLiteral("kai-identity"), now, true}
                    << backend::LikeRecord{QStringLiteral("kai-identity"), kMe, now, true};
        // Accounts and identities have to be listed in the same order, first Kai and then the
        // user, so that each identity sits beside its own account. The key is made from the
        // account ids, not the identity ids.
        backend::MatchRecord match;
        match.firstAccountUuid = QStringLiteral("kai-account");
        match.secondAccountUuid = QStringLiteral("nova-account");
        match.firstIdentityId = QStringLiteral("kai-identity");
        match.secondIdentityId = kMe;
        match.matchedAtMs = now;
        state.matches.insert(backend::BackendState::pairKey(match.firstAccountUuid, match.secondAccountUuid), match);
        // The session is issued for an account that addPerson has already stored. Only the access
        // token is taken from the JSON reply.
        token = QString::fromStdString(
            server->context().issueSession(QStringLiteral("nova-account"))["access_token"].get<std::string>());
    }
    // Derives every id from the name: kai gives kai-account, sub-kai and kai-identity. The likes,
    // the match and partner write or build the same forms, so a change to a suffix has to be made
    // there too.
    void addPerson(const QString &name, const QString &nickname, const QString &gender, qint64 age) {
        backend::Account account;
        account.uuid = name + QStringLiteral("-account");
        account.googleSub = QStringLiteral("sub-") + name;
        account.createdMs = server->context().nowMs();
        server->state().accounts.insert(account.uuid, account);
        // The second index has to lead to the uuid stored just above, or a lookup by this key
        // would miss the account.
        server->state().accountByGoogleSub.insert(account.googleSub, account.uuid);
        backend::IdentityRecord identity;
        identity.id = name + QStringLiteral("-identity");
        identity.accountUuid = account.uuid;
        identity.nickname = nickname;
        identity.gender = gender;
        identity.age = age;
        identity.zemis = {QStringLiteral("talk")};
        identity.duration = QStringLiteral("LIFETIME");
        // Both branches need a common type, which is why the text is wrapped in an optional. Only
        // the user has a colour of their own here.
        identity.customColor =
            name == QStringLiteral("nova") ? std::optional<QString>(QStringLiteral("#7c4dff")) : std::nullopt;
        identity.createdMs = server->context().nowMs();
        server->state().identities.insert(identity.id, identity);
    }
};

// The user's installation: the program's services against the backend.
struct Installation {
    // Members are initialised in the order they are declared, so the scope comes before the
    // storage and preferences that take it, and the storage before the device.
    std::shared_ptr<StorageScope> scope =
        std::make_shared<StorageScope>(AccountManager::scopeTokenFor(QStringLiteral("nova-account")));
    // Secrets and preferences are both held in memory and vanish with this object.
    std::shared_ptr<ScopedSecureStorage> storage =
        std::make_shared<ScopedSecureStorage>(scope, std::make_shared<platform::MemorySecureStorage>());
    std::shared_ptr<ScopedPrefs> prefs = std::make_shared<ScopedPrefs>(scope, PreferencesStore::inMemory());
    std::shared_ptr<DeviceIdentity> device = std::make_shared<DeviceIdentity>(storage);
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<EncryptionService> encryption;
    std::shared_ptr<MessageStore> store;
    std::shared_ptr<ArchiveService> archive;
    std::shared_ptr<ChatListService> chats;
    std::shared_ptr<IdentityService> identities;
    std::shared_ptr<WebSocketService> live;
    std::shared_ptr<SafeSpaceService> safespace;
    std::shared_ptr<chat::SafespaceInboxController> inbox;

    // Builds the services in order of need, each after the ones it is given, and then waits for
    // the user's identity. The pages can therefore start with that identity already asked for.
    explicit Installation(const QString &token) {
        ApiClientHooks hooks;
        hooks.deviceId = [] { return galleryDevice(); };
        api = std::make_shared<ApiClient>(std::make_shared<FixedSession>(token), hooks);
        encryption = std::make_shared<EncryptionService>(api, storage, device, std::make_shared<NoBackup>());
        // One failing key source serves both the message store and the archive. That is why page
        // supplies the messages through the chat list's cache.
        auto keys = std::make_shared<NoKeys>();
        store = std::make_shared<MessageStore>(keys, scope);
        archive = std::make_shared<ArchiveService>(api, keys, prefs);
        chats = std::make_shared<ChatListService>(api, prefs, store, archive);
        // The hooks are made from the chat list, so that has to exist before the identity service.
        identities = std::make_shared<IdentityService>(api, prefs, chatHistoryHooks(chats));
        live = std::make_shared<WebSocketService>(std::make_shared<FixedLiveTokens>(token),
                                                  std::make_shared<FixedDeviceIds>(), std::make_shared<NoNavigation>());
        safespace = std::make_shared<SafeSpaceService>(api);
        chat::SafespaceInboxServices inboxServices;
        inboxServices.live = live;
        inboxServices.encryption = encryption;
        // Store, archive, socket, encryption and safespace are the same objects the other services
        // use, so the inbox does not work on a second set.
        inboxServices.history = std::make_shared<chat::SafespaceHistory>(store, archive);
        inboxServices.safespace = safespace;
        inboxServices.deviceId = [] { return std::optional<QString>(QStringLiteral("gallery-device")); };
        inbox = std::make_shared<chat::SafespaceInboxController>(std::move(inboxServices));
        bool loaded = false;
        // A constructor cannot await, so the load is started on its own and frames are run until
        // the flag is set. If the load throws, the flag stays false and the wait ends at the limit
        // of 8000.
        startDetached(loadIdentity(identities, &loaded), QStringLiteral("Gallery identity"));
        settleUntil([&] { return loaded; });
    }
    // Static, with the pointer taken by value: the coroutine keeps the service alive itself and
    // does not depend on the object under construction.
    static QCoro::Task<void> loadIdentity(std::shared_ptr<IdentityService> identities, bool *loaded) {
        co_await identities->getIdentity();
        *loaded = true;
    }
    // Makes a new bundle on each call, but the pointers in it are shared, so every page of the
    // section works on the same services.
    chat::PrivateChatServices services() const {
        chat::PrivateChatServices s;
        s.chat.identity = identities;
        s.chat.chats = chats;
        s.chat.encryption = encryption;
        s.chat.live = live;
        s.chat.device = device;
        s.safespace = safespace;
        s.safespaceInbox = inbox;
        return s;
    }
};

// The ids follow the pattern of addPerson, so the page and the backend mean the same person. Zemis
// and colour are this object's own: the backend holds only talk and no colour for both partners.
Identity partner(const QString &name, const QString &nickname, const QString &gender, qint64 age, QList<ZemiType> zemis,
                 std::optional<QString> colour) {
    Identity identity;
    identity.id = name + QStringLiteral("-identity");
    identity.userUuid = name + QStringLiteral("-account");
    identity.nickname = nickname;
    identity.gender = gender;
    identity.age = age;
    identity.zemis = std::move(zemis);
    identity.customColor = std::move(colour);
    identity.distance = 4.2;
    identity.imageUrls = {QStringLiteral("https://photos.example/") + name + QStringLiteral("-1.jpg"),
                          QStringLiteral("https://photos.example/") + name + QStringLiteral("-2.jpg")};
    return identity;
}

ChatMessage msg(const QString &partnerId, const QString &id, const QString &content, bool mine, int minute) {
    ChatMessage m;
    m.id = id;
    m.senderId = mine ? kMe : partnerId;
    m.recipientId = mine ? partnerId : kMe;
    m.content = content;
    m.isRead = true;
    // Minute 90 is now and smaller numbers lie further back: 62 is 28 minutes ago, 44 is 46
    // minutes ago. The LL suffix keeps the product in 64 bits.
    m.timestamp = DateTime::fromMs(nowMs() - (90 - minute) * 60'000LL, true);
    return m;
}

// Newest first, as the controller holds them.
QList<ChatMessage> everyKind(const QString &p) {
    ChatMessage failed = msg(p, QStringLiteral("g12"), QStringLiteral("Did that go through?"), true, 62);
    failed.sendStatus = SendStatus::failed;
    // The text is empty, so what the bubble shows has to come from the flag.
    ChatMessage deleted = msg(p, QStringLiteral("g11"), QString(), false, 60);
    deleted.deletedForAll = true;
    ChatMessage reacted = msg(p, QStringLiteral("g10"), QStringLiteral("That light is unreal 🔥"), false, 58);
    reacted.reactions = {MessageReaction{QStringLiteral("🔥"), 1, true}, MessageReaction{QStringLiteral("😍"), 1, false}};
    ChatMessage voice = msg(p, QStringLiteral("g9"), QStringLiteral("https://media.example/voice-9.m4a"), false, 56);
    // For voice and image messages the content is an address and not text; the type is what tells
    // them apart.
    voice.messageType = QStringLiteral("VOICE");
    ChatMessage image = msg(p, QStringLiteral("g8"), QStringLiteral("https://media.example/dunes.jpg"), true, 54);
    image.messageType = QStringLiteral("IMAGE");
    ChatMessage oneTime = msg(p, QStringLiteral("g7"), QStringLiteral("https://media.example/secret.jpg"), false, 52);
    oneTime.messageType = QStringLiteral("IMAGE");
    oneTime.isOneTime = true;
    ChatMessage reply = msg(p, QStringLiteral("g6"), QStringLiteral("The desert, at sunset. Proof below"), true, 50);
    // The preview carries its own copy of sender and text, so it has to be kept in step with
    // message g5 in the list below.
    ReplyPreview quoted;
    quoted.id = QStringLiteral("g5");
    quoted.senderId = p;
    quoted.content = QStringLiteral("Where did you go last weekend?");
    reply.replyTo = quoted;
    reply.replyToId = quoted.id;
    // The placeholder is written in as ordinary content; no decryption is attempted to get it.
    ChatMessage encrypted = msg(p, QStringLiteral("g4"), QStringLiteral("[Message could not be decrypted]"), false, 48);
    ChatMessage edited = msg(p, QStringLiteral("g3"), QStringLiteral("Good to see you again 👋"), true, 46);
    edited.editedAt = edited.timestamp;
    // The minutes must fall from entry to entry, here from 62 down to 44. The reply sits at index
    // 6, which the emoji panel picture relies on when it cuts the list.
    return {failed,
            deleted,
            reacted,
            voice,
            image,
            oneTime,
            reply,
            msg(p, QStringLiteral("g5"), QStringLiteral("Where did you go last weekend?"), false, 49),
            encrypted,
            edited,
            msg(p, QStringLiteral("g2"), QStringLiteral("Hey, you again! 😄"), false, 45),
            msg(p, QStringLiteral("g1"), QStringLiteral("Hi Sol"), true, 44)};
}

chat::PrivateChatScreen *page(Installation &at, const Identity &with, QList<ChatMessage> history) {
    // The history goes in before the screen is built, so it is there when the controller starts.
    // The id must be set, as it is dereferenced unchecked; partner sets it.
    at.chats->updateChatHistoryCache(*with.id, std::move(history));
    chat::PrivateChatScreenPorts ports;
    ports.services = at.services();
    ports.bubbles = gallery::galleryBubbleServices(QStringLiteral("dunes"), dunes(QSize(900, 620)), 14'000);
    auto *screen = new chat::PrivateChatScreen(with, std::move(ports));
    // Sized before it is shown, so the first layout already has the final width.
    screen->resize(kScreenSize);
    // Shown before its rows arrive, as the navigator shows a page.
    screen->show();
    return screen;
}

} // namespace

CV_GALLERY_SECTION(private_chat) {
    // Declared before the installation for two reasons: it sets the host and issues the token used
    // there, and being destroyed last it keeps the server running while the services shut down.
    Backend backend;
    Installation nova(backend.token);
    const Identity sol = partner(QStringLiteral("sol"), QStringLiteral("Sol"), QStringLiteral("D"), 31,
                                 {ZemiType::talk, ZemiType::flirt}, QStringLiteral("#26c6da"));
    const Identity kai = partner(QStringLiteral("kai"), QStringLiteral("Kai"), QStringLiteral("M"), 29,
                                 {ZemiType::gaming}, std::nullopt);
    {
        auto *screen = page(nova, sol, everyKind(*sol.id));
        settleUntil([&] { return screen->controller()->initialized(); });
        shootScreen(screen, QStringLiteral("private_chat_conversation"), 1200);
    }
    {
        // The older end of the same conversation.
        auto *screen = page(nova, sol, everyKind(*sol.id));
        settleUntil([&] { return screen->controller()->initialized(); });
        screen->show();
        // The condition is never true, so this simply lets time pass: 19 frames of 16, or 304,
        // which gives the rows time to be laid out before the list is scrolled.
        settleUntil([] { return false; }, 300);
        // Offset 0 is the end with the oldest messages, although the list is handed over newest
        // first.
        screen->helper()->list()->setScrollOffset(0);
        shootScreen(screen, QStringLiteral("private_chat_conversation_older"), 600);
    }
    {
        auto *screen = page(nova, sol, everyKind(*sol.id));
        settleUntil([&] { return screen->controller()->initialized(); });
        // Starts with one message from the partner and adds one of the user's own, so the
        // selection covers both sides.
        screen->helper()->startSelection(QStringLiteral("g10"));
        screen->helper()->toggleSelection(QStringLiteral("g6"));
        shootScreen(screen, QStringLiteral("private_chat_selection"), 800);
    }
    {
        QList<ChatMessage> history = {
            msg(*kai.id, QStringLiteral("k3"), QStringLiteral("Liked you back 😉"), false, 70),
            msg(*kai.id, QStringLiteral("k2"), QStringLiteral("Great match earlier!"), true, 68),
            msg(*kai.id, QStringLiteral("k1"), QStringLiteral("GG, that was close"), false, 66)};
        auto *screen = page(nova, kai, history);
        // The match and the partner's like are awaited separately from the controller's start. A
        // picture taken on initialized alone could lack the divider or the mutual flame.
        settleUntil([&] {
            return screen->controller()->initialized() && screen->controller()->match().has_value() &&
                   screen->controller()->likedByPartner();
        });
        shootScreenInWindow(screen, QStringLiteral("private_chat_matched"), 1200);
    }
    {
        // Skips the six newest entries and keeps g6 to g1, so the reply still has the message it
        // quotes.
        auto *screen = page(nova, sol, everyKind(*sol.id).mid(6));
        settleUntil([&] { return screen->controller()->initialized(); });
        screen->composerState()->toggleEmojiPicker();
        shootScreen(screen, QStringLiteral("private_chat_emoji_panel"), 800);
    }
    paint(QSize(200, 200), QStringLiteral("private_chat_orbital_painter"), [](ui::Canvas &canvas, QSizeF size) {
        // A black ground goes down first, since the orbital is shown here without the page behind
        // it.
        canvas.drawRect(QRectF(QPointF(0, 0), size), ui::Paint::fill(Qt::black));
        chat::paintPrivateLargeOrbital(canvas, size, {.orbit = 0.12, .reaction = 0.4, .color = ui::argb(0xFF26C6DA)});
    });
}

#else

// Keeps the section's name defined, with nothing to draw, in a build without the backend.
CV_GALLERY_SECTION(private_chat) {}

#endif
