// Two people on the main road of the chats, each in a window of their own
// with the real screens over their own installation, against the local
// backend in this process: both spin the roulette and are paired, talk with
// every kind of message, reply, react, edit and delete, like each other and
// see the match; later the chat list shows the past partner and the private
// chat opens with the history.

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "data/services/identity/identity_service.h"
#include "data/services/preview/conversation_preview_resolver.h"
#include "data/services/safespace/safe_space_service.h"
#include "data/services/storage/device_identity.h"
#include "domain/models/device_id_source.h"
#include "routing/route_names.h"
#include "support/e2e/chat_e2e.h"
#include "support/fake_platform_plugins.h"
#include "ui/chat/chat_list_controller.h"
#include "ui/chat/list_screen/chat_list_screen.h"
#include "ui/chat/private_chat_controller.h"
#include "ui/chat/screen/private_chat_screen.h"
#include "ui/chatkit/screen/chat_message_list.h"
#include "ui/chatkit/screen/chat_row_widget.h"
#include "ui/chatkit/widgets/chat_composer_bar.h"
#include "ui/chatkit/widgets/chat_composer_state.h"
#include "ui/chatkit/widgets/chat_send_button.h"
#include "ui/chatkit/widgets/composer_text_field.h"
#include "ui/chatkit/widgets/image_preview_sheet.h"
#include "ui/chatkit/widgets/message_bubble_interactions.h"
#include "ui/chatkit/widgets/message_menu.h"
#include "ui/kit/control_widgets.h"
#include "ui/roulette/roulette_controller.h"
#include "ui/roulette/screen/roulette_conversation.h"
#include "ui/roulette/screen/roulette_header.h"
#include "ui/roulette/screen/roulette_screen.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/navigator.h"
#include "ui/safespace/chat_screen/safe_space_chat_screen.h"
#include "ui/safespace/chat_screen/safespace_chat_source.h"
#include "ui/safespace/safe_space_chat_controller.h"
#include "ui/safespace/safespace_history.h"
#include "ui/safespace/safespace_inbox_controller.h"
#include "ui/safespace/screen/reveal_screen.h"
#include "ui/safespace/screen/safespace_avatar.h"
#include "ui/safespace/screen/safespace_match_tile.h"
#include "ui/safespace/screen/safespace_screen.h"
#include "ui/safespace/screen/safespace_view.h"
#include "util/async.h"

