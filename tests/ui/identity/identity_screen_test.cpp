/*
 * Exercises the identity page and its fields as widgets, with simulated mouse and keys on a manual
 * clock. The fixture puts an IdentityScreen over FakeServer and notes each entry into the
 * dashboard; tests fill the form, submit, and move the clock through the toast, the colour fade
 * and the closing transition. Controller changes reach the widgets only when notifications are
 * flushed, hence the calls to turn. The later tests build single controls without the page, and
 * the last one joins page, snackbars and location source in one window.
 */
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "data/services/api/api_error.h"
#include "domain/models/identity_ui.h"
#include "identity_fakes.h"
#include "support/fake_platform_plugins.h"
#include "support/fake_time.h"
#include "support/task_runner.h"
#include "ui/identity/identity_form_fields.h"
#include "ui/identity/identity_page_elements.h"
#include "ui/identity/identity_platform.h"
#include "ui/identity/identity_screen.h"
#include "ui/kit/app_snackbar.h"
#include "ui/kit/gallery_tile.h"
#include "ui/kit/image_gallery_editor.h"
#include "ui/kit/segment_selectors.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/snackbar_host.h"

namespace cv::identity {
namespace {

using test::FakeServer;

// What the page handed to enterDashboard, copied so that it can be checked after the page is gone.
struct Arrival {
    Identity identity;
    std::optional<QString> notice;
};

class IdentityScreenTest : public ::testing::Test {
protected:
    // Declared ahead of the screen: members are destroyed in reverse, so the screen goes before
    // the clock, the server and the records its ports write to.
    cv::test::FakeTime time;
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::vector<Arrival> entered;
    // Counts onArrival, which comes when the transition starts; `entered` grows only when it ends.
    int arrivals = 0;
    std::unique_ptr<IdentityScreen> screen;

    void SetUp() override { screen = makeScreen(); }

    // The ports capture the fixture and share its server, so a test can change the answers after
    // the screen is made.
    std::unique_ptr<IdentityScreen> makeScreen() {
        IdentityScreenPorts ports;
        ports.form = test::fakePorts(server);
        ports.onArrival = [this](const Identity &) { ++arrivals; };
        ports.enterDashboard = [this](QWidget *, const Identity &identity, const std::optional<QString> &notice) {
            entered.push_back({identity, notice});
        };
        auto made = std::make_unique<IdentityScreen>(ports);
        made->resize(1280, 720);
        made->show();
        return made;
    }

    IdentitySubmitButton *submitButton() const {
        return screen->findChild<IdentitySubmitButton *>(QStringLiteral("identitySubmitButton"));
    }

    // Fills the form the way a user does: typing, then the controls.
    void fillByHand() {
        auto *field = screen->findChild<QLineEdit *>(QStringLiteral("identityNicknameField"));
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("Ada Test"));
        auto *gender = screen->findChild<ui::GenderSelector *>(QStringLiteral("identityGenderSelector"));
        // Segment 1 stands for "W" and, below, zemi segment 0 for talk.
        QTest::mouseClick(gender, Qt::LeftButton, {}, gender->segmentRect(1).center());
        auto *zemis = screen->findChild<ui::ZemiSelector *>(QStringLiteral("identityZemiSelector"));
        QTest::mouseClick(zemis, Qt::LeftButton, {}, zemis->segmentRect(0).center());
        // The age is unset at first, so one step gives 18 and not 19.
        QTest::mouseClick(screen->ageStepper()->plusButton(), Qt::LeftButton);
        turn();
    }

    // The turn of the event loop after an input, in which the screen hears
    // of the form's changes (the manual clock turns none).
    void turn() { screen->controller()->flushNotifications(); }

