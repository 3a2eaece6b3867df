// Each screen closed while the answer to one of its actions is still out:
// when the answer comes, nothing happens any more. No navigation, no haptic,
// no toast, no listener of the closed page told, and no use of the page's
// memory (the build runs under AddressSanitizer, which stops the run at once).

#include <QTest>
#include <functional>
#include <memory>

#include "core/backend_state.h"
#include "data/services/api/api_client.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "platform/memory_secure_storage.h"
#include "support/e2e/chat_e2e.h"
#include "support/live/fake_live_ports.h"
#include "ui/chat/private_chat_controller.h"
#include "ui/chat/screen/private_chat_screen.h"
#include "ui/chatkit/widgets/block_sheet.h"
#include "ui/chatkit/widgets/chat_composer_bar.h"
#include "ui/chatkit/widgets/chat_composer_state.h"
#include "ui/chatkit/widgets/composer_text_field.h"
#include "ui/dashboard/dashboard_parts.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/identity/identity_fakes.h"
#include "ui/identity/identity_screen.h"
#include "ui/kit/photo_source.h"
#include "ui/roulette/screen/roulette_screen.h"
#include "ui/roulette/screen/scripted_roulette.h"
#include "ui/runtime/modal_host.h"
#include "ui/safespace/chat_screen/fake_safespace_chat.h"
#include "ui/safespace/chat_screen/safe_space_chat_screen.h"
#include "ui/safespace/screen/reveal_screen.h"
#include "util/async.h"
#include "util/deferred.h"

namespace cv {
namespace {

using e2e::finish;
using e2e::waitFor;

// The answer of a fake, held back until the test settles `answer`.
template <typename T> QCoro::Task<T> heldBack(Deferred<T> answer) { co_return co_await answer; }
// Deferred<> carries no value, so this overload only waits. The fakes await one copy of a Deferred
// while the test resolves another, which works because copies share one answer.
QCoro::Task<void> heldBack(Deferred<> answer) { co_await answer; }

// The value is a by-value parameter, so it lives in the coroutine's frame and does not depend on
// the caller's variable.
QCoro::Task<QString> answered(QString value) { co_return value; }

// Writes through a raw pointer, so the list has to outlive the task; the fixture's `effects` does.
QCoro::Task<void> noted(QStringList *effects, QString what) {
    effects->append(what);
    co_return;
}

// The photo of the reveal.
class HeldPhoto final : public ui::PhotoSource {
public:
    QCoro::Task<QImage> loadUrl(QString) override { return heldBack(photo); }
    Deferred<QImage> photo;
};

// The session of the REST client that blocks the roulette partner: its token
// is the first thing a request waits for.
class HeldSession final : public ApiSession {
public:
    QCoro::Task<std::optional<QString>> accessToken() override { return heldBack(token); }
    // Refresh and logout finish at once, which leaves the token as the only thing in this session
    // that can hold a request back.
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override { co_return RefreshOutcome::failed; }
    QCoro::Task<void> logout() override { co_return; }
    Deferred<std::optional<QString>> token;
};

// A Safespace conversation whose sends wait for the test.
class HeldSafespaceChat final : public safespace::test::FakeSafespaceChat {
public:
    using FakeSafespaceChat::FakeSafespaceChat;
    // Waits first and runs the fake's own send only afterwards. The second step still uses this
    // object, so somebody other than the screen must own it until then; safespaceChatSend keeps a
    // shared_ptr in its answer.
    QCoro::Task<chat::SendResult> sendMessage(QString text) override {
        co_await sent;
        co_return co_await FakeSafespaceChat::sendMessage(std::move(text));
    }
    Deferred<> sent;
};

// A screen with its action started, and how its answer comes.
struct Pending {
    // Becomes null if the widget is destroyed, so the test can tell whether the screen is still
    // there once the action has started.
    QPointer<QWidget> screen;
    // Runs after the screen has been deleted, so it may capture the fixture, shared fakes or
    // copies of a Deferred, but nothing that belongs to the screen.
    std::function<void()> answer;
};

// Holds three client installations, a window with a modal host, and one builder for each row of
// the test. A builder opens its screen, starts an action whose answer is held back, and returns a
// Pending. The test then deletes the screen and lets the answer come. The ports write what they
// were asked to do into `effects`, so an entry made after the deletion means that the closed page
// still acted.
class ScreenClosedWhilePending : public e2e::ChatE2eTest {
protected:
    void SetUp() override {
        ChatE2eTest::SetUp();
        ada = &addClient(QStringLiteral("ada"));
        bob = &addClient(QStringLiteral("bob"));
        // Ada is the user of these screens: bobForAda is the partner she opens the private chat
        // with, and adaForBob serves as her own identity on the dashboard and in the roulette.
        std::tie(bobForAda, adaForBob) = pair(*ada, *bob);
        // The roulette's partner, blocked there: not Bob, whom the private chat still reaches.
        cleo = &addClient(QStringLiteral("cleo"));
        window.resize(1280, 720);
        modals->setGeometry(window.rect());
        window.show();
    }

