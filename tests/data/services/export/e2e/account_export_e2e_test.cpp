/*
 * Builds the account export through the real app services against a local server and checks the
 * zip that comes out. SetUp gives Ada an identity with one photo and a profile with two, then
 * pairs her with a second user, Bea, over live connections. The first test adds messages, a match
 * and a Safespace history, calls buildArchive, and compares the unpacked entries with the server's
 * state and the locally stored lines. The second builds the archive twice, before and after the
 * photo addresses move to another host, and looks at the headers sent there.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include "config/app_config.h"
#include "data/services/export/account_export_service.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/profile/profile_service.h"
#include "domain/models/safe_space_message.h"
#include "support/e2e/app_instance.h"
#include "support/test_http_server.h"

namespace cv {
namespace {

using e2e::finish;
using e2e::waitFor;

// Entry names in archive order, and their contents.
struct Zip {
    QStringList names;
    QMap<QString, QByteArray> contents;
};

// Takes its own copy because QBuffer wants a pointer to a mutable QByteArray, which must outlive
// the open archive. Problems are recorded with EXPECT, so a bad archive still yields a Zip, with
// what could be read.
Zip readZip(QByteArray bytes) {
    Zip zip;
    QBuffer buffer(&bytes);
    QuaZip archive(&buffer);
    EXPECT_TRUE(archive.open(QuaZip::mdUnzip));
    // An archive without entries makes goToFirstFile answer false, so both members stay empty.
    for (bool more = archive.goToFirstFile(); more; more = archive.goToNextFile()) {
        QuaZipFile file(&archive);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        zip.names << file.getActualFileName();
        // Should a name occur twice, names lists it twice while contents keeps the later bytes;
        // comparing the full name list is what reveals a duplicate.
        zip.contents.insert(file.getActualFileName(), file.readAll());
    }
    return zip;
}

// Goes through whole milliseconds and always ends in Z: 0 ms becomes "1970-01-01T00:00:00.000Z".
QString isoUtc(const DateTime &time) {
    return QDateTime::fromMSecsSinceEpoch(time.ms(), Qt::UTC).toString(Qt::ISODateWithMs);
}

class AccountExportAgainstLocalBackend : public e2e::AppE2eTest {
protected:
    // These three texts carry markup characters on purpose. The escaped forms and the raw
    // fragments looked for in index.html are spelled out by hand in the first test, so a change
    // here needs one there.
    static constexpr const char *kNickname = "Ada <&> \"A\"";
    static constexpr const char *kProfileName = "Ada & <b>Lovelace</b>";
    static constexpr const char *kReceived = "Hi <Ada> & \"friends\"";

    void SetUp() override {
        e2e::AppE2eTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone; without this check
        // the lines below would go on with a half-built app.
        if (HasFatalFailure()) return;
        ada = app->addAccount("ada@example.test");
        expectKeysSettled(ada);
        adaIdentity = app->createIdentity(kNickname, e2e::writePhoto(files(), "ada.png", Qt::red));
        const QStringList photos = {e2e::writePhoto(files(), "me-1.png", Qt::yellow),
                                    e2e::writePhoto(files(), "me-2.png", Qt::cyan)};
        // The two "__new__" entries go with the two files in photos. The first test counts on them
        // as photos 1 and 2 of the archive.
        ASSERT_TRUE(finish(app->get<ProfileService>()->saveProfile(kProfileName, 36, {"__new__", "__new__"}, photos)));
        bea = std::make_unique<e2e::Peer>(*server, "bea");
        bea->createIdentity("Bea", e2e::writePhoto(files(), "bea.png", Qt::blue));
        pairInRoulette(*app->get<IdentityService>(), *bea->identities);
        bea->connectLive();
        ASSERT_EQ(e2e::accountBehind(*server, *live(), {ada}), ada);
    }
    void TearDown() override {
        // Bea was built on *server, which belongs to the base fixture, so she has to go before the
        // base tears down.
        bea.reset();
        e2e::AppE2eTest::TearDown();
    }

    std::shared_ptr<WebSocketService> live() { return app->get<WebSocketService>(); }

    // A message to the partner identity over the live connection; answers
    // the server's form of it as it reaches Ada.
    Json chat(e2e::Peer *from, const QString &to, e2e::FrameRecorder &adaQueue) {
        // Counted before sending, so an answer that arrives at once is still seen as the one new
        // frame.
        const auto before = adaQueue.frames().size();
        const Json frame = {{"type", "TEXT"},
                            {"envelopes", Json::array({{{"device_id", "any"}, {"ciphertext", "opaque"}}})}};
        // A null sender means Ada herself: the app's own connection then sends the same frame, as
        // text.
        if (from)
            from->send(AppConfig::wsRouletteChat(to), frame);
        else
            live()->send(AppConfig::wsRouletteChat(to), QString::fromUtf8(dumpJson(frame)));
        EXPECT_TRUE(waitFor([&] { return adaQueue.frames().size() == before + 1; }));
        return adaQueue.frames().last();
    }

    QString ada;
    Identity adaIdentity;
    std::unique_ptr<e2e::Peer> bea;
};

TEST_F(AccountExportAgainstLocalBackend, TheArchiveHoldsTheServerDocumentPhotosAndThisDevicesConversations) {
    // Bea writes, Ada answers; the app keeps what it decrypted.
    e2e::FrameRecorder adaQueue(*live(), "/user/queue/messages");
    // Id and timestamp come from the server's frame. Its ciphertext is just "opaque", so the
    // readable text is filled in below, as if it had been decrypted.
    ChatMessage received = ChatMessage::fromJson(chat(bea.get(), *adaIdentity.id, adaQueue));
    // Puts a minute of test time between the two messages; the expected conversation lists the
    // received one first.
    clock->advance(60'000);
    ChatMessage sent = ChatMessage::fromJson(chat(nullptr, bea->identityId(), adaQueue));
    received.content = kReceived;
    received.encrypted = false;
    sent.content = "Line one\nline two";
    sent.encrypted = false;
    auto chats = app->get<ChatListService>();
    finish(chats->persistDecryptedMessage(bea->identityId(), received));
    finish(chats->persistDecryptedMessage(bea->identityId(), sent));

    // Both like each other: a match, with a Safespace history that repeats
    // the roulette's first message and adds one.
    live()->send(AppConfig::wsRouletteChat(bea->identityId()), R"({"type":"LIKE","content":"LIKE"})");
    bea->send(AppConfig::wsRouletteChat(*adaIdentity.id), {{"type", "LIKE"}, {"content", "LIKE"}});
    // The likes travel over live connections, so the match has to be awaited; the export would
    // otherwise be free to run before it exists.
    ASSERT_TRUE(waitFor([&] { return server->state().matches.size() == 1; }));
    SafeSpaceMessage repeated;
    // Same text and time as the roulette message, with its id behind a prefix. Four stored lines
    // must therefore come out as three.
    repeated.id = "safespace_" + received.id;
    repeated.content = kReceived;
    repeated.timestamp = received.timestamp;
    SafeSpaceMessage later;
    later.id = "s-1";
    later.content = "In the Safespace";
    later.isMine = true;
    // One minute after the sent message, which places this line last in the conversation.
    later.timestamp = sent.timestamp.addMs(60'000);
    finish(app->get<MessageStore>()->save("safespace_" + bea->uuid, {repeated.toStoreJson(), later.toStoreJson()}));

    const AccountArchive archive = finish(app->get<AccountExportService>()->buildArchive());
    // The date is that of the test clock, not of the machine: on 9 March 2024 the name would end
    // in "-2024-03-09.zip".
    EXPECT_EQ(archive.fileName, "corvantis-archive-" + clock->now().date().toString("yyyy-MM-dd") + ".zip");
    const Zip zip = readZip(archive.bytes);

    // The photos in order: the profile's two, the identity's, the match's.
    const Json document = parseJson(zip.contents.value("data/export.json"));
    QStringList photoIds;
    // The owners stand in the order in which the archive numbers their photos. The last path
    // segment of each address serves as the photo id.
    for (const Json *owner : {&document["profile"], &document["identity"]})
        for (const auto &url : (*owner)["image_urls"])
            photoIds << QUrl(QString::fromStdString(url.get<std::string>())).fileName();
    photoIds << QUrl(QString::fromStdString(document["matches"][0]["partner_image_url"].get<std::string>())).fileName();
    ASSERT_EQ(photoIds.size(), 4);
    QStringList expected;
    // Numbers start at 1 and are padded to three digits: i = 0 gives "media/001_" plus the id, i =
    // 3 gives "media/004_" plus the id.
    for (int i = 0; i < photoIds.size(); ++i)
        expected << QStringLiteral("media/%1_%2").arg(i + 1, 3, 10, QLatin1Char('0')).arg(photoIds[i]);
    expected << "data/export.json"
             << "data/chats.json"
             << "index.html";
    // Comparing the whole list also catches an extra, missing or misplaced entry; index.html has
    // to be last.
    EXPECT_EQ(zip.names, expected);
    for (int i = 0; i < photoIds.size(); ++i)
        EXPECT_EQ(zip.contents.value(expected[i]), server->state().media.value(photoIds[i]).data)
            << photoIds[i].toStdString();
    EXPECT_EQ(photoIds[3], QUrl(bea->identity->imageUrls.first()).fileName()) << "the match's photo is Bea's";

    // The server's document as the backend gave it.
    EXPECT_EQ(json::string(document["account"], "uuid"), ada);
    EXPECT_EQ(json::string(document["identity"], "nickname"), kNickname);
    EXPECT_EQ(json::string(document["profile"], "name"), kProfileName);
    EXPECT_EQ(document["matches"].size(), 1u);
    // Both sides liked, but this list holds Ada's own like alone.
    EXPECT_EQ(document["likes_sent"].size(), 1u);

    // One conversation with Bea: the roulette lines and the new Safespace line.
    const Json conversations = parseJson(zip.contents.value("data/chats.json"))["conversations"];
    ASSERT_EQ(conversations.size(), 1u);
    EXPECT_EQ(json::string(conversations[0], "partner"), "Bea");
    EXPECT_EQ(json::string(conversations[0], "partner_uuid"), bea->uuid);
    // Whole objects are compared, so a line with an additional field fails just as a wrong text or
    // order does.
    const Json expectedLines = Json::array(
        {{{"timestamp", isoUtc(received.timestamp)}, {"direction", "received"}, {"type", "TEXT"}, {"text", kReceived}},
         {{"timestamp", isoUtc(sent.timestamp)}, {"direction", "sent"}, {"type", "TEXT"}, {"text", sent.content}},
         {{"timestamp", isoUtc(later.timestamp)}, {"direction", "sent"}, {"type", "TEXT"}, {"text", later.content}}});
    EXPECT_EQ(conversations[0]["messages"], expectedLines) << conversations[0]["messages"].dump(2);

    // The page: every text from the data escaped, the photos from the archive.
    const QString page = QString::fromUtf8(zip.contents.value("index.html"));
    EXPECT_TRUE(page.contains("Ada &lt;&amp;&gt; &quot;A&quot;"));
    EXPECT_TRUE(page.contains("Ada &amp; &lt;b&gt;Lovelace&lt;/b&gt;"));
    EXPECT_TRUE(page.contains("Hi &lt;Ada&gt; &amp; &quot;friends&quot;"));
    // Finding the escaped form above does not rule out a raw copy elsewhere on the page, so the
    // raw fragments must be absent as well.
    for (const char *raw : {"<&>", "<b>Lovelace", "<Ada>"})
        EXPECT_FALSE(page.contains(QString::fromUtf8(raw))) << raw;
    // The src is the entry's path inside the zip, so the unpacked page finds its pictures without
    // the server.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(page.contains("src=\"" + expected[i] + "\"")) << expected[i].toStdString();
    EXPECT_TRUE(page.contains("<h2>Matches (1)</h2>"));
    EXPECT_TRUE(page.contains("<h2>Conversations (1)</h2>"));
    // The badge counts the merged lines: one received and two sent, which the bubble counts below
    // confirm.
    EXPECT_TRUE(page.contains("<h3>Bea<span class=\"badge\">3</span></h3>"));
    EXPECT_EQ(page.count("class=\"bubble mine\""), 2);
    EXPECT_EQ(page.count("class=\"bubble theirs\""), 1);
}

TEST_F(AccountExportAgainstLocalBackend, TheUsersTokenGoesOnlyToTheBackendsOwnHost) {
    // The backend's photos need the session: without it they are refused.
    const QString ownPhoto = adaIdentity.imageUrls.first();
    // Sent without any headers. The 401 shows that photos present in the archive below can have
    // been fetched only with the session.
    HttpRequest plain;
    plain.url = QUrl(ownPhoto);
    EXPECT_EQ(finish(HttpTransport().send(plain)).status, 401);
    const Zip fromBackend = readZip(finish(app->get<AccountExportService>()->buildArchive()).bytes);
    // Three, not four: nobody sent a like in this test, so there is no match photo beside the
    // profile's two and the identity's one.
    EXPECT_EQ(fromBackend.names.filter(QRegularExpression("^media/")).size(), 3)
        << fromBackend.names.join(", ").toStdString();

    // The backend hands its photo addresses out on another host now (a
    // content server): they are fetched there, without the user's token or
    // device id.
    test::TestHttpServer contentServer([](const test::TestRequest &request, test::Reply reply) {
        // Echoing the path lets the checks below tell which server supplied an entry and which
        // photo was asked for.
        reply({200, {{"Content-Type", "image/jpeg"}}, "from the content server: " + request.path.toUtf8()});
    });
    server->context().setBaseUrl(contentServer.origin());
    const Zip fromElsewhere = readZip(finish(app->get<AccountExportService>()->buildArchive()).bytes);
    const QStringList media = fromElsewhere.names.filter(QRegularExpression("^media/"));
    ASSERT_EQ(media.size(), 3);
    for (const QString &entry : media) {
        // Takes everything after the first underscore, so "media/001_a_b" gives "a_b" and an id
        // may contain underscores itself.
        const QString photoId = entry.section(u'_', 1);
        EXPECT_EQ(fromElsewhere.contents.value(entry), "from the content server: /api/v1/media/" + photoId.toUtf8());
    }
    // One request per photo and no more, so the export document itself was still fetched from the
    // backend.
    ASSERT_EQ(contentServer.requests().size(), 3);
    for (const auto &request : contentServer.requests()) {
        EXPECT_FALSE(request.header("Authorization").has_value()) << request.path.toStdString();
        EXPECT_FALSE(request.header("X-Device-Id").has_value()) << request.path.toStdString();
    }
}

} // namespace
} // namespace cv