    // The fake server answers without waiting, so the result of the submit can be checked right
    // after this returns.
    void clickSubmit() {
        auto *button = submitButton();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        turn();
    }
};

TEST_F(IdentityScreenTest, TheSubmitControlWakesOnlyForACompleteForm) {
    EXPECT_FALSE(submitButton()->isActive());
    // An inactive control takes the click without sending a request.
    clickSubmit();
    EXPECT_TRUE(server->creates.empty());
    fillByHand();
    EXPECT_EQ(screen->controller()->nickname(), QStringLiteral("Ada Test"));
    EXPECT_EQ(screen->controller()->gender(), QStringLiteral("W"));
    EXPECT_EQ(screen->controller()->selectedZemis(), QList<ZemiType>{ZemiType::talk});
    EXPECT_EQ(screen->controller()->age(), 18);
    EXPECT_TRUE(submitButton()->isActive());
}

// The submit control is as wide as the form's controls, and its glow spills
// softly past its edges instead of stopping at a hard rectangle.
TEST_F(IdentityScreenTest, TheSubmitControlSpansTheColumnAndGlowsPastItsEdges) {
    fillByHand();
    // Lets the colour fade finish, so that the pixels below are not sampled halfway through it.
    time.advance(IdentityScreen::kColorMs + 50);
    auto *field = screen->findChild<ui::ZemiSelector *>(QStringLiteral("identityZemiSelector"));
    IdentitySubmitButton *button = submitButton();
    // Both rectangles are brought into page coordinates, since each widget's own position is
    // relative to its parent.
    const QRect fieldOnPage(field->mapTo(screen.get(), QPoint(0, 0)), field->size());
    const QRect buttonOnPage(button->mapTo(screen.get(), QPoint(0, 0)), button->size());
    ASSERT_GT(fieldOnPage.width(), 500) << "the form's column at 1280 wide";
    // Two pixels of play on each side for rounding in the layout.
    EXPECT_LE(std::abs(buttonOnPage.left() - fieldOnPage.left()), 2);
    EXPECT_LE(std::abs(buttonOnPage.right() - fieldOnPage.right()), 2);

    // The whole page is grabbed, because the glow lies outside the button's own rectangle.
    const QImage shown = screen->grab().toImage();
    const int y = buttonOnPage.center().y();
    // The sum of the three channels, from 0 to 765, at the button's middle height.
    const auto glowAt = [&](int x) {
        const QColor c = shown.pixelColor(x, y);
        return c.red() + c.green() + c.blue();
    };
    // Compares a point 6 pixels outside the edge with one 90 pixels out, where the glow should
    // have died away. The margin of 12 keeps a trace of background gradient from passing as glow.
    const int beside = glowAt(buttonOnPage.left() - 6), farOff = glowAt(buttonOnPage.left() - 90);
    EXPECT_GT(beside, farOff + 12) << "the glow reaches past the left edge";
    EXPECT_GT(glowAt(buttonOnPage.right() + 6), glowAt(buttonOnPage.right() + 90) + 12) << "and the right edge";
}

// The nickname gives up the focus only when two things meet: at least four letters and a change in
// another control.
TEST_F(IdentityScreenTest, TouchingAnotherControlLeavesACompleteNickname) {
    auto *field = screen->findChild<QLineEdit *>(QStringLiteral("identityNicknameField"));
    // A field gets real focus only in the active window; the assertion below stops the test if
    // that fails.
    QApplication::setActiveWindow(screen.get());
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("Ada"));
    // Changed through the controller and not by a click, which could move the focus by itself.
    screen->controller()->setGender(QStringLiteral("M"));
    turn();
    EXPECT_TRUE(field->hasFocus()) << "three letters keep the field";
    // Now four letters, "Adax", but no other control has changed since, so the focus stays.
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_TRUE(field->hasFocus()) << "typing alone never leaves it";
    screen->controller()->toggleZemi(ZemiType::gaming);
    turn();
    EXPECT_FALSE(field->hasFocus());
}

// The dashboard opens at the end of the transition, not at the answer. 50 ms before the end
// nothing has been entered; the next 100 ms cross it.
TEST_F(IdentityScreenTest, ACreatedIdentityImplodesIntoTheDashboard) {
    server->createAnswer = test::sampleIdentity();
    fillByHand();
    clickSubmit();
    EXPECT_TRUE(screen->isTransitioning());
    EXPECT_EQ(arrivals, 1);
    time.advance(IdentityScreen::kTransitionMs - 50);
    EXPECT_TRUE(entered.empty());
    time.advance(100);
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered.front().identity.id, QStringLiteral("id-1"));
    EXPECT_FALSE(entered.front().notice.has_value());
}

