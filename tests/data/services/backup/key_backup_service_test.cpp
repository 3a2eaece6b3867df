// The key backup against a scripted Drive: the requests it makes, and how
// each failure comes out: a backup that may exist but cannot be read stops
// with KeyBackupUnavailable, a failed backup answers false, and neither
// writes the secret content to the log.

#include <gtest/gtest.h>

#include "data/services/backup/key_backup_file.h"
#include "data/services/backup/key_backup_service.h"
#include "data/services/core/logger.h"
#include "support/task_runner.h"
#include "support/test_http_server.h"
#include "util/encoding.h"

namespace cv {
namespace {

using crypto::KeyBackupUnavailable;
using crypto::KeyBundle;
using test::runTask;
using test::TestRequest;
using test::TestResponse;

// Hands out whatever client the test has set, including null, and records the scopes of each
// request.
class StubAuthorizer : public DriveAuthorizer {
public:
    std::shared_ptr<GoogleApiClient> client;
    QList<QStringList> requestedScopes;

    QCoro::Task<std::shared_ptr<GoogleApiClient>> getAuthClient(QStringList scopes) override {
        requestedScopes << scopes;
        std::shared_ptr<GoogleApiClient> given = client;
        co_return given;
    }
};

// The distant expiry keeps the token from being renewed, so the empty OAuth settings are never
// needed.
std::shared_ptr<GoogleApiClient> clientWithToken(const QString &token) {
    GoogleCredentials credentials;
    credentials.accessToken = token;
    credentials.refreshToken = QStringLiteral("refresh");
    credentials.expiry = DateTime::fromMs(4'102'444'800'000, true); // 2100: never renewed here
    return std::make_shared<GoogleApiClient>(credentials, GoogleOAuthSettings{});
}

KeyBundle sampleBundle() { return KeyBundle{QByteArray(32, 'D'), QByteArray(32, 'I'), {{"signal_spk_priv", "c3Br"}}}; }

// Imitates the error body of the Google APIs. Its message shows up in the service's own text: 503
// with "Backend Error" is expected as "Drive request failed with status 503: Backend Error".
TestResponse googleError(int status, const char *message) {
    return TestResponse::json(status, dumpJson({{"error", {{"code", status}, {"message", message}}}}));
}

// Lets a test start a restore and continue while it is pending. The task is taken by value, so it
// lives in this coroutine's frame. The flag is set on success and on KeyBackupUnavailable; another
// exception would leave it false. Both pointers must stay valid until then.
QCoro::Task<void> settle(QCoro::Task<std::optional<KeyBundle>> task, std::string *failure, bool *done) {
    try {
        co_await task;
    } catch (const KeyBackupUnavailable &error) {
        *failure = error.message();
    }
    *done = true;
}

// Routes requests by path to three replaceable handlers, whose defaults describe a Drive holding
// one good backup. A test changes only the handler it needs.
class KeyBackupServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler reads the members anew at each request, so assigning onList, onDownload or
        // onUpload during a test takes effect at once.
        drive.setHandler([this](const TestRequest &request, test::Reply reply) {
            if (request.path.startsWith("/upload/")) return reply(onUpload(request));
            // The listing path must match exactly; the download path below has a further slash and
            // an id, so the two cannot be confused.
            if (request.path == "/drive/v3/files") {
                // Returning without calling reply leaves the request open, which is how a stalled
                // Drive is played.
                if (holdList) return; // never answered
                return reply(onList(request));
            }
            if (request.path.startsWith("/drive/v3/files/")) return reply(onDownload(request));
            reply({404, {}, {}});
        });
        auth->client = clientWithToken(QStringLiteral("drive-token"));
    }

    // Log lines written since the test began.
    QStringList newLogLines() const { return Logger::buffer().mid(logStart); }

    test::TestHttpServer drive;
    std::function<TestResponse(const TestRequest &)> onList = [](const TestRequest &) {
        return TestResponse::json(200, R"({"files":[{"id":"f1","name":"corvantis_e2e_key.json"}]})");
    };
    std::function<TestResponse(const TestRequest &)> onDownload = [](const TestRequest &) {
        return TestResponse{
            200, {{"Content-Type", "application/json"}}, key_backup_file::encode(sampleBundle(), DateTime::now())};
    };
    std::function<TestResponse(const TestRequest &)> onUpload = [](const TestRequest &) {
        return TestResponse::json(200, R"({"id":"f1"})");
    };
    bool holdList = false;
    std::shared_ptr<StubAuthorizer> auth = std::make_shared<StubAuthorizer>();
    // Its initialiser calls drive.origin() and copies auth, so both have to be declared above it.
    KeyBackupService service{auth, DriveSettings{QUrl(drive.origin())}};
    // Not constant: tests that loop over cases move it forward so that each case sees only its own
    // lines.
    int logStart = Logger::buffer().size();
};

