// The conversation archive: batches, replacement, deletion of one message and
// of a conversation, pages newest first, deleted ids, and its separation by
// account.

#include "backend_fixture.h"

#include <QTemporaryDir>

using namespace cv::backend;
using namespace cv::backend::test;

namespace {

// The ciphertext ends in the id, so a read-back shows both which message and which version came
// back: entry("1", t, "new") holds "new-1", and the default gives "c-1".
Json entry(const std::string &id, const std::string &timestamp, const std::string &ciphertext = "c") {
    return {{"message_id", id}, {"ciphertext", ciphertext + "-" + id}, {"timestamp", timestamp}};
}

class ArchiveTest : public BackendFixture {
protected:
    // The base SetUp has to run first, because it starts the server that signIn talks to.
    void SetUp() override {
        BackendFixture::SetUp();
        ada = signIn(QStringLiteral("ada@example.test"));
    }

    // Returns the reply unchecked, so that a test can expect a refusal as well as a 201. A null
    // `as` means ada, so this helper cannot send a request without a token.
    Reply post(const std::string &key, const Json &entries, const Session *as = nullptr) {
        return sendJson("POST", QStringLiteral("/api/v1/archive"), {{"conversation_key", key}, {"entries", entries}},
                        as ? as : &ada);
    }
    // The message ids of a page, in the server's order.
    std::vector<std::string> ids(const QString &path, const Session *as = nullptr) {
        Reply reply = get(path, as ? as : &ada);
        // EXPECT and not ASSERT, since the ASSERT macros work only in functions that return void.
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        std::vector<std::string> out;
        for (const Json &e : reply.json())
            out.push_back(e["message_id"].get<std::string>());
        return out;
    }

    Session ada;
};

TEST_F(ArchiveTest, PagesComeNewestFirstWithTheirCiphertexts) {
    // The entries go in as a, c, b, so the expected c, b, a is neither the order of insertion nor
    // its reverse. One timestamp has six fraction digits and the others three; both forms must be
    // accepted and sorted together.
    ASSERT_EQ(
        post("roulette_x", Json::array({entry("a", "2026-03-07T10:00:00.000Z"), entry("c", "2026-03-07T12:00:00.000Z"),
                                        entry("b", "2026-03-07T11:00:00.000000Z")}))
            .status,
        201);
    EXPECT_EQ(ids("/api/v1/archive/roulette_x"), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(ids("/api/v1/archive/roulette_x?size=1"), std::vector<std::string>{"c"});
    // Pages count from 0: page 1 of size 2 skips c and b and leaves a.
    EXPECT_EQ(ids("/api/v1/archive/roulette_x?page=1&size=2"), std::vector<std::string>{"a"});
    // A page past the end and an unknown conversation are both a 200 with an empty list, as ids()
    // also checks the status.
    EXPECT_TRUE(ids("/api/v1/archive/roulette_x?page=5&size=2").empty());
    EXPECT_TRUE(ids("/api/v1/archive/roulette_unknown").empty());
    const Json newest = get("/api/v1/archive/roulette_x?size=1", &ada).json()[0];
    // Comparing the whole object pins the field set and shows that the timestamp comes back as the
    // text that was sent.
    EXPECT_EQ(newest, entry("c", "2026-03-07T12:00:00.000Z"));
}

TEST_F(ArchiveTest, KeysWithReservedCharactersAreOneSegment) {
    // The key is raw in the JSON body but percent-encoded in the path. If %2F were decoded before
    // the path is split, the key would fall into two segments and miss the conversation.
    ASSERT_EQ(post("safespace_a/b c", Json::array({entry("1", "2026-03-07T10:00:00.000Z")})).status, 201);
    EXPECT_EQ(ids("/api/v1/archive/safespace_a%2Fb%20c"), std::vector<std::string>{"1"});
}

TEST_F(ArchiveTest, ArchivingAnIdAgainReplacesIt) {
    post("k", Json::array({entry("1", "2026-03-07T10:00:00.000Z", "old")}));
    post("k", Json::array({entry("1", "2026-03-07T10:00:00.000Z", "new")}));
    const Json page = get("/api/v1/archive/k", &ada).json();
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0]["ciphertext"], "new-1");
}