TEST_F(IdentityScreenTest, AFailedCreateShowsItsErrorAndTheFormStaysUsable) {
    server->createThrows = [] { throw ApiUnavailable(); };
    fillByHand();
    clickSubmit();
    EXPECT_EQ(screen->toastMessage(), QString::fromLatin1(kServerUnavailableMessage));
    // An unreachable server gets no recovery read.
    EXPECT_EQ(server->reads, 0);
    EXPECT_FALSE(screen->isTransitioning());
    EXPECT_TRUE(submitButton()->isActive());
    EXPECT_FALSE(submitButton()->showsLoader());
    EXPECT_EQ(screen->controller()->nickname(), QStringLiteral("Ada Test"));

    // A second failure replaces the first and runs its full time.
    time.advance(2000);
    server->createThrows = [] { throw std::runtime_error("disk"); };
    clickSubmit();
    EXPECT_EQ(screen->toastMessage(), QString::fromLatin1(kSomethingWentWrongMessage));
    // The first toast would have run out by now: its time began 2000 ms before this one's. That
    // the text still stands shows that the second failure restarted the time.
    time.advance(IdentityScreen::kToastMs - 100);
    EXPECT_FALSE(screen->toastMessage().isEmpty());
    // From 100 ms before the end to 100 ms after it.
    time.advance(200);
    EXPECT_TRUE(screen->toastMessage().isEmpty());

    // And the form can still be sent.
    server->createThrows = nullptr;
    // With createThrows emptied the fake goes on to this answer.
    server->createAnswer = test::sampleIdentity();
    clickSubmit();
    EXPECT_TRUE(screen->isTransitioning());
}

TEST_F(IdentityScreenTest, TheErrorToastCoversNeitherTheFormNorTheConsent) {
    server->createThrows = [] { throw ApiUnavailable(); };
    fillByHand();
    clickSubmit();
    // The card slides in and the page makes room for it.
    for (int t = 0; t < 600; t += 16) {
        // Small steps with events in between, so the layout can follow the card frame by frame; a
        // single jump would leave no turn for the resizing.
        time.advance(16);
        QApplication::processEvents();
    }
    const auto inScreen = [this](const QWidget *widget) {
        return QRect(widget->mapTo(screen.get(), QPoint(0, 0)), widget->size());
    };
    auto *toast = screen->findChild<ui::ZemiToast *>();
    ASSERT_NE(toast, nullptr);
    ASSERT_NE(toast->card(), nullptr);
    // The card is measured and not the toast widget around it, which may take more room than what
    // is seen.
    const QRect card = inScreen(toast->card());
    auto *form = screen->findChild<QScrollArea *>(QStringLiteral("identityFormScroll"));
    // The viewport is the visible part of the form; the content in it may be taller.
    EXPECT_FALSE(card.intersects(inScreen(form->viewport()))) << "the fields to correct stay uncovered";
    EXPECT_FALSE(card.intersects(inScreen(screen->submitBar()))) << "the consent line and the button too";
}

// Create fails with an ApiError, the recovery read finds "Older", and that identity opens the
// dashboard together with the notice.
TEST_F(IdentityScreenTest, AnIdentityTheUserAlreadyHadOpensWithTheNotice) {
    server->createThrows = [] { throw ApiError({{"message", "exists"}}, QStringLiteral("exists")); };
    server->readAnswer = test::sampleIdentity(QStringLiteral("Older"));
    fillByHand();
    clickSubmit();
    EXPECT_TRUE(screen->isTransitioning());
    EXPECT_EQ(server->reads, 1);
    // The last frame lands within one frame of the end.
    time.advance(IdentityScreen::kTransitionMs + 50);
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered.front().identity.nickname, QStringLiteral("Older"));
    EXPECT_EQ(entered.front().notice, QString::fromLatin1(kExistingIdentityNotice));
}

TEST_F(IdentityScreenTest, LeavingDuringTheTransitionOpensNoDashboard) {
    server->createAnswer = test::sampleIdentity();
    fillByHand();
    clickSubmit();
    time.advance(400);
    // Destroys the page during its transition. The clock then runs on, so a callback left behind
    // would show up in `entered` or touch a dead page.
    screen.reset();
    time.advance(1000);
    EXPECT_TRUE(entered.empty());
}