namespace cv::chat {
namespace {

using e2e::ChatInstallation;
using e2e::finish;
using e2e::waitFor;

// The microphone: writes a small file where it is told to record.
class FileRecorder final : public ui::VoiceRecorder {
public:
    // Granted without suspending, so a recording starts with no permission prompt to answer.
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<bool> start(QString path) override {
        QFile file(path);
        // The content is 2048 bytes of one letter, filler rather than encoded audio: enough to be
        // a file with a size that can be sent.
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(2048, 'v'));
        // Kept because stop() gets no argument and still has to answer which file was recorded.
        _path = path;
        co_return true;
    }
    // The file is already closed by now, since the QFile in start() went out of scope there.
    // Stopping only hands back the last path.
    QCoro::Task<std::optional<QString>> stop() override { co_return std::optional<QString>(_path); }

private:
    QString _path;
};

// Turns the selector's list into the single optional path that the pickImage ports return; an
// empty list becomes nullopt. The selector is taken by value so that the coroutine keeps it alive
// across the co_await.
QCoro::Task<std::optional<QString>> firstPicked(std::shared_ptr<test::FakeFileSelector> selector) {
    const QStringList picked = co_await selector->pickImages(false);
    if (picked.isEmpty()) co_return std::nullopt;
    co_return picked.first();
}

// One person: an installation and a window with its own navigator and dialogs.
struct Person {
    // Set in SetUp() from addClient() and not deleted by this struct. The port builders and
    // controller helpers dereference it without a check.
    ChatInstallation *at = nullptr;
    // Must stay declared above the navigator and the dialogs: members are initialised in
    // declaration order, and both are built from window.get().
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ui::Navigator *navigator = new ui::Navigator(window.get());
    ui::ModalHost *modals = new ui::ModalHost(window.get());
    std::shared_ptr<test::FakeFileSelector> files = std::make_shared<test::FakeFileSelector>();
    // What the route factory was asked for, oldest first, so a test can check which route a tap
    // led to.
    QList<ui::RouteSettings> pushed;
    // A QPointer does not own the screen and turns null when it is destroyed, which pairedWith()
    // checks before using it.
    QPointer<roulette::RouletteScreen> roulette;
    // This and the inbox are null until bindSafespace() runs. The port builders copy both
    // pointers, so a screen built earlier would keep the nulls.
    std::shared_ptr<SafeSpaceService> safespace;
    std::shared_ptr<SafespaceInboxController> inbox;
};

// Both people share the fixture's clock, so one advance() moves time in both windows. Work that
// depends on the backend is polled with waitFor(), often with the clock pushed forward inside the
// condition.
class ChatRoadE2eTest : public e2e::ChatE2eTest {
protected:
    void SetUp() override {
        ChatE2eTest::SetUp();
        // A fatal failure here keeps the test body from running; writePicture() needs this folder.
        ASSERT_TRUE(folder.isValid());
        ada.at = &addClient(QStringLiteral("ada"), QStringLiteral("Ada"));
        bob.at = &addClient(QStringLiteral("bob"), QStringLiteral("Bob"));
        for (Person *person : {&ada, &bob}) {
            person->window->resize(1280, 720);
            // Taken from the window's rect after the resize, so navigator and dialogs both cover
            // 1280 by 720. Nothing here resizes them later.
            person->navigator->setGeometry(person->window->rect());
            person->modals->setGeometry(person->window->rect());
            // The person is captured as a pointer to a fixture member, which outlives the windows
            // reset in TearDown(). Ports are built when a route is requested, so Safespace pages
            // pick up services bound long after SetUp().
            person->navigator->setRouteFactory([this, person](const ui::RouteSettings &settings) -> QWidget * {
                person->pushed.append(settings);
                // QVariant::value gives a default-constructed object when the argument holds an
                // unrelated type, so whoever pushes a route must wrap the type read here: an
                // Identity for the private chat, a Match for the two Safespace routes.
                if (settings.name == QLatin1String("/roulette-chat"))
                    return new PrivateChatScreen(settings.argument.value<Identity>(), privateChatPorts(*person));
                if (settings.name == routes::kSafespaceReveal)
                    return new safespace::RevealScreen(settings.argument.value<Match>(), revealPorts(*person));
                if (settings.name == routes::kSafespaceChat)
                    return new safespace::SafeSpaceChatScreen(settings.argument.value<Match>(),
                                                              safespaceChatPorts(*person));
                // Any other route gets an empty page named after it, so navigation goes on and the
                // page can still be recognised.
                auto *page = new QWidget;
                page->setObjectName(settings.name);
                return page;
            });
            // The windows are really shown because the test relies on keyboard focus, mouse events
            // and laid-out sizes.
            person->window->show();
        }
    }
    void TearDown() override {
        for (Person *person : {&ada, &bob}) {
            // Dialogs are closed while their host still exists. The window goes next, before the
            // base fixture's own teardown.
            person->modals->closeAll();
            person->window.reset();
        }
        // The list is created late in the test, so it is still null when an earlier assertion has
        // ended the run.
        if (list) finish(list->reset());
        list.reset();
        // The source is installed on the class, not on an object of this fixture, so the one set
        // by the test would otherwise stay in force for later tests in the same process.
        DeviceIdSource::install(nullptr);
        ChatE2eTest::TearDown();
    }

    PrivateChatScreenPorts privateChatPorts(Person &person) {
        PrivateChatScreenPorts ports;
        ports.services = person.at->privateChatServices();
        // A new recorder for each call, so two recordings never share a stored path.
        ports.newRecorder = [] { return std::make_unique<FileRecorder>(); };
        // The lambda copies the shared pointer to the selector and so does not depend on the
        // Person. Answers added to person.files later still reach it, as both point to the same
        // object.
        ports.pickImage = [files = person.files] { return firstPicked(files); };
        return ports;
    }

