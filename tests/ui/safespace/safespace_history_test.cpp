// The one writer of stored Safespace conversations: writers that overlap on
// one conversation lose nothing, and a tombstone is never undone.

#include "data/services/crypto/aes_gcm.h"
#include "data/services/history/message_store.h"
#include "data/services/history/message_store_files.h"
#include "safespace_e2e.h"
#include "ui/safespace/safespace_list_merge.h"
#include "util/chat_markers.h"

#include <QFile>
#include <QTemporaryDir>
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

// Has no text as well as the flag, which is the form reconcile() is expected to return for a
// deleted message.
SafeSpaceMessage tombstone(const QString &id, qint64 atMs) {
    SafeSpaceMessage m = message(id, QString(), atMs);
    m.deletedForAll = true;
    return m;
}

SafeSpaceMessage edited(const QString &id, const QString &content, qint64 atMs, qint64 editedAtMs) {
    SafeSpaceMessage m = message(id, content, atMs);
    m.editedAt = DateTime::fromMs(editedAtMs, true);
    return m;
}

// Takes the tasks by value so that they live in this coroutine until the last one is done. QCoro
// tasks start when they are created, so awaiting them in turn does not run them one after another.
QCoro::Task<void> awaitAll(std::vector<QCoro::Task<QList<SafeSpaceMessage>>> tasks) {
    for (auto &task : tasks)
        co_await task;
}

// Each case gives reconcile() the stored copy and an arriving copy of the same id, then checks the
// text and the deletion flag of the result. All copies share one timestamp, so the outcome has to
// come from the content, the edit time and the flag, not from which message is newer.
TEST(SafespaceHistoryRule, ATombstoneWinsAndPlaceholdersNeverReplaceText) {
    struct Case {
        const char *name;
        SafeSpaceMessage known;
        SafeSpaceMessage incoming;
        QString content;
        bool deleted;
    };
    // The edit cases go by edit time, not by arrival: a stored edit from 9 ms stays when one from
    // 5 ms arrives, a stored edit from 5 ms gives way to one from 9 ms, and a copy without an edit
    // time loses to an edited one.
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
        {"a copy from before a known edit", edited("1", "edited", 1, 5), message("1", "original", 1), "edited", false},
        {"a copy of an earlier edit", edited("1", "second", 1, 9), edited("1", "first", 1, 5), "second", false},
        {"a later edit", edited("1", "first", 1, 5), edited("1", "second", 1, 9), "second", false},
        {"a deletion that arrived as a placeholder", message("1", "text", 1),
         [] {
             // The deletion flag has to win over the placeholder rule here. If the placeholder
             // were checked first, the old text would be kept and the deletion lost.
             SafeSpaceMessage m = tombstone("1", 1);
             m.content = ChatMarkers::kPartnerUndecryptable;
             return m;
         }(),
         "", true},
    };
    for (const Case &c : cases) {
        const SafeSpaceMessage out = SafespaceHistory::reconcile(c.known, c.incoming);
        EXPECT_EQ(out.content, c.content) << c.name;
        EXPECT_EQ(out.deletedForAll, c.deleted) << c.name;
    }
}