// computedColor is the target and changes at once; displayColor is what is painted and moves
// towards it with the clock.
TEST_F(IdentityScreenTest, ThePageFadesToAChosenColourAndBack) {
    const QColor automatic = screen->computedColor();
    screen->controller()->setCustomColor(QStringLiteral("#22c55e"));
    turn();
    EXPECT_EQ(screen->computedColor(), QColor(0x22, 0xc5, 0x5e));
    // No time has passed, so the painted colour has not left the old one yet.
    EXPECT_EQ(screen->displayColor(), automatic);
    time.advance(700);
    const QColor halfway = screen->displayColor();
    EXPECT_NE(halfway, automatic);
    // Back to automatic in the middle of the fade: it goes on from the half-way colour.
    screen->controller()->setCustomColor(std::nullopt);
    turn();
    // The new fade starts from the colour on screen; a start from either end would show as a jump.
    EXPECT_EQ(screen->displayColor(), halfway);
    time.advance(IdentityScreen::kColorMs + 20);
    EXPECT_EQ(screen->displayColor(), automatic);
}

TEST_F(IdentityScreenTest, ThePhotosSectionShowsOnlyWithPhotos) {
    // The section is the editor's parent, so the whole block is checked and not only the strip.
    QWidget *section = screen->galleryEditor()->parentWidget();
    EXPECT_FALSE(section->isVisible());
    // The file doesn't exist: the section follows the list of photos, whether or not a picture can
    // be loaded.
    server->nextPick = {QStringLiteral("/nonexistent/a.png")};
    cv::test::runTask(screen->controller()->pickImages());
    turn();
    EXPECT_TRUE(section->isVisible());
    screen->controller()->removeImage(0);
    turn();
    EXPECT_FALSE(section->isVisible());
}

// The route gives the form no network source: a photo picked from disk
// still shows in its tile, as it does in the avatar above.
TEST_F(IdentityScreenTest, APickedPhotoShowsInItsTile) {
    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("picked.png"));
    // A real image is written, since the tile has to decode it.
    QImage picture(40, 50, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(photo));
    server->nextPick = {photo};
    cv::test::runTask(screen->controller()->pickImages());
    turn();
    ui::ImageGalleryEditor *strip = screen->galleryEditor();
    ASSERT_NE(strip->tile(0), nullptr);
    EXPECT_TRUE(strip->tile(0)->isMain());
    // The picture may arrive later, so this waits up to 20 seconds. The tile is looked up and
    // tested for null on each try and not kept across them.
    EXPECT_TRUE(cv::test::waitUntil([&] { return strip->tile(0) && strip->tile(0)->hasPicture(); }, 20'000));
}

// The counter shows the trimmed length: "  abcd  " counts as 4. One to three characters bring the
// warning, but an empty nickname shows a plain 0 / 16, so an untouched form doesn't complain. At
// 16, the most allowed, the count takes the accent colour.
TEST(IdentityNicknameCounter, CountsTheTrimmedNicknameAndWarnsBelowFour) {
    cv::test::FakeTime time;
    const QColor accent(0x22, 0xc5, 0x5e);
    const auto controller = chat::makeController<IdentityController>(test::fakePorts(std::make_shared<FakeServer>()));
    IdentityAvatarNameField field(controller.get(), nullptr, accent);
    struct Case {
        QString text;
        QString shown;
        QColor colour;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("ab"), QStringLiteral("At least 4 characters"), ui::withOpacity(ui::argb(0xFFEF4444), 0.75)},
        {QString(), QStringLiteral("0 / 16"), ui::whiteAt(0.4)},
        {QStringLiteral("  abcd  "), QStringLiteral("4 / 16"), ui::whiteAt(0.4)},
        {QStringLiteral("abcdefghijklmnop"), QStringLiteral("16 / 16"), ui::withOpacity(accent, 0.6)},
    };
    for (const auto &c : cases) {
        controller->setNickname(c.text);
        // The field is synced by hand, as this test flushes no notifications.
        field.sync();
        EXPECT_EQ(field.counterText(), c.shown) << c.text.toStdString();
        EXPECT_EQ(field.counterColor(), c.colour) << c.text.toStdString();
    }
}

// An unset age counts as below the range: minus is off and the first plus gives 18. At 18 and at
// 99 the button leading out of the range is off.
TEST(IdentityAgeStepperTest, StepsStayWithinEighteenToNinetyNine) {
    cv::test::FakeTime time;
    IdentityAgeStepper stepper(std::nullopt, Qt::white, QStringLiteral("18"));
    QSignalSpy changed(&stepper, &IdentityAgeStepper::changed);
    EXPECT_FALSE(stepper.minusButton()->isEnabled());
    QTest::mouseClick(stepper.plusButton(), Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    // takeFirst also empties the spy, so the last count below stands for the final click alone.
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 18);
    // The new age is handed back here, as the owner of the stepper does after `changed`.
    stepper.setAge(18);
    EXPECT_FALSE(stepper.minusButton()->isEnabled());
    stepper.setAge(99);
    EXPECT_FALSE(stepper.plusButton()->isEnabled());
    EXPECT_TRUE(stepper.minusButton()->isEnabled());
    // A click on the disabled button must report nothing; an age of 100 can't come out of it.
    QTest::mouseClick(stepper.plusButton(), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 0);
}

