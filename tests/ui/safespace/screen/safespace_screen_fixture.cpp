/*
 * Sets up the list screen with its real controller and services against a local HTTP server, and
 * drives it by a manual clock. A test first sets the answers with serve(), then open() pushes a
 * new screen and returns once its load has ended and its view has been notified. The handler reads
 * the two stored bodies at each request, so a later serve() changes what the next refresh gets.
 * Dialogs are read and answered through the modal host, and the server's record of requests shows
 * what the screen sent.
 */
#include "safespace_screen_fixture.h"

#include <QAbstractButton>

#include "ui/runtime/styled_text.h"
#include "util/async.h"

namespace cv::safespace::test {

// The extra text is spliced in as raw JSON members without braces. Only the comma before it is
// added here, so several members need their own commas between them: "a":1,"b":2. Nothing is
// escaped, so names must not hold quotes or backslashes.
QByteArray matchJson(const QString &uuid, const QString &nickname, const QString &extra) {
    return QStringLiteral(R"({"partner_uuid":"%1","partner_nickname":"%2","matched_at":"2026-03-01T10:00:00Z"%3})")
        .arg(uuid, nickname, extra.isEmpty() ? QString() : QStringLiteral(",") + extra)
        .toUtf8();
}

QByteArray likeJson(const QString &id, const QString &nickname) {
    return QStringLiteral(R"({"sender":{"id":"%1","nickname":"%2","gender":"W"},"timestamp":"2026-03-01T10:00:00Z"})")
        .arg(id, nickname)
        .toUtf8();
}

// Gives a bare member, not an object, meant as the extra of matchJson(). It carries no text, so a
// preview text has to come from elsewhere, such as the inbox's cache.
QByteArray lastMessageJson(const QString &id, const QString &type) {
    return QStringLiteral(R"("last_message":{"id":"%1","timestamp":"2026-03-01T11:00:00Z","message_type":"%2"})")
        .arg(id, type)
        .toUtf8();
}

void SafespaceScreenTest::SetUp() {
    server.setHandler([this](const cv::test::TestRequest &request, cv::test::Reply reply) {
        if (request.method == "GET" && request.path.endsWith(QStringLiteral("/safespace/matches")))
            return reply(cv::test::TestResponse::json(200, matchesBody));
        if (request.method == "GET" && request.path.endsWith(QStringLiteral("/identity/likes")))
            return reply(cv::test::TestResponse::json(200, likesBody));
        // All other requests, such as removing a match or marking a reveal seen, succeed with an
        // empty answer and leave the served lists as they are.
        reply(cv::test::TestResponse::json(204, {}));
    });
    api = cv::test::clientFor(server);
    services.identity = std::make_shared<IdentityService>(
        api, std::make_shared<ScopedPrefs>(std::make_shared<StorageScope>(), PreferencesStore::inMemory()));
    services.live = std::make_shared<WebSocketService>(std::make_shared<cv::test::FakeLiveTokens>(),
                                                       std::make_shared<cv::test::FakeLiveDeviceIds>(),
                                                       std::make_shared<cv::test::RecordingNavigator>());
    chat::SafespaceInboxServices inboxServices;
    inboxServices.live = services.live;
    inbox = std::make_shared<chat::SafespaceInboxController>(inboxServices);
    services.inbox = inbox;

    window.resize(1280, 720);
    navigator = new ui::Navigator(&window);
    navigator->setGeometry(window.rect());
    modals = new ui::ModalHost(&window);
    modals->setGeometry(window.rect());
    // Named routes get an empty page, so a test can check where the screen leads without building
    // the real reveal or chat.
    navigator->setRouteFactory([](const ui::RouteSettings &settings) {
        auto *page = new QWidget;
        page->setObjectName(settings.name);
        return page;
    });
    startDetached(navigator->push(new QWidget, {QStringLiteral("/dashboard"), {}}), QStringLiteral("test"));
    window.show();
    settle();
}

void SafespaceScreenTest::TearDown() {
    // Dialogs go first, then the navigator with its pages. Deferred deletions are then run by
    // hand, so that objects waiting for deletion go while the server, clock and services still
    // exist.
    modals->closeAll();
    delete navigator;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void SafespaceScreenTest::serve(QList<QByteArray> matches, QList<QByteArray> likes) {
    matchesBody = "[" + matches.join(',') + "]";
    likesBody = "[" + likes.join(',') + "]";
}

SafespaceScreen *SafespaceScreenTest::open() {
    // A service of its own: no matches cached by an earlier screen.
    services.safespace = std::make_shared<SafeSpaceService>(api);
    SafespaceScreenPorts ports;
    ports.list = services;
    screen = new SafespaceScreen(ports);
    startDetached(navigator->push(screen, {QStringLiteral("/safespace"), {}}), QStringLiteral("test"));
    settle();
    // The answers cross a real socket, which the manual clock cannot hurry, so the end of loading
    // is waited for.
    EXPECT_TRUE(cv::test::waitUntil([&] { return !screen->controller()->isLoading(); }));
    screen->controller()->flushNotifications();
    settle(); // the body's cross-fade from the spinner
    return screen;
}

void SafespaceScreenTest::settle() {
    time.advance(ui::Navigator::kTransitionMs + 20);
    QApplication::processEvents();
}

// Compares only the start of the path, so the matches path also counts requests to a single match
// below it.
int SafespaceScreenTest::requestsTo(const QByteArray &method, const QString &pathStart) const {
    int count = 0;
    for (const cv::test::TestRequest &request : server.requests())
        if (request.method == method && request.path.startsWith(pathStart)) ++count;
    return count;
}

bool SafespaceScreenTest::answerDialog(const char *button) {
    QWidget *dialog = modals->topDialog();
    if (!dialog) return false;
    auto *target = dialog->findChild<QAbstractButton *>(QString::fromLatin1(button));
    if (!target) return false;
    QTest::mouseClick(target, Qt::LeftButton);
    QApplication::processEvents();
    return true;
}

// Empty without a dialog or without such a text, so a comparison in a test fails instead of
// crashing.
QString SafespaceScreenTest::dialogText(const char *name) const {
    QWidget *dialog = modals->topDialog();
    auto *text = dialog ? dialog->findChild<ui::StyledText *>(QString::fromLatin1(name)) : nullptr;
    return text ? text->text() : QString();
}

} // namespace cv::safespace::test
