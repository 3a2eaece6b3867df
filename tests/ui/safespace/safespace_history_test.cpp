// The one writer of stored Safespace conversations: writers that overlap on
// one conversation lose nothing, and a tombstone is never undone.

#include "safespace_e2e.h"
#include "util/chat_markers.h"

#include <ctime>

namespace cv::chat::test {
namespace {

using e2e::finish;

SafeSpaceMessage message(const QString &id, const QString &content, qint64 atMs) {
    SafeSpaceMessage m;
    m.id = id;
    m.content = content;
    m.timestamp = DateTime::fromMs(atMs, true);
    return m;
}

SafeSpaceMessage tombstone(const QString &id, qint64 atMs) {
    SafeSpaceMessage m = message(id, QString(), atMs);
    m.deletedForAll = true;
    return m;
}

QCoro::Task<void> awaitAll(std::vector<QCoro::Task<QList<SafeSpaceMessage>>> tasks) {
    for (auto &task : tasks)
        co_await task;
}

TEST(SafespaceHistoryRule, ATombstoneWinsAndPlaceholdersNeverReplaceText) {
    struct Case {
        const char *name;
        SafeSpaceMessage known;
        SafeSpaceMessage incoming;
        QString content;
        bool deleted;
    };
    const std::vector<Case> cases = {
        {"newer text", message("1", "old", 1), message("1", "new", 1), "new", false},
        {"a late copy after a deletion", tombstone("1", 1), message("1", "back again", 1), "", true},
        {"a deletion", message("1", "text", 1), tombstone("1", 1), "", true},
        {"the own placeholder", message("1", "text", 1), message("1", ChatMarkers::kOwnUndecryptable, 1), "text",
         false},
        {"the partner's placeholder", message("1", "text", 1), message("1", ChatMarkers::kPartnerUndecryptable, 1),
         "text", false},
        {"an envelope-less copy", message("1", "text", 1), message("1", "", 1), "text", false},
        {"text over a placeholder", message("1", ChatMarkers::kPartnerUndecryptable, 1), message("1", "text", 1),
         "text", false},
    };
    for (const Case &c : cases) {
        const SafeSpaceMessage out = SafespaceHistory::reconcile(c.known, c.incoming);
        EXPECT_EQ(out.content, c.content) << c.name;
        EXPECT_EQ(out.deletedForAll, c.deleted) << c.name;
    }
}

TEST(SafespaceHistoryRule, SortsByInstantNotByText) {
    // West of UTC the local text of the later instant reads as the earlier day.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/Los_Angeles");
    tzset();
    QList<SafeSpaceMessage> list = {message("early", "a", 1'000), message("late", "b", 5'000)};
    list[1].timestamp = list[1].timestamp.toLocal();
    list.append(message("middle", "c", 3'000));
    ASSERT_LT(list[1].timestamp.toIso8601(), list[2].timestamp.toIso8601()) << "the texts sort the other way";
    SafespaceHistory::sortNewestFirst(list);
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    EXPECT_EQ(list[0].id, "late");
    EXPECT_EQ(list[1].id, "middle");
    EXPECT_EQ(list[2].id, "early");
}

class SafespaceHistoryE2e : public SafespaceE2eTest {};

TEST_F(SafespaceHistoryE2e, OverlappingWritersOfOneConversationLoseNothing) {
    SafespaceHistory &history = adaSide->inbox->history();
    const QString partner = bob->uuid;
    finish(history.merge(partner, {message("old", "stored before", 1'000), message("temp", "pending", 1'500),
                                   message("gone", "to be deleted", 1'200)}));

    // All start in the same turn, as the inbox, an open chat and the private
    // chat would: each reads, changes and writes the whole list.
    std::vector<QCoro::Task<QList<SafeSpaceMessage>>> writers;
    for (int i = 0; i < 8; ++i)
        writers.push_back(history.merge(partner, {message(QStringLiteral("in%1").arg(i), "inbox", 2'000 + i)}));
    writers.push_back(history.merge(partner, {message("chat1", "chat", 3'000), message("old", "stored before", 1'000)},
                                    {QStringLiteral("temp")}));
    writers.push_back(history.merge(partner, {tombstone("gone", 1'200)}));
    writers.push_back(history.merge(partner, {message("gone", "to be deleted", 1'200)})); // a list loaded earlier
    finish(awaitAll(std::move(writers)));

    const QList<SafeSpaceMessage> list = finish(history.load(partner));
    QStringList ids;
    for (const SafeSpaceMessage &m : list)
        ids << m.id;
    EXPECT_EQ(ids, (QStringList{"chat1", "in7", "in6", "in5", "in4", "in3", "in2", "in1", "in0", "gone", "old"}));
    EXPECT_TRUE(list[ids.indexOf("gone")].deletedForAll) << "the tombstone stays";
}

} // namespace
} // namespace cv::chat::test
