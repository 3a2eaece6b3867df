// The chat list page of one client over its own list, against the local
// backend, with roulette partners as further signed-in installations.

#include <QApplication>
#include <QTest>

#include "data/services/identity/identity_service.h"
#include "domain/models/device_id_source.h"
#include "support/e2e/chat_e2e.h"
#include "ui/chat/chat_list_controller.h"
#include "ui/chat/list_screen/chat_list_screen.h"
#include "ui/chat/list_screen/delete_chat_dialog.h"
#include "ui/kit/control_widgets.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/navigator.h"
#include "ui/runtime/styled_text.h"
#include "util/async.h"

namespace cv::chat {
namespace {

using e2e::ChatInstallation;
using e2e::finish;
using e2e::waitFor;

// Runs ChatListScreen over a real ChatListController built on Ada's services, while Bob and Cid
// send her texts through the local backend. open() pushes a screen with the ports from ports(),
// and sendToAda() makes traffic and waits until the list holds its preview. The list has to be
// bound and Ada's subscriptions awaited before the first text, or the frame would pass her by.
// Pushed routes and roulette starts are only recorded, in pushed and roulettes. Dialogs open in
// modals, where inDialog() finds their controls.
class ChatListScreenE2eTest : public e2e::ChatE2eTest {
protected:
    void SetUp() override {
        ChatE2eTest::SetUp();
        ada = &addClient(QStringLiteral("ada"), QStringLiteral("Ada"));
        bob = &addClient(QStringLiteral("bob"), QStringLiteral("Bob"));
        cid = &addClient(QStringLiteral("cid"), QStringLiteral("Cid"));
        // The list reads frames with the process-wide device id: Ada's here.
        DeviceIdSource::install([id = ada->deviceId()] { return std::optional<QString>(id); });
        list = std::make_shared<ChatListController>(
            ChatListServices{ada->chats, ada->live, ada->encryption, ada->archive, nullptr});
        window.resize(1280, 720);
        navigator->setGeometry(window.rect());
        modals->setGeometry(window.rect());
        // Each route is recorded and answered with a blank page, so a test can check where a tap
        // leads without building the real conversation page.
        navigator->setRouteFactory([this](const ui::RouteSettings &settings) {
            pushed.append(settings);
            auto *page = new QWidget;
            page->setObjectName(settings.name);
            return page;
        });
        window.show();
    }
    void TearDown() override {
        window.hide();
        // Deleting the navigator also takes it out of window's children, so window's destructor
        // does not delete it again. It goes before the reset below, which empties the list.
        delete navigator;
        // The list's late work ends before its client goes.
        if (list) finish(list->reset());
        list.reset();
        // The source is process-wide, so Ada's device id would otherwise still be in force for the
        // next test.
        DeviceIdSource::install(nullptr);
        ChatE2eTest::TearDown();
    }

    // Built anew on each call, so a test can change one port of its copy without touching another
    // screen's. The lambdas hold the fixture's pointer and must not be called after it is gone.
    ChatListScreenPorts ports() {
        ChatListScreenPorts p = ChatListScreenPorts::withIdentityService(list, ada->identities);
        p.currentIdentity = [this] { return std::optional<Identity>(ada->identity()); };
        p.openRoulette = [this](QWidget *, const Identity &me) { roulettes.append(me.id.value_or(QString())); };
        return p;
    }
    ChatListScreen *open(ChatListScreenPorts given) {
        auto *screen = new ChatListScreen(std::move(given));
        // The push is started and not awaited, so this function can move the clock past the
        // transition itself and return while the page is still up.
        startDetached(navigator->push(screen, {QStringLiteral("/roulette-chats"), {}}), QStringLiteral("test"));
        // The extra 20 ms put the clock past the transition's end, so clicks meet a page that
        // stands still.
        clock->advance(ui::Navigator::kTransitionMs + 20);
        return screen;
    }
    // A text of `from` to Ada, seen in the list with its preview.
    bool sendToAda(ChatInstallation &from, const Identity &adaSeen, const QString &text) {
        clock->advance(1000); // distinct times order the conversations
        from.sendText(adaSeen, text);
        // The list looks a new partner up again after a pause on the clock.
        const bool seen = waitFor([&] {
            // Each poll moves the clock by 50 ms, so the first retry pause of 400 ms is over after
            // 8 polls. On a clock that stood still, a partner missing from the first answer would
            // never be looked up again.
            clock->advance(50);
            return list->previews().value(from.identityId()) == text;
        });
        // The failure is noted with what the list did hold, since the caller's assertion only sees
        // false.
        if (!seen)
            ADD_FAILURE() << "listed " << list->chats().size() << ", preview "
                          << list->previews().value(from.identityId()).toStdString();
        return seen;
    }
    // Ids in the order of the screen's tiles, so one comparison checks both which conversations
    // are shown and how they are sorted.
    static QStringList tileIds(const ChatListScreen *screen) {
        QStringList ids;
        for (const ChatListTile *tile : screen->tiles())
            ids << tile->partnerId();
        return ids;
    }
    template <typename T> T *inDialog(const QString &name) const {
        // Only the topmost dialog is searched. The result is null when none is open, or when it
        // has no child of that name and type, so wait for the dialog before clicking in it.
        QWidget *dialog = modals->topDialog();
        return dialog ? dialog->findChild<T *>(name) : nullptr;
    }

