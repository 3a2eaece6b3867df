// Quitting with a Safespace chat open right after a message arrived: the
// chat's save waits for its debounce timer, which the quit must not outrun.
// The test clock never reaches the timer, so only the flush at quit can
// store the message before the event loop ends.

#include <algorithm>

#include "app/quit_after_saves.h"
#include "safespace_e2e.h"
#include "util/pending_saves.h"

namespace cv::chat::test {
namespace {

using e2e::runUntilQuitWhen;
using e2e::waitFor;

class SafespaceQuitE2e : public SafespaceE2eTest {
protected:
    void SetUp() override {
        SafespaceE2eTest::SetUp();
        likeEachOther();
        QuitAfterSaves::install();
    }
    static bool holds(const QList<SafeSpaceMessage> &list, const QString &text) {
        return std::any_of(list.begin(), list.end(),
                           [&](const SafeSpaceMessage &message) { return message.content == text; });
    }
};

TEST_F(SafespaceQuitE2e, AMessageThatArrivedRightBeforeQuittingIsStored) {
    auto atAda = open(*adaSide);
    auto atBob = open(*bobSide);
    const QString text = QStringLiteral("just before quitting");
    clock->advance(1000);
    ASSERT_TRUE(e2e::finish(atAda->sendMessage(text)).handed());

    ASSERT_EQ(runUntilQuitWhen([&] { return withContent(*atBob, text) != nullptr; }), 0);
    EXPECT_EQ(PendingSaves::instance().running(), 0) << "every save ended before the event loop did";
    EXPECT_TRUE(holds(stored(*bobSide, ada->uuid), text)) << "stored at quit, not at the chat's close";

    atBob->dispose();
    bob->restart();
    bob->connectLive();
    rebuild(*bobSide);
    EXPECT_TRUE(holds(stored(*bobSide, ada->uuid), text));
}

} // namespace
} // namespace cv::chat::test
