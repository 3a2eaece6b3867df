// The Drive stand-in for the app-data folder: the backup file's round trip as
// the key backup uses it, scope and ownership checks.

#include "backend_fixture.h"

using namespace cv::backend;
using namespace cv::backend::test;

namespace {

// Signs ada in with signIn's default scope, which includes drive.appdata, so her Google token may
// use the app-data folder.
class DriveTest : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        ada = signIn(QStringLiteral("ada@example.test"));
    }
    // Authorizes with the Google access token from the code exchange. The session's backend token
    // is a different one, which the Drive routes refuse.
    QList<QPair<QByteArray, QByteArray>> google(const Session &session) {
        return {{"Authorization",
                 "Bearer " + QByteArray::fromStdString(session.google["access_token"].get<std::string>())}};
    }
    Reply list(const Session &session, const QString &q = QStringLiteral("name = 'corvantis_e2e_key.json'")) {
        QUrlQuery query;
        // The search text contains spaces, quotes and an equals sign, so it is encoded before it
        // becomes a query value.
        query.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(q)));
        query.addQueryItem(QStringLiteral("spaces"), QStringLiteral("appDataFolder"));
        query.addQueryItem(QStringLiteral("fields"), QString::fromLatin1(QUrl::toPercentEncoding("files(id, name)")));
        return send("GET", QStringLiteral("/drive/v3/files?") + query.toString(QUrl::FullyEncoded), {},
                    google(session));
    }
    // The order of the parts matters: metadata first, content second, as related parts have no
    // names. The braces around a parent's name make a JSON array of one. The session argument is
    // null because the Google token travels in the extra headers.
    Reply create(const Session &session, const QByteArray &content, const Json &parents = {"appDataFolder"}) {
        const Json metadata = {{"name", "corvantis_e2e_key.json"}, {"parents", parents}};
        return multipart("POST", QStringLiteral("/upload/drive/v3/files?uploadType=multipart"),
                         {{{}, {}, "application/json; charset=UTF-8", QByteArray::fromStdString(metadata.dump())},
                          {{}, {}, "application/json", content}},
                         nullptr, QHttpMultiPart::RelatedType, google(session));
    }
    Session ada;
};

TEST_F(DriveTest, BackupFileRoundTrip) {
    EXPECT_EQ(list(ada).json(), Json({{"files", Json::array()}}));
    Reply created = create(ada, R"({"identity_priv":"x"})");
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    const std::string id = created.json()["id"];

    const Json files = list(ada).json();
    // Comparing the whole answer shows that a listed file has just the two requested fields, id
    // and name.
    EXPECT_EQ(files, Json({{"files", {{{"id", id}, {"name", "corvantis_e2e_key.json"}}}}}));
    EXPECT_EQ(list(ada, QStringLiteral("name = 'other.json'")).json()["files"].size(), 0u);
    // The longer query adds the folder and trashed conditions with `and`; it must find the same
    // single file.
    EXPECT_EQ(
        list(ada, QStringLiteral("name = 'corvantis_e2e_key.json' and 'appDataFolder' in parents and trashed = false"))
            .json()["files"]
            .size(),
        1u);

    const QString filePath = QStringLiteral("/drive/v3/files/") + qstr(id);
    // With alt=media the answer is the file's content; without it the same path gives the
    // metadata.
    Reply content = send("GET", filePath + QStringLiteral("?alt=media"), {}, google(ada));
    EXPECT_EQ(content.status, 200);
    EXPECT_EQ(content.body, R"({"identity_priv":"x"})");

    // A media update sends the bare content as the body, with no metadata part. first() takes the
    // single Authorization pair so that a Content-Type can be put beside it.
    Reply updated = send("PATCH", QStringLiteral("/upload/drive/v3/files/%1?uploadType=media").arg(qstr(id)), "v2",
                         {google(ada).first(), {"Content-Type", "application/json"}});
    EXPECT_EQ(updated.status, 200) << updated.body.toStdString();
    EXPECT_EQ(send("GET", filePath + QStringLiteral("?alt=media"), {}, google(ada)).body, "v2");

    EXPECT_EQ(send("DELETE", filePath, {}, google(ada)).status, 204);
    EXPECT_EQ(send("GET", filePath + QStringLiteral("?alt=media"), {}, google(ada)).status, 404);
}

