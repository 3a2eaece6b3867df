// Moderation: the admin endpoint behind the program's admin command, and
// photos held for review until moderation approves or rejects them or their
// owner withdraws them.

#include "core/admin_api.h"
#include "live_fixture.h"

using namespace cv::backend;
using namespace cv::backend::test;

namespace {

const QByteArray kKey = "admin-key-of-this-test";

// Runs every test against a server restarted with an admin key and photo review switched on, so
// the photo that comes with makeUser starts out pending.
class ModerationTest : public LiveFixture {
protected:
    void SetUp() override {
        LiveFixture::SetUp();
        BackendOptions options;
        options.adminKey = QString::fromLatin1(kKey);
        options.photoReview = true;
        restart(options);
    }
    Reply admin(const QString &command, const Json &body, const QByteArray &key = kKey) {
        QList<QPair<QByteArray, QByteArray>> headers = {{"Content-Type", "application/json"}};
        // An empty key leaves the header out altogether, so a missing key and a wrong key are
        // separate cases.
        if (!key.isEmpty()) headers.append({"X-Admin-Key", key});
        return send("POST", QStringLiteral("/admin/") + command, QByteArray::fromStdString(body.dump()), headers);
    }
    // Takes the first pending image only. The record must have one, because indexing a const Json
    // does not check for a missing element.
    QString reviewIdOf(const Json &record) { return qstr(record["pending_images"][0]["uuid"].get<std::string>()); }
};

TEST_F(ModerationTest, TheAdminEndpointActsOnlyWithItsKey) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    const Session cyd = signIn(QStringLiteral("cyd@example.test")); // no photo at all
    struct Case {
        const char *name;
        QString command;
        Json body;
        QByteArray key;
        int status;
    } refused[] = {
        {"no key", QStringLiteral("ban"), {{"account", str(ada.uuid())}}, {}, 403},
        {"wrong key", QStringLiteral("ban"), {{"account", str(ada.uuid())}}, "guess", 403},
        {"unknown account", QStringLiteral("ban"), {{"account", "nobody@example.test"}}, kKey, 404},
        {"unknown command", QStringLiteral("erase"), {{"account", str(ada.uuid())}}, kKey, 404},
        {"no photo to reject", QStringLiteral("reject-photo"), {{"account", str(cyd.accountUuid)}}, kKey, 404},
    };
    // The first two cases fail on the key and the others carry the right one, so their 404 comes
    // from the command or its target. Ada must stay unbanned after each.
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(admin(c.command, c.body, c.key).status, c.status);
        EXPECT_FALSE(server->state().account(ada.uuid())->banned);
    }

    // An account is named by its uuid or its e-mail.
    auto live = client(ada.session);
    // Subscribing before the ban makes sure its notice is not missed. The same connection then
    // receives the later notices, so it has to outlast the ban.
    live->subscribe(StompBroker::kAdminQueue);
    // The upper-case address must find the account signed in with the lower-case one, and the
    // reply names it by uuid.
    const Reply banned = admin(QStringLiteral("ban"), {{"account", "ADA@example.test"}});
    ASSERT_EQ(banned.status, 200);
    EXPECT_EQ(banned.json(), Json({{"account", str(ada.uuid())}}));
    // next gives an empty optional on time-out, which never equals a Json, so a missing notice
    // fails here as well.
    EXPECT_EQ(live->next(StompBroker::kAdminQueue), Json({{"type", "ACCOUNT_BANNED"}}));
    EXPECT_EQ(get(QStringLiteral("/api/v1/identity"), &ada.session).header("x-error-code"), "account_banned");
    // The ban is lifted before the identity is removed, so the last request meets a missing
    // identity and not a banned account.
    ASSERT_EQ(admin(QStringLiteral("unban"), {{"account", str(ada.uuid())}}).status, 200);
    EXPECT_EQ(live->next(StompBroker::kAdminQueue), Json({{"type", "ACCOUNT_UNBANNED"}}));
    ASSERT_EQ(admin(QStringLiteral("remove-identity"), {{"account", str(ada.uuid())}}).status, 200);
    EXPECT_EQ(live->next(StompBroker::kAdminQueue), Json({{"type", "IDENTITY_DELETED"}}));
    EXPECT_EQ(get(QStringLiteral("/api/v1/identity"), &ada.session).status, 404);

    // Replaces the options from SetUp, while the call below still sends the key.
    restart({});
    EXPECT_EQ(admin(QStringLiteral("ban"), {{"account", "x"}}).status, 404) << "off without a key";
}