TEST_F(KeyBackupServiceTest, FindsTheFileByNameInTheAppDataFolderAndDownloadsItsContent) {
    const auto bundle = runTask(service.restoreBundle());
    ASSERT_TRUE(bundle.has_value());
    EXPECT_EQ(bundle->identityPriv, sampleBundle().identityPriv);
    // One entry means that the client was requested once for the whole restore.
    EXPECT_EQ(auth->requestedScopes, (QList<QStringList>{{"https://www.googleapis.com/auth/drive.appdata"}}));

    // Listing comes first, since the download needs the id f1 that it returns.
    ASSERT_EQ(drive.requests().size(), 2);
    const TestRequest &list = drive.requests()[0];
    EXPECT_EQ(list.method, "GET");
    EXPECT_EQ(list.query.queryItemValue("q", QUrl::FullyDecoded), "name = 'corvantis_e2e_key.json'");
    EXPECT_EQ(list.query.queryItemValue("spaces", QUrl::FullyDecoded), "appDataFolder");
    EXPECT_EQ(list.query.queryItemValue("fields", QUrl::FullyDecoded), "files(id, name)");
    EXPECT_EQ(list.header("Authorization"), "Bearer drive-token");
    const TestRequest &download = drive.requests()[1];
    EXPECT_EQ(download.path, "/drive/v3/files/f1");
    // With alt=media the Drive API sends the file's content; without it, the metadata.
    EXPECT_EQ(download.query.queryItemValue("alt"), "media");
    EXPECT_TRUE(newLogLines().last().endsWith(" DEBUG] KeyBackup: key bundle restored from Drive"));
}

TEST_F(KeyBackupServiceTest, ADriveThatCannotBeReadRaisesKeyBackupUnavailable) {
    struct Case {
        const char *name;
        // Cases hold copies of the handlers, so assigning to onList and onDownload in the loop
        // does not alter the defaults used by later cases.
        std::function<TestResponse(const TestRequest &)> list, download;
        std::string message; // what() begins with this
    };
    const std::vector<Case> cases = {
        {"listing 503", [](auto &) { return googleError(503, "Backend Error"); }, onDownload,
         "Restore download failed: Drive request failed with status 503: Backend Error"},
        {"listing 401", [](auto &) { return googleError(401, "Invalid Credentials"); }, onDownload,
         "Restore download failed: Drive request failed with status 401: Invalid Credentials"},
        {"listing dropped",
         [](auto &) {
             return TestResponse{-1, {}, {}};
         },
         onDownload, "Restore download failed: "},
        {"listing not JSON",
         [](auto &) {
             return TestResponse{200, {}, "<html>"};
         },
         onDownload, "Restore download failed: "},
        {"download 500", onList, [](auto &) { return googleError(500, "Internal Error"); },
         "Restore download failed: Drive request failed with status 500: Internal Error"},
        {"download gone", onList, [](auto &) { return googleError(404, "File not found: f1"); },
         "Restore download failed: Drive request failed with status 404: File not found: f1"},
        {"download dropped", onList,
         [](auto &) {
             return TestResponse{-1, {}, {}};
         },
         "Restore download failed: "},
        {"download not UTF-8", onList,
         [](auto &) {
             // Damaged bytes are reported as unavailable, not as an absent backup, because a
             // backup does exist.
             return TestResponse{200, {}, "{\"identity_priv\":\"\xff\"}"};
         },
         "Restore download failed: Key backup is not valid UTF-8"},
        {"download not media", onList,
         [](auto &) {
             // This is the one case whose message lacks the "Restore download failed" prefix,
             // although the log line checked in the loop is the same as for the others.
             return TestResponse{304, {}, {}};
         },
         "Unexpected Drive response type"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        onList = c.list;
        onDownload = c.download;
        logStart = Logger::buffer().size();
        // Matches none of the expected beginnings, so a restore that throws nothing fails the
        // comparison below.
        std::string what = "<no failure>";
        try {
            runTask(service.restoreBundle());
        } catch (const KeyBackupUnavailable &error) {
            what = error.message();
            EXPECT_EQ(std::string(error.what()), "KeyBackupUnavailable: " + error.message());
        }
        // Only the beginning is compared; for dropped connections and the listing that is not
        // JSON, the detail after the prefix is left open.
        EXPECT_EQ(what.substr(0, c.message.size()), c.message) << what;
        const QStringList lines = newLogLines();
        // Each failure writes exactly two lines; the first is the fixed text, and the second is
        // not compared.
        ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].endsWith(" ERROR] KeyBackup: Restore download failed"));
    }
}

