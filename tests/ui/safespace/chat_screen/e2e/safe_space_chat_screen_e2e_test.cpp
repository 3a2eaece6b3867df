// The Safespace chat page over SafeSpaceChatController: what the user types
// reaches the partner, the partner's answer shows, and the partner's UNMATCH
// closes the page itself while a dialog of someone else stays.

#include <QTest>

#include "data/services/identity/chat_list_service.h"
#include "safespace_e2e.h"
#include "ui/chatkit/screen/chat_message_list.h"
#include "ui/chatkit/widgets/chat_composer_bar.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/navigator.h"
#include "ui/safespace/chat_screen/safe_space_chat_screen.h"
#include "util/async.h"

namespace cv::chat::test {
namespace {

using e2e::waitFor;

// Taken from the inbox controller's constant, so the destination used for the pushed UNMATCH
// cannot drift from it.
const QString kSafespace = QString::fromLatin1(SafespaceInboxController::kDestination);

// Flattens the list to one string per row, in row order: the content for a message, the row's own
// text for other kinds such as the match notice.
QStringList rowTexts(const ui::ChatMessageList *list) {
    QStringList texts;
    for (const ui::ChatListRow &row : list->rows())
        texts << (row.kind == ui::ChatRowKind::message ? row.bubble.message.content : row.text);
    return texts;
}

// Puts a navigator and a modal host side by side in one window, over the two matched users of the
// base fixture. Pages and dialogs thus live in separate hosts, which lets the test close one and
// check the other.
class SafespaceChatScreenE2e : public SafespaceE2eTest {
protected:
    QWidget window;
    ui::Navigator *navigator = nullptr;
    ui::ModalHost *modals = nullptr;
    // The controller the page opened (the page owns it).
    std::weak_ptr<SafeSpaceChatController> pageChat;

    void SetUp() override {
        SafespaceE2eTest::SetUp();
        likeEachOther();
        window.resize(1280, 720);
        navigator = new ui::Navigator(&window);
        modals = new ui::ModalHost(&window);
        // The window has no layout, so both hosts are sized by hand, after the window has its
        // size.
        navigator->setGeometry(window.rect());
        modals->setGeometry(window.rect());
        // The factory must be in place before the first pushNamed(). Its blank page gives the chat
        // page something to return to.
        navigator->setRouteFactory([](const ui::RouteSettings &s) {
            auto *page = new QWidget;
            page->setObjectName(s.name);
            return page;
        });
        startDetached(navigator->pushNamed(QStringLiteral("/safespace")), QStringLiteral("test"));
        window.show();
        settle();
    }
    void TearDown() override {
        // The page, and the controller it owns, must go before the base fixture is torn down. The
        // window is the navigator's parent, but as a member it would be destroyed only later.
        delete navigator;
        navigator = nullptr;
        SafespaceE2eTest::TearDown();
    }
    // Transitions follow the test's clock, so it is moved just past their duration; processing
    // events then delivers what that posted.
    void settle() {
        clock->advance(ui::Navigator::kTransitionMs + 20);
        QCoreApplication::processEvents();
    }

    // Opens the chat page for one user's match with a real controller behind it. The services are
    // copied into the callback because the page may call it after this function has returned.
    safespace::SafeSpaceChatScreen *openScreen(SafespaceSide &s) {
        safespace::SafespaceChatScreenPorts ports;
        const SafespaceChatServices services = s.chatServices();
        ports.openChat = [this, services](const Match &match) {
            std::shared_ptr<SafeSpaceChatController> controller = SafeSpaceChatController::create(services, match);
            // Held weakly so that the test can watch the controller without keeping it alive once
            // the page has closed.
            pageChat = controller;
            return safespace::controllerChatSource(controller);
        };
        auto *screen = new safespace::SafeSpaceChatScreen(matchOf(s), std::move(ports));
        startDetached(navigator->push(screen, {QStringLiteral("/safespace-chat"), {}}), QStringLiteral("test"));
        settle();
        return screen;
    }
};

ChatMessage rouletteText(const QString &id, const QString &from, const QString &to, const QString &text, qint64 atMs) {
    ChatMessage m;
    m.id = id;
    m.senderId = from;
    m.recipientId = to;
    m.content = text;
    m.timestamp = DateTime::fromMs(atMs, true);
    return m;
}

TEST_F(SafespaceChatScreenE2e, TheRouletteHistoryTypedTextAndTheAnswerShowInOrderAndTheUnmatchClosesOnlyThePage) {
    // Ada's earlier roulette chat with Bob, as her roulette screen kept it.
    const qint64 before = clock->nowMs() - 60'000;
    // The cache is given newest first: r2 (before + 2) precedes r1 (before + 1), while the page
    // must show r1 on top. Both lie a minute back, ahead of anything sent in this test.
    ada->chats->updateChatHistoryCache(bob->identityId(),
                                       {rouletteText(QStringLiteral("r2"), ada->identityId(), bob->identityId(),
                                                     QStringLiteral("liked you"), before + 2),
                                        rouletteText(QStringLiteral("r1"), bob->identityId(), ada->identityId(),
                                                     QStringLiteral("hey there"), before + 1)});
    safespace::SafeSpaceChatScreen *screen = openScreen(*adaSide);
    // The chat opens asynchronously, so the weak pointer may still be empty at first. Waiting
    // until it also listens keeps the partner's messages from arriving too early.
    ASSERT_TRUE(waitFor([&] {
        const auto chat = pageChat.lock();
        return chat && chat->isLoaded() && chat->isListening();
    }));
    auto b = open(*bobSide);

    QPlainTextEdit *field = screen->composer()->textField();
    field->setFocus();
    // The outer spaces must be trimmed: Bob's side and the rows below expect the text without
    // them.
    field->setPlainText(QStringLiteral("  hello from the page  "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return withContent(*b, QStringLiteral("hello from the page")) != nullptr; }));
    EXPECT_TRUE(field->toPlainText().isEmpty());

    // Gives Bob's answer a later time than Ada's message, so that their order in the list is
    // settled.
    clock->advance(1000);
    exchange(*b, *b, QStringLiteral("hi ada")); // waits for Bob's own echo
    ASSERT_TRUE(waitFor([&] {
        return rowTexts(screen->messageList()) ==
               QStringList{"hey there", "liked you", "YOU MATCHED", "hello from the page", "hi ada"};
    })) << rowTexts(screen->messageList()).join(QLatin1Char('|')).toStdString();

    // A dialog that is not the page's own is open when the partner leaves.
    auto *dialog = new QWidget;
    startDetached(modals->show(dialog), QStringLiteral("test"));
    pushToUser(*ada, kSafespace, Json{{"type", "UNMATCH"}, {"partner_id", bob->uuid.toStdString()}});
    // Only the chat route may go. settle() then lets its closing transition finish before the
    // dialogs are counted.
    ASSERT_TRUE(waitFor([&] { return navigator->routeNames() == QStringList{"/safespace"}; }));
    settle();
    EXPECT_EQ(modals->openCount(), 1);
    // A page that closed by dismissing whatever was on top would have taken this dialog instead.
    EXPECT_EQ(modals->topDialog(), dialog);
}

} // namespace
} // namespace cv::chat::test
