/*
 * Builds account archives in-process and checks what lands in them. One fixture runs two local
 * HTTP servers, one as the backend and one as a foreign host. A test fills the fixture's fields,
 * builds the archive through the export service, unzips the bytes in memory, then compares entry
 * names, contents, the page, the log and the requests the servers saw. The handlers and data
 * sources read those fields at call time, so the fields must be set before the build. The tests at
 * the end need no server: they call the page renderer, the name builder and the temporary archive
 * file directly.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <zlib.h>

#include "data/services/api/api_error.h"
#include "data/services/api/fake_api_session.h"
#include "data/services/core/logger.h"
#include "data/services/export/account_export_service.h"
#include "data/services/export/archive_page.h"
#include "data/services/export/export_archive_file.h"
#include "support/task_runner.h"
#include "util/clock.h"

namespace cv {
namespace {

using test::Reply;
using test::TestRequest;
using test::TestResponse;

constexpr qint64 kBuiltAtMs = 1'772'877'600'000; // 2026-03-07T10:00:00Z

// An entry as read back from the archive. The mode holds the Unix file mode, including the file
// type bits, so compare it under the mask 0777.
struct ZipEntry {
    QString name;
    QByteArray content;
    int method = -1;
    quint32 mode = 0;
};

// Reads each entry in stored order, which the tests rely on to check the archive's layout. The
// bytes are copied because QBuffer needs a mutable array. EXPECT is used since ASSERT returns void
// and would not compile in a function that returns a value.
QList<ZipEntry> readZip(const QByteArray &bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    QuaZip zip(&buffer);
    EXPECT_TRUE(zip.open(QuaZip::mdUnzip));
    QList<ZipEntry> entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        zip.getCurrentFileInfo(&info);
        QuaZipFile file(&zip);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // The zip format leaves the external attributes to the writing system; Unix writers put
        // the mode in the upper 16 bits, so 0644 is found there after the shift.
        entries.append({info.name, file.readAll(), info.method, info.externalAttr >> 16});
        file.close();
    }
    return entries;
}

QStringList namesOf(const QList<ZipEntry> &entries) {
    QStringList names;
    for (const auto &entry : entries)
        names << entry.name;
    return names;
}

// A missing entry fails the test without stopping it and answers empty bytes, so later checks
// still run. With duplicate names the first entry counts.
QByteArray contentOf(const QList<ZipEntry> &entries, const QString &name) {
    for (const auto &entry : entries)
        if (entry.name == name) return entry.content;
    ADD_FAILURE() << "no entry " << name.toStdString();
    return {};
}

// Dereferences the parse result unchecked, so pass only literals that are valid ISO times.
DateTime utc(const char *iso) { return *DateTime::parse(QString::fromLatin1(iso)); }

// A roulette message as the local store keeps it. The recipient follows from the sender: "me-id",
// the identity the fixture calls its own, writes to "p-id", and any other sender writes to
// "me-id". The export has to work out "sent" or "received" from these ids.
Json storedChat(const QString &id, const QString &sender, const char *at, const QString &type, const QString &text) {
    ChatMessage message;
    message.id = id;
    message.senderId = sender;
    message.recipientId = sender == "me-id" ? "p-id" : "me-id";
    message.timestamp = utc(at);
    message.messageType = type;
    message.content = text;
    return message.toJson();
}

// A Safespace message as the local store keeps it. Unlike a roulette message it carries its
// direction as a flag, and the type stays at its default, which the tests expect to be exported as
// TEXT.
Json storedSafespace(const QString &id, bool mine, const char *at, const QString &text) {
    SafeSpaceMessage message;
    message.id = id;
    message.isMine = mine;
    message.timestamp = utc(at);
    message.content = text;
    return message.toStoreJson();
}

// The two ids do different work: the identity id forms the history key, as in "roulette_p-id",
// while the user uuid is what ties this chat to a match with the same partner uuid. Without a user
// uuid there is nothing to tie.
ChatPartner chatWith(const QString &identityId, const std::optional<QString> &userUuid, const QString &nickname) {
    ChatPartner chat;
    chat.partner.id = identityId;
    chat.partner.userUuid = userUuid;
    chat.partner.nickname = nickname;
    return chat;
}

Match matchWith(const QString &uuid, const QString &nickname) {
    Match match;
    match.partnerUuid = uuid;
    match.partnerNickname = nickname;
    match.matchedAt = utc("2026-03-01T10:00:00Z");
    return match;
}

// The backend on one port; `images` on another stands for a foreign host.
class AccountExportTest : public ::testing::Test {
protected:
    // The clock is replaced before anything is built, because the archive's name and the page's
    // export time come from it.
    AccountExportTest() {
        Logger::resetForTests();
        Clock::setInstance(std::make_shared<ManualClock>(kBuiltAtMs));
        backend.setHandler([this](const TestRequest &request, Reply reply) {
            // A non-empty body is sent exactly as given, which lets a test serve text that is not
            // JSON; otherwise the current document is serialised.
            if (request.path == "/api/v1/users/me/export")
                return reply(TestResponse::json(exportStatus, exportBody.isEmpty() ? dumpJson(document) : exportBody));
            // Three kinds of failed image: this one must show up in the error log, whereas the 404
            // and the empty body below are skipped silently.
            if (request.path == "/media/broken.jpg") return reply(TestResponse{-1, {}, {}});
            if (request.path == "/media/missing.jpg") return reply(TestResponse{404, {}, "gone"});
            if (request.path == "/media/empty.jpg") return reply(TestResponse{200, {}, {}});
            if (request.path == "/media/moved.jpg")
                return reply(TestResponse{302, {{"Location", images.url("/cdn/moved.png").toEncoded()}}, {}});
            // The body names the server and the decoded path, so a test can tell from an entry's
            // content who answered: "/media/b/photo%201.jpg" yields "jpeg:/media/b/photo 1.jpg",
            // and the other host answers with "foreign:".
            reply(TestResponse{200, {{"Content-Type", "image/jpeg"}}, "jpeg:" + request.path.toUtf8()});
        });
        images.setHandler([this](const TestRequest &request, Reply reply) {
            if (request.path == "/cdn/to-backend.png")
                return reply(TestResponse{307, {{"Location", backend.url("/media/via-cdn.jpg").toEncoded()}}, {}});
            reply(TestResponse{200, {{"Content-Type", "image/jpeg"}}, "foreign:" + request.path.toUtf8()});
        });
        api = test::clientFor(backend);
    }
    // Clock and logger are shared by the whole process, so they are put back for the tests that
    // follow.
    ~AccountExportTest() override {
        Clock::setInstance(nullptr);
        Logger::resetForTests();
    }

    std::string media(const QString &path) const { return backend.url(path).toString().toStdString(); }

    // The callbacks capture the fixture and read its fields when called, so a service built from
    // them must not outlive the test.
    AccountExportSources sources() {
        AccountExportSources s;
        s.cachedChats = [this] { return cachedChats; };
        s.getChats = [this] { return fetchChats(); };
        s.ownIdentityId = [] { return std::optional<QString>("me-id"); };
        s.cachedMatches = [this] { return cachedMatches; };
        s.getMatches = [this] { return fetchMatches(); };
        s.loadHistory = [this](QString key) { return loadHistory(std::move(key)); };
        return s;
    }

    // The exception is thrown inside a coroutine, so it is kept in the task and reaches the
    // service when it awaits the result, as a real network failure would.
    QCoro::Task<QList<ChatPartner>> fetchChats() {
        ++chatFetches;
        if (chatFetchFails) throw std::runtime_error("chat list offline");
        co_return fetchedChats;
    }

    QCoro::Task<QList<Match>> fetchMatches() {
        if (matchFetchFails) throw std::runtime_error("matches offline");
        co_return QList<Match>();
    }

    // The key is noted before the lookup, so loadedKeys also lists histories that do not exist.
    // Nothing stored is answered as nullopt, not as an empty list. The key is taken by value so
    // that it lives in the coroutine's own frame.
    QCoro::Task<std::optional<std::vector<Json>>> loadHistory(QString key) {
        loadedKeys << key;
        if (!histories.contains(key)) co_return std::nullopt;
        co_return histories.value(key);
    }

    // Uses a fresh service with the default transport and limits. The service is a local that
    // lives until runTask has returned, so the running task can refer to it throughout.
    AccountArchive build() {
        AccountExportService service(api, sources());
        return test::runTask(service.buildArchive());
    }

    QString errorLog() const { return Logger::buffer().join('\n'); }

    // Both servers are declared before the client and are therefore destroyed after it.
    test::TestHttpServer backend;
    test::TestHttpServer images;
    std::shared_ptr<ApiClient> api;
    // Starts as an object rather than null, so a test that sets nothing still serves "{}", which
    // the service accepts; a document that is not an object is refused.
    Json document = Json::object();
    int exportStatus = 200;
    QByteArray exportBody;
    // Unset means that nothing is cached, and the service then turns to the fetch; a set list,
    // even an empty one, is a cache.
    std::optional<QList<ChatPartner>> cachedChats;
    QList<ChatPartner> fetchedChats;
    bool chatFetchFails = false;
    int chatFetches = 0;
    std::optional<QList<Match>> cachedMatches;
    bool matchFetchFails = false;
    QMap<QString, std::vector<Json>> histories;
    QStringList loadedKeys;
};

TEST_F(AccountExportTest, ArchiveListsMediaThenDataThenPage) {
    document = Json::parse(R"({"note":"Kept for 30 days.","account":{"uuid":"u-1","email":"ada@example.test"}})");
    document["profile"] = {{"name", "Ada"},
                           {"image_urls", {media("/media/a/photo.jpg"), media("/media/broken.jpg"), ""}}};
    // Here image_urls is a single string instead of a list, and it must be accepted too. It gets
    // number 3: the two profile images take 1 and 2, and the empty url before it takes none.
    document["identity"] = {{"nickname", "Nova"}, {"image_urls", media("/media/b/photo%201.jpg")}};
    cachedChats = QList<ChatPartner>{chatWith("p-id", "p-uuid", "Rex")};
    histories["roulette_p-id"] = {storedChat("m1", "me-id", "2026-03-06T09:00:00Z", "TEXT", "hello\nthere")};

    const AccountArchive archive = build();
    // Computed rather than written out because the date is local: 10:00 UTC on 7 March is already
    // 00:00 on 8 March in a zone at UTC+14.
    const QString date = QDateTime::fromMSecsSinceEpoch(kBuiltAtMs).toString("yyyy-MM-dd");
    EXPECT_EQ(archive.fileName, "corvantis-archive-" + date + ".zip");

    const auto entries = readZip(archive.bytes);
    // Number 2 is missing because the broken image keeps its number when it fails. Numbers are
    // therefore stable positions in the list of urls, not a count of stored files.
    EXPECT_EQ(namesOf(entries), (QStringList{"media/001_photo.jpg", "media/003_photo_1.jpg", "data/export.json",
                                             "data/chats.json", "index.html"}));
    for (const auto &entry : entries) {
        EXPECT_EQ(entry.method, Z_DEFLATED) << entry.name.toStdString();
        EXPECT_EQ(entry.mode & 0777, 0644u) << entry.name.toStdString();
    }
    EXPECT_EQ(contentOf(entries, "media/001_photo.jpg"), "jpeg:/media/a/photo.jpg");
    EXPECT_EQ(contentOf(entries, "media/003_photo_1.jpg"), "jpeg:/media/b/photo 1.jpg");
    EXPECT_TRUE(errorLog().contains("AccountExportService: media download failed for " +
                                    QString::fromStdString(media("/media/broken.jpg"))));

    // The document is kept whole, keys in the order received, indented by two.
    EXPECT_EQ(contentOf(entries, "data/export.json"), QByteArray::fromStdString(document.dump(2)));
    // The comparison above could not notice keys being sorted, since the expected text goes
    // through the same Json type. This one does: sorted keys would put "account" before "note".
    EXPECT_TRUE(contentOf(entries, "data/export.json").startsWith("{\n  \"note\": \"Kept for 30 days.\",\n"));
    // Both sides are parsed, so this checks the data and not the layout of the text.
    EXPECT_EQ(Json::parse(contentOf(entries, "data/chats.json").toStdString()),
              Json::parse(R"({"conversations":[{"partner":"Rex","partner_uuid":"p-uuid","messages":[
                  {"timestamp":"2026-03-06T09:00:00.000Z","direction":"sent","type":"TEXT","text":"hello\nthere"}]}]})"));

    const QString page = QString::fromUtf8(contentOf(entries, "index.html"));
    EXPECT_TRUE(page.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(page.contains("<html lang=\"en\">"));
    EXPECT_TRUE(page.contains("<title>Corvantis Data Archive</title>"));
    EXPECT_TRUE(page.contains("Exported " + QDateTime::fromMSecsSinceEpoch(kBuiltAtMs).toString("yyyy-MM-dd HH:mm")));
    EXPECT_TRUE(page.contains("<div class=\"note\">Kept for 30 days.</div>"));
    EXPECT_TRUE(page.contains("<img src=\"media/001_photo.jpg\""));
    EXPECT_TRUE(page.contains("<img src=\"media/003_photo_1.jpg\""));
    EXPECT_FALSE(page.contains("broken.jpg"));
    EXPECT_FALSE(page.contains("002_"));
    EXPECT_TRUE(page.contains("<h2>Conversations (1)</h2>"));
    EXPECT_TRUE(page.contains("class=\"bubble mine\""));
    EXPECT_TRUE(page.contains("hello\nthere"));
    EXPECT_TRUE(page.contains("The complete machine-readable data is in <code>data/export.json</code> and "
                              "<code>data/chats.json</code>."));
    // Sections in their order.
    QList<qsizetype> at;
    // The document holds no matches, likes, blocked users or devices, yet their sections must
    // appear. Filter preferences and push tokens, checked below, are dropped instead when absent.
    for (const char *title :
         {"<h2>Account</h2>", "<h2>Profile</h2>", "<h2>Identity</h2>", "<h2>Matches</h2>", "<h2>Likes sent</h2>",
          "<h2>Likes received</h2>", "<h2>Blocked users</h2>", "<h2>Linked devices</h2>", "<h2>Conversations (1)</h2>"})
        at << page.indexOf(QString::fromUtf8(title));
    // Must be checked besides the order: a missing title gives -1, and a list such as -1, 40, 90
    // would still count as sorted.
    EXPECT_FALSE(at.contains(-1)) << page.toStdString();
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    EXPECT_FALSE(page.contains("<h2>Filter preferences</h2>")); // absent data, left out
    EXPECT_FALSE(page.contains("Push tokens"));
}

// Covers partners whose histories were never stored. An empty list is also treated differently by
// section: matches keep their heading with a line saying there are none, while push tokens vanish.
TEST_F(AccountExportTest, WithoutLocalHistoriesTheArchiveSaysSo) {
    document = Json::parse(R"({"matches":[],"push_tokens":[]})");
    cachedChats = QList<ChatPartner>{chatWith("p-id", std::nullopt, "Rex")};
    cachedMatches = QList<Match>{matchWith("m-uuid", "Mia")};

    const auto entries = readZip(build().bytes);
    EXPECT_EQ(namesOf(entries), (QStringList{"data/export.json", "data/chats.json", "index.html"}));
    EXPECT_EQ(contentOf(entries, "data/chats.json"), "{\n  \"conversations\": []\n}");
    const QString page = QString::fromUtf8(contentOf(entries, "index.html"));
    EXPECT_TRUE(page.contains("No locally stored conversations on this device."));
    EXPECT_TRUE(page.contains("<h2>Matches</h2><p class=\"empty\">No matches.</p>"));
    EXPECT_TRUE(page.contains("<h2>Likes sent</h2><p class=\"empty\">None.</p>"));
    EXPECT_FALSE(page.contains("Push tokens"));
    // Chats are looked up by identity id and matches by partner uuid, chats first. The chat here
    // has no user uuid, so no Safespace history is asked for on its behalf.
    EXPECT_EQ(loadedKeys, (QStringList{"roulette_p-id", "safespace_m-uuid"}));
    EXPECT_EQ(chatFetches, 0);
}

TEST_F(AccountExportTest, AnImageSharedByProfileAndIdentityIsFetchedOnce) {
    const std::string shared = media("/media/me.jpg");
    document["profile"] = {{"image_urls", {shared}}};
    document["identity"] = {{"image_urls", {shared, media("/media/missing.jpg"), media("/media/empty.jpg")}}};
    // The extra pair of braces makes this a list holding one object; without it the value would be
    // the object itself.
    document["matches"] = {{{"partner_nickname", "Rex"}, {"partner_image_url", shared}}};

    const auto entries = readZip(build().bytes);
    EXPECT_EQ(namesOf(entries).first(), "media/001_me.jpg");
    // One stored image plus export.json, chats.json and index.html makes four.
    EXPECT_EQ(namesOf(entries).size(), 4); // the missing and the empty image are skipped
    EXPECT_EQ(backend.countFor("/media/me.jpg"), 1);
    const QString page = QString::fromUtf8(contentOf(entries, "index.html"));
    // Two hits are the profile and the identity. The match shows the same file, but its tag starts
    // with a class attribute and so escapes this pattern; the next check covers it.
    EXPECT_EQ(page.count("<img src=\"media/001_me.jpg\""), 2);
    EXPECT_TRUE(page.contains("<img class=\"avatar\" src=\"media/001_me.jpg\""));
    EXPECT_FALSE(errorLog().contains("missing.jpg")); // a refused download is skipped without a word
}

TEST_F(AccountExportTest, TheTokenGoesOnlyToTheBackendsOwnHost) {
    QTemporaryDir dir;
    QFile secret(dir.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("private");
    secret.close();
    // The order fixes the numbers: own 1, foreign 2, local file 3, redirect to the foreign host 4,
    // redirect to the backend 5.
    document["profile"] = {{"image_urls",
                            {media("/media/own.jpg"), images.url("/cdn/pic.png").toString().toStdString(),
                             QUrl::fromLocalFile(secret.fileName()).toString().toStdString(),
                             // Redirects across hosts, each way.
                             media("/media/moved.jpg"), images.url("/cdn/to-backend.png").toString().toStdString()}}};

    const auto entries = readZip(build().bytes);
    // Number 3 is absent because a file url must not be read into the archive. Redirected images
    // are named after the url in the document, not after the target, hence "004_moved.jpg" with
    // the content of moved.png.
    EXPECT_EQ(namesOf(entries).mid(0, 4), (QStringList{"media/001_own.jpg", "media/002_pic.png", "media/004_moved.jpg",
                                                       "media/005_to-backend.png"}));
    EXPECT_EQ(contentOf(entries, "media/002_pic.png"), "foreign:/cdn/pic.png");
    EXPECT_EQ(contentOf(entries, "media/004_moved.jpg"), "foreign:/cdn/moved.png");
    EXPECT_EQ(contentOf(entries, "media/005_to-backend.png"), "jpeg:/media/via-cdn.jpg");
    for (const auto &entry : entries)
        EXPECT_FALSE(entry.content.contains("private")) << entry.name.toStdString();
    EXPECT_TRUE(errorLog().contains("media download failed for file:"));

    // Two images requested directly and one reached by redirect. The exact count matters, because
    // the loop below would pass without checking anything if no request had arrived.
    ASSERT_EQ(images.requests().size(), 3);
    for (const TestRequest &request : images.requests()) {
        EXPECT_FALSE(request.header("Authorization").has_value()) << request.path.toStdString();
        EXPECT_FALSE(request.header("X-Device-Id").has_value()) << request.path.toStdString();
    }
    ASSERT_EQ(backend.countFor("/media/via-cdn.jpg"), 1);
    // This request is the last one since its image comes last in the list. It goes to the
    // backend's own host, but it was reached through a foreign redirect and so must carry no
    // token.
    EXPECT_FALSE(backend.requests().back().header("Authorization").has_value());
    const auto own = std::find_if(backend.requests().begin(), backend.requests().end(),
                                  [](const TestRequest &r) { return r.path == "/media/own.jpg"; });
    ASSERT_NE(own, backend.requests().end());
    // The counterpart of the checks above: they would also hold for a client that never sends its
    // token.
    EXPECT_EQ(own->header("Authorization"), QByteArray("Bearer token"));
}

TEST_F(AccountExportTest, ImagesBeyondTheLimitsAreLeftOut) {
    // Replaces the fixture's handler: the path gives the size of the body, so "/1025" answers 1025
    // bytes.
    images.setHandler([](const TestRequest &request, Reply reply) {
        reply(TestResponse{200, {}, QByteArray(request.path.mid(1).toInt(), 'x')});
    });
    const auto image = [this](int bytes) {
        return images.url(QStringLiteral("/%1").arg(bytes)).toString().toStdString();
    };
    // The kept names show the positions too: in the first case 1025 bytes exceed the limit of 1024
    // for one image, yet the next image is still fetched and keeps number 3.
    struct Case {
        const char *name;
        Json urls;
        QStringList kept;
    } cases[] = {
        {"TooLargeOne", {image(100), image(1025), image(101)}, {"media/001_100", "media/003_101"}},
        {"TotalReached", {image(1000), image(1001), image(600), image(5)}, {"media/001_1000", "media/002_1001"}},
        {"TooMany", {image(1), image(2), image(3), image(4)}, {"media/001_1", "media/002_2", "media/003_3"}},
    };
    // At most 3 images, 1024 bytes for one and 2048 for all. In the second case 1000 and 1001 make
    // 2001; another 600 would make 2601, so it is left out, and so is the small image after it.
    const AccountExportLimits limits{3, 1024, 2048};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        document["profile"] = {{"image_urls", c.urls}};
        AccountExportService service(api, sources(), std::make_shared<HttpTransport>(), limits);
        const auto entries = readZip(test::runTask(service.buildArchive()).bytes);
        // Keeps the names containing "media/", which drops the data files and the page.
        QStringList kept = namesOf(entries).filter("media/");
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(AccountExportTest, ARoulettePartnerWhoBecameAMatchIsOneConversation) {
    // Rex appears as a chat and as a match, joined by "p-uuid". The chat's nickname must win over
    // "Rex (match)". Nia is only a match and Quin only a chat.
    cachedChats = QList<ChatPartner>{chatWith("p-id", "p-uuid", "Rex"), chatWith("q-id", "q-uuid", "Quin")};
    cachedMatches = QList<Match>{matchWith("p-uuid", "Rex (match)"), matchWith("n-uuid", "Nia")};
    // Stored with the newer message first, so the export has to sort by time.
    histories["roulette_p-id"] = {storedChat("9", "p-id", "2026-03-02T10:00:00Z", "IMAGE", "https://x/enc"),
                                  storedChat("7", "me-id", "2026-03-01T10:00:00Z", "TEXT", "first")};
    // The Safespace history repeats the roulette message under its prefixed id.
    histories["safespace_p-uuid"] = {storedSafespace("roulette_7", true, "2026-03-01T10:00:00Z", "first again"),
                                     storedSafespace("s1", false, "2026-03-03T10:00:00Z", "later"),
                                     storedSafespace("s1", false, "2026-03-03T10:00:00Z", "twice")};
    histories["safespace_n-uuid"] = {storedSafespace("s2", true, "2026-03-04T10:00:00Z", "hi Nia")};
    SafeSpaceMessage voice;
    voice.id = "s3";
    voice.timestamp = utc("2026-03-05T10:00:00Z");
    voice.messageType = "VOICE";
    voice.content = "https://x/voice";
    histories["safespace_n-uuid"].push_back(voice.toStoreJson());

    const auto entries = readZip(build().bytes);
    const Json chats = Json::parse(contentOf(entries, "data/chats.json").toStdString());
    ASSERT_EQ(chats["conversations"].size(), 2u); // Quin has no history
    const Json &rex = chats["conversations"][0];
    EXPECT_EQ(rex["partner"], "Rex");
    // Five stored messages become three. "roulette_7" is message 7 again and the second "s1"
    // repeats the first; in both cases the text met first stays. The image's link is replaced by a
    // placeholder.
    EXPECT_EQ(rex["messages"], Json::parse(R"([
        {"timestamp":"2026-03-01T10:00:00.000Z","direction":"sent","type":"TEXT","text":"first"},
        {"timestamp":"2026-03-02T10:00:00.000Z","direction":"received","type":"IMAGE","text":"[Image]"},
        {"timestamp":"2026-03-03T10:00:00.000Z","direction":"received","type":"TEXT","text":"later"}])"));
    const Json &nia = chats["conversations"][1];
    EXPECT_EQ(nia["partner"], "Nia");
    EXPECT_EQ(nia["partner_uuid"], "n-uuid");
    EXPECT_EQ(nia["messages"][1]["text"], "[Voice message]");

    const QString page = QString::fromUtf8(contentOf(entries, "index.html"));
    EXPECT_TRUE(page.contains("[Image]"));
    EXPECT_TRUE(page.contains("[Voice message]"));
    EXPECT_FALSE(page.contains("https://x/enc"));
    EXPECT_TRUE(page.contains("<h3>Rex<span class=\"badge\">3</span></h3>"));
}

// With nothing cached both lists are fetched and both fetches fail. The build must still finish,
// and the chat list must be asked for once, without a retry.
TEST_F(AccountExportTest, ListsThatCannotBeFetchedAreLoggedAndLeftEmpty) {
    chatFetchFails = true;
    matchFetchFails = true;
    const auto entries = readZip(build().bytes);
    EXPECT_EQ(chatFetches, 1);
    EXPECT_TRUE(errorLog().contains("AccountExportService: chat list fetch failed"));
    EXPECT_TRUE(errorLog().contains("AccountExportService: matches fetch failed"));
    EXPECT_EQ(contentOf(entries, "data/chats.json"), "{\n  \"conversations\": []\n}");
}

// In contrast to images and lists, a failure of the export document ends the build with an error,
// and the server's own message has to reach the caller.
TEST_F(AccountExportTest, TheExportDocumentIsEssential) {
    exportStatus = 403;
    exportBody = R"({"status":403,"message":"Export not allowed"})";
    document["profile"] = {{"image_urls", {media("/media/a.jpg")}}};
    AccountExportService service(api, sources());
    try {
        test::runTask(service.buildArchive());
        FAIL() << "no error";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.message(), "Export not allowed");
    }
    // The refused export is the only request: it is not repeated and no download follows.
    EXPECT_EQ(backend.requests().size(), 1);

    exportStatus = 200;
    // 200 KB of nesting: refused while parsing, before anything walks or writes it.
    const QByteArray deep =
        "{\"profile\":" + QByteArray("[").repeated(100'000) + QByteArray("]").repeated(100'000) + "}";
    // A list is valid JSON but not an object, the second body is no JSON at all, and the third is
    // nested too deeply. All three must end in the same error type. The service that failed before
    // is used again, so a failure must leave it usable.
    for (const QByteArray &body : {QByteArray("[1,2]"), QByteArray("not json"), deep}) {
        exportBody = body;
        EXPECT_THROW(test::runTask(service.buildArchive()), JsonTypeError) << body.toStdString();
    }
}

// A document and a fragment that must occur somewhere in its page. The name becomes part of the
// test's name, so it has to be unique and made of letters and digits.
struct ValueCase {
    const char *name;
    const char *document;
    const char *expected;
};

class ArchivePageValues : public ::testing::TestWithParam<ValueCase> {};

// Calls the renderer without conversations or downloaded media, so the document alone decides the
// fragment. The expected text is read as UTF-8 because of the dashes in it.
TEST_P(ArchivePageValues, RenderAsTheRulesSay) {
    const auto &c = GetParam();
    const QString page =
        account_export::renderArchiveHtml(Json::parse(c.document), {}, {}, QDateTime::currentDateTime());
    EXPECT_TRUE(page.contains(QString::fromUtf8(c.expected))) << page.toStdString();
}

// The cases pin down easily confused rules: a flag reads yes or no in a table but true or false
// among the preferences, a missing flag counts as no, and an unreadable time is shown as it came
// but escaped, so "soon <b>" becomes "soon &lt;b&gt;".
INSTANTIATE_TEST_SUITE_P(
    Rules, ArchivePageValues,
    ::testing::Values(
        ValueCase{"LikeViewedAbsent", R"({"likes_sent":[{"counterpart_identity_uuid":"c1","active":true}]})",
                  "<h2>Likes sent (1)</h2><table><thead><tr><th>Counterpart</th><th>When</th><th>Viewed</th>"
                  "<th>Active</th></tr></thead><tbody><tr><td>c1</td><td>—</td><td>no</td><td>yes</td></tr>"},
        ValueCase{"EmptyLinkedTime", R"({"devices":[{"os_name":"Windows","os_version":"11","first_linked_at":""}]})",
                  "<td>Windows 11</td><td></td><td>—</td></tr>"},
        ValueCase{"UnreadableTime", R"({"push_tokens":[{"platform":"web","registered_at":"soon <b>"}]})",
                  "<h2>Push tokens (1)</h2><table><thead><tr><th>Platform</th><th>Registered</th></tr></thead>"
                  "<tbody><tr><td>web</td><td>soon &lt;b&gt;</td></tr>"},
        ValueCase{"MarkupInNames", R"({"matches":[{"partner_nickname":"<script>alert(\"x\")</script> & co"}]})",
                  "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; co"},
        ValueCase{"UnknownNickname", R"({"matches":[{"matched_at":null}]})",
                  "<div class=\"name\">Unknown</div><div class=\"meta\">Matched —</div>"},
        ValueCase{"DefinitionDash", R"({"account":{"uuid":"u","email":""}})",
                  "<dl><dt>UUID</dt><dd>u</dd><dt>Email</dt><dd>—</dd></dl>"},
        ValueCase{
            "Preferences",
            R"({"preferences":{"filter_gender":"W","filter_max_distance":25,"filter_show_inactive":false,"filter_zemis":["talk","flirt"]}})",
            "<dt>Max distance</dt><dd>25</dd><dt>Show inactive</dt><dd>false</dd><dt>Zemis</dt><dd>talk, "
            "flirt</dd>"},
        ValueCase{"Chips", R"({"identity":{"nickname":"N","zemis":["gaming"]}})",
                  "<div class=\"chips\"><span class=\"chip\">gaming</span></div>"},
        ValueCase{"BlockedReported",
                  R"({"blocked_users":[{"blocked_uuid":"b","reported":true,"report_reason":"SPAM"}]})",
                  "<td>b</td><td>yes</td><td>SPAM</td><td>—</td>"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ArchivePageTime, LocalMinutesOrTheTextUnchanged) {
    // The same instant as the text parsed below, turned into local time here, so the test holds in
    // any time zone.
    const QString local =
        QDateTime::fromMSecsSinceEpoch(kBuiltAtMs).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    EXPECT_EQ(account_export::formatTime(Json("2026-03-07T10:00:00Z")), local);
    EXPECT_EQ(account_export::formatTime(Json("")), "—");
    EXPECT_EQ(account_export::formatTime(Json(nullptr)), "—");
    EXPECT_EQ(account_export::formatTime(Json("yesterday")), "yesterday");
    // The ampersand is the delicate one: if it were replaced after the other characters, "&lt;"
    // would turn into "&amp;lt;".
    EXPECT_EQ(account_export::escapeHtml("a&<b>\"c\""), "a&amp;&lt;b&gt;&quot;c&quot;");
}

struct FileNameCase {
    int counter;
    const char *url;
    const char *expected;
};

// The counter is padded to three digits but may grow beyond them. The last path segment is decoded
// first and the query dropped; then each unsuitable character becomes one underscore, so
// "b%C3%A4r(1).png" is read as "bär(1).png" and ends as "b_r_1_.png". Without a last segment the
// name is "image".
TEST(MediaFileName, CounterAndSanitisedLastSegment) {
    const FileNameCase cases[] = {{1, "https://h/a/photo.jpg", "001_photo.jpg"},
                                  {2, "https://h/a/photo%201.jpg", "002_photo_1.jpg"},
                                  {14, "https://h", "014_image"},
                                  {3, "https://h/dir/", "003_image"},
                                  {5, "https://h/x/b%C3%A4r(1).png?s=2", "005_b_r_1_.png"},
                                  {1000, "https://h/p.jpg", "1000_p.jpg"}};
    for (const auto &c : cases)
        EXPECT_EQ(account_export::mediaFileName(c.counter, c.url), c.expected) << c.url;
}

TEST(ExportArchiveFile, PrivateFolderRemovedAfterUse) {
    QTemporaryDir root;
    const AccountArchive archive{"zip-bytes", "corvantis-archive-2026-03-07.zip"};
    // Declared outside the inner block so that both places can still be checked once the file
    // object is gone.
    QString path;
    QString folder;
    {
        auto file = ExportArchiveFile::write(archive, "inst-2", root.path());
        path = file->path();
        folder = file->folder();
        EXPECT_EQ(QFileInfo(path).fileName(), archive.fileName);
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("corvantis-inst-2-export-"));
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir(root.path()).absolutePath());
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), archive.bytes);
        // The archive holds personal data, so neither the folder nor the file may be readable by
        // the group or by others.
        EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
        EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), 0);
    }
    // Leaving the block destroyed the file object, which must take both the file and its folder
    // with it.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(folder));
}

} // namespace
} // namespace cv