    // The Safespace of the person: its service and the inbox, bound and listening.
    void bindSafespace(Person &person) {
        ChatInstallation &at = *person.at;
        // Created before the inbox, which takes a copy of this pointer. The list, the reveal and
        // the chat ports later share the same service.
        person.safespace = std::make_shared<SafeSpaceService>(at.api);
        SafespaceInboxServices services;
        services.live = at.live;
        services.encryption = at.encryption;
        services.history = std::make_shared<SafespaceHistory>(at.store, at.archive);
        services.safespace = person.safespace;
        // The id is read each time it is asked for, not fixed when the inbox is built.
        services.deviceId = [device = at.device] { return device->cachedId(); };
        person.inbox = std::make_shared<SafespaceInboxController>(std::move(services));
        // Binding is finished first and the subscriptions awaited second, so that whatever bind()
        // subscribes to is included in the wait.
        finish(person.inbox->bind(at.identity()));
        at.awaitSubscriptions();
    }
    safespace::SafespaceScreenPorts safespacePorts(Person &person) {
        safespace::SafespaceScreenPorts ports;
        ChatInstallation &at = *person.at;
        // Positional initialisation: the order has to follow the fields of SafespaceListServices.
        // Call bindSafespace() first, or the service and the inbox are copied as null.
        ports.list = SafespaceListServices{
            person.safespace, at.identities, at.chats,
            at.live,          person.inbox,  std::make_shared<ConversationPreviewResolver>(at.store, at.archive),
            at.presence};
        // `at` is itself a reference, so capturing it by reference binds to the installation and
        // stays valid after this function returns.
        ports.currentIdentity = [&at] { return std::optional<Identity>(at.identity()); };
        return ports;
    }
    safespace::RevealScreenPorts revealPorts(Person &person) {
        safespace::RevealScreenPorts ports;
        ports.accent = QColor(0x7C, 0x4D, 0xFF);
        ports.markRevealSeen = [service = person.safespace](QString partnerUuid) {
            return service->markRevealSeen(std::move(partnerUuid));
        };
        return ports;
    }
    safespace::SafespaceChatScreenPorts safespaceChatPorts(Person &person) {
        safespace::SafespaceChatScreenPorts ports;
        SafespaceChatServices services;
        services.chat = person.at->services();
        services.safespace = person.safespace;
        services.inbox = person.inbox;
        // The services are captured by value, since the local goes away on return. The inbox in
        // them is the one the Safespace list uses, so chat and list work on the same state.
        ports.openChat = [services](const Match &match) {
            return safespace::controllerChatSource(SafeSpaceChatController::create(services, match));
        };
        ports.newRecorder = [] { return std::make_unique<FileRecorder>(); };
        ports.pickImage = [files = person.files] { return firstPicked(files); };
        return ports;
    }
    // Plays the reveal to its end and taps it away; answers the chat page.
    safespace::SafeSpaceChatScreen *throughReveal(Person &person) {
        safespace::RevealScreen *reveal = nullptr;
        const bool shown = waitFor([&] {
            // Time moves on every try because the page may be pushed only some event loop turns
            // after the tap. Until then the cast sees the previous page and gives null.
            clock->advance(ui::Navigator::kTransitionMs);
            reveal = qobject_cast<safespace::RevealScreen *>(person.navigator->currentPage());
            return reveal != nullptr;
        });
        // Failure is reported as null, as a gtest ASSERT cannot be used in a function that returns
        // a value. Callers assert on the result.
        if (!shown) return nullptr;
        EXPECT_TRUE(waitFor([&] {
            // Small steps of 200 ms let the reveal run through its stages; the tap below is sent
            // after the wait for revealed().
            clock->advance(200);
            return reveal->revealed();
        }));
        QTest::mouseClick(reveal, Qt::LeftButton);
        safespace::SafeSpaceChatScreen *chat = nullptr;
        // The result of this wait is not checked, because a timeout leaves `chat` null and the
        // caller sees that.
        waitFor([&] {
            clock->advance(ui::Navigator::kTransitionMs);
            chat = qobject_cast<safespace::SafeSpaceChatScreen *>(person.navigator->currentPage());
            return chat != nullptr;
        });
        return chat;
    }