TEST_F(DriveTest, ContentCanBeReplacedByMediaOrMultipartUpdate) {
    const std::string id = create(ada, "v1").json()["id"];
    // Left open after the equals sign, so that each call below appends its own upload type.
    const QString upload = QStringLiteral("/upload/drive/v3/files/%1?uploadType=").arg(qstr(id));
    // The empty metadata object changes nothing but still has to come first, because the second
    // part is the content.
    Reply multipartUpdate = multipart("PATCH", upload + "multipart",
                                      {{{}, {}, "application/json", "{}"}, {{}, {}, "application/json", "v2"}}, nullptr,
                                      QHttpMultiPart::RelatedType, google(ada));
    EXPECT_EQ(multipartUpdate.status, 200) << multipartUpdate.body.toStdString();
    EXPECT_EQ(send("GET", QStringLiteral("/drive/v3/files/%1?alt=media").arg(qstr(id)), {}, google(ada)).body, "v2");

    Reply metadata = send("GET", QStringLiteral("/drive/v3/files/%1").arg(qstr(id)), {}, google(ada));
    EXPECT_EQ(metadata.json()["name"], "corvantis_e2e_key.json") << "the name stays";
    // An upload type other than the two used above is a bad request.
    EXPECT_EQ(send("PATCH", upload + "resumable", "x", google(ada)).status, 400);
    EXPECT_EQ(multipart("PATCH", upload + "multipart",
                        {{{}, {}, "application/json", R"({"parents":["root"]})"}, {{}, {}, "text/plain", "v3"}},
                        nullptr, QHttpMultiPart::RelatedType, google(ada))
                  .status,
              403);
    // The refused request carried v3, so reading v2 shows that the parents are checked before any
    // content is written.
    EXPECT_EQ(send("GET", QStringLiteral("/drive/v3/files/%1?alt=media").arg(qstr(id)), {}, google(ada)).body, "v2")
        << "a refused update changes nothing";
}

TEST_F(DriveTest, FilesBelongToTheirGoogleAccountAndNeedTheAppDataScope) {
    const std::string id = create(ada, "secret").json()["id"];
    Session bob = signIn(QStringLiteral("bob@example.test"));
    EXPECT_TRUE(list(bob).json()["files"].empty());
    // Another account's file gives 404, the same answer as for an id that does not exist, so bob
    // cannot learn that it is there.
    EXPECT_EQ(send("GET", QStringLiteral("/drive/v3/files/%1?alt=media").arg(qstr(id)), {}, google(bob)).status, 404);

    Session narrow = signIn(QStringLiteral("carol@example.test"), QStringLiteral("openid email"));
    // The token is valid but lacks the Drive scope, hence 403; the unknown token below gets 401.
    EXPECT_EQ(list(narrow).status, 403);
    EXPECT_EQ(send("GET", QStringLiteral("/drive/v3/files"), {}, {{"Authorization", "Bearer ya29.unknown"}}).status,
              401);
    EXPECT_EQ(
        send("GET", QStringLiteral("/drive/v3/files"), {}, {{"Authorization", "Bearer " + ada.accessToken.toLatin1()}})
            .status,
        401)
        << "a backend token is no Google token";
    EXPECT_EQ(create(ada, "x", {"root"}).status, 403) << "only the app-data folder is granted";

    // Moves the clock by exactly one hour, at which point the Google access token is already
    // refused.
    nowMs += 3600'000;
    EXPECT_EQ(list(ada).status, 401) << "the Google access token has expired";
}

TEST_F(DriveTest, UnsupportedQueriesAreRefused) {
    // An unsupported search has to fail openly: an empty list would look the same as a search that
    // found no backup.
    EXPECT_EQ(list(ada, QStringLiteral("fullText contains 'x'")).status, 400);
    EXPECT_EQ(list(ada, QStringLiteral("name = 'a' or name = 'b'")).status, 400);
}

} // namespace