// What the device keeps beside a conversation reads leniently: a conversation
// stored before it was kept has no mark, and nothing unreadable is trusted.
TEST(SafespaceLocalStateForm, ReadsWhatWasWrittenAndToleratesTheRest) {
    // The odd 123 ms show that the time is stored to the millisecond, and the ids are given out of
    // alphabetical order to compare the whole collection after the round trip.
    SafespaceLocalState written;
    written.hasMark = true;
    written.receivedUpTo = DateTime::fromMs(1'700'000'000'123, true);
    written.removedIds = {QStringLiteral("b"), QStringLiteral("a")};
    const SafespaceLocalState read = SafespaceLocalState::fromStoreList(written.toStoreList());
    EXPECT_TRUE(read.hasMark);
    ASSERT_TRUE(read.receivedUpTo.has_value());
    EXPECT_EQ(read.receivedUpTo->ms(), 1'700'000'000'123);
    EXPECT_EQ(read.removedIds, written.removedIds);

    // hasMark and hasTime are separate because a mark can exist without a time: a stored null
    // means that nothing was received yet, while a missing key means that no mark was ever made.
    struct Case {
        const char *name;
        std::optional<std::vector<Json>> stored;
        bool hasMark;
        bool hasTime;
        int removed;
    };
    // An unreadable date costs only the mark, but a number in its place discards the whole entry:
    // the removed id "x" beside it is not counted either. Without the mark key, the one removed id
    // is still read.
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, false, false, 0},
        {"an empty list", std::vector<Json>{}, false, false, 0},
        {"no mark yet", std::vector<Json>{{{"removed_ids", {"x"}}}}, false, false, 1},
        {"nothing received yet", std::vector<Json>{{{"received_up_to", nullptr}}}, true, false, 0},
        {"a mark that does not read", std::vector<Json>{{{"received_up_to", "yesterday"}}}, false, false, 0},
        {"a value of another type", std::vector<Json>{{{"received_up_to", 5}, {"removed_ids", {"x"}}}}, false, false,
         0},
        {"not an object", std::vector<Json>{Json::array()}, false, false, 0},
    };
    for (const Case &c : cases) {
        const SafespaceLocalState state = SafespaceLocalState::fromStoreList(c.stored);
        EXPECT_EQ(state.hasMark, c.hasMark) << c.name;
        EXPECT_EQ(state.receivedUpTo.has_value(), c.hasTime) << c.name;
        EXPECT_EQ(state.removedIds.size(), c.removed) << c.name;
    }
}

