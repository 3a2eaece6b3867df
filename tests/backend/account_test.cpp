// Profile, match filters, devices, blocks, reports, diagnostics and chat media.

#include "backend_fixture.h"

#include "core/api.h"

using namespace cv::backend;
using namespace cv::backend::test;

namespace {

// Runs requests against the test backend with one account, ada, already signed in; tests that need
// a second party sign in bob themselves.
class AccountTest : public BackendFixture {
protected:
    void SetUp() override {
        // The base fixture comes first, since signIn() depends on it.
        BackendFixture::SetUp();
        ada = signIn(QStringLiteral("ada@example.test"));
    }
    Session ada;
};

TEST_F(AccountTest, ProfileStartsEmptyAndSavesWithPhotos) {
    const Json fresh = get(QStringLiteral("/api/v1/profile"), &ada).json();
    // The whole object is compared, so a field added to the profile reply has to be added here
    // too. An unset name is an empty string, an unset age is null.
    EXPECT_EQ(fresh, Json({{"uuid", str(ada.accountUuid)},
                           {"name", ""},
                           {"age", nullptr},
                           {"image_urls", Json::array()},
                           {"pending_images", Json::array()}}));
    // "__new__" holds the place of an uploaded file in the picture order: one placeholder and one
    // file give one image URL.
    const Json profile = {{"name", "Ada"}, {"image_order", {"__new__"}}};
    Reply saved = multipart("PUT", QStringLiteral("/api/v1/profile"),
                            {{"profile", {}, "application/json", QByteArray::fromStdString(profile.dump())},
                             {"files", "photo_0.jpg", "image/jpeg", "me"}},
                            &ada);
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    EXPECT_EQ(saved.json()["name"], "Ada");
    // The age was left out of the saved profile and stays null.
    EXPECT_TRUE(saved.json()["age"].is_null());
    EXPECT_EQ(saved.json()["image_urls"].size(), 1u);
}

TEST_F(AccountTest, FiltersDefaultSaveAndRefuseWrongTypes) {
    // Defaults are returned although nothing has been saved yet.
    EXPECT_EQ(get(QStringLiteral("/api/v1/preferences"), &ada).json(), Json({{"filter_zemis", Json::array()},
                                                                             {"filter_gender", "Everyone"},
                                                                             {"filter_max_distance", nullptr},
                                                                             {"filter_show_inactive", false}}));
    const Json filters = {{"filter_zemis", {"flirt"}},
                          {"filter_gender", "W"},
                          {"filter_max_distance", 25},
                          {"filter_show_inactive", true}};
    Reply saved = sendJson("PUT", QStringLiteral("/api/v1/preferences"), filters, &ada);
    EXPECT_EQ(saved.status, 200);
    // The reply echoes the saved filters, and the GET after it shows that they were stored.
    EXPECT_EQ(saved.json(), filters);
    EXPECT_EQ(get(QStringLiteral("/api/v1/preferences"), &ada).json(), filters);

    // Each body carries a single field that is wrong in type or in value: "25" is text instead of
    // a number, 0 is a number outside the accepted range, and "dancing" is an unknown entry in a
    // proper list.
    const Json bad[] = {{{"filter_zemis", "flirt"}},  {{"filter_zemis", {"dancing"}}},
                        {{"filter_gender", "X"}},     {{"filter_max_distance", "25"}},
                        {{"filter_max_distance", 0}}, {{"filter_show_inactive", 1}}};
    for (const Json &body : bad) {
        Reply reply = sendJson("PUT", QStringLiteral("/api/v1/preferences"), body, &ada);
        EXPECT_EQ(reply.status, 400) << body.dump();
        EXPECT_FALSE(reply.json().value("message", "").empty()) << body.dump();
    }
    // A refused PUT leaves the stored filters as they were, even after six attempts.
    EXPECT_EQ(get(QStringLiteral("/api/v1/preferences"), &ada).json(), filters);
}

TEST_F(AccountTest, DevicesAreListedWithTheCurrentOneMarkedAndCanBeRevoked) {
    Session laptop = signIn(QStringLiteral("ada@example.test"));
    // This changes only the local session; the server learns the new device id from the next
    // request that carries it.
    laptop.deviceId = QStringLiteral("laptop");
    get(QStringLiteral("/api/v1/profile"), &laptop);
    // Moves the test time on by one second between the laptop's request and the listing. The
    // entries are then checked by position, laptop first.
    nowMs += 1000;
    const Json devices = get(QStringLiteral("/api/v1/devices"), &ada).json();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]["device_id"], "laptop");
    EXPECT_EQ(devices[0]["is_current"], false);
    EXPECT_EQ(devices[1]["device_id"], str(ada.deviceId));
    // The mark depends on who asks: the device that sends the request is the current one.
    EXPECT_EQ(devices[1]["is_current"], true);
    EXPECT_EQ(del(QStringLiteral("/api/v1/devices/laptop"), &ada).status, 204);
    EXPECT_EQ(get(QStringLiteral("/api/v1/devices"), &ada).json().size(), 1u);
    // Revoking is not repeatable: the device is already gone, so the second call gives 404.
    EXPECT_EQ(del(QStringLiteral("/api/v1/devices/laptop"), &ada).status, 404);
}

