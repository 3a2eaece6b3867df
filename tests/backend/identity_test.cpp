// Identity create, read, edit with image order, validation and purge.

#include "backend_fixture.h"

using namespace cv::backend;
using namespace cv::backend::test;

namespace {

// Takes one account through the life of its identity: create, read, edit and purge. createWith()
// and updateWith() send the identity as a JSON part followed by the photo files, and
// validIdentity() is the accepted starting point that tests change one field at a time. Refused
// requests are followed by a read, which shows that they left the stored identity as it was.
class IdentityTest : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        session = signIn(QStringLiteral("ada@example.test"));
    }
    // The list is taken by value, so putting the JSON part in front does not change the caller's
    // list. That part has no file name, which sets it apart from the photos.
    Reply createWith(const Json &identity, QList<FilePart> files = {}) {
        files.prepend({"identity", {}, "application/json", QByteArray::fromStdString(identity.dump())});
        return multipart("POST", QStringLiteral("/api/v1/identity"), files, &session);
    }
    Reply updateWith(const Json &identity, QList<FilePart> files = {}) {
        files.prepend({"identity", {}, "application/json", QByteArray::fromStdString(identity.dump())});
        return multipart("PUT", QStringLiteral("/api/v1/identity"), files, &session);
    }
    // Valid as it stands, so when a test changes one field, a refusal comes from that field. It
    // leaves out custom_color, which is optional.
    static Json validIdentity() {
        return {{"id", nullptr},
                {"nickname", "Nova"},
                {"gender", "W"},
                {"age", 29},
                {"zemis", {"talk", "gaming"}},
                {"share_location", true},
                {"ghost_mode", false},
                {"duration", "ONE_NIGHT"},
                {"image_urls", Json::array()},
                {"expires_at", nullptr},
                {"latitude", 52.5},
                {"longitude", 13.4}};
    }
    Session session;
};

TEST_F(IdentityTest, CreateStoresPhotosAndSetsTheExpiryOfATemporaryIdentity) {
    Reply created = createWith(validIdentity(), {{"files", "photo_0.jpg", "image/jpeg", "first"},
                                                 {"files", "photo_1.jpg", "image/jpeg", "second"}});
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    const Json identity = created.json();
    EXPECT_EQ(identity["nickname"], "Nova");
    EXPECT_EQ(identity["zemis"], Json({"talk", "gaming"}));
    EXPECT_EQ(identity["user_uuid"], str(session.accountUuid));
    // ONE_NIGHT lasts 12 hours, or 43,200,000 ms, counted from the fixture's clock. The result can
    // therefore be compared exactly.
    EXPECT_EQ(identity["expires_at"], isoUtc(nowMs + 12 * 3600 * 1000));
    // A colour that was not set is left out of the answer, unlike expires_at, which appears as
    // null.
    EXPECT_FALSE(identity.contains("custom_color"));
    ASSERT_EQ(identity["image_urls"].size(), 2u);

    // Photos are served to signed-in users only, byte for byte.
    const QString firstUrl = qstr(identity["image_urls"][0].get<std::string>());
    // Only the path is kept, because get() takes paths on the current server.
    const QString path = QUrl(firstUrl).path();
    EXPECT_TRUE(firstUrl.startsWith(server->baseUrl()));
    EXPECT_EQ(get(path, &session).body, "first");
    EXPECT_EQ(get(path).status, 401);

    Reply read = get(QStringLiteral("/api/v1/identity"), &session);
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.json(), identity);
    // An account has one identity at a time, so a second create is a conflict even with valid
    // data.
    EXPECT_EQ(createWith(validIdentity()).status, 409);
}

TEST_F(IdentityTest, ReadKeysAppearInTheClientsOrder) {
    Json lifetime = validIdentity();
    // A lifetime identity has no end, so expires_at must be null further down.
    lifetime["duration"] = "LIFETIME";
    // Set so that the optional key appears and its place at the end can be checked. The capitals
    // show that the server stores colours in lower case.
    lifetime["custom_color"] = "#7C4DFF";
    const Json identity = createWith(lifetime).json();
    std::vector<std::string> keys;
    for (auto it = identity.begin(); it != identity.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "nickname", "gender", "age", "zemis", "share_location",
                                              "ghost_mode", "duration", "image_urls", "pending_images", "expires_at",
                                              "user_uuid", "custom_color"}));
    EXPECT_TRUE(identity["expires_at"].is_null());
    EXPECT_EQ(identity["custom_color"], "#7c4dff");
}

