/*
 * Walks one profile photo through review against a local test backend and reads the outcome back
 * through the client's services. The photo first shows as pending, then moderation rejects it,
 * which the client must learn both from the live connection and from a fresh read of the identity,
 * and at last the owner withdraws it. The uuid taken from the first pending entry ties these steps
 * together.
 */
#include <gtest/gtest.h>

#include "data/services/identity/identity_service.h"
#include "data/services/live/live_signals.h"
#include "data/services/live/web_socket_service.h"
#include "support/e2e/app_instance.h"

namespace cv {
namespace {

using e2e::finish;
using e2e::waitFor;

class PhotoReviewAgainstLocalBackend : public e2e::AppE2eTest {};

TEST_F(PhotoReviewAgainstLocalBackend, AHeldPhotoIsAnnouncedRejectedAndCanBeWithdrawn) {
    // Has to be set before createIdentity hands over the photo, or it would not be held.
    server->context().options.photoReview = true;
    const QString ada = app->addAccount("ada@example.test");
    expectKeysSettled(ada);
    app->createIdentity("Ada", e2e::writePhoto(files(), "ada.png", Qt::red));
    auto identities = app->get<IdentityService>();
    auto held = finish(identities->getIdentity());
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->imageUrls.isEmpty()) << "the photo waits for review";
    ASSERT_EQ(held->pendingImages.size(), 1);
    EXPECT_EQ(held->pendingImages[0].status, PhotoReviewStatus::pendingDetection);
    const QString review = held->pendingImages[0].uuid;

    // Moderation rejects it: the live connection reports the review id.
    QStringList rejected;
    QObject::connect(app->get<WebSocketService>()->rejectedPhotoReviews(), &TextBroadcast::emitted,
                     [&](const QString &id) { rejected << id; });
    // An announcement made before the client has subscribed could be missed, so the rejection
    // waits until the broker counts one subscriber for this account.
    ASSERT_TRUE(waitFor([&] { return server->broker().subscriberCount(ada, "/user/queue/admin") == 1; }));
    ASSERT_EQ(server->rejectPhotoByModeration(ada), review);
    ASSERT_TRUE(waitFor([&] { return !rejected.isEmpty(); }));
    EXPECT_EQ(rejected, QStringList{review});
    EXPECT_EQ(finish(identities->getIdentity())->pendingImages[0].status, PhotoReviewStatus::rejected);

    // Withdrawn by its owner.
    EXPECT_TRUE(finish(identities->cancelPendingPhoto(review)));
    EXPECT_TRUE(finish(identities->getIdentity())->pendingImages.isEmpty());
    EXPECT_FALSE(finish(identities->cancelPendingPhoto(review))) << "gone already";
}

} // namespace
} // namespace cv
