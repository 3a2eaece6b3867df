/*
 * Builds small lists on the mixin and puts them through prepending, replacing, removing, echo
 * merging, insertion by time and marking as read. After a change the tests compare the order of
 * the ids, newest first, and mostly look ids up again, because a wrong position in the index would
 * not show in the order itself. Two item types are used: one without a time, whose echo stays in
 * the slot it replaces, and one with a timestamp, whose echo is placed by it.
 */
#include <gtest/gtest.h>

#include "ui/chatkit/engine/message_list_mixin.h"

namespace cv::chat {
namespace {

struct Item {
    QString id;
    QString text;
};

// Counts the calls of the change hook, so a test can tell an update that did something from one
// that found nothing, and opens the index for reading.
class List final : public MessageListMixin<Item> {
public:
    int changes = 0;
    using MessageListMixin::indexById;

protected:
    void onMessagesChanged() override { ++changes; }
};

QStringList ids(const List &list) {
    QStringList out;
    for (const Item &item : list.messages())
        out << item.id;
    return out;
}

// The index maps exactly the ids in the list to their positions.
void expectIndexInStep(const List &list) {
    // Equal sizes catch an old id left behind in the index; the lookups below would only notice a
    // missing id or a wrong position. This relies on the ids in the list being unique.
    EXPECT_EQ(list.indexById().size(), list.messages().size());
    for (int i = 0; i < list.messages().size(); ++i)
        EXPECT_EQ(list.messageIndexById(list.messages()[i].id), i);
}

TEST(MessageListMixin, PrependReplaceRemoveKeepTheIndexInStep) {
    List list;
    for (const char *id : {"A", "B", "C"})
        list.prependMessage({id, {}});
    EXPECT_EQ(ids(list), (QStringList{"C", "B", "A"}));
    expectIndexInStep(list);

    // The replacement brings a new id, so the key B has to leave the index while B2 takes its
    // position 1.
    list.replaceMessage(1, {"B2", {}});
    EXPECT_EQ(list.messageIndexById("B"), -1);
    EXPECT_EQ(list.messageIndexById("B2"), 1);
    expectIndexInStep(list);

    const int before = list.changes;
    EXPECT_FALSE(list.removeMessageById("missing"));
    EXPECT_EQ(list.changes, before) << "no change, no hook";
    // C sits at position 0, so removing it moves B2 from 1 to 0 and A from 2 to 1; the index must
    // follow for both.
    EXPECT_TRUE(list.removeMessageById("C"));
    EXPECT_EQ(ids(list), (QStringList{"B2", "A"}));
    expectIndexInStep(list);
}

TEST(MessageListMixin, EchoReplacesTheOldestPendingAndKeepsOtherPositions) {
    struct Case {
        const char *name;
        QStringList pending; // which ids pass the echo test
        QString replaced;    // the id that the echo took, empty for none
    };
    const Case cases[] = {
        {"one pending", {"t2"}, "t2"},
        {"several pending: the oldest", {"t1", "t3"}, "t1"},
        {"none pending", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        List list;
        // Prepending in this order gives t3, t2, s1, t1, so the oldest pending item is the match
        // with the highest position: with t1 and t3 pending, t1 at position 3 is taken.
        for (const char *id : {"t1", "s1", "t2", "t3"})
            list.prependMessage({id, "local"});
        const auto merged = list.replaceTemporaryEcho(
            {"server", "ciphertext"},
            [](const Item &pending, const Item &echo) {
                // The merged item takes the server's id but the text typed locally, since the echo
                // carries only ciphertext.
                return Item{echo.id, pending.text};
            },
            [&c](const Item &item) { return c.pending.contains(item.id); });
        EXPECT_EQ(merged.has_value(), !c.replaced.isEmpty());
        if (c.replaced.isEmpty()) {
            EXPECT_EQ(ids(list), (QStringList{"t3", "t2", "s1", "t1"}));
            continue;
        }
        QStringList expected{"t3", "t2", "s1", "t1"};
        expected.replace(expected.indexOf(c.replaced), "server");
        EXPECT_EQ(ids(list), expected);
        EXPECT_EQ(list.messageById("server")->text, "local") << "keeps the local plaintext";
        expectIndexInStep(list);
    }
}

// Messages with a time: one that arrives late (a slow decryption, a catch-up
// after a reconnect) or an echo carrying the server's later time takes its
// place by time, never above newer ones.
struct Timed {
    QString id;
    qint64 timestamp = 0;
};

class TimedList final : public MessageListMixin<Timed> {};

QStringList ids(const TimedList &list) {
    QStringList out;
    for (const Timed &item : list.messages())
        out << item.id;
    return out;
}

TEST(MessageListMixin, LateMessagesAndEchoesTakeTheirPlaceByTime) {
    struct Case {
        const char *name;
        Timed arriving;
        QStringList expected;
    };
    const Case inserts[] = {
        {"the newest goes in front", {"n", 50}, {"n", "c", "b", "a"}},
        {"a late one goes between", {"l", 25}, {"c", "l", "b", "a"}},
        {"the oldest goes last", {"o", 5}, {"c", "b", "a", "o"}},
        {"an equal time goes in front of its equal", {"e", 20}, {"c", "e", "b", "a"}},
    };
    for (const Case &c : inserts) {
        SCOPED_TRACE(c.name);
        TimedList list;
        for (const Timed &item : {Timed{"a", 10}, Timed{"b", 20}, Timed{"c", 30}})
            list.prependMessage(item);
        // With times 30, 20, 10 in the list, 25 lands at position 1, and 20 also lands at 1, in
        // front of the item with the same time.
        list.insertByTime(c.arriving);
        EXPECT_EQ(ids(list), c.expected);
        for (int i = 0; i < list.messages().size(); ++i)
            EXPECT_EQ(list.messageIndexById(list.messages()[i].id), i);
    }

    // A pending send (local time 15) echoed with the server's time 40 moves
    // above the message that arrived at 30 while it was pending.
    TimedList list;
    for (const Timed &item : {Timed{"a", 10}, Timed{"t", 15}, Timed{"c", 30}})
        list.prependMessage(item);
    // The list is c 30, t 15, a 10. Replacing t in its slot would leave time 40 below 30, so s
    // moves to position 0, c slips to 1 and a stays at 2.
    list.replaceTemporaryEcho(
        {"s", 40}, [](const Timed &, const Timed &echo) { return echo; },
        [](const Timed &item) { return item.id == "t"; });
    EXPECT_EQ(ids(list), (QStringList{"s", "c", "a"}));
    EXPECT_EQ(list.messageIndexById("s"), 0);
    EXPECT_EQ(list.messageIndexById("a"), 2);
}

TEST(MessageListMixin, MarkReadWhereReplacesEachMatch) {
    List list;
    for (const char *id : {"A", "B", "C"})
        list.prependMessage({id, {}});
    // Drops whatever the prepends counted, so the numbers below come from the marking alone.
    list.changes = 0;
    auto mark = [](const Item &item) { return Item{item.id, "read"}; };
    EXPECT_FALSE(list.markReadWhere(mark, [](const Item &) { return false; }));
    EXPECT_EQ(list.changes, 0);
    EXPECT_TRUE(list.markReadWhere(mark, [](const Item &item) { return item.id != "B"; }));
    // A and C match and B does not: the hook runs once for each replaced item, not once for the
    // whole call.
    EXPECT_EQ(list.changes, 2);
    EXPECT_EQ(list.messageById("A")->text, "read");
    EXPECT_TRUE(list.messageById("B")->text.isEmpty());
}

} // namespace
} // namespace cv::chat