    // Runs the clock in frames so sheets open and close.
    void settle(qint64 ms = 800) {
        // The time is rounded up to whole frames of 16 ms: 800 gives 50 steps, 16 gives one, 20
        // would give two. Events are processed after each step so that work posted by one frame
        // runs before the next.
        for (qint64 t = 0; t < ms; t += 16) {
            clock->advance(16);
            QCoreApplication::processEvents();
        }
    }
    // The window becomes the parent and thereby the owner. A newly added child lies on top of its
    // siblings, so the modal host is raised again afterwards, or sheets would open beneath the
    // screen.
    template <typename Screen> Screen *shown(Screen *screen) {
        screen->setParent(&window);
        screen->setGeometry(window.rect());
        screen->show();
        modals->raise();
        return screen;
    }
    // Null when no dialog is open or the top one has another type, so callers check it before they
    // click.
    template <typename T> T *top() { return qobject_cast<T *>(modals->topDialog()); }

public:
    // The rows: each opens its screen and starts the action.
    Pending dashboardEdit() {
        Deferred<std::optional<Identity>> saved;
        dashboard::DashboardScreenPorts ports;
        ports.controller.replaceStackWith = [this](const QString &route) { effects << "replace " + route; };
        ports.controller.navigateTo = [this](const QString &route) { effects << "push " + route; };
        // Instead of opening an edit page, the port returns a task that stays open until `saved`
        // is resolved. The lambda holds its own copy, as this local is gone by then.
        ports.openEdit = [saved](QWidget *, Identity) { return heldBack(saved); };
        auto *screen = shown(new dashboard::DashboardScreen(adaForBob, std::nullopt, ports));
        emit screen->identityModule()->editRequested();
        Identity edited = adaForBob;
        edited.nickname = QStringLiteral("Renamed");
        // The answer carries a changed nickname, so a page that was still listening would have
        // something new to apply.
        return {screen, [saved, edited]() mutable { saved.resolve(std::optional<Identity>(edited)); }};
    }

    Pending identitySubmit() {
        Deferred<std::optional<Identity>> created;
        identity::IdentityScreenPorts ports;
        ports.form = identity::test::fakePorts(std::make_shared<identity::test::FakeServer>());
        // Set after fakePorts has filled the form's ports, so it replaces only the creation and
        // the other fakes stay in place.
        ports.form.createIdentity = [created](Identity, QStringList, std::optional<Coordinates>) {
            return heldBack(created);
        };
        ports.onArrival = [this](const Identity &) { effects << QStringLiteral("arrival"); };
        ports.enterDashboard = [this](QWidget *, const Identity &, const std::optional<QString> &) {
            effects << QStringLiteral("dashboard");
        };
        auto *screen = shown(new identity::IdentityScreen(ports));
        // The form is filled before the submit so that the submit gets as far as createIdentity.
        identity::test::fillValidForm(*screen->controller());
        screen->handleSubmit();
        return {screen,
                [created]() mutable { created.resolve(std::optional<Identity>(identity::test::sampleIdentity())); }};
    }

    // The roulette over a scripted controller whose live connection never opens.
    roulette::RouletteScreen *roulette(roulette::RouletteScreenPorts ports) {
        ports.services.chat.live = std::make_shared<WebSocketService>(std::make_shared<test::FakeLiveTokens>(),
                                                                      std::make_shared<test::FakeLiveDeviceIds>(),
                                                                      std::make_shared<test::RecordingNavigator>());
        // Hands back a ScriptedRoulette under its base type. rouletteBlock relies on this when it
        // casts the screen's controller back.
        ports.makeController = [](const chat::RouletteServices &services, const Identity &me) {
            return std::static_pointer_cast<chat::RouletteController>(
                chat::makeController<roulette::test::ScriptedRoulette>(services, me));
        };
        ports.haptic = [this](ui::Haptic) { effects << QStringLiteral("haptic"); };
        auto *screen = shown(new roulette::RouletteScreen(adaForBob, std::move(ports)));
        settle(16);
        return screen;
    }

