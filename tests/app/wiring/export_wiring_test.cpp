/*
 * Builds an account export through the injector against a local HTTP server, then checks which
 * sources were asked and which files the archive holds. The chat list comes from a callback in the
 * extras, the matches from SafeSpaceService, which is looked up only when the export runs.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include <quazip/quazip.h>

#include "app/wiring/export_wiring.h"
#include "data/services/api/fake_api_session.h"
#include "data/services/core/injector.h"
#include "data/services/export/account_export_service.h"
#include "data/services/safespace/safe_space_service.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using test::Reply;
using test::TestRequest;
using test::TestResponse;

// An empty chat list, counting the fetches.
QCoro::Task<QList<ChatPartner>> noChats(int *fetches) {
    // The counter belongs to the caller and must outlive the task.
    ++*fetches;
    co_return QList<ChatPartner>();
}

class ExportWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        injector().reset();
        server.setHandler([](const TestRequest &request, Reply reply) {
            if (request.path == "/api/v1/users/me/export") return reply(TestResponse::json(200, R"({"matches":[]})"));
            if (request.path == "/api/v1/safespace/matches")
                return reply(TestResponse::json(
                    200, R"([{"partner_uuid":"m-1","partner_nickname":"Mia","matched_at":"2026-03-01T10:00:00Z"}])"));
            // A path not listed above gets an answer too, so an unexpected request fails instead
            // of waiting for a reply.
            reply(TestResponse::json(404, "{}"));
        });
        // Has to be present before the test builds SafeSpaceService, which takes its client from
        // the injector.
        injector().registerSingleton<ApiClient>(test::clientFor(server));
    }
    void TearDown() override { injector().reset(); }
    test::TestHttpServer server;
};

TEST_F(ExportWiringTest, MatchesComeFromTheRegisteredSafespaceServiceWhenTheyRun) {
    int chatListFetches = 0;
    AccountExportExtras extras;
    extras.getChats = [&chatListFetches] { return noChats(&chatListFetches); };
    registerAccountExportService(injector(), extras);
    // Registered after the export: looked up when the export runs.
    injector().registerSingleton<SafeSpaceService>(std::make_shared<SafeSpaceService>(injector().get<ApiClient>()));

    const AccountArchive archive = test::runTask(injector().get<AccountExportService>()->buildArchive());
    EXPECT_FALSE(archive.bytes.isEmpty());
    EXPECT_EQ(chatListFetches, 1);
    EXPECT_EQ(server.countFor("/api/v1/safespace/matches"), 1);
    // Without a message store every history counts as absent.
    QByteArray bytes = archive.bytes;
    // The buffer reads from bytes and the archive reads through the buffer, so they are declared
    // in this order and destroyed in reverse.
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    // List equality also fixes the order of the entries in the archive.
    EXPECT_EQ(zip.getFileNameList(), (QStringList{"data/export.json", "data/chats.json", "index.html"}));
}

} // namespace
} // namespace cv
