// Quitting right after a message arrived: the application's quit request is
// held until the message is stored and archived, and the next start reads it.
// The quit is asked for from inside the running event loop, as the tray, the
// window or a termination signal ask for it; once the loop has ended nothing
// more of that run may happen, so what the server holds is read at once.

#include <functional>

#include "app/quit_after_saves.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/live/web_socket_service.h"
#include "domain/models/device_id_source.h"
#include "support/e2e/chat_e2e.h"
#include "ui/chat/chat_list_controller.h"
#include "ui/chat/private_chat_controller.h"

namespace cv {
namespace {

using chat::ChatListController;
using chat::PrivateChatController;
using e2e::ChatInstallation;
using e2e::finish;
using e2e::runUntilQuitWhen;
using e2e::waitFor;

class QuitSavesE2e : public e2e::ChatE2eTest {
protected:
    void SetUp() override {
        ChatE2eTest::SetUp();
        ada = &addClient(QStringLiteral("ada"));
        bob = &addClient(QStringLiteral("bob"));
        std::tie(bobForAda, adaForBob) = pair(*ada, *bob);
        QuitAfterSaves::install();
        // The list reads the envelope of the device the process runs as.
        DeviceIdSource::install([device = bob->deviceId()] { return std::optional<QString>(device); });
    }
    void TearDown() override {
        DeviceIdSource::install({});
        ChatE2eTest::TearDown();
    }

    bool archivedOnServer(const QString &messageId) const {
        return server->state().archive.dump().find("\"" + messageId.toStdString() + "\"") != std::string::npos;
    }

    static std::optional<ChatMessage> storedMessage(ChatInstallation &at, const QString &partnerId,
                                                    const QString &messageId) {
        const auto history = finish(at.chats->loadPersistedHistory(partnerId));
        if (!history) return std::nullopt;
        for (const ChatMessage &message : *history)
            if (message.id == messageId) return message;
        return std::nullopt;
    }

    ChatInstallation *ada = nullptr;
    ChatInstallation *bob = nullptr;
    Identity bobForAda;
    Identity adaForBob;
};

TEST_F(QuitSavesE2e, AMessageThatArrivedRightBeforeQuittingIsStoredAndArchived) {
    enum class Open { privateChat, onlyTheChatList };
    struct Case {
        const char *name;
        Open open;
    };
    const Case cases[] = {
        {"no chat is open: the chat list decrypts it", Open::onlyTheChatList},
        {"the chat with the sender is open", Open::privateChat},
    };
    int round = 0;
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const QString text = QStringLiteral("just before quitting %1").arg(++round);
        std::shared_ptr<PrivateChatController> chat;
        std::shared_ptr<ChatListController> list;
        if (tc.open == Open::privateChat) {
            chat = PrivateChatController::create(bob->privateChatServices(), adaForBob);
            ASSERT_TRUE(waitFor([&] { return chat->initialized(); }));
        } else {
            list = std::make_shared<ChatListController>(chat::ChatListServices{.chats = bob->chats,
                                                                               .live = bob->live,
                                                                               .encryption = bob->encryption,
                                                                               .archive = bob->archive,
                                                                               .notifications = nullptr});
            finish(list->bind(bob->identity()));
        }
        bob->awaitSubscriptions();

        clock->advance(1000);
        ada->sendText(bobForAda, text);
        QString messageId;
        const auto arrived = [&] {
            if (chat) {
                for (const ChatMessage &message : chat->messages())
                    if (message.content == text) messageId = message.id;
            } else if (list->previews().value(ada->identityId()) == text) {
                messageId = list->chats()[0].lastMessage.id;
            }
            return !messageId.isEmpty();
        };
        ASSERT_EQ(runUntilQuitWhen(arrived), 0);
        EXPECT_TRUE(archivedOnServer(messageId)) << "archived before the event loop ended";

        // The end of the run: the screens go, then the program.
        if (chat) chat->dispose();
        chat.reset();
        list.reset();
        bob->restart();
        const std::optional<ChatMessage> stored = storedMessage(*bob, ada->identityId(), messageId);
        ASSERT_TRUE(stored.has_value()) << "stored before the event loop ended";
        EXPECT_EQ(stored->content, text);
        bob->connectLive();
    }
}

} // namespace
} // namespace cv