TEST_F(KeyBackupServiceTest, NoBackupFileGivesNothing) {
    // An empty list and, further down, an answer with no files field at all must both mean that
    // there is no backup.
    onList = [](auto &) { return TestResponse::json(200, R"({"files":[]})"); };
    EXPECT_FALSE(runTask(service.restoreBundle()).has_value());
    onList = [](auto &) { return TestResponse::json(200, "{}"); };
    EXPECT_FALSE(runTask(service.restoreBundle()).has_value());
    // With no id to fetch, no download may be tried.
    EXPECT_EQ(drive.countFor("/drive/v3/files/f1"), 0);
    for (const QString &line : newLogLines())
        EXPECT_TRUE(line.endsWith(" DEBUG] KeyBackup: No backup found on Drive")) << line.toStdString();
}

TEST_F(KeyBackupServiceTest, WithoutADriveClientRestoreIsUnavailableAndBackupFails) {
    // A null client stands for a sign-in that gave none. Restore must throw here, since an empty
    // result would claim that no backup exists.
    auth->client = nullptr;
    try {
        runTask(service.restoreBundle());
        ADD_FAILURE() << "no failure";
    } catch (const KeyBackupUnavailable &error) {
        EXPECT_EQ(error.message(), "Drive auth client unavailable");
        EXPECT_STREQ(error.what(), "KeyBackupUnavailable: Drive auth client unavailable");
    }
    EXPECT_FALSE(runTask(service.backupBundle(sampleBundle())));
    // Both calls stop before the first request.
    EXPECT_TRUE(drive.requests().isEmpty());
    EXPECT_TRUE(newLogLines().isEmpty()) << "the sign-in component tells why";
}

TEST_F(KeyBackupServiceTest, AStalledDriveTimesOutAsUnavailable) {
    auto clock = std::make_shared<ManualClock>();
    // Installed before the restore begins, so that its timeout is measured on this clock.
    Clock::setInstance(clock);
    holdList = true;
    std::string failure;
    bool done = false;
    // Detached on purpose: the restore cannot finish until the clock is advanced below.
    settle(service.restoreBundle(), &failure, &done);
    // The clock may only move once the request has arrived; advanced earlier, it could pass the
    // limit before the timeout has started.
    EXPECT_TRUE(test::waitUntil([&] { return drive.requests().size() == 1; }));
    clock->advance(DriveFilesClient::kRequestTimeoutMs);
    // The failure text is written before the flag, so it is complete once this wait succeeds.
    EXPECT_TRUE(test::waitUntil([&] { return done; }));
    Clock::setInstance(nullptr);
    EXPECT_EQ(failure, "Restore download failed: Drive request timed out");
}

TEST_F(KeyBackupServiceTest, AFailedBackupAnswersFalseAndNeverLogsTheKeys) {
    struct Case {
        const char *name;
        std::function<TestResponse(const TestRequest &)> list, upload;
    };
    // A backup lists first, then updates the file found or creates one when the list is empty. The
    // cases break each of these three steps in turn.
    const std::vector<Case> cases = {
        {"listing fails", [](auto &) { return googleError(500, "Backend Error"); }, onUpload},
        {"update refused", onList, [](auto &) { return googleError(403, "Rate Limit Exceeded"); }},
        {"create dropped", [](auto &) { return TestResponse::json(200, R"({"files":[]})"); },
         [](auto &) {
             return TestResponse{-1, {}, {}};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        onList = c.list;
        onUpload = c.upload;
        logStart = Logger::buffer().size();
        // Each failure must come back as false; an exception escaping from here would fail the
        // test.
        EXPECT_FALSE(runTask(service.backupBundle(sampleBundle())));
        const QStringList lines = newLogLines();
        ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].endsWith(" ERROR] KeyBackup: Backup upload failed"));
        for (const QString &line : lines) {
            EXPECT_FALSE(line.contains(toBase64(sampleBundle().identityPriv))) << line.toStdString();
            EXPECT_FALSE(line.contains(toBase64(sampleBundle().databaseKey))) << line.toStdString();
        }
    }
}

TEST(DriveSettingsTest, DefaultsToGoogleAndFollowsTheEnvironment) {
    // A value inherited from the environment would hide the default.
    qunsetenv("CORVANTIS_GOOGLE_DRIVE_URL");
    EXPECT_EQ(DriveSettings::fromBuild().url("/drive/v3/files"), QUrl("https://www.googleapis.com/drive/v3/files"));
    // The base ends with a slash and the path starts with one; the joined address must contain
    // just one. The new value also has to be seen by the very next fromBuild call.
    qputenv("CORVANTIS_GOOGLE_DRIVE_URL", "http://127.0.0.1:8080/");
    EXPECT_EQ(DriveSettings::fromBuild().url("/upload/drive/v3/files"),
              QUrl("http://127.0.0.1:8080/upload/drive/v3/files"));
    // The environment belongs to the process, so the variable is removed again for the tests that
    // follow.
    qunsetenv("CORVANTIS_GOOGLE_DRIVE_URL");
}

} // namespace
} // namespace cv