TEST_F(AccountTest, BlockListAndUnblock) {
    Session bob = signIn(QStringLiteral("bob@example.test"));
    // Blocks work on the identity id returned here, not on the account uuid that reports use.
    const std::string bobId =
        createIdentity(bob, QStringLiteral("Bob"), QStringLiteral("M"), {QStringLiteral("talk")})["id"];
    const QString blockPath = QStringLiteral("/api/v1/users/%1/block").arg(qstr(bobId));
    EXPECT_EQ(send("POST", blockPath, {}, authHeaders(&ada)).status, 204);
    const Json blocked = get(QStringLiteral("/api/v1/users/blocked"), &ada).json();
    ASSERT_EQ(blocked.size(), 1u);
    EXPECT_EQ(blocked[0]["identity_uuid"], bobId);
    EXPECT_EQ(blocked[0]["nickname"], "Bob");
    EXPECT_EQ(blocked[0]["gender"], "M");
    // The test uploads no picture itself, so this one comes from createIdentity().
    EXPECT_EQ(blocked[0]["image_urls"].size(), 1u);
    EXPECT_EQ(del(blockPath, &ada).status, 204);
    // As with devices, undoing a block twice gives 404 the second time.
    EXPECT_EQ(del(blockPath, &ada).status, 404);
    EXPECT_EQ(send("POST", QStringLiteral("/api/v1/users/nobody/block"), {}, authHeaders(&ada)).status, 404);
}

TEST_F(AccountTest, ReportsAndDiagnostics) {
    Session bob = signIn(QStringLiteral("bob@example.test"));
    Reply accepted = sendJson("POST", QStringLiteral("/api/v1/reports"),
                              {{"reported_user_uuid", str(bob.accountUuid)}, {"reason", "SPAM"}}, &ada);
    EXPECT_EQ(accepted.status, 201);
    // Read from the server's own state, which shows that the report was stored and not merely
    // accepted.
    EXPECT_EQ(server->state().reports.size(), 1);
    // The reason is case-sensitive: "SPAM" was accepted above, "spam" is not. The other two bodies
    // lack the reported user or name one that does not exist.
    const Json badReports[] = {{{"reported_user_uuid", str(bob.accountUuid)}, {"reason", "spam"}},
                               {{"reason", "SPAM"}},
                               {{"reported_user_uuid", "nobody"}, {"reason", "SPAM"}}};
    for (const Json &body : badReports)
        EXPECT_NE(sendJson("POST", QStringLiteral("/api/v1/reports"), body, &ada).status, 201) << body.dump();

    // The extra pair of braces around the event makes "events" an array with one object; without
    // it the value would be the object itself.
    const Json batch = {{"app_version", "1.0.0 (1)"},
                        {"platform", "windows"},
                        {"events",
                         {{{"level", "error"},
                           {"event_type", "uncaught_error"},
                           {"message", "boom"},
                           {"occurred_at", "2026-01-01T00:00:00.000Z"},
                           {"log_tail", Json::array()}}}}};
    EXPECT_EQ(sendJson("POST", QStringLiteral("/api/v1/diagnostics"), batch, &ada).status, 204);
    EXPECT_EQ(sendJson("POST", QStringLiteral("/api/v1/diagnostics"), {{"platform", "windows"}}, &ada).status, 400);
    // The same batch was accepted with a session, so the 401 comes from the missing sign-in alone.
    EXPECT_EQ(sendJson("POST", QStringLiteral("/api/v1/diagnostics"), batch).status, 401);
}

