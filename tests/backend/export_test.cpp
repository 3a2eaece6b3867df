// The personal-data export document.

#include "backend_fixture.h"

#include "core/api.h"

using namespace cv::backend;
using namespace cv::backend::test;

namespace {

// Signs in two accounts for each test and compares the JSON of the export endpoint with what was
// set up for them. The richer test fills the server from two sides: likes and a match go straight
// into its state, the block and the report go through requests. It then exports as Ada and as Bob,
// so the shared match is read from both ends and the block from the end that must not show it.
class ExportTest : public BackendFixture {
protected:
    // The base SetUp has to run first, because both sign-ins go through the fixture it prepares.
    void SetUp() override {
        BackendFixture::SetUp();
        ada = signIn(QStringLiteral("ada@example.test"));
        bob = signIn(QStringLiteral("bob@example.test"));
    }
    // Uses EXPECT because ASSERT macros need a function returning void. After a wrong status the
    // body is still parsed and returned, and the failure message shows it.
    Json exportOf(const Session &session) {
        Reply reply = get(QStringLiteral("/api/v1/users/me/export"), &session);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.json();
    }
    Session ada;
    Session bob;
};

TEST_F(ExportTest, NeedsASignedInAccount) { EXPECT_EQ(get(QStringLiteral("/api/v1/users/me/export")).status, 401); }

// Comparing positions works because Json keeps the order in which members were written. With
// sorted keys "account" would come before "note".
TEST_F(ExportTest, AFreshAccountExportsItsMembersInOrder) {
    const Json document = exportOf(ada);
    ASSERT_TRUE(document.is_object());
    std::vector<std::string> keys;
    for (const auto &[key, value] : document.items())
        keys.push_back(key);
    // Comparing the whole list means that an added, missing or moved member fails the test.
    EXPECT_EQ(keys, (std::vector<std::string>{"note", "exported_at", "account", "profile", "identity", "preferences",
                                              "matches", "likes_sent", "likes_received", "blocked_users", "devices",
                                              "push_tokens"}));
    EXPECT_EQ(document["account"]["uuid"], str(ada.accountUuid));
    EXPECT_EQ(document["account"]["email"], "ada@example.test");
    // Without an identity the member stays in the document as null instead of being left out.
    EXPECT_TRUE(document["identity"].is_null());
    EXPECT_EQ(document["preferences"]["filter_gender"], "Everyone");
    EXPECT_TRUE(document["matches"].empty());
    EXPECT_TRUE(document["push_tokens"].empty());
    // empty() also holds for null, so this line checks the type: a profile without photos still
    // has an array.
    EXPECT_TRUE(document["profile"]["image_urls"].is_array());
}

TEST_F(ExportTest, CoversIdentityMatchesLikesBlocksAndDevicesOfTheCallerOnly) {
    const Json adaIdentity = createIdentity(ada, QStringLiteral("Nova"), QStringLiteral("W"), {"talk", "gaming"});
    // The markup in the nickname must come back unchanged in Ada's match list, so the export may
    // not escape it.
    const Json bobIdentity = createIdentity(bob, QStringLiteral("Rex <b>"), QStringLiteral("M"), {"flirt"});
    const QString adaId = qstr(adaIdentity["id"].get<std::string>());
    const QString bobId = qstr(bobIdentity["id"].get<std::string>());
    addLike(server->context(), adaId, bobId);
    addLike(server->context(), bobId, adaId);
    MatchRecord match;
    // The first account of a match is the one with the smaller uuid. All four fields follow this
    // one flag, because an identity id on the wrong side would make the export name the caller as
    // the partner.
    const bool adaFirst = ada.accountUuid < bob.accountUuid;
    match.firstAccountUuid = adaFirst ? ada.accountUuid : bob.accountUuid;
    match.secondAccountUuid = adaFirst ? bob.accountUuid : ada.accountUuid;
    match.firstIdentityId = adaFirst ? adaId : bobId;
    match.secondIdentityId = adaFirst ? bobId : adaId;
    match.matchedAtMs = nowMs;
    server->state().matches.insert(BackendState::pairKey(ada.accountUuid, bob.accountUuid), match);
    // Ada blocks Bob after the match and the likes exist. The checks below therefore also show
    // that a block does not take them out of her own export.
    ASSERT_EQ(sendJson("POST", QStringLiteral("/api/v1/users/%1/block").arg(bobId), Json::object(), &ada).status, 204);
    ASSERT_EQ(
        sendJson(
            "POST", QStringLiteral("/api/v1/reports"),
            {{"reported_user_uuid", str(bob.accountUuid)}, {"reported_identity_uuid", str(bobId)}, {"reason", "SPAM"}},
            &ada)
            .status,
        201);

    const Json document = exportOf(ada);
    EXPECT_EQ(document["identity"]["nickname"], "Nova");
    EXPECT_EQ(document["identity"]["zemis"], Json({"talk", "gaming"}));
    // No photo is passed above; createIdentity supplies the one counted here.
    ASSERT_EQ(document["identity"]["image_urls"].size(), 1u);
    // The slash ends the port number: without it a base ending in :5012 would also match an
    // address on :50123.
    EXPECT_TRUE(QString::fromStdString(document["identity"]["image_urls"][0].get<std::string>())
                    .startsWith(server->baseUrl() + "/"));

    ASSERT_EQ(document["matches"].size(), 1u);
    const Json &listed = document["matches"][0];
    EXPECT_EQ(listed["partner_nickname"], "Rex <b>");
    EXPECT_TRUE(listed["partner_image_url"].is_string());
    EXPECT_EQ(listed["matched_at"], isoUtc(nowMs));
    EXPECT_TRUE(listed["last_message_at"].is_null());

    ASSERT_EQ(document["likes_sent"].size(), 1u);
    // Whole objects are compared, so an extra member in a like entry fails too.
    EXPECT_EQ(document["likes_sent"][0], Json({{"counterpart_identity_uuid", str(bobId)},
                                               {"timestamp", isoUtc(nowMs)},
                                               {"viewed", false},
                                               {"active", true}}));
    ASSERT_EQ(document["likes_received"].size(), 1u);
    EXPECT_EQ(document["likes_received"][0]["counterpart_identity_uuid"], str(bobId));

    ASSERT_EQ(document["blocked_users"].size(), 1u);
    EXPECT_EQ(document["blocked_users"][0]["blocked_uuid"], str(bobId));
    // The report made after the block shows up inside the block's entry, not as an entry of its
    // own.
    EXPECT_EQ(document["blocked_users"][0]["reported"], true);
    EXPECT_EQ(document["blocked_users"][0]["report_reason"], "SPAM");

    ASSERT_EQ(document["devices"].size(), 1u);
    EXPECT_EQ(document["devices"][0]["device_id"], str(ada.deviceId));
    EXPECT_TRUE(document["devices"][0].contains("first_linked_at"));

    // Bob sees his own side and nothing of Ada's blocks.
    const Json bobs = exportOf(bob);
    EXPECT_EQ(bobs["account"]["uuid"], str(bob.accountUuid));
    EXPECT_EQ(bobs["matches"][0]["partner_nickname"], "Nova");
    EXPECT_TRUE(bobs["blocked_users"].empty());
}

} // namespace
