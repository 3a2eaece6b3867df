/*
 * Runs the edit page in a real navigator over a base page, with the fake server behind the form
 * and a fake clock for the transitions. A test opens the page, types or clicks, settles the save's
 * answer and lets the clock run. It then checks three things against each other: the calls the
 * server got, the message on the page, and whether and with what the page closed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include "data/services/api/api_error.h"
#include "support/fake_time.h"
#include "ui/identity/edit_identity_fakes.h"
#include "ui/identity/edit_identity_screen.h"
#include "ui/identity/identity_page_elements.h"
#include "ui/identity/identity_submit.h"
#include "ui/runtime/navigator.h"
#include "util/async.h"

namespace cv::identity {
namespace {

using test::editableIdentity;

// Waits until the page is closed and then writes what it was closed with. An empty optional
// therefore means the page is still open, while an optional holding a QVariant that is no Identity
// means it closed without a result. The target must live until the page is gone.
QCoro::Task<void> awaitResult(ui::Navigator *navigator, QWidget *page, std::optional<QVariant> *out) {
    *out = co_await navigator->push(page);
}

// The edit page pushed over a base page, as the dashboard pushes it.
class EditIdentityPage : public ::testing::Test {
protected:
    // The base page is what makes a second pop visible: with it the depth is 1 after the edit page
    // has closed, and one pop too many would take it away.
    void SetUp() override {
        window.resize(1280, 720);
        navigator->setGeometry(window.rect());
        // Any route name gets an empty widget, as the tests need a page underneath but not its
        // content.
        navigator->setRouteFactory([](const ui::RouteSettings &) { return new QWidget; });
        window.show();
        startDetached(navigator->pushNamed(QStringLiteral("/dashboard")), QStringLiteral("base"));
        settle(400);
    }
    // The fixture keeps a plain pointer that must not be used after the page has closed. The
    // result isn't cleared here, so after a second open() it still holds what the first page gave.
    void open(Identity identity = editableIdentity()) {
        screen = new EditIdentityScreen(std::move(identity), {.form = server.ports(), .photos = nullptr});
        startDetached(awaitResult(navigator, screen, &result), QStringLiteral("edit"));
        settle(400);
    }
    // Events are handled before the clock moves, so that timers and animations they start take
    // part in the advance, and again afterwards for what the advance queued.
    void settle(qint64 ms = 0) {
        QCoreApplication::processEvents();
        time.advance(ms);
        QCoreApplication::processEvents();
    }
    // Edits reach the button through the controller's notifications, so these are delivered first.
    // Without that the click could meet a button that still shows the state before the edit.
    void tapSave() {
        screen->controller()->flushNotifications();
        IdentitySubmitButton *button = screen->submitButton();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
    }

    cv::test::FakeTime time;
    QWidget window;
    // The window is the Qt parent and deletes the navigator, so the fixture doesn't.
    ui::Navigator *navigator = new ui::Navigator(&window);
    test::FakeEditServer server;
    EditIdentityScreen *screen = nullptr;
    std::optional<QVariant> result;
};

TEST_F(EditIdentityPage, ASuccessfulSaveClosesThePageWithTheServersIdentity) {
    open();
    Identity saved = editableIdentity();
    saved.nickname = QStringLiteral("Nova Prime");
    tapSave();
    ASSERT_EQ(server.updates.size(), 1u);
    // The answer is still open, so the page must be showing its busy state.
    EXPECT_TRUE(screen->submitButton()->showsLoader());
    server.updateAnswer.resolve(saved);
    settle(400);
    ASSERT_TRUE(result.has_value());
    // Tells a page closed with an identity from one that was just closed.
    ASSERT_TRUE(result->canConvert<Identity>());
    EXPECT_EQ(result->value<Identity>().nickname, "Nova Prime");
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(EditIdentityPage, EveryFailedSaveIsSaidAndThePageStaysForAnotherTry) {
    struct Case {
        const char *name;
        std::function<void(test::FakeEditServer &)> answer;
        QString message;
    };
    // The four rows cover an answer without an identity and three kinds of exception. Only the
    // refusal carries a text meant for the user; the "boom" of an unexpected error must not appear
    // on the page.
    const std::vector<Case> cases = {
        {"no identity", [](test::FakeEditServer &s) { s.updateAnswer.resolve(std::nullopt); },
         EditIdentityScreen::kCouldNotSaveMessage},
        {"unreachable", [](test::FakeEditServer &s) { s.fail(ApiUnavailable()); }, kServerUnavailableMessage},
        {"refused", [](test::FakeEditServer &s) { s.fail(ApiError({}, QStringLiteral("Nickname taken"))); },
         "Nickname taken"},
        {"other", [](test::FakeEditServer &s) { s.fail(std::runtime_error("boom")); }, kSomethingWentWrongMessage},
    };
    open();
    for (const Case &c : cases) {
        // The deferred of the row before is settled and would answer this save at once with the
        // old outcome.
        server.updateAnswer = {};
        tapSave();
        c.answer(server);
        settle();
        EXPECT_EQ(screen->toastMessage(), c.message) << c.name;
        EXPECT_FALSE(screen->controller()->isSubmitting()) << c.name;
        EXPECT_FALSE(result.has_value()) << c.name;
    }
    // The same page serves the four rows, so four recorded saves prove that the button worked
    // again after each failure.
    EXPECT_EQ(server.updates.size(), cases.size());
}

TEST_F(EditIdentityPage, AShortNameIsExplainedAndWithoutAZemiTheButtonIgnoresTaps) {
    open();
    screen->avatarField()->nicknameField()->setText(QStringLiteral("No"));
    // The name is two characters short of the minimum. The button looks inactive but still takes
    // this tap, to say why nothing is saved.
    tapSave();
    EXPECT_FALSE(screen->submitButton()->isActive());
    EXPECT_EQ(screen->toastMessage(), EditIdentityScreen::kNameTooShortMessage);
    EXPECT_TRUE(server.updates.empty());

    // With the zemi missing as well, the tap is ignored altogether and the short name isn't
    // mentioned either.
    Identity noZemi = editableIdentity();
    noZemi.zemis.clear();
    // Closes the first page, so the second one opens over the base page with no message of its own
    // yet.
    navigator->pop();
    settle(400);
    open(noZemi);
    screen->avatarField()->nicknameField()->setText(QStringLiteral("No"));
    tapSave();
    EXPECT_EQ(screen->toastMessage(), "");
    EXPECT_TRUE(server.updates.empty());
}

TEST_F(EditIdentityPage, LeavingWithTheBackControlSavesNothingAndGivesNoResult) {
    open();
    screen->avatarField()->nicknameField()->setText(QStringLiteral("Another"));
    auto *back = screen->findChild<QWidget *>(QStringLiteral("identityBackButton"));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    settle(400);
    ASSERT_TRUE(result.has_value());
    // The page did close, so there is a result, but it holds no identity and the caller has
    // nothing to take over.
    EXPECT_FALSE(result->canConvert<Identity>());
    EXPECT_TRUE(server.updates.empty());
}

TEST_F(EditIdentityPage, APageLeftWhileSavingDoesNotCloseASecondTime) {
    open();
    tapSave();
    // The page goes away while its save is waiting. When the answer comes, the page must notice
    // that it is no longer shown; a pop at that point would hit the base page.
    navigator->pop();
    settle(400);
    ASSERT_EQ(navigator->depth(), 1);
    server.updateAnswer.resolve(editableIdentity());
    settle(400);
    EXPECT_EQ(navigator->depth(), 1) << "the base page stays";
    ASSERT_TRUE(result.has_value());
    // The late answer can't change the result either, as the page had already closed without one.
    EXPECT_FALSE(result->canConvert<Identity>());
}

TEST_F(EditIdentityPage, TheColourFollowsTheNameUntilAColourIsChosen) {
    open();
    const QColor before = screen->computedColor();
    screen->avatarField()->nicknameField()->setText(QStringLiteral("Somebody Else"));
    // Waits 50 ms longer than the colour change takes, so the comparison doesn't read a colour on
    // the way.
    settle(EditIdentityScreen::kColorMs + 50);
    EXPECT_NE(screen->computedColor(), before);
    EXPECT_EQ(screen->displayColor(), screen->computedColor());
    // From here on the name may change the computed colour but not the displayed one, which stays
    // at 22, c5, 5e in hex.
    screen->controller()->setCustomColor(QStringLiteral("#22c55e"));
    screen->avatarField()->nicknameField()->setText(QStringLiteral("Third Name"));
    settle(EditIdentityScreen::kColorMs + 50);
    EXPECT_EQ(screen->displayColor(), QColor(0x22, 0xc5, 0x5e));
}

TEST_F(EditIdentityPage, WithoutPhotosThereIsNoPhotoSectionUntilOneIsPicked) {
    Identity bare = editableIdentity();
    bare.imageUrls.clear();
    open(bare);
    EXPECT_FALSE(screen->photosSection()->isVisible());
    EXPECT_FALSE(screen->reviewSection()->isVisible());
    // The test creates no such file. The section depends on the list having an entry, not on a
    // picture that could be loaded.
    server.nextPick = {QStringLiteral("/tmp/none.jpg")};
    startDetached(screen->controller()->pickImages(), QStringLiteral("pick"));
    settle();
    // The section changes its visibility on the controller's notification, so that has to be
    // delivered before the check.
    screen->controller()->flushNotifications();
    EXPECT_TRUE(screen->photosSection()->isVisible());
}

} // namespace
} // namespace cv::identity