TEST_F(AccountTest, EncryptedMediaUploadAndOneTimeViewedMarks) {
    Reply uploaded = multipart("POST", QStringLiteral("/api/v1/chat/media/upload"),
                               {{"file", "voice.m4a", "application/octet-stream", QByteArray(100, '\x01')}}, &ada);
    ASSERT_EQ(uploaded.status, 200) << uploaded.body.toStdString();
    // The reply holds a full URL, while get() takes a path, hence the url.path() calls below.
    const QUrl url(qstr(uploaded.json()["url"].get<std::string>()));
    // The uploaded bytes come back unchanged; the server treats them as opaque.
    EXPECT_EQ(get(url.path(), &ada).body, QByteArray(100, '\x01'));
    // The ciphertext needs no session; photos do.
    EXPECT_EQ(get(url.path()).body, QByteArray(100, '\x01'));
    // Stored directly through the server context, without the upload route, as an image/jpeg owned
    // by ada.
    const QString photo = storeMedia(server->context(), ada.accountUuid, "jpeg", "image/jpeg");
    EXPECT_EQ(get(QUrl(mediaUrl(server->context(), photo)).path()).status, 401);
    EXPECT_EQ(get(QUrl(mediaUrl(server->context(), photo)).path(), &ada).body, "jpeg");
    EXPECT_EQ(get(QStringLiteral("/api/v1/media/unknown")).status, 401) << "nothing is said about unknown ids";

    Session bob = signIn(QStringLiteral("bob@example.test"));
    // Messages name identities, not accounts, so both sides need one before a message can be
    // added.
    const std::string adaId =
        createIdentity(ada, QStringLiteral("Ada"), QStringLiteral("W"), {QStringLiteral("talk")})["id"];
    const std::string bobId =
        createIdentity(bob, QStringLiteral("Bob"), QStringLiteral("M"), {QStringLiteral("talk")})["id"];
    // The id contains a space and a slash, which makes the route decode it correctly or miss the
    // message.
    appendMessage(server->context(), {{"id", "msg 1/a"},
                                      {"sender_id", adaId},
                                      {"recipient_id", bobId},
                                      {"message_type", "IMAGE"},
                                      {"is_one_time", true}});
    // The id is encoded to "msg%201%2Fa"; a bare slash would split it into two path segments.
    const QString viewed = QStringLiteral("/api/v1/chat/media/messages/%1/viewed")
                               .arg(QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("msg 1/a"))));
    // The sender's attempt comes first, while the message is still unviewed, so the 403 is due to
    // the role and not to an earlier view.
    EXPECT_EQ(send("POST", viewed, "", authHeaders(&ada)).status, 403) << "the sender cannot open it";
    EXPECT_EQ(send("POST", viewed, "", authHeaders(&bob)).status, 204);
    // A conversation is addressed by the partner's identity, so bob reads it under ada's id. It
    // holds one message, hence index 0.
    const Json history = get(QStringLiteral("/api/v1/chat/conversations/%1/messages").arg(qstr(adaId)), &bob).json();
    EXPECT_EQ(history[0]["is_one_time_viewed"], true);
    EXPECT_EQ(send("POST", QStringLiteral("/api/v1/chat/media/messages/none/viewed"), "", authHeaders(&bob)).status,
              404);
}

} // namespace
