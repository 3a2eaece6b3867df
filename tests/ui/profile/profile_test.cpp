/*
 * Exercises the profile editor at two levels: the controller alone, and the whole page inside a
 * navigator. Both run against one in-memory server whose ports answer from plain fields, so a test
 * sets the fields, drives the controller or the widgets, and then reads the controller's state and
 * the recorded saves. The server must outlive whatever holds its ports, since the port lambdas
 * point back into it. Controller tests first wait for the initial load to end, while page tests
 * move a fake clock to let loading and navigation finish.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

#include "data/services/api/api_error.h"
#include "support/fake_time.h"
#include "support/task_runner.h"
#include "ui/identity/identity_page_elements.h"
#include "ui/kit/zemi_toast.h"
#include "ui/profile/profile_screen.h"
#include "ui/runtime/navigator.h"
#include "util/async.h"
#include "util/deferred.h"

namespace cv::profile {
namespace {

// These helpers wrap a ready value in a coroutine that never waits on anything. The parameters are
// taken by value so that the coroutine frame owns its copy and no caller's temporary has to stay
// alive.
QCoro::Task<ProfileLoad> loadNow(ProfileLoad load) { co_return load; }
QCoro::Task<std::optional<QString>> fileNow(std::optional<QString> file) { co_return file; }
QCoro::Task<QStringList> filesNow(QStringList files) { co_return files; }
QCoro::Task<bool> boolNow(bool value) { co_return value; }

// The saves the server would answer.
enum class SaveAnswer { saved, nothing, clientError };
// An exception thrown inside a coroutine is kept in its task and rethrown where the task is
// awaited, so the caller sees the 422 as a failed await and not as a throw from the call itself.
// On success only the name is filled in; age and photos keep their defaults.
QCoro::Task<std::optional<Profile>> saveNow(SaveAnswer answer, QString name) {
    if (answer == SaveAnswer::clientError) {
        HttpResponse response;
        response.status = 422;
        response.body = R"({"message":"Name is not allowed"})";
        throw ApiError::fromResponse(response);
    }
    if (answer == SaveAnswer::nothing) co_return std::nullopt;
    Profile saved;
    saved.name = name;
    co_return saved;
}

// The tests count on these values: two approved photos, one pending photo with the uuid "r1", and
// a name long enough to be saved.
Profile stored() {
    Profile profile;
    profile.name = QStringLiteral("Ada Lovelace");
    profile.age = 36;
    profile.imageUrls = {QStringLiteral("https://cdn/a.jpg"), QStringLiteral("https://cdn/b.jpg")};
    PendingImage pending;
    pending.uuid = QStringLiteral("r1");
    pending.url = QStringLiteral("https://cdn/p.jpg");
    pending.status = PhotoReviewStatus::pendingReview;
    profile.pendingImages = {pending};
    return profile;
}

struct FakeProfileServer {
    // The load port dereferences this without a check, so it must hold a value whenever a load
    // runs. A failed load is set up with a default ProfileLoad, not with an empty optional.
    std::optional<ProfileLoad> load = ProfileLoad{ProfileLoad::Status::loaded, stored()};
    std::optional<Identity> identity;
    SaveAnswer saveAnswer = SaveAnswer::saved;
    QStringList picked;
    QTemporaryDir folder;
    int downloads = 0;
    struct Save {
        QString name;
        std::optional<qint64> age;
        QStringList order, files;
    };
    std::vector<Save> saves;

    ProfilePorts ports() {
        ProfilePorts ports;
        // The field is read at each call, not when the ports are built, so a test can change the
        // answer between a first load and a retry.
        ports.load = [this] { return loadNow(*load); };
        ports.save = [this](QString name, std::optional<qint64> age, QStringList order, QStringList files) {
            // Recorded before the answer is chosen, so a save that fails still counts. An empty
            // list therefore proves that the port was never called.
            saves.push_back({name, age, order, files});
            return saveNow(saveAnswer, name);
        };
        ports.cancelPendingPhoto = [](QString) { return boolNow(true); };
        ports.currentIdentity = [this] { return identity; };
        ports.downloadPhoto = [this](QString) {
            ++downloads;
            // Counting up first gives every download its own file, starting with prefill_1.jpg,
            // inside a folder that is removed together with the server.
            const QString path = folder.filePath(QStringLiteral("prefill_%1.jpg").arg(downloads));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) file.write("jpeg");
            return fileNow(path);
        };
        ports.pickImages = [this] { return filesNow(picked); };
        return ports;
    }
};

TEST(ProfileController, LoadsTheStoredProfile) {
    FakeProfileServer server;
    auto controller = chat::makeController<ProfileController>(server.ports());
    // Waiting for the end of loading, rather than for editing, lets a failed load end the wait
    // too; the next line then tells the two apart.
    test::waitUntil([&] { return controller->phase() != ProfileController::Phase::loading; });
    EXPECT_EQ(controller->phase(), ProfileController::Phase::editing);
    EXPECT_EQ(controller->name(), "Ada Lovelace");
    EXPECT_EQ(controller->age(), 36);
    EXPECT_EQ(controller->photos().size(), 2);
    EXPECT_EQ(controller->pendingImages().size(), 1);
}

// A failed read must never become an empty form that a save writes back.
TEST(ProfileController, AFailedLoadIsAnErrorWithARetryAndCannotBeSaved) {
    FakeProfileServer server;
    server.load = ProfileLoad{};
    auto controller = chat::makeController<ProfileController>(server.ports());
    test::waitUntil([&] { return controller->phase() != ProfileController::Phase::loading; });
    EXPECT_EQ(controller->phase(), ProfileController::Phase::failed);
    // With a valid name set, the refusal to save comes from the failed load and not from an empty
    // name.
    controller->setName(QStringLiteral("Someone"));
    EXPECT_FALSE(controller->canSave());
    EXPECT_FALSE(test::runTask(controller->save()).saved);
    EXPECT_TRUE(server.saves.empty());
    server.load = ProfileLoad{ProfileLoad::Status::loaded, stored()};
    test::runTask(controller->load());
    EXPECT_EQ(controller->phase(), ProfileController::Phase::editing);
    EXPECT_EQ(controller->name(), "Ada Lovelace");
}

TEST(ProfileController, WithoutAProfileItStartsFromTheIdentityAndRemovesItsPrivatePhoto) {
    FakeProfileServer server;
    server.load = ProfileLoad{ProfileLoad::Status::none, std::nullopt};
    Identity identity;
    identity.nickname = QStringLiteral("Nightowl");
    identity.age = 29;
    identity.imageUrls = {QStringLiteral("https://cdn/id.jpg")};
    server.identity = identity;
    auto controller = chat::makeController<ProfileController>(server.ports());
    test::waitUntil([&] { return controller->phase() != ProfileController::Phase::loading; });
    EXPECT_EQ(controller->name(), "Nightowl");
    EXPECT_EQ(controller->age(), 29);
    ASSERT_EQ(controller->photos().size(), 1);
    const QString file = controller->photos()[0].location;
    EXPECT_EQ(controller->photos()[0].kind, ui::GalleryPhoto::Kind::picked);
    EXPECT_TRUE(QFile::exists(file));
    // The server and its temporary folder are still alive here, so the file can only be gone
    // because dispose removed it.
    controller->dispose();
    EXPECT_FALSE(QFile::exists(file));
}

TEST(ProfileController, TheAgeStepsWithinItsLimits) {
    FakeProfileServer server;
    server.load = ProfileLoad{ProfileLoad::Status::none, std::nullopt};
    auto controller = chat::makeController<ProfileController>(server.ports());
    test::waitUntil([&] { return controller->phase() == ProfileController::Phase::editing; });
    // With neither a profile nor an identity there is no age to begin with. The first raise goes
    // straight to the lower limit of 18, and at the upper limit of 99 a further raise changes
    // nothing.
    EXPECT_FALSE(controller->age());
    EXPECT_FALSE(controller->canLower());
    controller->raiseAge();
    EXPECT_EQ(controller->age(), 18);
    EXPECT_FALSE(controller->canLower());
    controller->setAge(99);
    EXPECT_FALSE(controller->canRaise());
    controller->raiseAge();
    EXPECT_EQ(controller->age(), 99);
    controller->lowerAge();
    EXPECT_EQ(controller->age(), 98);
}

TEST(ProfileController, PickingFillsOnlyTheRoomLeftAndTheOrderNamesNewPhotos) {
    FakeProfileServer server;
    server.picked = {QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.jpg"), QStringLiteral("/p/3.jpg")};
    auto controller = chat::makeController<ProfileController>(server.ports());
    test::waitUntil([&] { return controller->phase() == ProfileController::Phase::editing; });
    // Two stored photos leave room for two of the three picked ones, so /p/3.jpg is dropped. The
    // pending photo takes up no room.
    test::runTask(controller->pickImages());
    ASSERT_EQ(controller->photos().size(), ProfileController::kMaxPhotos);
    // The list goes from a, b, 1, 2 to 1, a, b, 2. In the saved order each new photo becomes
    // "__new__", and the files list holds their paths in the same sequence, so the first marker
    // belongs to /p/1.jpg and the second to /p/2.jpg.
    controller->reorderPhotos(2, 0); // the first new photo becomes the main one
    // Trimmed, this is exactly two characters, the shortest name a save accepts.
    controller->setName(QStringLiteral("  Al  "));
    const auto result = test::runTask(controller->save());
    ASSERT_TRUE(result.saved);
    ASSERT_EQ(server.saves.size(), 1u);
    EXPECT_EQ(server.saves[0].name, "Al");
    EXPECT_EQ(server.saves[0].order, (QStringList{"__new__", "https://cdn/a.jpg", "https://cdn/b.jpg", "__new__"}));
    EXPECT_EQ(server.saves[0].files, (QStringList{"/p/1.jpg", "/p/2.jpg"}));
}

TEST(ProfileController, SaveFailuresKeepTheFormAndSayWhy) {
    struct Case {
        SaveAnswer answer;
        const char *message;
    };
    // An empty answer carries no reason, so the general message is shown; a client error shows the
    // message from the response body.
    for (const Case &c : {Case{SaveAnswer::nothing, "Could not save profile. Please try again."},
                          Case{SaveAnswer::clientError, "Name is not allowed"}}) {
        FakeProfileServer server;
        server.saveAnswer = c.answer;
        auto controller = chat::makeController<ProfileController>(server.ports());
        test::waitUntil([&] { return controller->phase() == ProfileController::Phase::editing; });
        const auto result = test::runTask(controller->save());
        EXPECT_FALSE(result.saved);
        EXPECT_EQ(result.error, QString::fromUtf8(c.message));
        EXPECT_FALSE(controller->saving());
        EXPECT_TRUE(controller->canSave());
        EXPECT_EQ(controller->name(), "Ada Lovelace");
    }
    FakeProfileServer server;
    auto controller = chat::makeController<ProfileController>(server.ports());
    test::waitUntil([&] { return controller->phase() == ProfileController::Phase::editing; });
    // Three characters as typed but one after trimming, so the length check works on the trimmed
    // name and stops the save before it reaches the port.
    controller->setName(QStringLiteral(" A "));
    EXPECT_EQ(test::runTask(controller->save()).error, QStringLiteral("Name must be at least 2 characters."));
    EXPECT_TRUE(server.saves.empty());
}

TEST(ProfileController, RejectedPhotosAreMarkedAndWithdrawnOnesLeave) {
    FakeProfileServer server;
    auto controller = chat::makeController<ProfileController>(server.ports());
    test::waitUntil([&] { return controller->phase() == ProfileController::Phase::editing; });
    // A rejection for a uuid that is not in the list must leave the other pending photos
    // untouched.
    controller->onPhotoRejected(QStringLiteral("unknown"));
    EXPECT_EQ(controller->pendingImages()[0].status, PhotoReviewStatus::pendingReview);
    controller->onPhotoRejected(QStringLiteral("r1"));
    EXPECT_EQ(controller->pendingImages()[0].status, PhotoReviewStatus::rejected);
    test::runTask(controller->removePendingPhoto(controller->pendingImages()[0]));
    EXPECT_TRUE(controller->pendingImages().isEmpty());
}

// Fixture that shows the real screen on top of a base page, with the fake server behind it and the
// live rejection stream replaced by a stored callback.
class ProfilePage : public ::testing::Test {
protected:
    ProfileScreen *open() {
        window.resize(1280, 720);
        navigator = new ui::Navigator(&window);
        navigator->setGeometry(window.rect());
        window.show();
        // The base page gives the navigator something to return to when the profile page closes.
        startDetached(navigator->push(new QWidget(), ui::RouteSettings{QStringLiteral("/safespace"), {}}),
                      QStringLiteral("base"));
        ProfileScreenPorts ports;
        ports.controller = server.ports();
        ports.subscribeRejections = [this](std::function<void(QString)> listener) {
            // Keeps the page's listener so a test can play the live stream by calling it. The
            // returned function is the unsubscriber, and clearing the listener makes the
            // unsubscription visible to the test.
            rejections = std::move(listener);
            return std::function<void()>([this] { rejections = nullptr; });
        };
        auto *screen = new ProfileScreen(ports);
        startDetached(collect(navigator->push(screen, ui::RouteSettings{QStringLiteral("/profile"), {}}), &result),
                      QStringLiteral("profile"));
        time.advance(1000);
        return screen;
    }
    // The push task ends with the value the page was closed with, so the output stays empty while
    // the page is open. The task is moved into the coroutine frame, but the output is a bare
    // pointer and must stay valid until then.
    static QCoro::Task<void> collect(QCoro::Task<QVariant> task, std::optional<QVariant> *out) {
        *out = co_await std::move(task);
    }
    // Members are built in this order and destroyed in reverse, so the fake clock is there before
    // the server and the window and goes after them.
    test::FakeTime time;
    FakeProfileServer server;
    // Outlive the window: the page lets go of them when it goes.
    std::function<void(QString)> rejections;
    std::optional<QVariant> result;
    QWidget window;
    ui::Navigator *navigator = nullptr;
};

TEST_F(ProfilePage, AFailedLoadShowsARetryAndNoSave) {
    server.load = ProfileLoad{};
    ProfileScreen *screen = open();
    EXPECT_EQ(screen->shownState(), "failed");
    EXPECT_FALSE(screen->saveButton()->isVisible());
    ASSERT_NE(screen->retryButton(), nullptr);
    // Must be set before the click, because the retry asks the load port again.
    server.load = ProfileLoad{ProfileLoad::Status::loaded, stored()};
    EXPECT_TRUE(screen->retryButton()->isVisible());
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    screen->controller().flushNotifications();
    time.advance(1000);
    ASSERT_EQ(screen->shownState(), "editing");
    EXPECT_EQ(screen->nameField()->text(), "Ada Lovelace");
    EXPECT_TRUE(screen->saveButton()->isVisible());
}

TEST_F(ProfilePage, SavingClosesThePageWithTheSavedProfile) {
    ProfileScreen *screen = open();
    ASSERT_EQ(screen->shownState(), "editing");
    EXPECT_TRUE(screen->reviewSection()->isVisible());
    ASSERT_TRUE(rejections);
    // Matches the uuid of the stored pending photo, so the event travels from the stream through
    // the page to the controller.
    rejections(QStringLiteral("r1"));
    screen->controller().flushNotifications();
    EXPECT_EQ(screen->controller().pendingImages()[0].status, PhotoReviewStatus::rejected);
    screen->nameField()->setText(QStringLiteral("Ada"));
    screen->controller().flushNotifications();
    screen->handleSubmit();
    time.advance(1000);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->value<Profile>().name, "Ada");
    // The page lets go of the live stream once it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The unsubscriber has reset the listener, and an empty std::function converts to false. The
    // deferred deletes have to run first, since they are what destroys the closed page.
    EXPECT_FALSE(rejections);
}

TEST_F(ProfilePage, AFailedSaveShowsItsToastAndKeepsThePage) {
    server.saveAnswer = SaveAnswer::clientError;
    ProfileScreen *screen = open();
    screen->handleSubmit();
    screen->controller().flushNotifications();
    time.advance(100);
    ASSERT_TRUE(screen->toast().current().has_value());
    EXPECT_EQ(screen->toast().current()->message, "Name is not allowed");
    // A failed save must not pop the route, or the user's edits would be lost with the page.
    EXPECT_EQ(navigator->currentPage(), screen);
    screen->controller().flushNotifications();
    EXPECT_TRUE(screen->saveButton()->isActive());
}

} // namespace
} // namespace cv::profile
