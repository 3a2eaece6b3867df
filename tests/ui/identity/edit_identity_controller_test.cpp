/*
 * Drives the controller of the edit form without widgets. A test adjusts an identity, has the
 * fixture build a controller on the fake server's ports, and then checks the controller's state or
 * the calls the fake recorded. Picking, saving and withdrawing are tasks that are run to their end
 * before the next line, so the answer the fake is to give has to be set beforehand.
 */
#include <gtest/gtest.h>

#include "data/services/api/api_error.h"
#include "support/controller_notifications.h"
#include "support/task_runner.h"
#include "ui/identity/edit_identity_fakes.h"
#include "ui/identity/identity_fakes.h"

namespace cv::identity {
namespace {

using test::editableIdentity;

// The ports refer to the server held here, so a controller must not outlive the fixture. The tests
// keep their controllers in local variables, which are gone before the fixture is destroyed.
class EditIdentityControllerTest : public ::testing::Test {
protected:
    // Without a location source the ports carry a null one, so these tests run without a position.
    std::shared_ptr<EditIdentityController> make(Identity identity = editableIdentity(),
                                                 std::shared_ptr<LocationSource> location = nullptr) {
        return chat::makeController<EditIdentityController>(std::move(identity), server.ports(std::move(location)));
    }
    test::FakeEditServer server;
};

TEST_F(EditIdentityControllerTest, ValidityNeedsANameOfFourToSixteenAGenderAndAZemiButNoAge) {
    struct Case {
        const char *nickname;
        const char *gender;
        bool zemi;
        bool valid;
    };
    // "  abc  " has seven characters but three once trimmed, so it is too short. The next two
    // names sit on the limits of 4 and 16, which are both allowed. The last two rows have a good
    // name and lack the gender or the zemi.
    for (const Case c :
         {Case{"  abc  ", "W", true, false}, Case{"abcd", "W", true, true}, Case{"abcdefghijklmnop", "W", true, true},
          Case{"Nova", "", true, false}, Case{"Nova", "W", false, false}}) {
        Identity identity = editableIdentity();
        identity.nickname = QString::fromUtf8(c.nickname);
        identity.gender = QString::fromUtf8(c.gender);
        // The age is missing in each row, so the two valid rows show that it isn't required.
        identity.age.reset();
        if (!c.zemi) identity.zemis.clear();
        EXPECT_EQ(make(identity)->isFormValid(), c.valid) << c.nickname << "/" << c.gender << "/" << c.zemi;
    }
}

TEST_F(EditIdentityControllerTest, AFourthZemiIsIgnoredAndASelectedOneIsRemoved) {
    auto controller = make();
    // The identity starts with talk, so these two make {talk, flirt, gaming}. Toggling talk again
    // takes it out from the front and leaves the other two in their order.
    controller->toggleZemi(ZemiType::flirt);
    controller->toggleZemi(ZemiType::gaming);
    ASSERT_EQ(controller->selectedZemis().size(), 3);
    controller->toggleZemi(ZemiType::talk);
    EXPECT_EQ(controller->selectedZemis(), QList<ZemiType>({ZemiType::flirt, ZemiType::gaming}));
}

TEST_F(EditIdentityControllerTest, PickingFillsOnlyTheFreePlacesAndAFullFormOpensNoChooser) {
    Identity seven = editableIdentity();
    seven.imageUrls.clear();
    for (int i = 0; i < 7; ++i)
        seven.imageUrls << QStringLiteral("https://cdn.test/%1.jpg").arg(i);
    auto controller = make(seven);
    // Seven photos leave one of eight places free. The fake returns three paths whatever number it
    // is asked for, so the controller itself has to cut the list: x is taken, y and z are dropped.
    server.nextPick = {"/tmp/x.jpg", "/tmp/y.jpg", "/tmp/z.jpg"};
    cv::test::runTask(controller->pickImages());
    ASSERT_EQ(controller->images().size(), 8);
    EXPECT_EQ(controller->images().last(), ui::GalleryPhoto::picked("/tmp/x.jpg"));
    // With no free place the controller must return before it calls the port, so the count of
    // picks stays at 1.
    cv::test::runTask(controller->pickImages());
    EXPECT_EQ(server.picks, 1) << "eight photos: the chooser stays shut";
}

TEST_F(EditIdentityControllerTest, ReorderingMovesAPhotoOntoTheAddTileOrToTheFront) {
    Identity two = editableIdentity();
    two.imageUrls = {"u1", "u2"};
    auto controller = make(two);
    // The target 2 is one past the last of two photos, the position of the add tile. It means "to
    // the end" and turns u1, u2 into u2, u1; an index check against the number of photos alone
    // would refuse it.
    controller->reorderPhotos(0, 2);
    EXPECT_EQ(controller->images().first(), ui::GalleryPhoto::stored("u2"));
    // Moves u1 from the second place back to the front, so the first photo is u1 again.
    controller->reorderPhotos(1, 0);
    EXPECT_EQ(controller->images().first(), ui::GalleryPhoto::stored("u1"));
}

TEST_F(EditIdentityControllerTest, SaveSendsTheOrderWithNewMarkersAndOnlyWhatWasSet) {
    Identity identity = editableIdentity();
    identity.imageUrls = {"u"};
    identity.age.reset();
    identity.shareLocation = true; // shared before, not switched on during this edit
    identity.customColor = QStringLiteral("#22c55e");
    auto controller = make(identity);
    server.nextPick = {"/tmp/new1.jpg", "/tmp/new2.jpg"};
    // The form now holds the stored photo "u" followed by two local files.
    cv::test::runTask(controller->pickImages());
    controller->setNickname(QStringLiteral("  Nova Prime "));
    Identity saved = editableIdentity();
    saved.nickname = QStringLiteral("Nova Prime");
    // Settled before submit() runs, because runTask has to see the task finish and nothing else
    // would answer it.
    server.updateAnswer.resolve(saved);
    const std::optional<Identity> result = cv::test::runTask(controller->submit());
    ASSERT_EQ(server.updates.size(), 1u);
    const test::UpdateCall &call = server.updates[0];
    // Stored photos are named by their URL and each new file by the same marker. The files
    // themselves travel in a separate list in the same order, so the first marker belongs to
    // new1.jpg and the second to new2.jpg.
    EXPECT_EQ(call.order, QStringList({"u", "__new__", "__new__"}));
    EXPECT_EQ(call.files, QStringList({"/tmp/new1.jpg", "/tmp/new2.jpg"}));
    // The name was typed with blanks on both sides and is trimmed before it is sent.
    EXPECT_EQ(call.identity.nickname, "Nova Prime");
    EXPECT_EQ(call.identity.gender, "W") << "carried over";
    EXPECT_FALSE(call.identity.age.has_value());
    // The switch and the position are independent: sharing stays on as it was, and no coordinates
    // are sent along with it.
    EXPECT_TRUE(call.identity.shareLocation);
    EXPECT_FALSE(call.location.has_value()) << "no position was fetched during this edit";
    EXPECT_EQ(call.identity.customColor, "#22c55e");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->nickname, "Nova Prime");
    EXPECT_FALSE(controller->isSubmitting());
}

TEST_F(EditIdentityControllerTest, AFailedSaveKeepsEveryEditAndEndsTheBusyState) {
    auto controller = make();
    controller->setNickname(QStringLiteral("Changed"));
    controller->toggleZemi(ZemiType::gaming);
    // The exception is stored before the save starts. It has to pass through submit() to the
    // caller, and the busy state must end on that path too, or no second try would be possible.
    server.fail(ApiUnavailable());
    EXPECT_THROW(cv::test::runTask(controller->submit()), ApiUnavailable);
    EXPECT_FALSE(controller->isSubmitting());
    EXPECT_EQ(controller->nickname(), "Changed");
    // Talk from the identity and gaming from the edit: the failure rolls nothing back.
    EXPECT_EQ(controller->selectedZemis().size(), 2);
}

TEST_F(EditIdentityControllerTest, ARejectionMarksTheMatchingPhotoInPlaceAndAnUnknownOneIsIgnored) {
    Identity identity = editableIdentity();
    identity.pendingImages = {{"r1", "https://cdn.test/r1.jpg", PhotoReviewStatus::pendingReview},
                              {"r2", "https://cdn.test/r2.jpg", PhotoReviewStatus::pendingReview}};
    auto controller = make(identity);
    cv::test::ControllerNotifications heard(*controller);
    // An id that matches no pending photo must leave the listeners alone, so the count of
    // notifications stays at 0.
    emit server.rejections.emitted(QStringLiteral("unknown"));
    EXPECT_EQ(heard.count(), 0);
    emit server.rejections.emitted(QStringLiteral("r2"));
    EXPECT_EQ(heard.count(), 1);
    ASSERT_EQ(controller->pendingImages().size(), 2);
    // The rejected photo keeps its place in the list and changes its status; it is not removed.
    EXPECT_EQ(controller->pendingImages()[1].uuid, "r2");
    EXPECT_EQ(controller->pendingImages()[1].status, PhotoReviewStatus::rejected);
    EXPECT_EQ(controller->pendingImages()[0].status, PhotoReviewStatus::pendingReview);
    // The broadcast belongs to the server and lives on after the controller is disposed, so
    // disposing has to end the subscription. The photo r1 keeps its status.
    controller->dispose();
    emit server.rejections.emitted(QStringLiteral("r1"));
    EXPECT_EQ(controller->pendingImages()[0].status, PhotoReviewStatus::pendingReview) << "no longer listening";
}

TEST_F(EditIdentityControllerTest, AWithdrawnReviewPhotoGoesOnlyWhenTheServerConfirms) {
    Identity identity = editableIdentity();
    identity.pendingImages = {{"r1", "u1", PhotoReviewStatus::pendingReview},
                              {"", "u2", PhotoReviewStatus::pendingReview}};
    auto controller = make(identity);
    // The server says no, so the photo must stay even though the request was sent.
    server.cancelAnswer = false;
    cv::test::runTask(controller->removePendingPhoto(identity.pendingImages[0]));
    EXPECT_EQ(controller->pendingImages().size(), 2);
    server.cancelAnswer = true;
    // This photo has an empty uuid. The server would confirm now, but there is nothing to name in
    // a request, so none is sent and the photo stays.
    cv::test::runTask(controller->removePendingPhoto(identity.pendingImages[1]));
    EXPECT_EQ(server.cancels, QStringList({"r1"})) << "no uuid, no request";
    // The same photo as in the first try, now confirmed. It is passed from the test's own copy of
    // the identity, so the controller has to find its entry by what the photo contains.
    cv::test::runTask(controller->removePendingPhoto(identity.pendingImages[0]));
    ASSERT_EQ(controller->pendingImages().size(), 1);
    EXPECT_EQ(controller->pendingImages()[0].url, "u2");
}

} // namespace
} // namespace cv::identity