TEST_F(ArchiveTest, ReplaceDeleteAndDeletedIds) {
    post("k", Json::array({entry("1", "2026-03-07T10:00:00.000Z"), entry("2", "2026-03-07T11:00:00.000Z")}));
    Reply replaced = sendJson("PUT", "/api/v1/archive/k/1", entry("1", "2026-03-07T10:00:00.000Z", "edited"), &ada);
    EXPECT_EQ(replaced.status, 204);
    // Newest first puts message 2 (11:00) at index 0, so the edited message 1 (10:00) is at index
    // 1.
    EXPECT_EQ(get("/api/v1/archive/k", &ada).json()[1]["ciphertext"], "edited-1");
    EXPECT_EQ(sendJson("PUT", "/api/v1/archive/k/1", entry("2", "2026-03-07T10:00:00.000Z"), &ada).status, 400)
        << "the body names another message";

    EXPECT_EQ(del("/api/v1/archive/k/2", &ada).status, 204);
    // Deleting an id that was never archived also succeeds, and it is recorded among the deleted
    // ids.
    EXPECT_EQ(del("/api/v1/archive/k/never-archived", &ada).status, 204);
    EXPECT_EQ(ids("/api/v1/archive/k"), std::vector<std::string>{"1"});
    EXPECT_EQ(get("/api/v1/archive/k/deleted", &ada).json(), Json::array({"2", "never-archived"}));

    // Archiving a deleted id again brings it back.
    post("k", Json::array({entry("2", "2026-03-07T11:00:00.000Z")}));
    EXPECT_EQ(get("/api/v1/archive/k/deleted", &ada).json(), Json::array({"never-archived"}));

    // Deleting the conversation clears its list of deleted ids too, and reading either list
    // afterwards gives an empty array, not an error.
    EXPECT_EQ(del("/api/v1/archive/k", &ada).status, 204);
    EXPECT_TRUE(ids("/api/v1/archive/k").empty());
    EXPECT_EQ(get("/api/v1/archive/k/deleted", &ada).json(), Json::array());
}

TEST_F(ArchiveTest, InvalidRequestsAreRefusedWhole) {
    // The first batch pairs a valid entry with one that lacks its timestamp. If entries were
    // stored one by one, message 1 would turn up in the emptiness check below.
    const Json badEntries[] = {
        Json::array({entry("1", "2026-03-07T10:00:00.000Z"), {{"message_id", "2"}, {"ciphertext", "x"}}}),
        Json::array({entry("1", "yesterday")}),
        Json::array({entry("", "2026-03-07T10:00:00.000Z")}),
        Json::array({"not an object"}),
    };
    for (const Json &entries : badEntries) {
        Reply reply = post("k", entries);
        EXPECT_EQ(reply.status, 400) << entries.dump();
        EXPECT_FALSE(reply.json().value("message", "").empty());
    }
    EXPECT_EQ(sendJson("POST", "/api/v1/archive", {{"entries", Json::array()}}, &ada).status, 400);
    EXPECT_EQ(sendJson("POST", "/api/v1/archive", {{"conversation_key", "k"}}, &ada).status, 400);
    EXPECT_TRUE(ids("/api/v1/archive/k").empty()) << "nothing of a refused batch is kept";
    for (const char *query : {"?size=0", "?size=501", "?page=-1&size=1", "?size=many"})
        EXPECT_EQ(get(QStringLiteral("/api/v1/archive/k") + query, &ada).status, 400) << query;
    EXPECT_EQ(get("/api/v1/archive/k").status, 401) << "no token";
}

TEST_F(ArchiveTest, EachAccountSeesOnlyItsOwnArchive) {
    Session bob = signIn(QStringLiteral("bob@example.test"));
    // Both accounts use the same conversation key, so only the account can keep the two messages
    // apart.
    post("roulette_x", Json::array({entry("ada-1", "2026-03-07T10:00:00.000Z")}));
    post("roulette_x", Json::array({entry("bob-1", "2026-03-07T10:00:00.000Z")}), &bob);
    EXPECT_EQ(ids("/api/v1/archive/roulette_x"), std::vector<std::string>{"ada-1"});
    EXPECT_EQ(ids("/api/v1/archive/roulette_x", &bob), std::vector<std::string>{"bob-1"});
    EXPECT_EQ(del("/api/v1/users/me", &bob).status, 204);
    // Looks into the server's state directly, because a deleted account's token can no longer read
    // the archive.
    EXPECT_FALSE(server->state().archive.contains(bob.accountUuid.toStdString()));
    EXPECT_EQ(ids("/api/v1/archive/roulette_x"), std::vector<std::string>{"ada-1"});
}

TEST_F(ArchiveTest, TheArchiveSurvivesTheStateFile) {
    QTemporaryDir dir;
    BackendOptions options;
    options.statePath = dir.filePath("state.json");
    // This replaces the server on which SetUp signed ada in, so the test signs in a new user on
    // the server that has a state file.
    restart(options);
    Session eve = signIn(QStringLiteral("eve@example.test"));
    post("k", Json::array({entry("1", "2026-03-07T10:00:00.000Z")}), &eve);
    // Leaves a deleted id beside the archived message, so that both kinds of record have to come
    // back from the file.
    del("/api/v1/archive/k/2", &eve);
    ASSERT_TRUE(server->saveState());
    restart(options);
    // Issues a token for the account uuid from before the restart, so the reads do not depend on
    // the old access token still being accepted.
    const Json fresh = server->context().issueSession(eve.accountUuid);
    eve.accessToken = QString::fromStdString(fresh["access_token"].get<std::string>());
    EXPECT_EQ(ids("/api/v1/archive/k", &eve), std::vector<std::string>{"1"});
    EXPECT_EQ(get("/api/v1/archive/k/deleted", &eve).json(), Json::array({"2"}));
}

} // namespace
