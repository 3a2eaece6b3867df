// The chat list page scrolls with the kit's slim bar, out of sight at rest.

#include <QScrollArea>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "support/fake_time.h"
#include "ui/chat/list_screen/chat_list_screen.h"
#include "ui/chat/list_screen/chat_list_source.h"
#include "ui/kit/slim_scroll_bar.h"

namespace cv::chat {
namespace {

// A list that holds what it is given and never talks to a server.
class FixedChatList final : public ChatListSource {
public:
    // The identity's id is the recipient that partners() writes into its messages, so they count
    // as received by this user.
    explicit FixedChatList(QList<ChatPartner> chats) : _chats(std::move(chats)) {
        Identity me;
        me.id = QStringLiteral("me");
        me.nickname = QStringLiteral("Nova");
        _me = me;
    }
    const QList<ChatPartner> &chats() const override { return _chats; }
    bool isLoading() const override { return false; }
    const QMap<QString, QString> &previews() const override { return _previews; }
    const std::optional<Identity> &identity() const override { return _me; }
    // Both coroutines finish without changing anything, so the chats stay as they were handed in,
    // whatever the page asks for.
    QCoro::Task<void> bind(Identity) override { co_return; }
    QCoro::Task<void> deleteChat(QString) override { co_return; }

private:
    QList<ChatPartner> _chats;
    QMap<QString, QString> _previews;
    std::optional<Identity> _me;
};

// Ids and nicknames are numbered from 0, so no two entries share a partner id or a message id.
QList<ChatPartner> partners(int count) {
    QList<ChatPartner> chats;
    for (int i = 0; i < count; ++i) {
        ChatPartner entry;
        entry.partner.id = QStringLiteral("p%1").arg(i);
        entry.partner.nickname = QStringLiteral("Partner %1").arg(i);
        entry.lastMessage.id = QStringLiteral("m%1").arg(i);
        entry.lastMessage.senderId = *entry.partner.id;
        entry.lastMessage.recipientId = QStringLiteral("me");
        entry.lastMessage.messageType = QStringLiteral("TEXT");
        entry.lastMessage.content = QStringLiteral("hello");
        // One minute further back for each entry: entry 0 is from now, entry 19 from 19 minutes
        // ago, so the list runs from newest to oldest.
        entry.lastMessage.timestamp = DateTime::fromMs(Clock::instance().nowMs() - i * 60'000, true);
        chats << entry;
    }
    return chats;
}

TEST(ChatListScrollBar, TheKitsBarShowsOnlyWhileTheListIsScrolled) {
    // Declared first, so it is in place before partners() reads the clock and outlives the screen.
    cv::test::FakeTime time;
    ChatListScreenPorts ports;
    ports.list = std::make_shared<FixedChatList>(partners(20));
    ChatListScreen screen(std::move(ports));
    screen.resize(1280, 720);
    screen.show();
    time.advance(1500);
    auto *list = screen.findChild<QScrollArea *>(QStringLiteral("chatList"));
    ASSERT_NE(list, nullptr);
    // The cast gives null for a bar of another class, which is how a platform bar would be
    // noticed.
    auto *bar = qobject_cast<ui::SlimScrollBar *>(list->verticalScrollBar());
    ASSERT_NE(bar, nullptr) << "the list scrolls with the kit's bar, not the platform's";
    // With a maximum of 0 the list would fit the window, and the wheel below could not move it.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->opacity(), 0.0);

    QWidget *viewport = list->viewport();
    // An angle delta of -120 is one wheel notch downwards, which must raise the bar's value.
    QWheelEvent wheel(QPointF(100, 100), viewport->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    EXPECT_GT(bar->value(), 0);
    // The 50 ms on top of the fade keep the check clear of its last frame. The second wait covers
    // the rest and the fade out in the same way.
    time.advance(ui::SlimScrollBar::kFadeMs + 50);
    EXPECT_EQ(bar->opacity(), 1.0);
    time.advance(ui::SlimScrollBar::kRestMs + ui::SlimScrollBar::kFadeMs + 50);
    EXPECT_EQ(bar->opacity(), 0.0);
}

} // namespace
} // namespace cv::chat
