// The private chat page of a pair that has matched: the "YOU MATCHED"
// divider sits below the newest roulette message, above the Safespace ones.

#include <QWidget>

#include "core/backend_server.h"
#include "core/backend_state.h"
#include "safespace_e2e.h"
#include "ui/chat/private_chat_controller.h"
#include "ui/chat/screen/private_chat_screen.h"
#include "ui/chatkit/screen/chat_screen_helper.h"

namespace cv::chat::test {
namespace {

using e2e::finish;
using e2e::waitFor;

// Opens the page on Ada's side after a roulette message and a mutual like, and reads its list as
// one string per row, so the divider's place can be compared with the texts around it. The
// roulette message reaches the server before the likes, which puts it above the divider. Bob's
// chat opens later and sends the Safespace message that must land below.
class PrivateChatMatchedScreen : public SafespaceE2eTest {
protected:
    void TearDown() override {
        // The page goes before the base fixture's services; deleting a null pointer does nothing
        // if no page was opened.
        delete screen.data();
        if (bobsChat) bobsChat->dispose();
        SafespaceE2eTest::TearDown();
    }
    QStringList rowKinds() const {
        QStringList out;
        for (const ui::ChatListRow &row : screen->helper()->list()->rows())
            out << (row.kind == ui::ChatRowKind::divider ? QStringLiteral("divider") : row.bubble.message.content);
        return out;
    }
    std::shared_ptr<PrivateChatController> openPrivate(SafespaceSide &s, const Identity &partner) {
        PrivateChatServices services = s.at->privateChatServices();
        services.safespace = s.safespace;
        services.safespaceInbox = s.inbox;
        auto chat = PrivateChatController::create(services, partner);
        // The match has to be there before the first send, or the text could leave as a roulette
        // message.
        EXPECT_TRUE(waitFor([&] { return chat->initialized() && chat->match().has_value(); }));
        return chat;
    }

    QPointer<PrivateChatScreen> screen;
    std::shared_ptr<PrivateChatController> bobsChat;
};

TEST_F(PrivateChatMatchedScreen, TheMatchedDividerSitsBetweenTheRouletteAndTheSafespaceMessages) {
    bob->sendText(adaForBob, QStringLiteral("roulette hello"));
    ASSERT_TRUE(waitFor([&] {
        const backend::Conversation *c = server->state().conversation(*bobForAda.id, *adaForBob.id);
        return c && c->messages.size() == 1;
    }));
    // The likes come a second after the message, so the two never share a timestamp.
    clock->advance(1000);
    likeEachOther();

    PrivateChatScreenPorts ports;
    ports.services = ada->privateChatServices();
    ports.services.safespace = adaSide->safespace;
    ports.services.safespaceInbox = adaSide->inbox;
    screen = new PrivateChatScreen(bobForAda, ports);
    screen->resize(1280, 720);
    screen->show();
    // The match and the rows are both awaited, because the match being known does not yet mean the
    // divider row is in the list.
    ASSERT_TRUE(waitFor([&] { return screen->controller()->match().has_value() && rowKinds().size() == 2; }));
    // No Safespace message yet: the divider closes the list.
    EXPECT_EQ(rowKinds(), (QStringList{"roulette hello", "divider"}));

    bobsChat = openPrivate(*bobSide, adaForBob);
    clock->advance(1000);
    ASSERT_TRUE(finish(bobsChat->sendMessage(QStringLiteral("safespace hello"))).handed());
    ASSERT_TRUE(waitFor([&] { return rowKinds().size() == 3; }));
    EXPECT_EQ(rowKinds(), (QStringList{"roulette hello", "divider", "safespace hello"}));
}

} // namespace
} // namespace cv::chat::test