    Pending rouletteFilter() {
        Deferred<> closed;
        roulette::RouletteScreenPorts ports;
        // The filter counts as open for as long as this task runs; resolving `closed` stands for
        // the user shutting it.
        ports.openFilter = [closed](QWidget *, QColor) { return heldBack(closed); };
        auto *screen = roulette(std::move(ports));
        screen->openFilter();
        return {screen, [closed]() mutable { closed.resolve(); }};
    }

    Pending rouletteBlock() {
        // Only the token is held back. Once it is there, the block travels through a real
        // IdentityService and ApiClient to the test server, so the answer below has to wait for a
        // round trip.
        auto session = std::make_shared<HeldSession>();
        ApiClientHooks hooks;
        // The device id is copied into the hook, which therefore still works when the request goes
        // on after the screen is gone.
        hooks.deviceId = [device = ada->deviceId()] { return answered(device); };
        roulette::RouletteScreenPorts ports;
        ports.services.chat.identity =
            std::make_shared<IdentityService>(std::make_shared<ApiClient>(session, hooks), nullptr);
        auto *screen = roulette(std::move(ports));
        // The scripted controller makes Cleo the partner without any matching. She has an account
        // of her own, so the server can record the block.
        static_cast<roulette::test::ScriptedRoulette *>(screen->controller())->present(cleo->identity());
        screen->showPartnerInfo();
        settle();
        auto *info = top<ui::PartnerInfoSheet>();
        // ASSERT_* returns without a value and cannot be used in a function that returns a
        // Pending. The failure is noted instead, and each click is guarded against null.
        if (!info) ADD_FAILURE() << "no partner sheet";
        if (info) info->blockRow()->click();
        settle();
        auto *block = top<ui::BlockSheet>();
        if (!block) ADD_FAILURE() << "no block sheet";
        if (block) block->blockButton()->click();
        // The sheet closes, then the block goes out and waits for the token.
        settle();
        return {screen, [this, session, token = ada->accessToken]() mutable {
                    session->token.resolve(std::optional<QString>(token));
                    // ASSERT_TRUE fits here because the lambda returns nothing. A timeout leaves
                    // only the lambda, and the test goes on with its own checks after recording
                    // the failure.
                    ASSERT_TRUE(waitFor([&] {
                        const backend::Account *account = server->state().account(ada->uuid);
                        return account && account->blockedIdentityIds.contains(cleo->identityId());
                    }));
                    // A later round trip: the block's answer has been read by then.
                    finish(ada->identities->getIdentity());
                }};
    }

    Pending revealPhoto() {
        auto photos = std::make_shared<HeldPhoto>();
        Match match;
        match.partnerUuid = bob->uuid;
        match.partnerNickname = bobForAda.nickname;
        match.revealPending = true;
        // HeldPhoto ignores the address it is given, so nothing is fetched.
        match.partnerImageUrl = QStringLiteral("https://x.invalid/bob.jpg");
        safespace::RevealScreenPorts ports;
        ports.photos = photos;
        ports.markRevealSeen = [this](QString uuid) { return noted(&effects, "seen " + uuid); };
        ports.lightHaptic = [this] { effects << QStringLiteral("haptic"); };
        auto *screen = shown(new safespace::RevealScreen(match, ports));
        return {screen, [photos] {
                    // A filled, non-null image stands for a load that succeeded, the case in which
                    // a page would have something to show.
                    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
                    image.fill(Qt::red);
                    photos->photo.resolve(image);
                }};
    }

