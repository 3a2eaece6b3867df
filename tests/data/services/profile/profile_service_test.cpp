/*
 * Covers reading and writing of profiles and search filters: first the JSON forms alone, then the
 * two services against a local HTTP server. In the service tests answer() sets the next reply, a
 * task is run to its end, and both the result and the recorded request are checked. The saves tell
 * client errors, which throw, from server errors, which come back as an empty or false result; the
 * reads do not throw for the failures tried here.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "data/services/api/api_error.h"
#include "data/services/api/fake_api_session.h"
#include "data/services/profile/preferences_service.h"
#include "data/services/profile/profile_service.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using test::Reply;
using test::TestRequest;
using test::TestResponse;

struct ProfileCase {
    const char *name;
    QByteArray body;
    QString expectedName;
    QStringList expectedUrls;
};

class ProfileReading : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileReading, NamesAndImageAddresses) {
    const auto &c = GetParam();
    const auto profile = Profile::fromJson(parseJson(c.body));
    EXPECT_EQ(profile.name, c.expectedName);
    EXPECT_EQ(profile.imageUrls, c.expectedUrls);
}

// image_url is used when image_urls is missing; an empty list is an answer of its own and wins
// over "u1". List items that are not strings are turned into text, so 2 becomes "2".
INSTANTIATE_TEST_SUITE_P(
    Bodies, ProfileReading,
    ::testing::Values(ProfileCase{"LoneImageUrl", R"({"name":"Ada","image_url":"u1"})", "Ada", {"u1"}},
                      ProfileCase{"EmptyListWins", R"({"name":"Ada","image_urls":[],"image_url":"u1"})", "Ada", {}},
                      ProfileCase{"NoName", R"({"image_urls":["a",2]})", "", {"a", "2"}},
                      ProfileCase{"NullUrls", R"({"image_urls":null})", "", {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Unlike the items of image_urls, these fields are not converted: a number as uuid or a text as
// age throws.
TEST(Profile, StrictTypes) {
    EXPECT_THROW(Profile::fromJson(parseJson(R"({"uuid":5})")), JsonTypeError);
    EXPECT_THROW(Profile::fromJson(parseJson(R"({"age":"x"})")), JsonTypeError);
    const auto profile =
        Profile::fromJson(parseJson(R"({"age":31,"pending_images":[{"uuid":"r","url":"p","status":"PENDING"}]})"));
    EXPECT_EQ(profile.age, 31);
    ASSERT_EQ(profile.pendingImages.size(), 1);
    EXPECT_EQ(profile.pendingImages[0].uuid, "r");
}

TEST(UserPreferences, DefaultsAndWrittenForm) {
    const auto empty = UserPreferences::fromJson(parseJson("{}"));
    EXPECT_TRUE(empty.zemis.isEmpty());
    EXPECT_EQ(empty.gender, "Everyone");
    EXPECT_FALSE(empty.maxDistance.has_value());
    EXPECT_FALSE(empty.showInactive);
    // The whole text is compared, so the order of the keys counts, and a distance that was not
    // chosen is written as null instead of being left out.
    EXPECT_EQ(
        dumpJson(empty.toJson()),
        R"({"filter_zemis":[],"filter_gender":"Everyone","filter_max_distance":null,"filter_show_inactive":false})");
    const QByteArray full =
        R"({"filter_zemis":["talk","flirt"],"filter_gender":"W","filter_max_distance":50,"filter_show_inactive":true})";
    EXPECT_EQ(dumpJson(UserPreferences::fromJson(parseJson(full)).toJson()), full);
    // 1 is not taken for true.
    EXPECT_THROW(UserPreferences::fromJson(parseJson(R"({"filter_show_inactive":1})")), JsonTypeError);
}

class ProfileServicesTest : public ::testing::Test {
protected:
    // Status and body are copied into the handler, which runs long after this call has returned.
    // The handler stays until the next answer() replaces it.
    void answer(int status, QByteArray body = {}) {
        server.setHandler(
            [status, body](const TestRequest &, Reply reply) { reply(TestResponse::json(status, body)); });
    }
    test::TestHttpServer server;
    // Declared after the server and before the services, since each is built from the one above
    // it.
    std::shared_ptr<ApiClient> api = test::clientFor(server);
    ProfileService profiles{api};
    PreferencesService filters{api};
};

TEST_F(ProfileServicesTest, SaveProfileSendsTheProfilePartThenPhotos) {
    QTemporaryDir dir;
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(dir.filePath("a.png"));
    answer(200, R"({"name":"Ada","image_urls":["u1","u2"]})");
    // "__new__" holds the place of the uploaded photo in the image order; one such entry goes with
    // one file. The age is not given, and the written profile then has no age key at all.
    const auto saved =
        test::runTask(profiles.saveProfile("Ada", std::nullopt, {"u1", "__new__"}, {dir.filePath("a.png")}));
    ASSERT_TRUE(saved.has_value());
    // The two addresses come from the server's answer, not from the list that was sent: the reply
    // replaces the kept profile.
    EXPECT_EQ(profiles.profile()->imageUrls.size(), 2);
    const auto parts = test::parseMultipart(server.requests().at(0));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(server.requests().at(0).method, "PUT");
    EXPECT_EQ(parts[0].name, "profile");
    EXPECT_EQ(parts[0].body, R"({"name":"Ada","image_order":["u1","__new__"]})");
    EXPECT_EQ(parts[1].fileName, "photo_0.jpg");
}

TEST_F(ProfileServicesTest, SaveProfileRaisesOnClientErrorsOnly) {
    answer(422, R"({"message":"Too many photos"})");
    try {
        test::runTask(profiles.saveProfile("Ada", 30, {}, {}));
        // Reached if nothing was thrown; the test would otherwise pass without checking the
        // message.
        FAIL() << "no error";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.message(), "Too many photos");
    }
    EXPECT_EQ(parseJson(test::parseMultipart(server.requests().at(0))[0].body)["age"], 30);
    // The same call with a 500 gives no profile and no exception, so callers have to check both
    // ways of failing.
    answer(500);
    EXPECT_FALSE(test::runTask(profiles.saveProfile("Ada", 30, {}, {})).has_value());
}

TEST_F(ProfileServicesTest, ReadsNeverRaise) {
    answer(500);
    EXPECT_FALSE(test::runTask(profiles.getProfile()).has_value());
    EXPECT_FALSE(test::runTask(filters.loadPreferences()).has_value());
    // A success status with an unreadable body counts as a failed read too.
    answer(200, "not json");
    EXPECT_FALSE(test::runTask(profiles.getProfile()).has_value());
    answer(200, R"({"filter_gender":"M"})");
    EXPECT_EQ(test::runTask(filters.loadPreferences())->gender, "M");
    EXPECT_EQ(filters.preferences()->gender, "M");
    // A 204 has no body; for this call the status alone means success.
    answer(204);
    EXPECT_TRUE(test::runTask(profiles.cancelPendingPhoto("r1")));
}

// A form filled from a failed read would write an empty profile over the
// stored one: the load tells "none yet" from a failure.
TEST_F(ProfileServicesTest, LoadingTellsNoProfileFromAFailedRead) {
    struct Case {
        int status;
        QByteArray body;
        ProfileLoad::Status expected;
    };
    // 404 is the one status here that means "no profile yet". A refusal, a server error and an
    // unreadable 200 all count as failed, and a profile comes along with `loaded` alone.
    for (const Case &c :
         {Case{200, R"({"name":"Ada","age":30})", ProfileLoad::Status::loaded},
          Case{404, "", ProfileLoad::Status::none}, Case{500, "", ProfileLoad::Status::failed},
          Case{403, "", ProfileLoad::Status::failed}, Case{200, "not json", ProfileLoad::Status::failed}}) {
        answer(c.status, c.body);
        const ProfileLoad load = test::runTask(profiles.loadProfile());
        EXPECT_EQ(load.status, c.expected) << c.status << " " << c.body.toStdString();
        EXPECT_EQ(load.profile.has_value(), c.expected == ProfileLoad::Status::loaded) << c.status;
    }
    // The first case loaded Ada, and the four that followed did not clear her: a failed or empty
    // load leaves the kept profile in place.
    EXPECT_EQ(profiles.profile()->name, "Ada");
}

TEST_F(ProfileServicesTest, SavePreferencesByStatus) {
    // One field is set and the rest keep their defaults, yet all four are sent.
    UserPreferences chosen;
    chosen.zemis = {"talk"};
    answer(200);
    EXPECT_TRUE(test::runTask(filters.savePreferences(chosen)));
    EXPECT_EQ(
        server.requests().last().body,
        R"({"filter_zemis":["talk"],"filter_gender":"Everyone","filter_max_distance":null,"filter_show_inactive":false})");
    EXPECT_EQ(filters.preferences(), chosen);
    // The same split as for the profile: 409 throws, 500 gives false.
    answer(409, R"({"error":"Conflict"})");
    EXPECT_THROW(test::runTask(filters.savePreferences(chosen)), ApiError);
    answer(500);
    EXPECT_FALSE(test::runTask(filters.savePreferences(chosen)));
}

} // namespace
} // namespace cv
