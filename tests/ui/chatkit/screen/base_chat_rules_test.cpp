// The rules of the chats on the base chat controller, as the message list
// and its helper ask them: paging (near the oldest row, and page after page
// for a jump to a quote) and which messages can be sent again.

#include <gtest/gtest.h>

#include <memory>

#include "chat_rows.h"
#include "support/task_runner.h"
#include "ui/chatkit/engine/base_chat_controller.h"
#include "ui/chatkit/screen/base_chat_rules.h"

namespace cv::ui {
namespace {

using cv::test::chatMessage;

const QString kMe = QStringLiteral("me");
const QString kPartner = QStringLiteral("partner");

// Messages "<prefix>0" (the newest) to "<prefix><count - 1>", newest first.
QList<ChatMessage> conversation(const QString &prefix, int count, qint64 newestMs) {
    QList<ChatMessage> list;
    for (int i = 0; i < count; ++i) {
        ChatMessage message = chatMessage(prefix + QString::number(i), QStringLiteral("text"), i % 2 == 0);
        message.timestamp = DateTime::fromMs(newestMs - i * 60'000, true);
        list << message;
    }
    return list;
}

// A conversation held in memory, without a server: nothing is saved and no
// receipt is sent. `beside` is paged together with messages(), as the
// private chat pages its Safespace conversation with the roulette one.
class HeldChat final : public chat::BaseChatController {
public:
    template <typename T, typename... Args> friend std::shared_ptr<T> cv::chat::makeController(Args &&...args);

    QString myId() const override { return kMe; }
    std::optional<QString> partnerIdentityId() const override { return partner; }
    std::optional<QString> partnerUserUuid() const override { return partner; }
    void sendReadReceipt() override {}

    void hold(QList<ChatMessage> roulette, QList<ChatMessage> side) {
        setMessages(std::move(roulette));
        _paged = side + messages();
        sortNewestFirst(_paged);
        _besideHeld = !side.isEmpty();
    }

    std::optional<QString> partner = kPartner;

protected:
    void subscribeToChannels() override {}
    void persistConversation() override {}
    const QList<ChatMessage> &pagedMessages() const override { return _besideHeld ? _paged : messages(); }

private:
    HeldChat() : BaseChatController(chat::ChatServices{}) {}

    QList<ChatMessage> _paged;
    bool _besideHeld = false;
};

TEST(BaseChatRules, PagingAsTheListAsksIt) {
    // canLoadMore is true exactly while older held messages are not shown:
    // never without a partner, once disposed or with the controller gone,
    // and counted over the conversation the controller pages, not messages().
    struct Case {
        const char *name;
        int held;     // messages()
        int beside;   // paged with them, older
        bool partner; // a partner is named
        int loads;    // rules.loadMore()
        int arrivals; // new messages of the partner afterwards
        enum { Open, Disposed, Gone } end;
        bool canLoadMore;
        bool oldestShown;
    };
    const Case cases[] = {
        {"nothing held", 0, 0, true, 0, 0, Case::Open, false, false},
        {"one page held: the history is exhausted", 20, 0, true, 0, 0, Case::Open, false, true},
        {"more than a page", 45, 0, true, 0, 0, Case::Open, true, false},
        {"one more page shown", 45, 0, true, 1, 0, Case::Open, true, false},
        {"every page shown", 45, 0, true, 2, 0, Case::Open, false, true},
        {"a load past the end", 45, 0, true, 3, 0, Case::Open, false, true},
        {"new messages keep the oldest shown one", 45, 0, true, 2, 3, Case::Open, false, true},
        {"a new message on the first page", 21, 0, true, 0, 1, Case::Open, true, false},
        {"messages held but no partner", 45, 0, false, 0, 0, Case::Open, false, false},
        {"the paged conversation is wider than messages()", 15, 10, true, 0, 0, Case::Open, true, false},
        {"both conversations paged through", 15, 10, true, 1, 0, Case::Open, false, true},
        {"disposed", 45, 0, true, 0, 0, Case::Disposed, false, false},
        {"the controller gone", 45, 0, true, 0, 0, Case::Gone, false, false},
    };
    const qint64 newest = DateTime::now().ms();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto chat = chat::makeController<HeldChat>();
        if (!c.partner) chat->partner.reset();
        // The side conversation is older than all of messages().
        chat->hold(conversation(QStringLiteral("r"), c.held, newest),
                   conversation(QStringLiteral("s"), c.beside, newest - c.held * 60'000));
        const ChatRules rules = baseChatRules(chat);
        for (int i = 0; i < c.loads; ++i)
            rules.loadMore();
        const QList<ChatMessage> shownBefore = chat->visibleMessages();
        for (int i = 0; i < c.arrivals; ++i) {
            ChatMessage message = chatMessage(QStringLiteral("new%1").arg(i), QStringLiteral("hi"));
            message.timestamp = DateTime::fromMs(newest + (i + 1) * 60'000, true);
            cv::test::runTask(chat->handleMessageFrame(message.toJson()));
        }
        const QString oldest =
            c.beside > 0 ? QStringLiteral("s%1").arg(c.beside - 1) : QStringLiteral("r%1").arg(c.held - 1);
        if (c.end == Case::Disposed) chat->dispose();
        if (c.end == Case::Gone) chat.reset();

        EXPECT_EQ(rules.canLoadMore(), c.canLoadMore);
        EXPECT_EQ(rules.isLoaded(oldest), c.oldestShown);
        if (c.held > 0) {
            EXPECT_EQ(rules.isLoaded(QStringLiteral("r0")), c.end != Case::Gone) << "the newest";
        }
        if (c.arrivals > 0) {
            EXPECT_TRUE(rules.isLoaded(QStringLiteral("new%1").arg(c.arrivals - 1))) << "the newest arrival";
            EXPECT_TRUE(rules.isLoaded(shownBefore.last().id)) << "what was shown before stays";
        }
        // Paging on as a jump to a quote does reaches the oldest message only
        // in an open chat with a partner.
        if (chat) {
            for (int page = 0; page < 10 && rules.canLoadMore(); ++page)
                rules.loadMore();
            EXPECT_EQ(rules.isLoaded(oldest), c.end == Case::Open && c.partner && c.held + c.beside > 0);
        }
    }
}

TEST(BaseChatRules, OnlyWhatRetryCanDeliverOffersARetry) {
    struct Case {
        const char *name;
        bool mine;
        SendStatus status;
        const char *type;
        bool inConversation; // in messages(), where retrySend looks
        bool canRetry;
    };
    const Case cases[] = {
        {"own failed text", true, SendStatus::failed, "TEXT", true, true},
        {"own failed image: its file is gone", true, SendStatus::failed, "IMAGE", true, false},
        {"own failed voice message", true, SendStatus::failed, "VOICE", true, false},
        {"own text still sending", true, SendStatus::sending, "TEXT", true, false},
        {"own text sent", true, SendStatus::sent, "TEXT", true, false},
        {"the partner's text", false, SendStatus::failed, "TEXT", true, false},
        {"a failed text shown beside the conversation", true, SendStatus::failed, "TEXT", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto chat = chat::makeController<HeldChat>();
        ChatMessage message =
            chatMessage(QStringLiteral("m1"), QStringLiteral("hello"), c.mine, QString::fromLatin1(c.type));
        message.sendStatus = c.status;
        chat->hold(c.inConversation ? QList<ChatMessage>{message} : QList<ChatMessage>{},
                   c.inConversation ? QList<ChatMessage>{} : QList<ChatMessage>{message});
        const ChatRules rules = baseChatRules(chat);
        EXPECT_EQ(rules.canRetry(message), c.canRetry);
        chat.reset();
        EXPECT_FALSE(rules.canRetry(message)) << "the controller gone";
    }
}

} // namespace
} // namespace cv::ui
