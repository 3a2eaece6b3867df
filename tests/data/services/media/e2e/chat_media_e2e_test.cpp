// Encrypted media and one-time marks through the stand-in backend: what the
// service uploads is what a download gives back, and the marks reach the
// messages they name.

#include "backend_fixture.h"
#include "config/app_config.h"
#include "core/api.h"
#include "data/services/media/chat_media_service.h"
#include "data/services/media/media_fetcher.h"
#include "signed_in_api_client.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using cv::test::runTask;

class ChatMediaAgainstBackend : public backend::test::BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(server->port()));
        me = signIn(QStringLiteral("me@example.com"));
        api = backend::test::signedInApiClient(me, []() -> QCoro::Task<QString> { co_return QStringLiteral("pc"); });
        media = std::make_unique<ChatMediaService>(api);
    }

    // A stored message addressed to `recipient` (an identity id for chats, an
    // account uuid for Safespace).
    static backend::MessageRecord message(const QString &id, const QString &recipient) {
        backend::MessageRecord record;
        record.id = id;
        record.senderIdentityId = QStringLiteral("someone");
        record.recipientIdentityId = recipient;
        record.serverForm = {{"id", id.toStdString()}, {"is_one_time_viewed", false}};
        return record;
    }

    static std::string failureOf(QCoro::Task<void> &&task) {
        try {
            runTask(std::move(task));
        } catch (const std::exception &error) {
            return error.what();
        }
        return "<succeeded>";
    }

    backend::test::Session me;
    std::shared_ptr<ApiClient> api;
    std::unique_ptr<ChatMediaService> media;
};

TEST_F(ChatMediaAgainstBackend, UploadedCiphertextDownloadsUnchanged) {
    QByteArray cipher(70'000, '\0');
    for (qsizetype i = 0; i < cipher.size(); ++i)
        cipher[i] = char(i * 7 + 3);
    const QString url = runTask(media->uploadEncryptedBytes(cipher, QStringLiteral("photo.jpg")));
    ASSERT_TRUE(url.startsWith(server->baseUrl() + "/api/v1/media/")) << url.toStdString();

    const HttpResponse download = runTask(api->get(QUrl(url)));
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, cipher);
    EXPECT_EQ(download.header("Content-Type"), "application/octet-stream");
}

// The encrypted file needs no credentials (its key travels only inside the
// encrypted message): the partner's device fetches it without any, while a
// photo still asks for a session.
TEST_F(ChatMediaAgainstBackend, EncryptedMediaDownloadsWithoutCredentials) {
    const QByteArray cipher(5'000, '\x5A');
    const QUrl url(runTask(media->uploadEncryptedBytes(cipher, QStringLiteral("voice.m4a"))));
    // A session that has no token at all: nothing of it is needed.
    media::MediaFetcher fetcher(nullptr);
    for (const media::MediaKind kind : {media::MediaKind::image, media::MediaKind::voice})
        EXPECT_EQ(runTask(fetcher.fetchPartnerMedia(url, kind)), cipher);

    const QUrl photo(backend::mediaUrl(server->context(),
                                       backend::storeMedia(server->context(), me.accountUuid, "jpeg", "image/jpeg")));
    EXPECT_THROW(runTask(fetcher.fetchPartnerMedia(photo, media::MediaKind::image)), media::MediaFetchError);
}

TEST_F(ChatMediaAgainstBackend, ChatMarkReachesTheMessageOfItsRecipientOnly) {
    const QString mine = backend::qstr(createIdentity(me, "Nova", "W", {"talk"}).value("id", ""));
    auto &conversation = server->state().conversations[QStringLiteral("pair")];
    conversation.messages = {message("m-mine", mine), message("m-theirs", "another-identity")};

    EXPECT_EQ(failureOf(media->markChatMessageViewed("m-mine")), "<succeeded>");
    EXPECT_EQ(conversation.messages[0].serverForm["is_one_time_viewed"], true);
    EXPECT_EQ(failureOf(media->markChatMessageViewed("m-theirs")), "Failed to mark message viewed: 403");
    EXPECT_EQ(conversation.messages[1].serverForm["is_one_time_viewed"], false);
    EXPECT_EQ(failureOf(media->markChatMessageViewed("unknown")), "Failed to mark message viewed: 404");
}

TEST_F(ChatMediaAgainstBackend, SafespaceMarkReachesTheMessageOfItsRecipientOnly) {
    auto &messages = server->state().safespaceMessages[QStringLiteral("pair")];
    messages = {message("s-mine", me.accountUuid), message("s-theirs", "another-account")};

    EXPECT_EQ(failureOf(media->markSafeSpaceMessageViewed("s-mine")), "<succeeded>");
    EXPECT_EQ(messages[0].serverForm["is_one_time_viewed"], true);
    EXPECT_EQ(failureOf(media->markSafeSpaceMessageViewed("s-theirs")), "Failed to mark SafeSpace message viewed: 403");
    EXPECT_EQ(failureOf(media->markSafeSpaceMessageViewed("m/../s-mine")),
              "Failed to mark SafeSpace message viewed: 404");
}

} // namespace
} // namespace cv