    void push(Person &person, QWidget *page, const QString &route) {
        // Detached rather than awaited, so that this function can go on and move the clock the
        // transition runs on.
        startDetached(person.navigator->push(page, {route, {}}), QStringLiteral("test"));
        // The extra 20 ms put the clock past the end of the transition, not exactly on it.
        clock->advance(ui::Navigator::kTransitionMs + 20);
    }
    void spin(Person &person) {
        roulette::RouletteScreenPorts ports;
        ports.services = person.at->rouletteServices();
        ports.newRecorder = [] { return std::make_unique<FileRecorder>(); };
        ports.pickImage = [files = person.files] { return firstPicked(files); };
        // Stored before the push because the helpers reach the composer, the conversation and the
        // controller through it.
        person.roulette = new roulette::RouletteScreen(person.at->identity(), ports);
        push(person, person.roulette, QStringLiteral("/roulette"));
    }
    // Dereferences the screen unchecked, so it is valid only after spin() and while the screen
    // lives.
    static RouletteController &roulette(const Person &person) { return *person.roulette->controller(); }
    // Being found is not enough: the partner must be the other person of this test. The null check
    // covers someone who has not spun yet.
    static bool pairedWith(const Person &person, const Person &partner) {
        return person.roulette && roulette(person).state() == RouletteState::found &&
               roulette(person).partnerIdentityId() == partner.at->identityId();
    }
    // Each round moves the clock by one poll interval, then gives the answers a wait limit of
    // 1500. Eight rounds make at most 12000 in all. Both sides must be paired in the same check.
    bool pollUntilPaired() {
        for (int i = 0; i < 8; ++i) {
            clock->advance(RouletteController::kPollIntervalMs);
            if (waitFor([&] { return pairedWith(ada, bob) && pairedWith(bob, ada); }, 1500)) return true;
        }
        return false;
    }
    // Types into the person's composer and presses Return, as a user does.
    static void typeAndSend(Person &person, const QString &text) {
        ui::ComposerTextField *field = person.roulette->composer()->textField();
        field->setFocus();
        // Keys are added to whatever the field already holds, so a caller that wants to replace
        // text has to clear it first.
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Opens the message's menu in the person's conversation and picks `choice`.
    static bool chooseInMenu(Person &person, const QString &messageId, const ui::MessageMenuResult &choice) {
        auto *list = qobject_cast<ui::ChatMessageList *>(person.roulette->conversation()->list());
        if (!list) return false;
        // The row is scrolled to first and then polled for, since rowWidget() can answer null for
        // a message that is in the list.
        list->scrollToKey(messageId, false);
        ui::ChatRowWidget *row = nullptr;
        if (!waitFor([&] { return (row = list->rowWidget(messageId)) != nullptr; }, 2000)) return false;
        ui::MessageBubbleInteractions *bubble = row->interactions();
        // The menu position is expected in window coordinates; mapTo() works because the bubble
        // sits inside the person's window.
        bubble->openContextMenu(bubble->mapTo(person.window.get(), bubble->rect().center()));
        // Exactly one: a dialog left open by an earlier step would make the count two and fail
        // here.
        if (!waitFor([&] { return person.modals->openCount() == 1; }, 2000)) return false;
        // No menu entry is clicked. The dialog is closed with the choice as its result, either an
        // action or, with no action, an emoji for a reaction.
        person.modals->close(person.modals->topDialog(), QVariant::fromValue(choice));
        // Removing leads to a second dialog, so the count may not fall to zero. That case passes
        // at once and the caller looks for the dialog itself.
        return waitFor([&] { return person.modals->openCount() == 0 || choice.action == ui::MessageAction::remove; },
                       2000);
    }
    // Answers the first match in list order. The pointer is for immediate use, since a change to
    // the messages can invalidate it; the test copies ids and looks messages up again.
    static const ChatMessage *find(const Person &person, const std::function<bool(const ChatMessage &)> &match) {
        for (const ChatMessage &message : roulette(person).messages())
            if (match(message)) return &message;
        return nullptr;
    }
    // Also finds the sender's temporary copy, so a test that needs the final id checks
    // isTemporary() as well.
    static const ChatMessage *withContent(const Person &person, const QString &content) {
        return find(person, [&](const ChatMessage &m) { return m.content == content; });
    }
    // Skips temporary messages, so a hit means the message is past its local placeholder stage.
    static const ChatMessage *ofType(const Person &person, const QString &type) {
        return find(person, [&](const ChatMessage &m) { return m.messageType == type && !m.isTemporary(); });
    }
    QString writePicture() {
        QImage image(64, 48, QImage::Format_RGB32);
        // A real image is needed because the preview sheet has to load it before the test sends.
        // The .png suffix below tells save() which format to write.
        image.fill(Qt::magenta);
        const QString path = folder.filePath(QStringLiteral("picked.png"));
        image.save(path);
        return path;
    }

    QTemporaryDir folder;
    Person ada;
    Person bob;
    // A member and not a local, so that TearDown() can reset it even when an assertion leaves the
    // test early.
    std::shared_ptr<ChatListController> list;
};

// Each step builds on the chat left by the one before. ASSERT guards what later steps dereference
// or depend on; EXPECT lets the road go on.
TEST_F(ChatRoadE2eTest, TwoStrangersMeetTalkMatchAndFindEachOtherInTheirChats) {
    // Both spin; the server pairs them.
    spin(ada);
    spin(bob);
    // Spinning alone does not pair anyone here; the match is expected once the clock has moved
    // through poll intervals.
    EXPECT_FALSE(ada.roulette->isFound());
    ASSERT_TRUE(pollUntilPaired());
    // Both sides must be listening before the first message, or it could be sent before the
    // partner can receive it live.
    ada.at->awaitSubscriptions();
    bob.at->awaitSubscriptions();
    ASSERT_TRUE(waitFor([&] { return ada.roulette->composer() && bob.roulette->composer(); }));

    // Text both ways through the composers.
    typeAndSend(ada, QStringLiteral("hi bob"));
    ASSERT_TRUE(waitFor([&] { return withContent(bob, QStringLiteral("hi bob")); }));
    // Ada's own list may first hold a temporary copy. The wait for the final one matters because
    // its id is used below for the reply and the deletion.
    ASSERT_TRUE(waitFor([&] {
        const ChatMessage *m = withContent(ada, QStringLiteral("hi bob"));
        return m && !m->isTemporary();
    }));
    EXPECT_TRUE(ada.roulette->composer()->textField()->toPlainText().isEmpty()) << "cleared once sent";
    const QString hiId = withContent(ada, QStringLiteral("hi bob"))->id;

    // Bob replies to it.
    ASSERT_TRUE(
        chooseInMenu(bob, withContent(bob, QStringLiteral("hi bob"))->id, {ui::MessageAction::reply, QString()}));
    // Checked before typing, as without the reply state the text would go out as an ordinary
    // message.
    ASSERT_TRUE(roulette(bob).replyingTo().has_value());
    typeAndSend(bob, QStringLiteral("hello ada"));
    ASSERT_TRUE(waitFor([&] { return withContent(ada, QStringLiteral("hello ada")); }));
    // The quoted id is compared on Ada's side with the id from her own list, so the link has
    // survived the trip through the backend.
    EXPECT_EQ(withContent(ada, QStringLiteral("hello ada"))->replyToId, hiId);
    ASSERT_TRUE(waitFor([&] {
        const ChatMessage *m = withContent(bob, QStringLiteral("hello ada"));
        return m && !m->isTemporary();
    }));
    const QString helloId = withContent(bob, QStringLiteral("hello ada"))->id;

    // Ada reacts; Bob edits his reply in the composer.
    ASSERT_TRUE(chooseInMenu(ada, helloId, {std::nullopt, QStringLiteral("🔥")}));
    // Checked in Bob's list under the id taken from his side, which shows that both people know
    // the message by the same id.
    EXPECT_TRUE(waitFor([&] {
        const ChatMessage *m = roulette(bob).messageById(helloId);
        return m && m->reactions.size() == 1 && m->reactions[0].emoji == QStringLiteral("🔥");
    }));
    ASSERT_TRUE(chooseInMenu(bob, helloId, {ui::MessageAction::edit, QString()}));
    ASSERT_EQ(bob.roulette->editingMessageId(), helloId);
    // Without this the new text would be typed into whatever the edit put in the field, giving a
    // mix of both.
    bob.roulette->composer()->textField()->clear();
    typeAndSend(bob, QStringLiteral("hello, ada!"));
    // The same id with new content and an edit time shows a changed message, not a second one.
    EXPECT_TRUE(waitFor([&] {
        const ChatMessage *m = roulette(ada).messageById(helloId);
        return m && m->content == QStringLiteral("hello, ada!") && m->editedAt.has_value();
    }));

    // A picture from the file selector, through the preview sheet.
    ada.files->answers.append(QStringList{writePicture()});
    QTest::mouseClick(ada.roulette->composer()->attachButton(), Qt::LeftButton);
    ui::ImagePreviewSheet *sheet = nullptr;
    // The sheet is searched for on every try because it appears only after the asynchronous pick,
    // and sending has to wait for the loaded image.
    ASSERT_TRUE(waitFor([&] {
        sheet = ada.window->findChild<ui::ImagePreviewSheet *>();
        return sheet && sheet->isImageLoaded();
    }));
    ASSERT_TRUE(sheet->hasImage());
    sheet->send();
    EXPECT_TRUE(waitFor([&] { return ofType(bob, QStringLiteral("IMAGE")); }));

    // A voice message: the send button records while the field is empty.
    QTest::mouseClick(bob.roulette->sendButton(), Qt::LeftButton);
    // The clock may move only once recording has begun, or the 1500 ms below would not count
    // towards its length.
    ASSERT_TRUE(waitFor([&] { return bob.roulette->composerState()->isRecording(); }));
    clock->advance(1500);
    startDetached(bob.roulette->composerState()->stopAndSendRecording(), QStringLiteral("test"));
    EXPECT_TRUE(waitFor([&] { return ofType(ada, QStringLiteral("VOICE")); }));

    // Ada deletes her first message for everyone.
    ASSERT_TRUE(chooseInMenu(ada, hiId, {ui::MessageAction::remove, QString()}));
    QAbstractButton *forEveryone = nullptr;
    // The top dialog may be missing or still be another one for a moment, so the button is looked
    // up by name until it appears.
    ASSERT_TRUE(waitFor([&] {
        QWidget *dialog = ada.modals->topDialog();
        forEveryone = dialog ? dialog->findChild<QAbstractButton *>(QStringLiteral("forEveryone")) : nullptr;
        return forEveryone != nullptr;
    }));
    QTest::mouseClick(forEveryone, Qt::LeftButton);
    // The message stays in Bob's list and is only marked as deleted, which is why it is still
    // found by id.
    EXPECT_TRUE(waitFor([&] {
        const ChatMessage *m = roulette(bob).messageById(hiId);
        return m && m->deletedForAll;
    }));

    // Both like: the match plays on both screens.
    QTest::mouseClick(ada.roulette->header()->flameButton(), Qt::LeftButton);
    // Bob likes only after Ada's like has reached him, so the two cannot cross and his is the one
    // that completes the match.
    ASSERT_TRUE(waitFor([&] { return roulette(bob).likedByPartner(); }));
    QTest::mouseClick(bob.roulette->header()->flameButton(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return ada.roulette->isMutual() && bob.roulette->isMutual(); }));
    EXPECT_TRUE(waitFor([&] { return ada.roulette->celebration() && bob.roulette->celebration(); }));

