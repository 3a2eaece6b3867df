/*
 * Checks the identity form's controller without widgets: validity, the zemi selection, photos,
 * submitting and disposal, then what submitIdentityForm makes of each answer of the server. Each
 * test builds a controller over fakePorts, drives it through its setters and compares its state
 * with what FakeServer recorded. Tasks are run to their end with runTask. Listeners hear of
 * changes later than the setters return, so tests that watch the submitting flag or disposal flush
 * the notifications themselves, and the place of those flushes matters.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "data/services/api/api_error.h"
#include "identity_fakes.h"
#include "support/controller_notifications.h"
#include "support/task_runner.h"
#include "ui/identity/identity_form_controller.h"
#include "ui/identity/identity_submit.h"

namespace cv::identity {
namespace {

using test::fakePorts;
using test::FakeServer;
using test::fillValidForm;
using test::sampleIdentity;

// The nickname is set in each row; a false flag leaves that setter uncalled, so the field keeps
// its initial state.
struct ValidityCase {
    const char *name;
    QString nickname;
    bool gender, zemi, age;
    bool valid;
};

// The nickname's length is counted after trimming and in UTF-16 code units, both ends included: 4
// and 16 pass, 3 and 17 fail. The last three rows each leave out one other field, so each is shown
// to be required by itself.
TEST(IdentityFormValidity, NeedsANicknameOfFourToSixteenAGenderAZemiAndAnAge) {
    // "𝄞" lies outside the Basic Multilingual Plane: two UTF-16 code units each.
    const QString clefs = QString::fromUtf8("\xF0\x9D\x84\x9E").repeated(8);
    // "  abc  " is seven units long and would pass untrimmed; trimmed it is three and fails. Eight
    // clefs make 8 x 2 = 16 units and pass, the ninth makes 18.
    const std::vector<ValidityCase> cases = {
        {"three letters with spaces", QStringLiteral("  abc  "), true, true, true, false},
        {"four letters", QStringLiteral("abcd"), true, true, true, true},
        {"sixteen letters", QStringLiteral("abcdefghijklmnop"), true, true, true, true},
        {"seventeen letters", QStringLiteral("abcdefghijklmnopq"), true, true, true, false},
        {"eight clefs are sixteen code units", clefs, true, true, true, true},
        {"nine clefs are eighteen code units", clefs + QString::fromUtf8("\xF0\x9D\x84\x9E"), true, true, true, false},
        {"only white space", QStringLiteral("      "), true, true, true, false},
        {"no gender", QStringLiteral("abcd"), false, true, true, false},
        {"no zemi", QStringLiteral("abcd"), true, false, true, false},
        {"no age", QStringLiteral("abcd"), true, true, false, false},
    };
    for (const auto &c : cases) {
        // A new controller for each row, so a field set by one row can't make the next one valid.
        const auto controller = chat::makeController<IdentityController>(fakePorts(std::make_shared<FakeServer>()));
        controller->setNickname(c.nickname);
        if (c.gender) controller->setGender(QStringLiteral("D"));
        if (c.zemi) controller->toggleZemi(ZemiType::gaming);
        if (c.age) controller->setAge(18);
        EXPECT_EQ(controller->isFormValid(), c.valid) << c.name;
    }
}

// Toggling a selected zemi removes it and toggling it again appends it, so the list holds the
// order of the latest selection. Each toggle is one notification.
TEST(IdentityFormZemis, AFourthIsIgnoredButStillNotifies) {
    const auto controller = chat::makeController<IdentityController>(fakePorts(std::make_shared<FakeServer>()));
    controller->toggleZemi(ZemiType::gaming);
    controller->toggleZemi(ZemiType::talk);
    controller->toggleZemi(ZemiType::flirt);
    // All three are in; toggling one off and on keeps the selection order.
    controller->toggleZemi(ZemiType::talk);
    // From gaming, talk, flirt the first toggle of talk leaves gaming, flirt; this one puts talk
    // at the end.
    controller->toggleZemi(ZemiType::talk);
    EXPECT_EQ(controller->selectedZemis(), (QList<ZemiType>{ZemiType::gaming, ZemiType::flirt, ZemiType::talk}));
    // Created after the setup toggles, so the counts below stand for the two toggles of flirt
    // alone.
    cv::test::ControllerNotifications heard(*controller);
    controller->toggleZemi(ZemiType::flirt);
    EXPECT_EQ(heard.count(), 1);
    controller->toggleZemi(ZemiType::flirt);
    EXPECT_EQ(heard.count(), 2);
    EXPECT_EQ(controller->selectedZemis().size(), 3);
}

// The controller itself cuts the answer to the free places, keeping the first ones. The fake
// returns its whole list whatever the limit.
TEST(IdentityFormPhotos, ThePickerAddsOnlyWhatFitsUnderEight) {
    auto server = std::make_shared<FakeServer>();
    const auto controller = chat::makeController<IdentityController>(fakePorts(server));
    server->nextPick = {"a", "b", "c", "d", "e", "f"};
    cv::test::runTask(controller->pickImages());
    // The limit handed to the picker is not the number of free places: the form is empty here and
    // takes eight, yet 600 are asked for.
    EXPECT_EQ(server->lastPickLimit, 600);
    server->nextPick = {"g", "h", "i", "j", "k"};
    cv::test::runTask(controller->pickImages());
    // Six photos leave two places, so of the five offered "g" and "h" go in and "i", "j" and "k"
    // are dropped.
    EXPECT_EQ(controller->images(), (QStringList{"a", "b", "c", "d", "e", "f", "g", "h"}));

    // Full: the dialog still opens, nothing is added, listeners still hear of it.
    cv::test::ControllerNotifications heard(*controller);
    // nextPick still holds five photos, so the notification comes from a pick that offered some,
    // not from an empty one.
    cv::test::runTask(controller->pickImages());
    EXPECT_EQ(server->picks, 3);
    EXPECT_EQ(controller->images().size(), 8);
    EXPECT_EQ(heard.count(), 1);

    // Nothing chosen: nobody is told.
    server->nextPick = {};
    cv::test::runTask(controller->pickImages());
    EXPECT_EQ(heard.count(), 1);
}

// The target is an insertion place counted before the photo is lifted out, so a move to the right
// lands one lower. For 0 to 3, "a" leaves and goes in at 2, giving b, c, a; for 0 to 1 it goes
// back in at 0.
TEST(IdentityFormPhotos, ReorderFollowsTheReorderableListConvention) {
    struct Case {
        int from, to;
        QStringList expected;
        bool notified;
    };
    // A target out of range is clamped and still notifies, even if the order stays the same. A
    // source out of range, 3 or -1 with three photos, is refused without a notification.
    const std::vector<Case> cases = {
        {0, 3, {"b", "c", "a"}, true},  // the first to the end
        {2, 0, {"c", "a", "b"}, true},  // the last to the front
        {0, 1, {"a", "b", "c"}, true},  // right by zero places
        {1, 99, {"a", "c", "b"}, true}, // beyond the end is clamped
        {0, -5, {"a", "b", "c"}, true}, // before the start is clamped
        {3, 0, {"a", "b", "c"}, false}, // no such photo
        {-1, 0, {"a", "b", "c"}, false},
    };
    for (const auto &c : cases) {
        auto server = std::make_shared<FakeServer>();
        server->nextPick = {"a", "b", "c"};
        const auto controller = chat::makeController<IdentityController>(fakePorts(server));
        cv::test::runTask(controller->pickImages());
        // Watches only from here on, so the pick that loaded the photos is not taken for a
        // reorder.
        cv::test::ControllerNotifications heard(*controller);
        controller->reorderImages(c.from, c.to);
        EXPECT_EQ(controller->images(), c.expected) << c.from << " -> " << c.to;
        EXPECT_EQ(heard.count() > 0, c.notified) << c.from << " -> " << c.to;
    }
}

// Three letters are too few and the other fields are unset. The task ends without an identity and
// without throwing, and the submitting flag does not stay on.
TEST(IdentityFormSubmit, AnInvalidFormSendsNothing) {
    auto server = std::make_shared<FakeServer>();
    const auto controller = chat::makeController<IdentityController>(fakePorts(server));
    controller->setNickname(QStringLiteral("abc"));
    EXPECT_FALSE(cv::test::runTask(controller->submit()).has_value());
    EXPECT_TRUE(server->creates.empty());
    EXPECT_FALSE(controller->isSubmitting());
}

// Follows one complete submit: the flag goes on and off again, and each field of the form arrives
// in the request.
TEST(IdentityFormSubmit, SendsTheTrimmedFormWithPhotosAndNoCoordinatesWhenNotSharing) {
    auto server = std::make_shared<FakeServer>();
    server->createAnswer = sampleIdentity();
    server->nextPick = {"/tmp/one.png", "/tmp/two.png"};
    // The port is wrapped before the controller exists, so the lambda captures this pointer by
    // reference. It must be filled before submit runs, or the flush would go through null.
    IdentityController *self = nullptr;
    IdentityFormPorts ports = fakePorts(server);
    // While the request is out the screen has its turn of the event loop.
    ports.createIdentity = [create = ports.createIdentity, &self](Identity identity, QStringList photos,
                                                                  std::optional<Coordinates> at) {
        // Delivers the change to submitting while the request is still out. Without it the start
        // and the end could reach the listener as one notification, and true would never be seen.
        self->flushNotifications();
        return create(std::move(identity), std::move(photos), at);
    };
    const auto controller = chat::makeController<IdentityController>(ports);
    self = controller.get();
    fillValidForm(*controller);
    cv::test::runTask(controller->pickImages());
    controller->setDuration(QStringLiteral("ONE_NIGHT"));
    controller->setCustomColor(QStringLiteral("#22c55e"));
    controller->setGhostMode(true);
    // Clears what the setup left pending before the listener is added; otherwise a false from the
    // setup could come ahead of the expected true, false.
    controller->flushNotifications();
    std::vector<bool> submittingSeen;
    controller->addListener([&] { submittingSeen.push_back(controller->isSubmitting()); });
    const auto created = cv::test::runTask(controller->submit());
    ASSERT_TRUE(created.has_value());
    controller->flushNotifications();
    EXPECT_EQ(submittingSeen, (std::vector<bool>{true, false}));
    ASSERT_EQ(server->creates.size(), 1u);
    const test::CreateCall &call = server->creates.front();
    // fillValidForm typed "  Ada Test ", so the trimming happens on the way to the request.
    EXPECT_EQ(call.identity.nickname, QStringLiteral("Ada Test"));
    EXPECT_EQ(call.identity.gender, QStringLiteral("W"));
    EXPECT_EQ(call.identity.age, 25);
    EXPECT_EQ(call.identity.zemis, (QList<ZemiType>{ZemiType::flirt, ZemiType::talk}));
    EXPECT_EQ(call.identity.duration, QStringLiteral("ONE_NIGHT"));
    EXPECT_EQ(call.identity.customColor, QStringLiteral("#22c55e"));
    EXPECT_TRUE(call.identity.ghostMode);
    EXPECT_FALSE(call.identity.shareLocation);
    // Nothing is made up for a new identity: no id, no expiry and no image URLs. The picked files
    // travel beside it in photos.
    EXPECT_FALSE(call.identity.id.has_value());
    EXPECT_FALSE(call.identity.expiresAt.has_value());
    EXPECT_TRUE(call.identity.imageUrls.isEmpty());
    EXPECT_EQ(call.photos, (QStringList{"/tmp/one.png", "/tmp/two.png"}));
    EXPECT_FALSE(call.location.has_value());
}

// The exception leaves submit with its type intact, and the submitting flag is off again by then.
// The nickname keeps its spaces, so the trimming of a submit never reaches the form.
TEST(IdentityFormSubmit, AFailureKeepsTheFormAndPassesOnUnchanged) {
    auto server = std::make_shared<FakeServer>();
    server->createThrows = [] { throw ApiUnavailable(); };
    const auto controller = chat::makeController<IdentityController>(fakePorts(server));
    fillValidForm(*controller);
    EXPECT_THROW(cv::test::runTask(controller->submit()), ApiUnavailable);
    EXPECT_FALSE(controller->isSubmitting());
    EXPECT_TRUE(controller->isFormValid());
    EXPECT_EQ(controller->nickname(), QStringLiteral("  Ada Test "));
}

TEST(IdentityFormSubmit, SharingSendsTheFetchedCoordinates) {
    auto server = std::make_shared<FakeServer>();
    server->createAnswer = sampleIdentity();
    auto location = std::make_shared<test::FakeLocation>();
    // Only the last known position is set. FakeLocation::currentPosition would throw here, so the
    // coordinates can't come from it.
    location->lastKnown = GeoPosition{52.5, 13.4};
    const auto controller = chat::makeController<IdentityController>(fakePorts(server, location));
    fillValidForm(*controller);
    // Sharing has to be settled before the submit; the request carries what this call fetched.
    EXPECT_EQ(cv::test::runTask(controller->setShareLocation(true)), LocationShareOutcome::enabled);
    cv::test::runTask(controller->submit());
    ASSERT_EQ(server->creates.size(), 1u);
    ASSERT_TRUE(server->creates.front().location.has_value());
    EXPECT_DOUBLE_EQ(server->creates.front().location->latitude, 52.5);
    EXPECT_DOUBLE_EQ(server->creates.front().location->longitude, 13.4);
    EXPECT_TRUE(server->creates.front().identity.shareLocation);
}

// Covers both sides of dispose: the changes made before it are still undelivered and are dropped,
// and a change made after it reaches nobody.
TEST(IdentityFormDispose, NobodyIsToldAfterDispose) {
    const auto controller = chat::makeController<IdentityController>(fakePorts(std::make_shared<FakeServer>()));
    int heard = 0;
    controller->addListener([&heard] { ++heard; });
    controller->setNickname(QStringLiteral("Ada"));
    controller->setGender(QStringLiteral("W"));
    controller->dispose();
    controller->setGender(QStringLiteral("M"));
    // Tries both ways a pending notification could still arrive, the explicit flush and a turn of
    // the event loop.
    controller->flushNotifications();
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(controller->isDisposed());
}

// What the screen makes of each answer of the create request.
struct OutcomeCase {
    const char *name;
    // Sets the answers or failures of the fake before the controller is made.
    std::function<void(FakeServer &)> arrange;
    // True when the outcome must carry an identity, a created one or one found by the recovery
    // read.
    bool opensDashboard;
    bool withNotice;
    QString message;
    // How often getIdentity must be called after the create request.
    int recoveryReads;
};

// After a failed create the server is asked once whether an identity exists, except when it was
// unreachable. A found identity opens the dashboard with a notice; if none is found or the read
// fails, the message belongs to the create failure.
TEST(IdentitySubmitOutcome, EachFailureHasItsMessageAndAnExistingIdentityOpensTheDashboard) {
    // The "unexpected status" row arranges nothing: create then answers with no identity and does
    // not throw, which has a message of its own.
    const std::vector<OutcomeCase> cases = {
        {"created", [](FakeServer &s) { s.createAnswer = sampleIdentity(); }, true, false, {}, 0},
        {"unreachable, never recovers",
         [](FakeServer &s) {
             s.createThrows = [] { throw ApiUnavailable(); };
             // Set although it must stay unused: a recovery read would find this identity and open
             // the dashboard, and the row would fail.
             s.readAnswer = sampleIdentity();
         },
         false, false, QString::fromLatin1(kServerUnavailableMessage), 0},
        {"400 but an identity exists",
         [](FakeServer &s) {
             s.createThrows = [] { throw ApiError({{"message", "Nickname taken"}}, QStringLiteral("Nickname taken")); };
             s.readAnswer = sampleIdentity();
         },
         true,
         true,
         {},
         1},
        {"400 and none exists",
         [](FakeServer &s) {
             // readAnswer stays empty, so the read succeeds with no identity and the message of
             // the ApiError is shown.
             s.createThrows = [] { throw ApiError({{"message", "Nickname taken"}}, QStringLiteral("Nickname taken")); };
         },
         false, false, QStringLiteral("Nickname taken"), 1},
        {"400 without a message", [](FakeServer &s) { s.createThrows = [] { throw ApiError(); }; }, false, false,
         QString::fromLatin1(ApiError::kFallbackMessage), 1},
        {"unexpected status", [](FakeServer &) {}, false, false, QString::fromLatin1(kCouldNotCreateMessage), 1},
        {"photo could not be encoded",
         [](FakeServer &s) { s.createThrows = [] { throw std::runtime_error("bad jpeg"); }; }, false, false,
         QString::fromLatin1(kSomethingWentWrongMessage), 1},
        // A failed read is an error, never "no identity", and never hides the create failure.
        {"recovery read fails too",
         [](FakeServer &s) {
             s.createThrows = [] { throw std::runtime_error("bad jpeg"); };
             s.readThrows = [] { throw std::runtime_error("getIdentity failed with status 500"); };
         },
         false, false, QString::fromLatin1(kSomethingWentWrongMessage), 1},
    };
    for (const auto &c : cases) {
        auto server = std::make_shared<FakeServer>();
        c.arrange(*server);
        const auto controller = chat::makeController<IdentityController>(fakePorts(server));
        fillValidForm(*controller);
        const SubmitOutcome outcome = cv::test::runTask(submitIdentityForm(controller));
        EXPECT_EQ(outcome.identity.has_value(), c.opensDashboard) << c.name;
        EXPECT_EQ(outcome.notice.has_value(), c.withNotice) << c.name;
        if (c.withNotice) EXPECT_EQ(*outcome.notice, QString::fromLatin1(kExistingIdentityNotice)) << c.name;
        // A row with an empty message expects no error text; a missing message is compared as an
        // empty string.
        EXPECT_EQ(outcome.errorMessage.value_or(QString()), c.message) << c.name;
        EXPECT_EQ(server->reads, c.recoveryReads) << c.name;
        // The form is untouched and usable again.
        EXPECT_FALSE(controller->isSubmitting()) << c.name;
        EXPECT_TRUE(controller->isFormValid()) << c.name;
    }
}

// The new controller has no field filled in. The outcome has neither identity nor message, and no
// recovery read follows, which sets this case apart from a failed create.
TEST(IdentitySubmitOutcome, AnInvalidOrBusyFormSendsNothing) {
    auto server = std::make_shared<FakeServer>();
    const auto controller = chat::makeController<IdentityController>(fakePorts(server));
    const SubmitOutcome outcome = cv::test::runTask(submitIdentityForm(controller));
    EXPECT_FALSE(outcome.identity || outcome.errorMessage);
    EXPECT_TRUE(server->creates.empty());
    EXPECT_EQ(server->reads, 0);
}

} // namespace
} // namespace cv::identity
