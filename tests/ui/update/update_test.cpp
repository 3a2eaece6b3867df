/*
 * Runs the update check and the update dialog against a local HTTP server, from the version answer
 * to the start of the installer. The check hands an accepted installer address to a callback,
 * which the tests record instead of opening a dialog. The dialog downloads, verifies, launches and
 * then ends the program; its last three steps are replaced by fakes set through global
 * dependencies. Tests that depend on animation put a manual clock in place of the shared one, and
 * must restore it after their widgets are gone.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <cmath>

#include "support/task_runner.h"
#include "support/test_http_server.h"
#include "ui/kit/dialog_parts.h"
#include "ui/runtime/modal_host.h"
#include "ui/update/update_config.h"
#include "ui/update/update_dialog.h"
#include "ui/update/update_service.h"
#include "util/clock.h"

using namespace cv;
using namespace cv::update;

TEST(UpdateTexts, AmountAndPercent) {
    // A total of 0 means the length is unknown and leaves out the second number. A megabyte is
    // 1,048,576 bytes here: 4,194,304 / 1,048,576 = 4.0.
    EXPECT_EQ(amountText(4'194'304, 0), "4.0 MB");
    EXPECT_EQ(amountText(12'897'484, 89'128'960), "12.3 / 85.0 MB");
    // The quotient is about 0.1447, shown without decimals.
    EXPECT_EQ(percentText(12'897'484.0 / 89'128'960.0), "14%");
    EXPECT_EQ(percentText(std::nullopt), "...");
}

TEST(UpdateUrls, HttpsOrLocalHttpOnly) {
    // Plain http passes just for the local machine, with or without a port. A text without a
    // scheme is refused like a foreign scheme.
    const struct {
        const char *url;
        bool allowed;
    } cases[] = {{"https://download.example/x.exe", true},
                 {"http://download.example/x.exe", false},
                 {"http://127.0.0.1:8080/x.exe", true},
                 {"http://localhost/x", true},
                 {"ftp://download.example/x", false},
                 {"file:///tmp/x.exe", false},
                 {"not a url", false}};
    for (const auto &c : cases)
        EXPECT_EQ(isAllowedUpdateUrl(QUrl(c.url)), c.allowed) << c.url;
}

// Collects the addresses for which the service would open a dialog. The page is shown first
// because a hidden page gets no dialog.
class UpdateCheckTest : public ::testing::Test {
protected:
    test::TestHttpServer server;
    QWidget page;
    QStringList opened;
    void SetUp() override { page.show(); }
    void check() {
        // A service made for one check, gone before the answer arrives.
        auto service = std::make_unique<UpdateService>(server.url("/windows/version.json"),
                                                       [this](QWidget *, const QString &url) { opened << url; });
        // The task has to carry what it needs by itself: the service is destroyed while the task
        // is pending, and runTask then drives it to its end.
        auto task = service->checkForUpdates(&page);
        service.reset();
        test::runTask(std::move(task));
    }
};

// Versions are compared for being different, not for being newer: 1.0.0 counts as current, while
// 0.9 is offered. Malformed answers, error statuses and refused addresses end quietly with no
// dialog, and the check must not throw on them.
TEST_F(UpdateCheckTest, OffersOnlyAnotherVersionWithAnInstallerAddress) {
    const struct {
        const char *name;
        test::HttpAnswer answer;
        QStringList expected;
    } cases[] = {
        {"current", {200, R"({"version":"1.0.0","url":"https://d.example/i.exe"})"}, {}},
        {"newer", {200, R"({"version":"1.1.0","url":"https://d.example/i.exe"})"}, {"https://d.example/i.exe"}},
        {"older also offered",
         {200, R"({"version":"0.9","url":"https://d.example/i.exe"})"},
         {"https://d.example/i.exe"}},
        {"no url", {200, R"({"version":"1.1.0"})"}, {}},
        {"number version", {200, R"({"version":2,"url":"https://d.example/i.exe"})"}, {}},
        {"not an object", {200, R"(["1.1.0"])"}, {}},
        {"not json", {200, "<html>"}, {}},
        {"404", {404, R"({"version":"1.1.0","url":"https://d.example/i.exe"})"}, {}},
        {"plain http installer", {200, R"({"version":"1.1.0","url":"http://d.example/i.exe"})"}, {}},
    };
    for (const auto &c : cases) {
        // All rows share one fixture, so an address left from the row before would spoil the
        // comparison.
        opened.clear();
        server.answer("/windows/version.json", c.answer);
        check();
        EXPECT_EQ(opened, c.expected) << c.name;
    }
}

TEST_F(UpdateCheckTest, NoDialogForAHiddenPage) {
    // The same answer opens a dialog for a visible page in the test above, so the hidden page is
    // what makes the difference.
    server.answer("/windows/version.json", {200, R"({"version":"1.1.0","url":"https://d.example/i.exe"})"});
    page.hide();
    check();
    EXPECT_TRUE(opened.isEmpty());
}

namespace {
// Stands in for the signature check. It writes the path through a pointer into the fixture,
// because the dialog gets the verifier itself and the test keeps no hold on it. Acceptance also
// needs the expected publisher, so a dialog asking for another name would fail the test.
class FakeVerifier : public InstallerVerifier {
public:
    explicit FakeVerifier(bool accept, QString *seen) : _accept(accept), _seen(seen) {}
    bool verify(const QString &path, const QString &publisher) override {
        *_seen = path;
        return _accept && publisher == kInstallerPublisher;
    }

private:
    bool _accept;
    QString *_seen;
};
// Records the path followed by the arguments in one list and reports a successful start without
// running anything.
class FakeLauncher : public InstallerLauncher {
public:
    explicit FakeLauncher(QStringList *record) : _record(record) {}
    bool start(const QString &path, const QStringList &arguments) override {
        *_record = QStringList{path} + arguments;
        return true;
    }

private:
    QStringList *_record;
};
} // namespace

// Gives the dialog fakes and short delays. The dependencies are global, so dialogs created after
// SetUp pick them up without further wiring.
class UpdateDialogTest : public ::testing::Test {
protected:
    test::TestHttpServer server;
    bool accept = true;
    QString verified;
    QStringList launched;
    int exits = 0;
    void SetUp() override {
        UpdateDialogDependencies deps;
        // The factory reads accept when a verifier is made, so a test can still change it after
        // SetUp.
        deps.verifier = [this] { return std::make_unique<FakeVerifier>(accept, &verified); };
        deps.launcher = [this] { return std::make_unique<FakeLauncher>(&launched); };
        deps.exitProcess = [this] { ++exits; };
        // Far below the 5000 ms that waitFor allows, so a stalled download reaches its error state
        // within the wait.
        deps.stallMs = 400;
        deps.installDelayMs = 20;
        setUpdateDialogDependencies(deps);
    }
    // The factories capture this fixture and must be gone before it is destroyed.
    void TearDown() override { setUpdateDialogDependencies({}); }
    bool waitFor(UpdateDialog &dialog, UpdateState state) {
        return test::waitUntil([&] { return dialog.state() == state; }, 5000);
    }
};

TEST_F(UpdateDialogTest, VerifiedInstallerIsStartedWithItsArgumentsThenTheProgramEnds) {
    const QByteArray installer(300'000, 'x');
    server.answer("/i.exe", {200, installer});
    UpdateDialog dialog(server.url("/i.exe").toString());
    EXPECT_EQ(dialog.title(), "UPDATE AVAILABLE");
    dialog.button("UPDATE")->click();
    EXPECT_EQ(dialog.state(), UpdateState::downloading);
    // Ending the program is the last step, so the verified path and the launch record are complete
    // once it has been counted.
    ASSERT_TRUE(test::waitUntil([&] { return exits == 1; }));
    // The file that was checked must be the file that is started. value(0) gives an empty string
    // for an empty list instead of failing on the index.
    EXPECT_EQ(verified, launched.value(0));
    EXPECT_TRUE(verified.startsWith(dialog.downloadFolder()));
    EXPECT_EQ(launched.mid(1), (QStringList{"/VERYSILENT", "/CLOSEAPPLICATIONS", "/RESTARTAPPLICATIONS"}));
    QFile file(verified);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), installer);
    // 300,000 / 1,048,576 = 0.286, rounded to 0.3.
    EXPECT_EQ(dialog.shownAmount(), "0.3 / 0.3 MB");
    EXPECT_EQ(dialog.shownPercent(), "100%");
    // A started installer keeps its folder; no installer runs here to remove it.
    const QString folder = QFileInfo(verified).absolutePath();
    // Asserted before the recursive removal: if the path were not the dialog's private folder, the
    // test stops here instead of deleting something else.
    ASSERT_TRUE(QFileInfo(folder).fileName().startsWith("corvantis-update-")) << folder.toStdString();
    QDir(folder).removeRecursively();
}

TEST_F(UpdateDialogTest, RejectedSignatureShowsTheErrorAndRetryDownloadsAgain) {
    accept = false;
    server.answer("/i.exe", {200, "not signed"});
    UpdateDialog dialog(server.url("/i.exe").toString());
    dialog.startUpdate();
    ASSERT_TRUE(waitFor(dialog, UpdateState::error));
    EXPECT_EQ(dialog.title(), "ERROR");
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_EQ(exits, 0);
    dialog.button("RETRY")->click();
    ASSERT_TRUE(waitFor(dialog, UpdateState::error));
    // Two requests show that the second error belongs to a new download and is not the first one
    // still being displayed.
    EXPECT_EQ(server.countFor("/i.exe"), 2);
}

TEST_F(UpdateDialogTest, StalledOrBrokenDownloadsFailAndUnknownLengthShowsNoPercent) {
    // The server sends 4,194,304 bytes, then holds back the last 100 and never releases them. No
    // length is announced, so the dialog can show the amount but neither progress nor percent.
    test::HttpAnswer stalled{200, QByteArray(4'194'304 + 100, 'x'), false, 4'194'304};
    server.answer("/stall.exe", stalled);
    UpdateDialog dialog(server.url("/stall.exe").toString());
    dialog.startUpdate();
    // Waiting for the amount first makes sure that data has arrived, so the error that follows
    // comes from the stall and not from a failed connection.
    ASSERT_TRUE(test::waitUntil([&] { return dialog.shownAmount() == "4.0 MB"; }));
    EXPECT_EQ(dialog.shownPercent(), "...");
    EXPECT_FALSE(dialog.progress().has_value());
    ASSERT_TRUE(waitFor(dialog, UpdateState::error));
    EXPECT_TRUE(launched.isEmpty());

    // No answer is registered for this path, and the next dialog gets a plain http address of a
    // foreign host. Both must end in the same error state.
    UpdateDialog missing(server.url("/missing.exe").toString());
    missing.startUpdate();
    ASSERT_TRUE(waitFor(missing, UpdateState::error));
    UpdateDialog insecure("http://download.example/i.exe");
    insecure.startUpdate();
    ASSERT_TRUE(waitFor(insecure, UpdateState::error));
}

TEST_F(UpdateDialogTest, ModalBarrierDoesNotCloseItButCloseAndLaterDo) {
    QWidget window;
    window.resize(800, 600);
    auto *host = new ui::ModalHost(&window);
    host->setGeometry(window.rect());
    window.show();
    bool closed = false;
    // The context and the flag are parameters because these are copied into the coroutine frame,
    // while captures would stay in the lambda object.
    auto run = [](QWidget *context, bool *done) -> QCoro::Task<void> {
        co_await showUpdateDialog(context, "https://d.example/i.exe");
        *done = true;
    };
    // The coroutine starts at once, so the dialog is already open when the call returns. The
    // returned task is dropped, yet the coroutine goes on and sets the flag after the dialog
    // closes.
    run(&window, &closed);
    ASSERT_EQ(host->openCount(), 1);
    host->tapBarrier();
    EXPECT_EQ(host->openCount(), 1);
    auto *dialog = qobject_cast<UpdateDialog *>(host->topDialog());
    ASSERT_NE(dialog, nullptr);
    dialog->button("LATER")->click();
    // Checked without turning the event loop: the click closes the dialog and resumes the waiting
    // coroutine directly.
    EXPECT_TRUE(closed);
    EXPECT_EQ(host->openCount(), 0);
}

TEST_F(UpdateDialogTest, ClosingDuringTheDownloadStartsNothing) {
    server.answer("/i.exe", {200, QByteArray(200'000, 'x')});
    auto *dialog = new UpdateDialog(server.url("/i.exe").toString());
    dialog->startUpdate();
    delete dialog;
    // The condition never holds, so this simply runs the event loop for 500 ms. That is longer
    // than the install delay of 20 ms, and a launch after the deletion would show up.
    test::waitUntil([] { return false; }, 500);
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_EQ(exits, 0);
}

TEST_F(UpdateDialogTest, ADialogRemovedDuringTheDownloadLetsItFinishAndCloseItsFile) {
    const QByteArray installer(200'000, 'x');
    // The server stops after 100,000 of the announced 200,000 bytes until it is released, which
    // holds the progress at exactly 0.5 and makes the moment of deletion certain.
    server.answer("/held.exe", {200, installer, true, 100'000});
    auto *dialog = new UpdateDialog(server.url("/held.exe").toString());
    dialog->startUpdate();
    ASSERT_TRUE(test::waitUntil([&] { return dialog->progress() == 0.5; }));
    // The path is taken while the dialog still exists, since the dialog is what knows the folder.
    const QString path = QDir(dialog->downloadFolder()).filePath(kInstallerFileName);
    delete dialog;
    // The download goes on: its file is still there and still being written.
    QFile reader(path);
    // The reader has to be open before the release, because the path is gone by the time the
    // contents are compared.
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    server.release();
    // Once the body has ended and the file is closed, the private folder goes.
    ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(path); }));
    EXPECT_EQ(reader.readAll(), installer);
    // A complete file is not enough to go on: once the dialog is gone, neither the verification
    // nor the launch may follow.
    EXPECT_TRUE(verified.isEmpty());
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_EQ(exits, 0);
}

TEST(UpdateSpinner, TurnsOneWayOnly) {
    auto clock = std::make_shared<ManualClock>();
    Clock::setInstance(clock);
    {
        // The inner block destroys the dialog before the shared clock is reset below.
        UpdateDialog dialog("https://d.example/i.exe");
        dialog.preview(UpdateState::installing, 0, 0);
        double previous = dialog.spinnerAngle();
        // Well past the pulse's 1.8 s swing, where it turns back.
        for (int step = 0; step < 80; ++step) {
            clock->advance(50);
            const double now = dialog.spinnerAngle();
            // Maps the change into 0..360, so passing the full circle counts as forward: from 350
            // to 10 gives 20. A step back of 10 gives 350 and fails the limit of 180.
            const double forward = std::fmod(now - previous + 360.0, 360.0);
            EXPECT_GT(forward, 0.0) << "at " << step * 50 << " ms";
            EXPECT_LT(forward, 180.0) << "at " << step * 50 << " ms";
            previous = now;
        }
    }
    Clock::setInstance(nullptr);
}

// The dialog's box is its card: the card's shadow and the pulsing icon's
// glow are painted outside it, and the icon sits the card's padding below
// its top in every state.
TEST(UpdateDialogLayout, IconSitsThePaddingBelowTheCardTopAndGlowsTakeNoRoom) {
    auto clock = std::make_shared<ManualClock>();
    Clock::setInstance(clock);
    {
        QWidget window;
        window.resize(800, 600);
        auto *dialog = new UpdateDialog("https://d.example/i.exe", &window);
        dialog->preview(UpdateState::downloading, 1, 2);
        dialog->adjustSize();
        window.show();
        clock->advance(400);
        // An equal size means that shadow and glow add nothing to the layout; if room were kept
        // for them, the hint would be larger than the card.
        EXPECT_EQ(dialog->sizeHint(), dialog->card()->size());
        EXPECT_EQ(dialog->card()->width(), 380);
        EXPECT_EQ(dialog->icon()->size(), QSize(56, 56));
        EXPECT_EQ(dialog->icon()->mapTo(dialog->card(), QPoint(0, 0)).y(), 28);
        EXPECT_GT(dialog->icon()->glowReach().top(), 0) << "the pulsing icon still glows, outside its box";
        // An assertion and not an expectation, since the next line uses the pointer.
        ASSERT_NE(dialog->card()->shadowLayer(), nullptr);
        EXPECT_TRUE(dialog->card()->shadowLayer()->isVisible());
    }
    Clock::setInstance(nullptr);
}

// Opened from a page, the dialog closes with that page.
TEST_F(UpdateDialogTest, DialogBelongsToThePageItWasOpenedFrom) {
    QWidget window;
    window.resize(800, 600);
    auto *host = new ui::ModalHost(&window);
    host->setGeometry(window.rect());
    // The page is a sibling of the modal host, not its parent; the dialog must still find the host
    // and remember the page as its owner.
    auto *page = new QWidget(&window);
    window.show();
    bool closed = false;
    auto run = [](QWidget *context, bool *done) -> QCoro::Task<void> {
        co_await showUpdateDialog(context, "https://d.example/i.exe");
        *done = true;
    };
    run(page, &closed);
    ASSERT_EQ(host->openCount(), 1);
    host->closeOwnedBy(page);
    EXPECT_EQ(host->openCount(), 0);
    // The waiting coroutine has to resume when the owner closes the dialog too, not just after a
    // button, or its caller would wait forever.
    EXPECT_TRUE(closed);
}