    // Ada's chat list shows Bob; his tile opens the private chat with the history.
    DeviceIdSource::install([id = ada.at->deviceId()] { return std::optional<QString>(id); });
    // The device id source is already in place when the controller is built. It is Ada's because
    // only her chat list is opened here.
    list = std::make_shared<ChatListController>(
        ChatListServices{ada.at->chats, ada.at->live, ada.at->encryption, ada.at->archive, nullptr});
    ChatListScreenPorts listPorts = ChatListScreenPorts::withIdentityService(list, ada.at->identities);
    listPorts.currentIdentity = [this] { return std::optional<Identity>(ada.at->identity()); };
    auto *chats = new ChatListScreen(listPorts);
    push(ada, chats, QStringLiteral("/roulette-chats"));
    ASSERT_TRUE(waitFor([&] { return chats->tileFor(bob.at->identityId()) != nullptr; }));
    ChatListTile *tile = chats->tileFor(bob.at->identityId());
    // The client was added as "Bob"; the tile shows the name in capitals.
    EXPECT_EQ(tile->shownNickname(), QStringLiteral("BOB"));
    // The order sent was text, reply, picture, voice. The later deletion and the likes leave the
    // voice message as the newest.
    EXPECT_EQ(tile->preview().kind, TilePreview::Kind::voice) << "the last message is Bob's voice message";
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, 30));
    ASSERT_FALSE(ada.pushed.isEmpty());
    EXPECT_EQ(ada.pushed.last().name, QStringLiteral("/roulette-chat"));
    // The tile pushed this route itself, without the push() helper, so the transition has to be
    // moved on here.
    clock->advance(ui::Navigator::kTransitionMs + 20);
    auto *privateChat = qobject_cast<PrivateChatScreen *>(ada.navigator->currentPage());
    ASSERT_TRUE(privateChat);
    const auto shows = [&](const QString &content) {
        for (const ChatMessage &m : privateChat->controller()->visibleMessages())
            if (m.content == content) return true;
        return false;
    };
    // Looks for the edited wording, so a history that still held "hello ada" would not pass.
    EXPECT_TRUE(
        waitFor([&] { return privateChat->controller()->initialized() && shows(QStringLiteral("hello, ada!")); }));

    // The private chat is live: Bob opens his (as a notification would) and
    // reads what Ada writes in hers.
    const Identity adaForBob = *roulette(bob).partner();
    // The Identity is wrapped in a QVariant because the route factory unwraps exactly that type.
    startDetached(bob.navigator->pushNamed(QStringLiteral("/roulette-chat"), QVariant::fromValue(adaForBob)),
                  QStringLiteral("test"));
    clock->advance(ui::Navigator::kTransitionMs + 20);
    auto *bobPrivate = qobject_cast<PrivateChatScreen *>(bob.navigator->currentPage());
    ASSERT_TRUE(bobPrivate);
    // Two things are awaited: Bob's chat has loaded, and Ada's composer exists, as it is
    // dereferenced next.
    ASSERT_TRUE(waitFor([&] { return bobPrivate->controller()->initialized() && privateChat->composer(); }));
    bob.at->awaitSubscriptions();
    ui::ComposerTextField *privateField = privateChat->composer()->textField();
    privateField->setFocus();
    QTest::keyClicks(privateField, QStringLiteral("see you in the safespace"));
    QTest::keyClick(privateField, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] {
        for (const ChatMessage &m : bobPrivate->controller()->visibleMessages())
            if (m.content == QStringLiteral("see you in the safespace")) return true;
        return false;
    }));

    // The Safespace: Ada opens the match, sees the reveal once, and writes.
    bindSafespace(ada);
    // Both are bound before either opens a Safespace screen, so Bob's inbox is already listening
    // when Ada writes.
    bindSafespace(bob);
    auto *adaSpace = new safespace::SafespaceScreen(safespacePorts(ada));
    push(ada, adaSpace, QStringLiteral("/safespace"));
    ASSERT_TRUE(waitFor([&] {
        // The list refresh is debounced, so every try moves the clock by one debounce interval to
        // let a pending refresh run.
        clock->advance(SafespaceController::kRefreshDebounceMs);
        return !adaSpace->controller()->matches().isEmpty();
    }));
    const Match bobMatch = adaSpace->controller()->matches().first();
    EXPECT_EQ(bobMatch.partnerUuid, bob.at->uuid);
    // The match shows as a connection avatar (no Safespace message yet) or a
    // tile; a tap on it opens the chat.
    QWidget *bobEntry = nullptr;
    // Avatars are matched by label, ignoring case, as "BOB" and "Bob" both count; tiles are
    // matched by uuid. If both exist, the tile wins because its loop runs last.
    const bool listed = waitFor([&] {
        for (safespace::SafespaceAvatar *avatar : adaSpace->view()->connectionAvatars())
            if (avatar->look().label.compare(QStringLiteral("Bob"), Qt::CaseInsensitive) == 0) bobEntry = avatar;
        for (safespace::SafespaceMatchTile *tile : adaSpace->view()->tiles())
            if (tile->row().match.partnerUuid == bob.at->uuid) bobEntry = tile;
        return bobEntry != nullptr;
    });
    // Prints what the screen did show before the assertion below ends the test.
    if (!listed) {
        for (safespace::SafespaceAvatar *avatar : adaSpace->view()->connectionAvatars())
            ADD_FAILURE() << "avatar " << avatar->look().label.toStdString();
        ADD_FAILURE() << adaSpace->view()->tiles().size() << " tiles, sections "
                      << adaSpace->view()->sectionTitles().join(u',').toStdString();
    }
    ASSERT_TRUE(bobEntry);
    QTest::mouseClick(bobEntry, Qt::LeftButton, {}, bobEntry->rect().center());
    safespace::SafeSpaceChatScreen *adaSafeChat = throughReveal(ada);
    ASSERT_TRUE(adaSafeChat);
    ASSERT_TRUE(waitFor([&] { return adaSafeChat->source()->isLoaded() && adaSafeChat->composer(); }));
    ada.at->awaitSubscriptions();
    ui::ComposerTextField *field = adaSafeChat->composer()->textField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("safe and sound"));
    QTest::keyClick(field, Qt::Key_Return);

    // Bob finds the conversation as a tile; it opens through his reveal.
    auto *bobSpace = new safespace::SafespaceScreen(safespacePorts(bob));
    push(bob, bobSpace, QStringLiteral("/safespace"));
    safespace::SafespaceMatchTile *adaTile = nullptr;
    // The pointer is cleared on each try because the view may have replaced its tiles meanwhile.
    // Waiting for the preview text too means the tile is tapped only once it shows Ada's message.
    ASSERT_TRUE(waitFor([&] {
        clock->advance(SafespaceController::kRefreshDebounceMs);
        adaTile = nullptr;
        for (safespace::SafespaceMatchTile *t : bobSpace->view()->tiles())
            if (t->row().match.partnerUuid == ada.at->uuid) adaTile = t;
        return adaTile && adaTile->row().previewText == QStringLiteral("safe and sound");
    }));
    QTest::mouseClick(adaTile, Qt::LeftButton, {}, QPoint(adaTile->width() / 2, adaTile->height() / 2));
    safespace::SafeSpaceChatScreen *bobSafeChat = throughReveal(bob);
    ASSERT_TRUE(bobSafeChat);
    // The screen keeps track of shown reveals by partner uuid.
    EXPECT_TRUE(bobSpace->revealShown(ada.at->uuid));
    EXPECT_TRUE(waitFor([&] {
        for (const SafeSpaceMessage &m : bobSafeChat->source()->visibleMessages())
            if (m.content == QStringLiteral("safe and sound")) return true;
        return false;
    }));
}

} // namespace
} // namespace cv::chat