// Three results: a number from 18 up is a value, a smaller one (17, 0, -5) is an error, and text
// that is no number, or none at all, is neither. Spaces around a number are ignored.
TEST(IdentityAgeStepperTest, ATypedAgeIsReadOrRefused) {
    struct Case {
        QString text;
        std::optional<int> value;
        bool error;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("17"), std::nullopt, true},  {QStringLiteral("0"), std::nullopt, true},
        {QStringLiteral(" 42 "), 42, false},         {QString(), std::nullopt, false},
        {QStringLiteral("ab"), std::nullopt, false}, {QStringLiteral("-5"), std::nullopt, true},
        {QStringLiteral("18"), 18, false},
    };
    for (const auto &c : cases) {
        const auto typed = IdentityAgeStepper::readTypedAge(c.text);
        EXPECT_EQ(typed.value, c.value) << c.text.toStdString();
        EXPECT_EQ(typed.error.has_value(), c.error) << c.text.toStdString();
    }
}

// The first click hits the half that is already selected and is reported all the same, so a
// listener must cope with an unchanged value.
TEST(IdentityDurationSelectorTest, EachHalfReportsItsCodeEvenWhenSelected) {
    cv::test::FakeTime time;
    IdentityDurationSelector selector(QStringLiteral("ONE_NIGHT"), Qt::white);
    // The option rectangles follow the widget's size, so it is sized before they are used.
    selector.resize(400, IdentityDurationSelector::kHeight);
    QSignalSpy changed(&selector, &IdentityDurationSelector::changed);
    QTest::mouseClick(&selector, Qt::LeftButton, {}, selector.optionRect(0).center().toPoint());
    QTest::mouseClick(&selector, Qt::LeftButton, {}, selector.optionRect(1).center().toPoint());
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("ONE_NIGHT"));
    EXPECT_EQ(changed.at(1).at(0).toString(), QStringLiteral("LIFETIME"));
}

// The card asks to be opened or closed and doesn't swallow the clicks of its switches: a click on
// one changes that setting and leaves the card as it is.
TEST(IdentityAdvancedSettingsTest, TheHeaderTogglesAndTheSwitchesDoNot) {
    cv::test::FakeTime time;
    IdentityAdvancedSettings card(Qt::white);
    card.resize(400, IdentityAdvancedSettings::kExpandedHeight);
    card.show();
    card.setState(true, false, false);
    // Waits for the opening motion to end, so that the switch lies where it will be clicked.
    time.advance(IdentityAdvancedSettings::kMotionMs + 20);
    QSignalSpy toggled(&card, &IdentityAdvancedSettings::toggleRequested);
    QSignalSpy ghost(&card, &IdentityAdvancedSettings::ghostModeChanged);
    QTest::mouseClick(card.ghostModeSwitch(), Qt::LeftButton);
    EXPECT_EQ(ghost.count(), 1);
    EXPECT_EQ(toggled.count(), 0);
    // A point near the top left corner, in the header and clear of the switches.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(40, 28));
    EXPECT_EQ(toggled.count(), 1);
}

