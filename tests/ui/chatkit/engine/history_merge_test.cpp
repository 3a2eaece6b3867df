/*
 * Checks how a finished history load is merged into a list that may have changed while the load
 * ran. The merge takes the list held at the start, the loaded one and the one held now; the
 * difference between the first and the last shows what happened meanwhile, and that wins over the
 * load. The result is newest first, by the same order that orderNewestFirst is tested for alone.
 * The worker variant is held to the answer of the direct merge, and stored sends are checked for
 * their status after a restart.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/task_runner.h"
#include "ui/chatkit/engine/base_chat_controller.h"
#include "ui/chatkit/engine/history_merge.h"
#include "util/chat_markers.h"

namespace cv::chat {
namespace {

// A higher minute means a newer message, counted from a fixed start so that runs do not depend on
// the real time. The LL makes the product 64-bit. The sender is the partner even in cases that
// speak of an own send, so those rest on id, text and status.
ChatMessage message(const QString &id, const QString &content, int minute, SendStatus status = SendStatus::sent) {
    ChatMessage m;
    m.id = id;
    m.senderId = QStringLiteral("partner");
    m.content = content;
    m.timestamp = DateTime::fromMs(1'780'000'000'000 + minute * 60'000LL, true);
    m.sendStatus = status;
    return m;
}

// Keeps list order, id and text; a difference in status or time alone does not show here.
QStringList summary(const QList<ChatMessage> &messages) {
    QStringList out;
    for (const ChatMessage &m : messages)
        out << m.id + QLatin1Char('=') + m.content;
    return out;
}

TEST(HistoryMerge, WhatHappensDuringALoadSurvivesIt) {
    const QString lock = ChatMarkers::kOwnUndecryptable;
    struct Case {
        const char *name;
        // The list held when the load began, what the load brought, and the list held when it
        // finished.
        QList<ChatMessage> before;
        QList<ChatMessage> loaded;
        QList<ChatMessage> now;
        QStringList expected; // newest first
    };
    // An id in before but not in now was removed meanwhile, so its loaded copy is dropped: that is
    // how the pending 1790000000000 leaves no ghost once its echo "s" has taken its place. An id
    // in now but not in before arrived meanwhile and stays. Real text beats a placeholder from
    // either side. In the last case x, y and w share minute 1 and keep the loaded order, and the
    // first z wins over "z again".
    const Case cases[] = {
        {"the load brings older messages",
         {message("b", "two", 2)},
         {message("a", "one", 1), message("b", "two", 2)},
         {message("b", "two", 2)},
         {"b=two", "a=one"}},
        {"a frame that arrived during the load stays",
         {message("a", "one", 1)},
         {message("a", "one", 1)},
         {message("c", "three", 3), message("a", "one", 1)},
         {"c=three", "a=one"}},
        {"an own send made during the load stays",
         {},
         {message("a", "one", 1)},
         {message("1790000000000", "typed", 5, SendStatus::sending)},
         {"1790000000000=typed", "a=one"}},
        {"an echo during the load replaced the pending copy: no ghost of it",
         {message("1790000000000", "typed", 5, SendStatus::sending)},
         {message("1790000000000", "typed", 5, SendStatus::sending), message("s", lock, 5)},
         {message("s", "typed", 5)},
         {"s=typed"}},
        {"an edit during the load beats the loaded text",
         {message("a", "one", 1)},
         {message("a", "one", 1)},
         {message("a", "one, edited", 1)},
         {"a=one, edited"}},
        {"a placeholder from the load never replaces text",
         {message("a", "one", 1)},
         {message("a", lock, 1)},
         {message("a", "one", 1)},
         {"a=one"}},
        {"a placeholder that arrived during the load gives way to loaded text",
         {},
         {message("a", "one", 1)},
         {message("a", ChatMarkers::kPartnerUndecryptable, 1)},
         {"a=one"}},
        {"a message removed during the load stays removed",
         {message("a", "one", 1), message("b", "two", 2)},
         {message("a", "one", 1), message("b", "two", 2)},
         {message("b", "two", 2)},
         {"b=two"}},
        {"messages the load adds out of order land in their place",
         {message("c", "three", 3), message("a", "one", 1)},
         {message("c", "three", 3), message("a", "one", 1), message("d", "four", 4), message("b", "two", 2)},
         {message("c", "three", 3), message("a", "one", 1)},
         {"d=four", "c=three", "b=two", "a=one"}},
        {"equal times keep the loaded order, an id loaded twice counts once",
         {message("x", "x", 1)},
         {message("z", "z", 2), message("x", "x", 1), message("y", "y", 1), message("z", "z again", 2),
          message("w", "w", 1)},
         {message("x", "x", 1)},
         {"z=z", "x=x", "y=y", "w=w"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summary(mergeLoadedHistory(c.before, c.loaded, c.now)), c.expected);
    }
}

// The list that did not change during the load is the very same list object
// before and after it: merged exactly as an equal copy would be.
TEST(HistoryMerge, AListUnchangedDuringTheLoadMergesAsAnEqualCopy) {
    const QString lock = ChatMarkers::kOwnUndecryptable;
    // Each message tests one rule against the loaded list: d is new and goes to the front, c keeps
    // its text against a loaded placeholder, b trades its placeholder for loaded text, and a takes
    // the loaded edit because its text did not change during the load.
    const QList<ChatMessage> shared = {message("c", "three", 3), message("b", lock, 2), message("a", "one", 1)};
    const QList<ChatMessage> loaded = {message("d", "four", 4), message("c", lock, 3), message("b", "two", 2),
                                       message("a", "one, edited", 1)};
    QList<ChatMessage> copy = shared;
    // QList shares its data between copies until one is written to, so without the detach both
    // merges below would get the same buffer. The assertion makes sure they do not.
    copy.detach();
    ASSERT_NE(copy.constData(), shared.constData());
    const QStringList expected = {"d=four", "c=three", "b=two", "a=one, edited"};
    EXPECT_EQ(summary(mergeLoadedHistory(shared, loaded, shared)), expected);
    EXPECT_EQ(summary(mergeLoadedHistory(shared, loaded, copy)), expected);
}

// Whatever the shape of the list, the order is that of a stable sort.
TEST(HistoryMerge, OrderNewestFirstIsAStableSort) {
    struct Case {
        const char *name;
        QList<int> minutes; // the messages' times, in list order
    };
    const Case cases[] = {
        {"empty", {}},
        {"one", {1}},
        {"already in order", {5, 4, 4, 2, 1}},
        {"oldest first", {1, 2, 3, 4}},
        {"a tail out of order", {9, 7, 5, 5, 3, 8, 5, 1, 10}},
        {"equal times everywhere", {2, 2, 2, 2, 2}},
        {"a tail of equal times", {6, 4, 4, 4, 4, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<ChatMessage> list;
        // The position serves as the id, so messages with equal times can be told apart. For {9,
        // 7, 5, 5, 3, 8, 5, 1, 10} the ids must come out as 8, 0, 5, 1, 2, 3, 6, 4, 7: the three
        // fives, 2, 3 and 6, keep their order.
        for (qsizetype i = 0; i < c.minutes.size(); ++i)
            list.append(message(QString::number(i), QString(), c.minutes[i]));
        QList<ChatMessage> expected = list;
        // The comparison is strict, so equal times count as neither before nor after each other
        // and the stable sort leaves them in list order.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const ChatMessage &a, const ChatMessage &b) { return a.timestamp > b.timestamp; });
        orderNewestFirst(list);
        EXPECT_EQ(summary(list), summary(expected));
    }
}

// A send still marked as sending in the store has nothing left to finish it after a restart, so it
// becomes failed; failed and sent messages keep their status.
TEST(HistoryMerge, SendsInterruptedByARestartReadBackAsFailed) {
    const QList<ChatMessage> stored = {message("1790000000001", "typed", 3, SendStatus::sending),
                                       message("x", "failed before", 2, SendStatus::failed),
                                       message("y", "delivered", 1, SendStatus::sent)};
    const QList<ChatMessage> loaded = BaseChatController::failInterruptedSends(stored);
    EXPECT_EQ(loaded[0].sendStatus, SendStatus::failed);
    EXPECT_EQ(loaded[1].sendStatus, SendStatus::failed);
    EXPECT_EQ(loaded[2].sendStatus, SendStatus::sent);
}

// The merge a long conversation's load hands to a worker answers what the
// merge on the UI thread answers, message for message.
TEST(HistoryMerge, OnAWorkerTheMergeAnswersTheSameList) {
    // Builds the list newest first, with the minute in the id: conversation(3, 0, ...) gives m2,
    // m1, m0. Lists of different length that start at the same minute therefore share ids.
    const auto conversation = [](int count, int firstMinute, const QString &text) {
        QList<ChatMessage> out;
        for (int i = count - 1; i >= 0; --i)
            out << message(QStringLiteral("m%1").arg(firstMinute + i), text, firstMinute + i);
        return out;
    };
    const QList<ChatMessage> large = conversation(5000, 0, QStringLiteral("stored"));
    QList<ChatMessage> largeChanged = large;
    // One change of each kind. The new message at minute 6000 is later than the last loaded one,
    // m5999. After it is prepended, index 10 is m4990, which gets edited, and index 20 is m4980,
    // which is removed although both before and loaded contain it.
    largeChanged.prepend(message(QStringLiteral("new"), QStringLiteral("arrived"), 6000));
    largeChanged[10] = largeChanged[10].copyWith({.content = QStringLiteral("edited")});
    largeChanged.removeAt(20);
    struct Case {
        const char *name;
        QList<ChatMessage> before;
        QList<ChatMessage> loaded;
        QList<ChatMessage> now;
    };
    // The 6000 loaded messages cover the 5000 held ones and add m5000 to m5999, so the large cases
    // both add messages and settle differing texts.
    const Case cases[] = {
        {"all empty", {}, {}, {}},
        {"nothing held, a short load", {}, conversation(3, 0, QStringLiteral("x")), {}},
        {"a short load into a changed list",
         {message("a", "one", 1)},
         {message("b", "two", 2), message("a", ChatMarkers::kOwnUndecryptable, 1)},
         {message("c", "three", 3), message("a", "one", 1)}},
        {"a large list, unchanged during the load", large, conversation(6000, 0, QStringLiteral("loaded")), large},
        {"a large list that changed during the load", large, conversation(6000, 0, QStringLiteral("loaded")),
         largeChanged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The direct merge is the reference; the cases above check its rules, so only agreement
        // matters here.
        const QList<ChatMessage> here = mergeLoadedHistory(c.before, c.loaded, c.now);
        const QList<ChatMessage> there = test::runTask(mergeLoadedHistoryOnWorker(c.before, c.loaded, c.now));
        // The loop indexes both lists by the size of one, so a difference in length has to stop
        // the test first.
        ASSERT_EQ(there.size(), here.size());
        for (qsizetype i = 0; i < here.size(); ++i) {
            // Id and text come before sameState because their failures print both values, while
            // sameState can only report false. The index tells where the lists part.
            ASSERT_EQ(there[i].id, here[i].id) << i;
            ASSERT_EQ(there[i].content, here[i].content) << i;
            ASSERT_TRUE(sameState(there[i], here[i])) << i;
        }
    }
}

} // namespace
} // namespace cv::chat