TEST_F(ModerationTest, HeldPhotosWaitForReviewAndCanBeWithdrawnRejectedOrApproved) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    User bob = makeUser(QStringLiteral("bob"), QStringLiteral("M"));
    EXPECT_EQ(ada.identity["image_urls"], Json::array()) << "the photo waits for review";
    ASSERT_EQ(ada.identity["pending_images"].size(), 1u);
    EXPECT_EQ(ada.identity["pending_images"][0]["status"], "PENDING_DETECTION");
    const QString url = qstr(ada.identity["pending_images"][0]["url"].get<std::string>());
    // The record holds a full URL, and only its path is passed on to get.
    EXPECT_EQ(get(QUrl(url).path(), &ada.session).status, 200) << "its owner sees it";

    // Withdrawn by its owner only.
    const QString review = QStringLiteral("/api/v1/photo-reviews/") + reviewIdOf(ada.identity);
    // Bob has to try first: once Ada has withdrawn the photo, the review answers 404 even to her,
    // and his refusal would prove nothing.
    EXPECT_EQ(del(review, &bob.session).status, 404);
    EXPECT_EQ(del(review, &ada.session).status, 204);
    EXPECT_EQ(get(QStringLiteral("/api/v1/identity"), &ada.session).json()["pending_images"], Json::array());
    EXPECT_EQ(del(review, &ada.session).status, 404);

    // Rejected: listed as such and announced; withdrawing it clears it.
    auto live = client(bob.session);
    live->subscribe(StompBroker::kAdminQueue);
    // No review_id is sent. Bob has a single pending photo, the one from makeUser, so the reply
    // must name that review.
    const Reply rejected = admin(QStringLiteral("reject-photo"), {{"account", str(bob.uuid())}});
    ASSERT_EQ(rejected.status, 200);
    const QString bobReview = reviewIdOf(bob.identity);
    EXPECT_EQ(rejected.json()["review_id"], str(bobReview));
    EXPECT_EQ(live->next(StompBroker::kAdminQueue),
              Json({{"type", "PHOTO_REJECTED"}, {"review_uuid", str(bobReview)}}));
    // A rejected photo stays in pending_images with its new status until the owner deletes the
    // review.
    EXPECT_EQ(get(QStringLiteral("/api/v1/identity"), &bob.session).json()["pending_images"][0]["status"], "REJECTED");
    EXPECT_EQ(del(QStringLiteral("/api/v1/photo-reviews/") + bobReview, &bob.session).status, 204);

    // Approved: a profile photo joins the photos.
    const Json profile = {{"name", "Ada"}, {"image_order", {"__new__"}}};
    // The upload has two parts, the profile as JSON without a file name and the photo itself. The
    // save succeeds, yet image_urls stays empty because the photo is held.
    const Reply saved = multipart("PUT", QStringLiteral("/api/v1/profile"),
                                  {{"profile", {}, "application/json", QByteArray::fromStdString(profile.dump())},
                                   {"files", "a.jpg", "image/jpeg", "photo"}},
                                  &ada.session);
    ASSERT_EQ(saved.status, 200);
    EXPECT_EQ(saved.json()["image_urls"], Json::array());
    const QString profileReview = reviewIdOf(saved.json());
    // Writes the live state to JSON and reads it back, so a pending photo left out by either step
    // would show up here.
    const BackendState reloaded = BackendState::fromJson(server->state().toJson());
    // The size is asserted, not just expected, because the next line indexes the list and needs an
    // element.
    ASSERT_EQ(reloaded.accounts.value(ada.uuid()).pendingProfilePhotos.size(), 1) << "kept in the state file";
    EXPECT_EQ(reloaded.accounts.value(ada.uuid()).pendingProfilePhotos[0].reviewId, profileReview);
    // Ada's first photo was withdrawn above, so this review belongs to the profile upload, and it
    // is named by its id.
    ASSERT_EQ(admin(QStringLiteral("approve-photo"), {{"account", str(ada.uuid())}, {"review_id", str(profileReview)}})
                  .status,
              200);
    // Approval moves the photo across: before it there was one pending and none in image_urls, now
    // there are none pending and one in image_urls.
    const Json approved = get(QStringLiteral("/api/v1/profile"), &ada.session).json();
    EXPECT_EQ(approved["pending_images"], Json::array());
    ASSERT_EQ(approved["image_urls"].size(), 1u);
}

} // namespace