TEST_F(IdentityTest, InvalidIdentitiesAreRefusedWithAMessage) {
    struct Case {
        const char *name;
        const char *key;
        Json value;
    } cases[] = {
        {"missing nickname", "nickname", nullptr},
        {"blank nickname", "nickname", "   "},
        {"unknown gender", "gender", "X"},
        {"age as text", "age", "30"},
        {"under age", "age", 17},
        {"no zemis", "zemis", Json::array()},
        {"four zemis", "zemis", {"talk", "flirt", "gaming", "talk"}},
        {"unknown zemi", "zemis", {"dancing"}},
        {"unknown duration", "duration", "FOREVER"},
        {"flag as text", "share_location", "yes"},
        {"bad colour", "custom_color", "#abc"},
        {"latitude without longitude", "longitude", nullptr},
    };
    for (const Case &c : cases) {
        // Every case starts from a fresh copy, so no earlier change carries over.
        Json identity = validIdentity();
        // Replaces the field, or adds it in the case of custom_color. The case without a longitude
        // sets it to null and leaves the latitude at 52.5, so just half of the position is given.
        identity[c.key] = c.value;
        Reply reply = createWith(identity);
        EXPECT_EQ(reply.status, 400) << c.name;
        // value() falls back to an empty string, so an answer without a message fails like one
        // with an empty message.
        EXPECT_FALSE(reply.json().value("message", "").empty()) << c.name;
    }
    // The same identity is valid as a multipart request, so only the format can be the reason for
    // this 400.
    Reply notMultipart = sendJson("POST", QStringLiteral("/api/v1/identity"), validIdentity(), &session);
    EXPECT_EQ(notMultipart.status, 400);
    // No identity may exist now: none of the refused requests stored anything.
    EXPECT_EQ(get(QStringLiteral("/api/v1/identity"), &session).status, 404);
}

TEST_F(IdentityTest, UpdateReordersKeptPhotosAndPlacesNewOnes) {
    const Json created = createWith(validIdentity(), {{"files", "photo_0.jpg", "image/jpeg", "a"},
                                                      {"files", "photo_1.jpg", "image/jpeg", "b"}})
                             .json();
    // The addresses the server handed out also name the kept photos in image_order.
    const std::string a = created["image_urls"][0], b = created["image_urls"][1];
    // Each "__new__" stands for an uploaded file. With the order b, "__new__", a and the upload c,
    // the photos must end up as b, c, a.
    Json edit = {{"nickname", "Nova Two"},  {"gender", "W"},      {"zemis", {"flirt"}},
                 {"share_location", false}, {"ghost_mode", true}, {"image_order", {b, "__new__", a}}};
    Reply updated = updateWith(edit, {{"files", "photo_0.jpg", "image/jpeg", "c"}});
    ASSERT_EQ(updated.status, 200) << updated.body.toStdString();
    const Json identity = updated.json();
    EXPECT_EQ(identity["nickname"], "Nova Two");
    EXPECT_TRUE(identity["age"].is_null()) << "the edit names every editable field; no age means none";
    // Duration and expiry are not part of the edit and must come back as they were created.
    EXPECT_EQ(identity["duration"], "ONE_NIGHT");
    EXPECT_EQ(identity["expires_at"], created["expires_at"]);
    ASSERT_EQ(identity["image_urls"].size(), 3u);
    EXPECT_EQ(identity["image_urls"][0], b);
    EXPECT_EQ(identity["image_urls"][2], a);
    // The new photo gets an address of its own, so it is recognised by its content at position 1.
    EXPECT_EQ(get(QUrl(qstr(identity["image_urls"][1].get<std::string>())).path(), &session).body, "c");

    // Placeholders and files have to match in number: one placeholder with no file is refused, and
    // so is one file with no placeholder.
    struct Case {
        const char *name;
        Json order;
        int files;
    } bad[] = {{"unknown address", {"http://elsewhere/x.jpg"}, 0},
               {"placeholder without file", {"__new__"}, 0},
               {"file without placeholder", {a}, 1}};
    for (const Case &c : bad) {
        // The rest of the edit was accepted above, so only the order can cause the refusal.
        edit["image_order"] = c.order;
        QList<FilePart> files;
        for (int i = 0; i < c.files; ++i)
            files.append({"files", "photo.jpg", "image/jpeg", "x"});
        EXPECT_EQ(updateWith(edit, files).status, 400) << c.name;
    }
    EXPECT_EQ(get(QStringLiteral("/api/v1/identity"), &session).json(), identity) << "failed edits change nothing";
}

TEST_F(IdentityTest, PurgeRemovesTheIdentity) {
    createWith(validIdentity());
    EXPECT_EQ(del(QStringLiteral("/api/v1/identity"), &session).status, 204);
    EXPECT_EQ(get(QStringLiteral("/api/v1/identity"), &session).status, 404);
    // A second purge finds nothing and gives 404, so the two calls do not get the same answer.
    EXPECT_EQ(del(QStringLiteral("/api/v1/identity"), &session).status, 404);
    EXPECT_EQ(del(QStringLiteral("/api/v1/photo-reviews/abc"), &session).status, 404);
}

} // namespace
