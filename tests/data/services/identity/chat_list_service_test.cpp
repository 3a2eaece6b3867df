/*
 * Drives the chat-list service through its public calls and compares what it leaves behind in
 * several places: the history held in memory, the list in the message store, the archived ids in
 * the preferences, and the requests and entries that reached the test server. A decrypted message
 * is expected to travel from memory to the store and on to the archive, while the chat list
 * travels from the server to memory and the preferences. Most calls return a task that must be run
 * to its end before the state is checked. A restart is played by a second service over the same
 * store and preferences, an account switch by a new token in the shared scope.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "chat_list_test_support.h"
#include "data/services/history/json_object_array.h"
#include "util/chat_markers.h"

namespace cv {
namespace {

using test::chatMessage;
using test::LogWatch;
using test::runTask;
using test::TestResponse;
using test::waitUntil;

// Builds one row of the conversations answer in the form the server sends. The ids derive from the
// partner, so partner "b" gets a last message "m-b" sent by "b".
Json partnerJson(const QString &id, const QString &nickname) {
    Identity identity;
    identity.id = id;
    identity.nickname = nickname;
    identity.gender = "W";
    identity.duration = Identity::kLifetime;
    // The message has no plain content, just an envelope. Its device id has to equal the
    // "device-1" that the fixture installs, because the tests expect the text "sealed" from that
    // envelope as the message content.
    Json lastMessage = {{"id", toStd("m-" + id)},
                        {"sender_id", toStd(id)},
                        {"recipient_id", "me"},
                        {"timestamp", "2026-03-07T10:00:00.000Z"},
                        {"envelopes", Json::array({{{"device_id", "device-1"}, {"ciphertext", "sealed"}}})}};
    return {{"partner", identity.toJson()}, {"last_message", lastMessage}};
}

class ChatListServiceTest : public ::testing::Test, public test::ChatListFixture {
protected:
    // Runs the task to its end, so the store, the preferences and the request log can be checked
    // directly after the call.
    void persist(const QString &partnerId, const ChatMessage &message) {
        runTask(service->persistDecryptedMessage(partnerId, message));
    }
    // Reads the ids from the preferences and not from the service, which shows what a restart
    // would find. A missing value counts as an empty list, and the lookup follows the account
    // currently set in the scope.
    QStringList storedArchivedIds() const {
        QStringList ids;
        for (const Json &id : parseJson(prefs->getString("cr_archived_message_ids").value_or("[]").toUtf8()))
            ids.append(toQt(id.get<std::string>()));
        return ids;
    }
    // Returns a copy in order of arrival. The map's index operator adds an empty conversation for
    // an unknown partner, so asking before any upload gives an empty list.
    std::vector<Json> archived(const QString &partnerId) { return backend.archive["roulette_" + partnerId].entries; }
};

// ---- Persisting decrypted messages ----

TEST_F(ChatListServiceTest, PersistKeepsOutWhatMustNotBeArchived) {
    // Archives one message first: the last case needs an id that is already archived, and every
    // case then has a fixed state of one stored id and one upload to compare with.
    persist("p", chatMessage("known", "hello"));
    ASSERT_EQ(archived("p").size(), 1u);
    // Each row breaks one condition and is otherwise an ordinary message. Digits alone do not make
    // an id temporary, since ids such as "1" are archived in other tests; the one here has
    // thirteen digits.
    const struct {
        const char *name;
        ChatMessage message;
    } cases[] = {
        {"own placeholder", chatMessage("a", ChatMarkers::kOwnUndecryptable)},
        {"partner placeholder", chatMessage("b", ChatMarkers::kPartnerUndecryptable)},
        {"temporary id", chatMessage("1712345678901", "sending")},
        {"empty content", chatMessage("c", "")},
        {"already archived", chatMessage("known", "hello again")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        persist("p", c.message);
        EXPECT_EQ(storedIds("p"), QStringList{"known"});
        // The count stays at the one upload made for "known" before the loop, so a single wrong
        // upload in any case shows up here.
        EXPECT_EQ(requestsTo("POST", "/api/v1/archive"), 1);
    }
    EXPECT_EQ(service->archivedIds(), QStringList{"known"});
}

TEST_F(ChatListServiceTest, TwoQuickPersistsOfOnePartnerRunInOrder) {
    // Both calls are made before either result is awaited. QCoro tasks start when called, so the
    // two persists overlap; if both read the old history before one had saved, the later save
    // would drop the other's message.
    auto first = service->persistDecryptedMessage("p", chatMessage("1", "first", 1));
    auto second = service->persistDecryptedMessage("p", chatMessage("2", "second", 2));
    runTask(std::move(first));
    runTask(std::move(second));
    // Newest first in memory and on disk.
    EXPECT_EQ(storedIds("p"), (QStringList{"2", "1"}));
    ASSERT_TRUE(service->getCachedChatHistory("p"));
    EXPECT_EQ(service->getCachedChatHistory("p")->size(), 2);
    // One single-entry upload each, in order.
    ASSERT_EQ(archived("p").size(), 2u);
    // The backend appends entries as they arrive, so index 0 is the first upload. This order is
    // the reverse of the newest-first history checked above.
    EXPECT_EQ(json::string(archived("p")[0], "message_id"), "1");
    EXPECT_EQ(json::string(archived("p")[1], "message_id"), "2");
    EXPECT_EQ(requestsTo("POST", "/api/v1/archive"), 2);
    // Archived ids are kept in the order of archiving, oldest first, unlike the history.
    EXPECT_EQ(storedArchivedIds(), (QStringList{"1", "2"}));
    // The archived copy is the local-store form, readable by the next device.
    const auto fetched = runTask(service->fetchArchivedHistory("p"));
    // The backend sorts its answer by timestamp, newest first, so the message at minute 2 comes
    // before the one at minute 1.
    ASSERT_EQ(fetched.size(), 2);
    EXPECT_EQ(fetched[0].content, "second");
}

TEST_F(ChatListServiceTest, PersistReplacesAMessageAlreadyInTheHistoryInItsPlace) {
    // Held locally but never archived (restored from the store of an older run).
    runTask(store->save("roulette_p", {chatMessage("5", "draft", 5).toJson(), chatMessage("4", "older", 4).toJson()}));
    // The first persist has to pick up the stored list before adding to it: [5, 4] becomes [6, 5,
    // 4]. The second finds "5" at index 1 and swaps its content there, without moving it to the
    // front.
    persist("p", chatMessage("6", "newest", 6));
    persist("p", chatMessage("5", "final", 5));
    const auto history = service->getCachedChatHistory("p").value();
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0].id, "6");
    EXPECT_EQ(history[1].id, "5");
    EXPECT_EQ(history[1].content, "final");
    EXPECT_EQ(storedIds("p"), (QStringList{"6", "5", "4"}));
}

TEST_F(ChatListServiceTest, PersistKeepsEachIdOnceWhenTheHistoryHeldItTwice) {
    // A conversation saved with a repeated message: the id keeps its first place and its last copy.
    runTask(
        store->save("roulette_p", {chatMessage("5", "first copy", 5).toJson(), chatMessage("4", "older", 4).toJson(),
                                   chatMessage("5", "second copy", 5).toJson()}));
    // Simply putting "6" in front would give [6, 5, 4, 5]. The expected result has three entries,
    // with "second copy" at the place of the first "5".
    persist("p", chatMessage("6", "newest", 6));
    const auto history = service->getCachedChatHistory("p").value();
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[1].id, "5");
    EXPECT_EQ(history[1].content, "second copy");
    EXPECT_EQ(storedIds("p"), (QStringList{"6", "5", "4"}));
}

TEST_F(ChatListServiceTest, AFailedPersistIsLoggedAndTheChainGoesOn) {
    LogWatch log;
    // A stored history that does not read fails the first persist.
    runTask(store->save("roulette_p", {Json{{"id", "broken"}}}));
    // The failure must not come out of the task, or the test would end here; the log line is the
    // sign of it.
    persist("p", chatMessage("1", "one"));
    EXPECT_TRUE(log.contains("ERROR] persistDecryptedMessage failed for p"));
    // Clears the cause of the failure. The next persist is for the same partner, so it would hang
    // or fail if the first one had left that partner's chain broken.
    runTask(store->remove("roulette_p"));
    persist("p", chatMessage("2", "two"));
    // Message "1" is absent: a failed persist is not tried again when a later one succeeds.
    EXPECT_EQ(storedIds("p"), QStringList{"2"});
}

TEST_F(ChatListServiceTest, APersistOutlivedByAnAccountSwitchLandsInNoOtherAccount) {
    // A's history is on disk, so the persist waits for the file while the
    // user switches to B (teardown and reload, as the switch does).
    runTask(store->save("roulette_p", {chatMessage("0", "earlier").toJson()}));
    // The task is kept and not awaited, so that the switch below happens while it is still under
    // way.
    auto persisting = service->persistDecryptedMessage("p", chatMessage("1", "hello", 1));
    // From here on the store and the preferences resolve to user-b, for the service and for the
    // test's own helpers alike. The expectations after the task therefore look into B's data until
    // the token is set back.
    scope->setToken("user-b");
    service->clearCaches();
    service->reloadDiskCache();
    runTask(std::move(persisting));

    EXPECT_FALSE(stored("p").has_value()) << "A's conversation saved into B's store";
    EXPECT_FALSE(prefs->getString("cr_archived_message_ids").has_value()) << "A's archived ids in B's preferences";
    EXPECT_TRUE(service->archivedIds().isEmpty());
    EXPECT_FALSE(service->getCachedChatHistory("p").has_value()) << "A's history held for B";
    EXPECT_EQ(requestsTo("POST", "/api/v1/archive"), 0) << "A's message archived in B's name";
    // A's own history keeps what it had; the message lands there only if its
    // save was under way before the switch.
    scope->setToken("user-a");
    const QStringList kept = storedIds("p");
    // Either outcome is valid because timing decides whether the save began before the switch.
    // What must hold in both is that the earlier message "0" survives.
    EXPECT_TRUE(kept == QStringList{"0"} || kept == (QStringList{"1", "0"})) << kept.join(',').toStdString();
}

TEST_F(ChatListServiceTest, UpdateArchivedMessageWritesEvenAnArchivedIdAndReplacesItInTheArchive) {
    persist("p", chatMessage("1", "hello"));
    ChatMessage edited = chatMessage("1", "hello, edited");
    edited.editedAt = DateTime::fromMs(1'772'877'700'000, true);
    // A second persist of id "1" would be skipped as already archived, so an edit needs this
    // separate call, which overwrites the stored copy.
    runTask(service->updateArchivedMessage("p", edited));
    EXPECT_EQ(json::string(stored("p")->at(0), "content"), "hello, edited");
    // The test backend acknowledges a PUT without changing its entries, so the request itself is
    // what can be checked.
    EXPECT_EQ(requestsTo("PUT", "/api/v1/archive/roulette_p/1"), 1);
}

// ---- The whole conversation ----

TEST_F(ChatListServiceTest, UpdateChatHistoryCacheSavesTheListAndUploadsEachArchivableMessageOnce) {
    // Five entries, of which two can be archived: "3" and "1". The others are a placeholder, a
    // repeat of "3" and a temporary id.
    const QList<ChatMessage> messages{chatMessage("3", "three", 3), chatMessage("2", ChatMarkers::kOwnUndecryptable, 2),
                                      chatMessage("1", "one", 1), chatMessage("3", "three", 3),
                                      chatMessage("1772877600000", "sending")};
    service->updateChatHistoryCache("p", messages);
    // Memory takes the list as given, with the repeat, the placeholder and the temporary message;
    // the filter applies to the archive alone.
    EXPECT_EQ(service->getCachedChatHistory("p")->size(), 5);
    EXPECT_EQ(service->archivedIds(), (QStringList{"3", "1"}));
    // This call returns no task to run, so the upload goes on in the background and has to be
    // waited for. One request carries both messages.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", "/api/v1/archive") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return archived("p").size() == 2; }));
    EXPECT_EQ(storedIds("p"), (QStringList{"3", "2", "1", "3", "1772877600000"}));

    // Nothing new to archive: the list is saved, nothing is uploaded.
    service->updateChatHistoryCache("p", messages.mid(0, 2));
    EXPECT_EQ(storedIds("p"), (QStringList{"3", "2"}));
    EXPECT_EQ(requestsTo("POST", "/api/v1/archive"), 1);
}

TEST_F(ChatListServiceTest, PruneDeletedLocallyTouchesOnlyAHistoryInMemory) {
    runTask(store->save("roulette_q", {chatMessage("1", "one").toJson()}));
    // The history of "q" was written straight to the store, so the service does not hold it and
    // leaves the file as it is.
    runTask(service->pruneDeletedLocally("q", {"1"})); // not in memory
    EXPECT_EQ(storedIds("q"), QStringList{"1"});

    service->updateChatHistoryCache("p", {chatMessage("2", "two", 2), chatMessage("1", "one", 1)});
    // An empty set and an unknown id must both leave the history unchanged.
    runTask(service->pruneDeletedLocally("p", {}));
    runTask(service->pruneDeletedLocally("p", {"9"}));
    EXPECT_EQ(storedIds("p"), (QStringList{"2", "1"}));
    // The known id is removed although the set also names one that the history lacks, and the
    // removal reaches both the store and memory.
    runTask(service->pruneDeletedLocally("p", {"1", "9"}));
    EXPECT_EQ(storedIds("p"), QStringList{"2"});
    EXPECT_EQ(service->getCachedChatHistory("p")->size(), 1);
}

TEST_F(ChatListServiceTest, RemovingLocallyKeepsTheArchiveAndTombstoningDeletesThere) {
    persist("p", chatMessage("1", "one", 1));
    persist("p", chatMessage("2", "two", 2));
    // A local removal takes the message out of the history and its id out of the archived ids, yet
    // sends no DELETE.
    runTask(service->removeMessageLocally("p", "1"));
    EXPECT_EQ(storedIds("p"), QStringList{"2"});
    EXPECT_EQ(service->getCachedChatHistory("p")->size(), 1);
    EXPECT_EQ(storedArchivedIds(), QStringList{"2"});
    EXPECT_EQ(requestsTo("DELETE", "/api/v1/archive"), 0);

    // The tombstone sends the DELETE. The backend notes the id in its list of deletions, and that
    // list is what the last expectation fetches.
    runTask(service->tombstoneMessage("p", "2"));
    EXPECT_TRUE(storedArchivedIds().isEmpty());
    EXPECT_EQ(requestsTo("DELETE", "/api/v1/archive/roulette_p/2"), 1);
    EXPECT_EQ(runTask(service->fetchDeletedMessageIds("p")), QSet<QString>{"2"});
}

TEST_F(ChatListServiceTest, TheNewestArchivedMessage) {
    // Nothing has been archived yet, so the server answers with an empty list, which must give no
    // value and not an error.
    EXPECT_FALSE(runTask(service->fetchArchivedLastMessage("p")).has_value());
    persist("p", chatMessage("1", "one", 1));
    // The messages arrive as 1, 3, 2. The last arrival is "2" and the newest by timestamp is "3",
    // so the test tells the two orders apart.
    persist("p", chatMessage("3", "three", 3));
    persist("p", chatMessage("2", "two", 2));
    const auto newest = runTask(service->fetchArchivedLastMessage("p"));
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->id, "3");
    EXPECT_EQ(newest->content, "three");
    EXPECT_TRUE(server.requests().last().query.hasQueryItem("size"));
    // Asking for a page of one entry keeps the service from fetching a whole page to use a single
    // message.
    EXPECT_EQ(server.requests().last().query.queryItemValue("size"), "1");
}

TEST_F(ChatListServiceTest, LoadPersistedHistoryFromMemoryThenFromDisk) {
    LogWatch log;
    EXPECT_FALSE(runTask(service->loadPersistedHistory("p")).has_value());
    EXPECT_TRUE(log.contains(
        "DEBUG] loadPersistedHistory(p): nothing persisted yet (see MessageStore log above for the reason)"));
    // Writes to the store behind the service's back. The earlier miss must not have been
    // remembered, or the next load would still find nothing.
    runTask(store->save("roulette_p", {chatMessage("2", "two", 2).toJson(), chatMessage("1", "one", 1).toJson()}));
    EXPECT_EQ(runTask(service->loadPersistedHistory("p"))->size(), 2);
    EXPECT_TRUE(log.contains("DEBUG] loadPersistedHistory(p): loaded 2 messages from disk store"));
    // The same call gives the same two messages, so the log line is what shows that memory
    // answered this time and not the disk.
    EXPECT_EQ(runTask(service->loadPersistedHistory("p"))->size(), 2);
    EXPECT_TRUE(log.contains("DEBUG] loadPersistedHistory(p): served from in-memory cache (2 messages)"));
}

// Long lists are read on several threads: whatever the size, the history
// comes back entry for entry in stored order, repeated ids and all.
TEST_F(ChatListServiceTest, LoadPersistedHistoryKeepsEveryStoredEntryInStoredOrder) {
    struct Case {
        const char *name;
        int count;
    };
    const Case cases[] = {{"a short list", 5}, {"a list long enough to be read in slices", 3000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case would be answered from memory with the five messages of the
        // first.
        service->clearCaches();
        std::vector<Json> entries;
        for (int i = 0; i < c.count; ++i) {
            // Out of time order, with every seventh id repeated.
            const int minute = (i * 37) % c.count;
            // Entry 6 takes id 5, entry 13 takes id 12, and so on. With five entries the index
            // never reaches 6, so the repeats occur in the long list alone.
            const QString id = QString::number(i % 7 == 6 ? i - 1 : i);
            ChatMessage message = chatMessage(id, QStringLiteral("message %1 ").arg(i).repeated(8), minute);
            message.isRead = i % 2 == 0;
            entries.push_back(message.toJson());
        }
        // Guards the test itself: the long list must reach the size from which the array is read
        // in parallel. If messages became shorter, this would fail instead of letting the case
        // quietly cover the short path. The five-entry case is exempt.
        ASSERT_TRUE(c.count < 10 || json_object_array::dump(entries).size() >= json_object_array::kParallelThreshold);
        runTask(store->save("roulette_p", entries));
        const auto loaded = runTask(service->loadPersistedHistory("p"));
        ASSERT_TRUE(loaded.has_value());
        // A load that folded repeated ids, as a persist does, would already fail on this count.
        ASSERT_EQ(loaded->size(), qsizetype(entries.size()));
        for (std::size_t i = 0; i < entries.size(); ++i)
            ASSERT_EQ(loaded->at(qsizetype(i)).toJson(), entries[i]) << "entry " << i;
    }
}

// One unreadable entry fails the whole load, wherever it is, and nothing is
// kept in memory: the next load reads the disk again.
TEST_F(ChatListServiceTest, AnUnreadableStoredEntryFailsTheLoad) {
    for (const int count : {3, 3000}) {
        SCOPED_TRACE(count);
        service->clearCaches();
        std::vector<Json> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back(chatMessage(QString::number(i), QStringLiteral("text %1 ").arg(i).repeated(8)).toJson());
        // Damages index 2 of 3, the last entry, and index 2000 of 3000, which lies well inside the
        // long list.
        entries[std::size_t(count) * 2 / 3].erase("sender_id");
        runTask(store->save("roulette_p", entries));
        EXPECT_ANY_THROW(runTask(service->loadPersistedHistory("p")));
        EXPECT_FALSE(service->getCachedChatHistory("p").has_value());
        // Puts back the sender that chatMessage had set. The same call then succeeds, so the
        // failed load left nothing behind that blocks a retry.
        entries[std::size_t(count) * 2 / 3]["sender_id"] = "p";
        runTask(store->save("roulette_p", entries));
        EXPECT_EQ(runTask(service->loadPersistedHistory("p"))->size(), count);
    }
}

// ---- The chat list and the server's history ----

TEST_F(ChatListServiceTest, TheChatListSurvivesARestartInOrderWithoutContents) {
    // "Bea" comes before "Ali" on purpose: a list sorted by name or by id would not pass the order
    // checks below.
    const Json list = Json::array({partnerJson("b", "Bea"), partnerJson("a", "Ali")});
    backend.chat["GET /api/v1/chat/conversations"] = TestResponse::json(200, dumpJson(list));
    const auto chats = runTask(service->getChats());
    ASSERT_EQ(chats.size(), 2);
    // The content is the ciphertext of this device's envelope, still encrypted; listing chats does
    // not decrypt.
    EXPECT_EQ(chats[0].lastMessage.content, "sealed");
    EXPECT_TRUE(chats[0].lastMessage.encrypted);

    // The new service shares the preferences but not the memory of the first. Its list is there
    // without a call to getChats, so it was read while the service was built.
    auto restarted = makeService();
    ASSERT_TRUE(restarted->cachedChats().has_value());
    ASSERT_EQ(restarted->cachedChats()->size(), 2);
    EXPECT_EQ((*restarted->cachedChats())[0].partner.nickname, "Bea");
    EXPECT_EQ((*restarted->cachedChats())[1].partner.nickname, "Ali");
    EXPECT_TRUE((*restarted->cachedChats())[0].lastMessage.content.isEmpty());

    // A failed refresh keeps what was there.
    backend.chat["GET /api/v1/chat/conversations"] = TestResponse::json(500, "{}");
    EXPECT_TRUE(runTask(restarted->getChats()).isEmpty());
    EXPECT_EQ(restarted->cachedChats()->size(), 2);
    // A row with an empty partner is valid JSON but not a usable conversation. As with the 500,
    // getChats gives an empty list while the cached one stays, so an empty result does not mean
    // that there are no chats.
    backend.chat["GET /api/v1/chat/conversations"] = TestResponse::json(200, R"([{"partner":{}}])");
    EXPECT_TRUE(runTask(restarted->getChats()).isEmpty());
    EXPECT_EQ(restarted->cachedChats()->size(), 2);
}

TEST_F(ChatListServiceTest, DamagedCachesAreIgnoredAtLoad) {
    // Both values are JSON cut short. Building a service over them must give no chat list and no
    // archived ids, and must not throw.
    runTask(prefs->setString("cr_chats_cache", "{oops"));
    runTask(prefs->setString("cr_archived_message_ids", "[\"a\""));
    auto fresh = makeService();
    EXPECT_FALSE(fresh->cachedChats().has_value());
    EXPECT_TRUE(fresh->archivedIds().isEmpty());
    runTask(prefs->setString("cr_archived_message_ids", R"(["a","b"])"));
    fresh->reloadDiskCache();
    EXPECT_EQ(fresh->archivedIds(), (QStringList{"a", "b"}));
}

TEST_F(ChatListServiceTest, DeleteChatCountsOnlyA204) {
    backend.chat["GET /api/v1/chat/conversations"] =
        TestResponse::json(200, dumpJson(Json::array({partnerJson("p", "Pia"), partnerJson("q", "Quin")})));
    runTask(service->getChats());
    persist("p", chatMessage("1", "one"));

    // The 200 comes first because it must change nothing: the list, the history and the stored
    // file are checked as intact before the same request is answered with 204.
    backend.chat["DELETE /api/v1/chat/conversations/p"] = TestResponse::json(200, "{}");
    EXPECT_FALSE(runTask(service->deleteChat("p")));
    EXPECT_EQ(service->cachedChats()->size(), 2);
    EXPECT_EQ(storedIds("p"), QStringList{"1"});

    backend.chat["DELETE /api/v1/chat/conversations/p"] = {204, {}, {}};
    EXPECT_TRUE(runTask(service->deleteChat("p")));
    ASSERT_EQ(service->cachedChats()->size(), 1);
    EXPECT_EQ((*service->cachedChats())[0].partner.nickname, "Quin");
    EXPECT_FALSE(service->getCachedChatHistory("p").has_value());
    EXPECT_FALSE(stored("p").has_value());
    // Reads the stored value itself, since a list shortened in memory alone would bring the
    // deleted chat back at the next start.
    EXPECT_EQ(parseJson(prefs->getString("cr_chats_cache")->toUtf8()).size(), 1u);
    EXPECT_EQ(archived("p").size(), 1u) << "the archive stays";
}

TEST_F(ChatListServiceTest, ChatHistoryAsksSinceAnInstantInUtc) {
    const QString path = "/api/v1/chat/conversations/p/messages";
    backend.chat["GET " + path] =
        TestResponse::json(200, dumpJson(Json::array({partnerJson("p", "Pia")["last_message"]})));
    // 12:00 in a zone one hour ahead of UTC.
    const QDateTime local(QDate(2026, 3, 7), QTime(12, 0), QTimeZone(3600));
    // The argument is built from the instant in milliseconds and is not marked as UTC. 12:00 at
    // one hour ahead has to be sent as 11:00Z.
    const auto messages = runTask(service->getChatHistory("p", DateTime::fromMs(local.toMSecsSinceEpoch(), false)));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].content, "sealed");
    // Compares the raw request target, where the colons of the time must appear as %3A.
    EXPECT_EQ(server.requests().last().target, path.toUtf8() + "?since=2026-03-07T11%3A00%3A00.000Z");

    runTask(service->getChatHistory("p"));
    EXPECT_EQ(server.requests().last().target, path.toUtf8());
}

TEST_F(ChatListServiceTest, ChatHistoryFailuresGiveAnEmptyList) {
    const QString path = "GET /api/v1/chat/conversations/p/messages";
    LogWatch log;
    // A 404 is an ordinary answer for a conversation without messages, so it gives an empty list
    // and no error in the log. This is checked before the unreadable answer, which does log one.
    backend.chat[path] = TestResponse::json(404, "{}");
    EXPECT_TRUE(runTask(service->getChatHistory("p")).isEmpty());
    EXPECT_FALSE(log.hasError());
    backend.chat[path] = TestResponse::json(200, "not json");
    EXPECT_TRUE(runTask(service->getChatHistory("p")).isEmpty());
    EXPECT_TRUE(log.contains("ERROR] getChatHistory failed for p"));
}

TEST_F(ChatListServiceTest, PartnerIdsStayOnePathSegment) {
    // The answer is found under the decoded path, while the last check reads the raw target. There
    // the slashes must be sent as %2F, or the id would spread over several segments and name
    // another path.
    backend.chat["DELETE /api/v1/chat/conversations/a/../b"] = {204, {}, {}};
    EXPECT_TRUE(runTask(service->deleteChat("a/../b")));
    EXPECT_EQ(server.requests().last().target, "/api/v1/chat/conversations/a%2F..%2Fb");
}

// ---- Through the identity service ----

TEST_F(ChatListServiceTest, PurgingTheIdentityDeletesTheHistoriesInMemoryAndKeepsTheChatList) {
    std::shared_ptr<ChatListService> chats = makeService();
    // The identity service gets the chat service through these hooks, so the effects checked below
    // on chats come from calls made on identities.
    IdentityService identities(api, prefs, chatHistoryHooks(chats));
    backend.chat["GET /api/v1/chat/conversations"] =
        TestResponse::json(200, dumpJson(Json::array({partnerJson("p", "Pia")})));
    runTask(chats->getChats());
    runTask(chats->persistDecryptedMessage("p", chatMessage("1", "one")));
    runTask(chats->persistDecryptedMessage("q", chatMessage("2", "two")));
    runTask(store->save("roulette_r", {chatMessage("3", "three").toJson()})); // not in memory
    // Kept for comparison: neither the purge nor the clearing of caches may change the stored chat
    // list.
    const auto cacheBefore = prefs->getString("cr_chats_cache");

    backend.chat["DELETE /api/v1/identity"] = {204, {}, {}};
    EXPECT_TRUE(runTask(identities.purgeIdentity()));
    EXPECT_FALSE(stored("p").has_value());
    EXPECT_FALSE(stored("q").has_value());
    // Just the histories held in memory are deleted from the store. "r" was saved without the
    // service having loaded it, so it stays.
    EXPECT_TRUE(stored("r").has_value());
    EXPECT_TRUE(chats->cachedHistories().empty());
    EXPECT_EQ(prefs->getString("cr_chats_cache"), cacheBefore);
    EXPECT_EQ(chats->archivedIds().size(), 2);

    // Empties the memory of the chat service as well. The preferences keep their values, which is
    // why the reload below can bring back the list and both archived ids.
    identities.clearCaches();
    EXPECT_FALSE(chats->cachedChats().has_value());
    EXPECT_TRUE(chats->archivedIds().isEmpty());
    EXPECT_EQ(prefs->getString("cr_chats_cache"), cacheBefore) << "nothing stored is touched";
    chats->reloadDiskCache();
    EXPECT_EQ(chats->cachedChats()->size(), 1);
    EXPECT_EQ(chats->archivedIds(), (QStringList{"1", "2"}));
}

} // namespace
} // namespace cv