TEST(SafespaceHistoryRule, SortsByInstantNotByText) {
    // West of UTC the local text of the later instant reads as the earlier day.
    const QByteArray zone = qgetenv("TZ");
    // The zone is process-wide, and tzset() makes the C library read it again. The old value is
    // kept above so that later tests run in their own zone; null means the variable was not set
    // and has to be removed, not set to empty.
    qputenv("TZ", "America/Los_Angeles");
    tzset();
    QList<SafeSpaceMessage> list = {message("early", "a", 1'000), message("late", "b", 5'000)};
    // Only this entry is turned to local time. 5,000 ms reads as 16:00:05 on 31 December 1969 in
    // Los Angeles, while 3,000 ms reads as 00:00:03 on 1 January 1970 in UTC, so a sort by text
    // would put "middle" ahead of "late".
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

// Gives the same 32-byte key on every call, so a test can seal a file itself and have the store
// open it.
class FixedKey : public DatabaseKeySource {
public:
    QCoro::Task<QByteArray> databaseKey() override { co_return QByteArray(32, 'k'); }
};

// A history over a store of its own in a temporary folder.
struct StoredHistory {
    // Declared before the store, so the folder is removed only after the store and the history are
    // gone. The store's path callback holds this object's address, so a StoredHistory must stay
    // where it was created.
    QTemporaryDir folder;
    std::shared_ptr<MessageStore> store =
        std::make_shared<MessageStore>(std::make_shared<FixedKey>(), std::make_shared<StorageScope>("test"),
                                       [this] { return std::optional<QString>(folder.path()); });
    // There is no archive behind this history, so what it loads comes from the store alone.
    SafespaceHistory history{store, nullptr};

    // Uses the history's own key for the conversation, so tests look at the very file that merge()
    // writes and load() reads.
    QString fileOf(const QString &partner) const { return store->fileFor(SafespaceHistory::conversationKey(partner)); }
};

// Comparing the stored form covers each field that is written, and a mismatch shows up as readable
// JSON.
QList<Json> storeFormsOf(const QList<SafeSpaceMessage> &list) {
    QList<Json> out;
    for (const SafeSpaceMessage &m : list)
        out.append(m.toStoreJson());
    return out;
}

// Stored lists are read by a quick reader (and in slices on several threads
// when long); every text, however odd, must come back as it was saved.
TEST(SafespaceHistoryStore, EveryTextReadsBackAsSaved) {
    // The texts aim at the places where a quick reader can go wrong: escapes, control characters,
    // an empty string, a text that imitates the end of one entry and the start of the next, and
    // one long enough to stretch an entry.
    const QString contents[] = {
        "plain",
        "",
        "quote \" backslash \\ slash / tab \t new line \n",
        QString::fromUtf8("\xC3\xBC \xE2\x82\xAC \xF0\x9F\x99\x82"),
        QString(QChar(0x0001)) + "control" + QChar(0x001F),
        QString(QChar(0xFFFD)) + QChar(0xFEFF),
        "\\\"]},{\"",
        QString(2000, QChar('x')),
    };
    QList<SafeSpaceMessage> all;
    // Enough copies to pass the size read in slices.
    for (int copy = 0; copy < 400; ++copy) {
        for (const QString &content : contents) {
            // Ids count up while times count down by 1 ms, from 1,000,000 for id 0 to 996,801 for
            // id 3199. The list is therefore already newest first and can be compared with the
            // loaded one without sorting.
            SafeSpaceMessage m = message(QString::number(all.size()), content, 1'000'000 - all.size());
            // The divisors 2, 3 and 5 share no factor, so the optional fields appear in each
            // combination of present and absent over 30 copies.
            m.isMine = copy % 2 == 0;
            // The same odd text also goes into the reply id and the reaction, so strings outside
            // the content field are covered too.
            m.replyToId = copy % 3 == 0 ? std::optional<QString>(content) : std::nullopt;
            m.reactions = {MessageReaction{.emoji = content, .count = 2, .isMine = true}};
            m.editedAt = copy % 5 == 0 ? std::optional<DateTime>(DateTime::fromMs(7'000, true)) : std::nullopt;
            all.append(m);
        }
    }
    StoredHistory stored;
    const QString partner = QStringLiteral("partner");
    finish(stored.history.merge(partner, all));
    // Without this check, shorter entries could drop the file below the sliced size and the test
    // would still pass while covering only the plain path.
    ASSERT_GT(QFile(stored.fileOf(partner)).size(), 256 * 1024);
    EXPECT_EQ(storeFormsOf(finish(stored.history.load(partner))), storeFormsOf(all));
}

// A file as an earlier writer may have left it (spaced, \u escapes,
// fractions) loads, and an entry that is not a message is skipped alone.
TEST(SafespaceHistoryStore, AnExistingFileLoadsAndBadEntriesAreSkippedAlone) {
    // Besides its spacing and escapes, the first entry carries an unknown field with a fraction,
    // which must not cost the message. The entry without an id sits between two good ones, so a
    // reader that stops at the first bad entry would lose "first".
    const QByteArray text = R"([
      {"id": "2", "content": "caf\u00e9 \ud83d\ude42", "is_mine": true, "is_read": true,
       "timestamp": "2026-12-17T12:00:02.000Z", "message_type": "TEXT", "reply_to_id": null, "reply_to": null,
       "is_one_time": false, "is_one_time_viewed": false, "reactions": [], "file_key": null,
       "edited_at": null, "deleted_for_all": false, "extra": 1.5},
      {"content": "no id"},
      {"id": "1", "content": "first", "is_mine": false, "is_read": false,
       "timestamp": "2026-12-17T12:00:01.000Z", "message_type": "TEXT", "reply_to_id": null, "reply_to": null,
       "is_one_time": false, "is_one_time_viewed": false, "reactions": [], "file_key": null,
       "edited_at": null, "deleted_for_all": false}
    ])";
    StoredHistory stored;
    const QString partner = QStringLiteral("partner");
    QFile file(stored.fileOf(partner));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Sealed with the key that FixedKey returns; with another key the store could not open the
    // file.
    file.write(crypto::AesGcm::seal(QByteArray(32, 'k'), text));
    file.close();

    const QList<SafeSpaceMessage> list = finish(stored.history.load(partner));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, "2");
    EXPECT_EQ(list[0].content, QString::fromUtf8("caf\xC3\xA9 \xF0\x9F\x99\x82"));
    EXPECT_TRUE(list[0].isMine);
    EXPECT_EQ(list[1].id, "1");
    EXPECT_EQ(list[1].content, "first");
}