// Each way out closes the sheet, a refused age included. OK with 17 reports an error, OK with "ab"
// reports nothing, and Cancel drops a valid 42 without a word.
TEST(IdentityAgeSheet, TypedAgesAreTakenOrRefusedAndTheSheetCloses) {
    struct Case {
        QString typed;
        const char *button;
        std::optional<int> age;
        bool error;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("17"), "identityAgeOk", std::nullopt, true},
        {QStringLiteral("42"), "identityAgeOk", 42, false},
        {QStringLiteral("ab"), "identityAgeOk", std::nullopt, false},
        {QStringLiteral("42"), "identityAgeCancel", std::nullopt, false},
    };
    for (const auto &c : cases) {
        // Clock, window and spies are new for each row, so the counts are those of one sheet.
        cv::test::FakeTime time;
        QWidget window;
        window.resize(800, 600);
        // The window owns the stepper and the host; both go with it at the end of the round.
        auto *stepper = new IdentityAgeStepper(std::nullopt, Qt::white, QStringLiteral("18"), &window);
        stepper->setGeometry(20, 20, 400, 66);
        auto *host = new ui::ModalHost(&window);
        host->setGeometry(window.rect());
        window.show();
        QSignalSpy changed(stepper, &IdentityAgeStepper::changed);
        QSignalSpy error(stepper, &IdentityAgeStepper::error);
        stepper->openTypingSheet();
        auto *field = window.findChild<QLineEdit *>(QStringLiteral("identityAgeField"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QStringLiteral("18")) << "the creation form starts at 18";
        field->setText(c.typed);
        QTest::mouseClick(window.findChild<QPushButton *>(QString::fromLatin1(c.button)), Qt::LeftButton);
        // The sheet leaves with a motion, so it counts as closed only after some time.
        time.advance(500);
        EXPECT_EQ(host->openCount(), 0) << c.typed.toStdString();
        EXPECT_EQ(changed.count(), c.age ? 1 : 0) << c.typed.toStdString();
        if (c.age) EXPECT_EQ(changed.first().at(0).toInt(), *c.age);
        EXPECT_EQ(error.count(), c.error ? 1 : 0) << c.typed.toStdString();
        if (c.error)
            EXPECT_EQ(error.first().at(0).toString(), QString::fromLatin1(IdentityAgeStepper::kTooYoungMessage));
    }
}

// A refused location must leave no trace of being on: the controller and the switch are both off
// again, and a snackbar tells why. Its action opens the system's settings when a plugin is there
// to do it.
TEST(IdentityScreenLocation, ABlockedLocationSaysSoAndTheSwitchGoesBackOff) {
    // Without a location service, as this machine's runner answers.
    auto geolocation = std::make_shared<cv::test::FakeGeolocation>();
    // Permission stays as the fake grants it; only the position is missing.
    geolocation->position = std::nullopt;
    platform::PluginRegistry plugins;
    plugins.registerPlugin(geolocation);
    struct Case {
        const char *name;
        std::shared_ptr<LocationSource> source;
        int settingsOpened; // by the snackbar's SETTINGS
    };
    // The first source has no settings to open, so its action changes no count; the second passes
    // the request on to the plugin.
    const std::vector<Case> cases = {
        {"no source at all", std::make_shared<UnavailableLocationSource>(), 0},
        {"the geolocation plugin", locationSourceFrom(plugins), 1},
    };
    for (const auto &c : cases) {
        cv::test::FakeTime time;
        QWidget window;
        window.resize(1280, 720);
        auto *snackbars = new ui::SnackbarHost(&window);
        snackbars->setGeometry(window.rect());
        IdentityScreenPorts ports;
        ports.form = test::fakePorts(std::make_shared<FakeServer>(), c.source);
        auto *screen = new IdentityScreen(ports, &window);
        screen->setGeometry(window.rect());
        // The screen was added after the host and would lie on top of it, so the host is raised to
        // keep the snackbar in front.
        snackbars->raise();
        window.show();
        // The location switch sits in the advanced settings, which have to be open before it can
        // be clicked.
        screen->controller()->toggleSettings();
        time.advance(400);
        QTest::mouseClick(screen->advancedSettings()->shareLocationSwitch(), Qt::LeftButton);
        time.advance(100);
        EXPECT_FALSE(screen->controller()->shareLocation()) << c.name;
        // Checked apart from the controller, since the click itself had turned the switch on.
        EXPECT_FALSE(screen->advancedSettings()->shareLocationSwitch()->isOn()) << c.name;
        auto *bar = qobject_cast<ui::AppSnackbar *>(snackbars->current());
        ASSERT_NE(bar, nullptr) << c.name;
        EXPECT_EQ(bar->message(), QString::fromLatin1(LocationShare::kBlockedMessage)) << c.name;
        // It stays until acted on.
        time.advance(30'000);
        // The same object after 30 seconds: it was neither closed nor replaced by a second one.
        EXPECT_EQ(snackbars->current(), bar) << c.name;
        // The plugin is shared by all rows, so the difference is taken and not the total.
        const int before = geolocation->settingsOpened;
        bar->takeAction();
        EXPECT_EQ(geolocation->settingsOpened - before, c.settingsOpened) << c.name;
    }
}

} // namespace
} // namespace cv::identity