    ChatInstallation *ada = nullptr;
    ChatInstallation *bob = nullptr;
    ChatInstallation *cid = nullptr;
    std::shared_ptr<ChatListController> list;
    QWidget window;
    // Both are children of window and so must be declared after it. The modal host is created
    // second and therefore lies above the navigator, where dialogs cover the page.
    ui::Navigator *navigator = new ui::Navigator(&window);
    ui::ModalHost *modals = new ui::ModalHost(&window);
    QList<ui::RouteSettings> pushed;
    QStringList roulettes;
};

TEST_F(ChatListScreenE2eTest, AnEmptyListShowsNoSignalsAndTheRoundButtonSpinsForTheBoundIdentity) {
    ChatListScreenPorts unbound = ports();
    // The port answers without an identity, so this screen has nothing to bind the shared list to.
    unbound.currentIdentity = [] { return std::optional<Identity>(); };
    ChatListScreen *idle = open(unbound);
    EXPECT_EQ(idle->bodyKey(), QStringLiteral("loading")) << "no identity: nothing bound";
    QTest::mouseClick(idle->rouletteButton(), Qt::LeftButton);
    EXPECT_TRUE(roulettes.isEmpty()) << "the round button waits for a bound identity";

    // A second screen over the same list, now with Ada's identity. Opening it is what binds the
    // list.
    ChatListScreen *screen = open(ports());
    ASSERT_TRUE(waitFor([&] { return screen->showsEmptyState(); }));
    EXPECT_TRUE(screen->tiles().isEmpty());
    QTest::mouseClick(screen->rouletteButton(), Qt::LeftButton);
    // Exactly one entry, so the click on the unbound screen has left nothing behind that fires
    // later.
    EXPECT_EQ(roulettes, QStringList{ada->identityId()});
}

TEST_F(ChatListScreenE2eTest, TilesFollowTheListAndATapOpensTheConversation) {
    // pair() gives each side's view of the other. The senders need Ada as they see her, to address
    // their texts.
    const auto [bobSeen, adaSeenByBob] = pair(*ada, *bob);
    const auto [cidSeen, adaSeenByCid] = pair(*ada, *cid);
    ChatListScreen *screen = open(ports());
    // Nothing in this test calls bind(), so a listening list shows that opening the page has done
    // it.
    ASSERT_TRUE(waitFor([&] { return screen->showsEmptyState() && list->isListening(); }));
    ada->awaitSubscriptions();

    ASSERT_TRUE(sendToAda(*bob, adaSeenByBob, QStringLiteral("hello ada")));
    ASSERT_TRUE(sendToAda(*cid, adaSeenByCid, QStringLiteral("hi from cid")));
    ASSERT_TRUE(waitFor([&] { return tileIds(screen).size() == 2; }));
    // Cid's text is at least 1000 ms younger than Bob's on the test clock, so his conversation
    // comes first.
    EXPECT_EQ(tileIds(screen), (QStringList{cid->identityId(), bob->identityId()}));
    EXPECT_GT(screen->entranceValue(), 0) << "the first conversations play the entrance";
    // The pointer is kept to prove below that the same widget lives on after the list is
    // reordered.
    ChatListTile *bobTile = screen->tileFor(bob->identityId());
    ASSERT_TRUE(bobTile);
    // The tile shows the nickname in capitals, while the deletion dialog writes it as "Bob".
    EXPECT_EQ(bobTile->shownNickname(), QStringLiteral("BOB"));
    EXPECT_EQ(bobTile->preview().text, QStringLiteral("hello ada"));
    EXPECT_TRUE(bobTile->unread());
    EXPECT_FALSE(bobTile->mine());

    // New traffic moves Bob's conversation up; his tile is kept, not rebuilt.
    ASSERT_TRUE(sendToAda(*bob, adaSeenByBob, QStringLiteral("still there?")));
    ASSERT_TRUE(waitFor([&] { return tileIds(screen).value(0) == bob->identityId(); }));
    EXPECT_EQ(screen->tileFor(bob->identityId()), bobTile);
    EXPECT_EQ(bobTile->preview().text, QStringLiteral("still there?"));
    // The kept tile must also take over its new place: it was second, at index 1, and is now
    // first.
    EXPECT_EQ(bobTile->data().index, 0);

    // A tap pushes the conversation's route with the partner.
    clock->advance(ui::Navigator::kTransitionMs + 20);
    QTest::mouseClick(bobTile, Qt::LeftButton, {}, QPoint(bobTile->width() / 2, 30));
    // An assertion, because last() on an empty list is not allowed.
    ASSERT_FALSE(pushed.isEmpty());
    EXPECT_EQ(pushed.last().name, QStringLiteral("/roulette-chat"));
    EXPECT_EQ(pushed.last().argument.value<Identity>().id, bob->identityId());
}

TEST_F(ChatListScreenE2eTest, DeletingRemovesTheConversationAndCanBlockThePartner) {
    const auto [bobSeen, adaSeenByBob] = pair(*ada, *bob);
    const auto [cidSeen, adaSeenByCid] = pair(*ada, *cid);
    // Bound and filled before the screen exists, unlike in the test above, so the page opens on
    // conversations the list already holds.
    finish(list->bind(ada->identity()));
    ada->awaitSubscriptions();
    ASSERT_TRUE(sendToAda(*bob, adaSeenByBob, QStringLiteral("hello ada")));
    ASSERT_TRUE(sendToAda(*cid, adaSeenByCid, QStringLiteral("hi from cid")));
    ChatListScreen *screen = open(ports());
    ASSERT_TRUE(waitFor([&] { return tileIds(screen).size() == 2; }));
    EXPECT_EQ(screen->entranceValue(), 1) << "conversations held on opening show without the entrance";

    // Cancel, and closing by the barrier, delete nothing; the block choice is
    // forgotten with the dialog.
    screen->requestDelete(screen->tileFor(bob->identityId())->data().chat);
    ASSERT_TRUE(waitFor([&] { return modals->openCount() == 1; }));
    auto *text = inDialog<ui::StyledText>(QStringLiteral("deleteChatText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("Bob won't appear in roulette for 30 minutes."));
    // Ticked and then cancelled, so the dialog opened next would show a choice that had been
    // carried over.
    QTest::mouseClick(inDialog<AlsoBlockRow>(QStringLiteral("alsoBlock")), Qt::LeftButton);
    QTest::mouseClick(inDialog<QAbstractButton>(QStringLiteral("cancel")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return modals->openCount() == 0; }));
    screen->requestDelete(screen->tileFor(bob->identityId())->data().chat);
    ASSERT_TRUE(waitFor([&] { return modals->openCount() == 1; }));
    EXPECT_FALSE(inDialog<AlsoBlockRow>(QStringLiteral("alsoBlock"))->isChecked());
    modals->tapBarrier();
    ASSERT_TRUE(waitFor([&] { return modals->openCount() == 0; }));
    // Asks the server again, so a conversation deleted there by mistake would be missing from the
    // two tiles.
    finish(list->refresh());
    EXPECT_EQ(tileIds(screen).size(), 2);

    // Delete Cid's conversation only, then Bob's with the block.
    screen->requestDelete(screen->tileFor(cid->identityId())->data().chat);
    ASSERT_TRUE(waitFor([&] { return modals->openCount() == 1; }));
    QTest::mouseClick(inDialog<QAbstractButton>(QStringLiteral("confirm")), Qt::LeftButton);
    // Cid's tile has to be gone before the next request, and Bob's still there, because its data
    // is read straight from tileFor().
    ASSERT_TRUE(waitFor([&] { return tileIds(screen) == QStringList{bob->identityId()}; }));
    screen->requestDelete(screen->tileFor(bob->identityId())->data().chat);
    ASSERT_TRUE(waitFor([&] { return modals->openCount() == 1; }));
    QTest::mouseClick(inDialog<AlsoBlockRow>(QStringLiteral("alsoBlock")), Qt::LeftButton);
    QTest::mouseClick(inDialog<QAbstractButton>(QStringLiteral("confirm")), Qt::LeftButton);
    // The blocked list is fetched from the backend on each poll until the block has arrived. A
    // size of 1 also shows that deleting Cid's conversation without the tick did not block him.
    ASSERT_TRUE(waitFor([&] {
        const QList<BlockedUser> blocked = finish(ada->identities->getBlockedUsers());
        return blocked.size() == 1 && blocked[0].identityUuid == bob->identityId();
    }));
    EXPECT_TRUE(screen->showsEmptyState() || tileIds(screen).isEmpty());

    // Both are gone on the server too; only Bob is blocked.
    finish(list->refresh());
    // The list has just been fetched again, so this speaks for the server and not only for what
    // was removed locally.
    EXPECT_TRUE(list->chats().isEmpty());
    ASSERT_TRUE(waitFor([&] { return screen->showsEmptyState(); }));
}

} // namespace
} // namespace cv::chat