// The chat merges the server's and the archive's messages into thousands of
// stored ones in place; the result is what a merge by id and a sort give.
TEST(SafespaceListMergeRule, MergesByIdAndKeepsNewestFirst) {
    // After the calls below, "b" is at 5,000, "d" at 4,000, "a" at 1,000 and "e" at 500, which is
    // the order take() has to give.
    SafespaceListMerge merge(
        {message("c", "c", 3'000), message("b", "b", 2'000), message("b", "repeat", 2'000), message("a", "a", 1'000)});
    EXPECT_EQ(merge.find("b")->content, "b") << "a repeated id keeps its first copy";
    merge.put(message("d", "d", 4'000));
    merge.put(message("a", "a edited", 1'000));
    // Putting a known id with a new time has to move the entry as well: "b" goes from the middle
    // to the front and must not stay behind at 2,000.
    merge.put(message("b", "b moved", 5'000));
    merge.remove("c");
    // Removing an id that is not there has to leave the list unchanged.
    merge.remove("missing");
    EXPECT_EQ(merge.find("c"), nullptr);
    // The archive page shows three outcomes: "e" is unknown and is added, "d" is known and keeps
    // its text, and the tombstone for "a" replaces even the edited text.
    mergeArchivePage(
        merge, {message("e", "from the archive", 500), message("d", "archive copy", 4'000), tombstone("a", 1'000)});
    QStringList shown;
    for (const SafeSpaceMessage &m : merge.take())
        shown << m.id + ":" + m.content;
    EXPECT_EQ(shown, (QStringList{"b:b moved", "d:d", "a:", "e:from the archive"}));
}

class SafespaceHistoryE2e : public SafespaceE2eTest {};

TEST_F(SafespaceHistoryE2e, OverlappingWritersOfOneConversationLoseNothing) {
    SafespaceHistory &history = adaSide->inbox->history();
    const QString partner = bob->uuid;
    // Seeds one message for each kind of writer below: "old" is sent again unchanged, "temp" is
    // removed and "gone" is deleted for all.
    finish(history.merge(partner, {message("old", "stored before", 1'000), message("temp", "pending", 1'500),
                                   message("gone", "to be deleted", 1'200)}));

    // All start in the same turn, as the inbox, an open chat and the private
    // chat would: each reads, changes and writes the whole list.
    std::vector<QCoro::Task<QList<SafeSpaceMessage>>> writers;
    // Each writer adds a different id. If two of them read the same list before either had
    // written, the later write would drop the other's message and an id would be missing at the
    // end.
    for (int i = 0; i < 8; ++i)
        writers.push_back(history.merge(partner, {message(QStringLiteral("in%1").arg(i), "inbox", 2'000 + i)}));
    // The third argument names ids to take out in the same write, as when a pending message gives
    // way to its final copy.
    writers.push_back(history.merge(partner, {message("chat1", "chat", 3'000), message("old", "stored before", 1'000)},
                                    {QStringLiteral("temp")}));
    writers.push_back(history.merge(partner, {tombstone("gone", 1'200)}));
    // Comes after the tombstone but still carries the text, so a merge that simply took the latest
    // copy would bring the message back.
    writers.push_back(history.merge(partner, {message("gone", "to be deleted", 1'200)})); // a list loaded earlier
    finish(awaitAll(std::move(writers)));

    const QList<SafeSpaceMessage> list = finish(history.load(partner));
    QStringList ids;
    for (const SafeSpaceMessage &m : list)
        ids << m.id;
    // Newest first: 3,000, then 2,007 down to 2,000, then 1,200 and 1,000. "temp" is gone and each
    // other id appears once.
    EXPECT_EQ(ids, (QStringList{"chat1", "in7", "in6", "in5", "in4", "in3", "in2", "in1", "in0", "gone", "old"}));
    EXPECT_TRUE(list[ids.indexOf("gone")].deletedForAll) << "the tombstone stays";
}

} // namespace
} // namespace cv::chat::test