    // Sent from the composer while editing: once the edit is out the page
    // answers with a haptic whatever the server made of it.
    Pending privateChatSend() {
        chat::PrivateChatScreenPorts ports;
        ports.services = ada->privateChatServices();
        ports.haptic = [this](ui::Haptic) { effects << QStringLiteral("haptic"); };
        ports.leave = [this](QWidget *) { effects << QStringLiteral("leave"); };
        const QString queue = QStringLiteral("/user/queue/messages");
        // Counted before the screen opens, so that subscriptions Ada already has cannot satisfy
        // the wait below: with one beforehand, the wait ends at two.
        const int subscribed = server->broker().subscriberCount(ada->uuid, queue);
        auto *screen = shown(new chat::PrivateChatScreen(bobForAda, ports));
        EXPECT_TRUE(waitFor([&] { return screen->controller()->initialized(); }));
        // The server's echo makes the message editable.
        EXPECT_TRUE(waitSubscribed(*ada, queue, subscribed + 1));
        EXPECT_TRUE(finish(screen->controller()->sendMessage(QStringLiteral("helo"))).handed());
        // first() must not be called on an empty list, so isEmpty() is tested before it.
        EXPECT_TRUE(waitFor([&] {
            const QList<ChatMessage> &mine = screen->controller()->messages();
            return !mine.isEmpty() && screen->controller()->canEdit(mine.first());
        }));
        screen->startEditing(screen->controller()->messages().first());
        screen->composer()->textField()->setPlainText(QStringLiteral("hello"));
        // The order matters: the first message is already through and the edit not yet submitted,
        // so the hold catches the edit alone.
        ada->secureStorage().hold(); // the edit's encryption waits on the key store
        // Detached because the task has to stay suspended while the screen is deleted; waiting for
        // it here would block on an answer that comes later.
        startDetached(screen->composerState()->submit(), QStringLiteral("Send the edit"));
        return {screen, [this] {
                    ada->secureStorage().release();
                    // Encryptions to one partner run one after another: the edit's is done after this one.
                    finish(ada->encryption->envelopes().encryptEnvelopesJson(QStringLiteral("later"), bob->uuid));
                }};
    }

    Pending safespaceChatSend() {
        Match match;
        match.partnerUuid = bob->uuid;
        match.partnerNickname = bobForAda.nickname;
        // Shared between the port and the answer, so the conversation outlives the screen and its
        // listeners can still be counted.
        auto chat = std::make_shared<HeldSafespaceChat>(match);
        safespace::SafespaceChatScreenPorts ports;
        ports.openChat = [chat](const Match &) { return chat; };
        ports.haptic = [this](ui::Haptic) { effects << QStringLiteral("haptic"); };
        auto *screen = shown(new safespace::SafeSpaceChatScreen(match, ports));
        screen->composer()->textField()->setPlainText(QStringLiteral("hello"));
        startDetached(screen->composerState()->submit(), QStringLiteral("Send"));
        return {screen, [this, chat]() mutable {
                    chat->sent.resolve();
                    // A listener that stayed registered is turned into an effect, so the test's
                    // single check catches it just like an unwanted haptic.
                    if (chat->listenerCount() > 0) effects << QStringLiteral("listener kept");
                }};
    }

protected:
    e2e::ChatInstallation *ada = nullptr;
    e2e::ChatInstallation *bob = nullptr;
    e2e::ChatInstallation *cleo = nullptr;
    Identity bobForAda;
    Identity adaForBob;
    QWidget window;
    // Owned by the window as its child. It has to be declared after `window`, which its
    // initializer uses.
    ui::ModalHost *modals = new ui::ModalHost(&window);
    QStringList effects;
};

TEST_F(ScreenClosedWhilePending, TheAnswerAfterTheCloseChangesNothing) {
    struct Case {
        const char *name;
        // The table sits in the subclass that TEST_F creates, and C++ does not let a subclass form
        // &ScreenClosedWhilePending::x for a protected member. This is why the builders are
        // public.
        Pending (ScreenClosedWhilePending::*start)();
    };
    const Case cases[] = {
        {"dashboard: the edited identity", &ScreenClosedWhilePending::dashboardEdit},
        {"identity: the created identity", &ScreenClosedWhilePending::identitySubmit},
        {"roulette: the filter closed", &ScreenClosedWhilePending::rouletteFilter},
        {"roulette: the partner blocked", &ScreenClosedWhilePending::rouletteBlock},
        {"reveal: the photo", &ScreenClosedWhilePending::revealPhoto},
        {"private chat: the send", &ScreenClosedWhilePending::privateChatSend},
        {"Safespace chat: the send", &ScreenClosedWhilePending::safespaceChatSend},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pending pending = (this->*c.start)();
        // If the screen had vanished while its action started, the row would prove nothing.
        ASSERT_TRUE(pending.screen);
        // Opening the screen and starting the action may have had effects of their own; only what
        // comes after the close counts.
        effects.clear();
        // Deleted directly and not through deleteLater, so the page's memory is already freed when
        // the answer arrives.
        delete pending.screen.data();
        pending.answer();
        // Gives resumed tasks and timers 50 frames in which a late effect could still show up.
        settle();
        EXPECT_TRUE(effects.isEmpty()) << effects.join(QStringLiteral(", ")).toStdString();
    }
}

} // namespace
} // namespace cv
