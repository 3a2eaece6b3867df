// The reveal: what its timeline shows when, and the page itself on the
// manual clock: taps do nothing until the end, the end marks the reveal seen
// once, and then a tap closes the page.

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "support/fake_time.h"
#include "ui/kit/photo_source.h"
#include "ui/runtime/navigator.h"
#include "ui/safespace/screen/reveal_screen.h"
#include "util/async.h"

namespace cv::safespace {
namespace {

// Builds the same partner with or without the optional parts. The two photo addresses and the two
// names differ on purpose, so a test can tell whether the profile or the match itself was the
// source.
Match mia(bool withProfile, bool withImage) {
    Match match;
    match.partnerUuid = QStringLiteral("u-mia");
    match.partnerNickname = QStringLiteral("Nightowl");
    match.revealPending = true;
    if (withImage) match.partnerImageUrl = QStringLiteral("https://x.invalid/owl.jpg");
    if (withProfile)
        match.profile = RevealProfile{QStringLiteral("Mia"), 24, QStringLiteral("https://x.invalid/mia.jpg")};
    return match;
}

// Answers each load with the same small red picture and without suspending, and keeps the
// addresses asked for, so a test can check both which photo was chosen and that none was wanted.
class OnePhoto : public ui::PhotoSource {
public:
    QCoro::Task<QImage> loadUrl(QString url) override {
        asked << url;
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        co_return image;
    }
    QStringList asked;
};

// The look is a pure function of progress and name, so each moment is checked by dividing its
// milliseconds by kRevealMs, with no page and no clock.
TEST(RevealTimeline, NamePhotoCaptionAndAgeFollowTheirWindows) {
    struct Case {
        qint64 ms;
        QString typed;
        double photoOpacity;
        double captionOpacity;
    };
    // The caption cases fit a straight ramp from 2240 to 3200 ms: at 2720 it is 480/960 = 0.5, at
    // 2880 it is 640/960 = 2/3. The third letter is still missing at 2240 and stands by 2720.
    for (const Case &c :
         {Case{0, "", 0, 0}, Case{320, "", 0.5, 0}, Case{960, "", 1, 0}, Case{1920, "MI", 1, 0}, Case{2240, "MI", 1, 0},
          Case{2720, "MIA", 1, 0.5}, Case{2880, "MIA", 1, 2.0 / 3}, Case{3200, "MIA", 1, 1}}) {
        SCOPED_TRACE(c.ms);
        const RevealLook look = revealLookAt(double(c.ms) / kRevealMs, QStringLiteral("Mia"));
        EXPECT_EQ(look.typedName, c.typed);
        EXPECT_NEAR(look.photoOpacity, c.photoOpacity, 1e-9);
        EXPECT_NEAR(look.captionOpacity, c.captionOpacity, 1e-9);
        EXPECT_EQ(look.ageOpacity, look.captionOpacity);
    }
    // The blur starts at 24.01 and ends at 0.01 rather than at zero, so a check for exactly 0
    // would fail.
    EXPECT_NEAR(revealLookAt(0, "x").blurSigma, 24.01, 1e-9);
    EXPECT_NEAR(revealLookAt(2720.0 / kRevealMs, "x").blurSigma, 0.01, 1e-9) << "sharp from 2720 ms";
    EXPECT_TRUE(revealCursorVisible(399));
    EXPECT_FALSE(revealCursorVisible(400));
}

// A profile wins over the match's own nickname and photo even when both exist. Only a profile
// brings an age, and with neither source the address stays empty while the nickname still serves
// as the name.
TEST(RevealTimeline, TheSubjectFallsBackToTheMatchItself) {
    struct Case {
        const char *name;
        bool profile, image;
        QString shownName;
        std::optional<QString> url;
        std::optional<qint64> age;
    };
    for (const Case &c : {Case{"profile", true, true, "Mia", "https://x.invalid/mia.jpg", 24},
                          Case{"partner photo only", false, true, "Nightowl", "https://x.invalid/owl.jpg", {}},
                          Case{"nothing", false, false, "Nightowl", {}, {}}}) {
        SCOPED_TRACE(c.name);
        const RevealSubject subject = revealSubjectOf(mia(c.profile, c.image));
        EXPECT_EQ(subject.name, c.shownName);
        EXPECT_EQ(subject.imageUrl, c.url);
        EXPECT_EQ(subject.age, c.age);
    }
}

// A free coroutine that gets its data as parameters: these live in the coroutine's frame, whereas
// the captures of a coroutine lambda would stay in the closure and end with it.
QCoro::Task<void> count(int *calls, QStringList *partners, QString partner) {
    ++*calls;
    partners->append(partner);
    co_return;
}

class RevealScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(1280, 720);
        navigator->setGeometry(window.rect());
        navigator->setRouteFactory([](const ui::RouteSettings &) { return new QWidget; });
        // A page below the reveal, so that an open reveal means depth 2 and a closed one depth 1.
        startDetached(navigator->push(new QWidget, {QStringLiteral("/safespace"), {}}), QStringLiteral("test"));
        window.show();
        time.advance(ui::Navigator::kTransitionMs + 20);
    }

    RevealScreen *open(const Match &match) {
        RevealScreenPorts ports;
        ports.accent = QColor(0x22, 0xC5, 0x5E);
        ports.photos = photos;
        ports.markRevealSeen = [this](QString partner) { return count(&seenCalls, &seenFor, std::move(partner)); };
        ports.lightHaptic = [this] { ++haptics; };
        auto *page = new RevealScreen(match, ports);
        startDetached(navigator->push(page, {QStringLiteral("/safespace-reveal"), {}}), QStringLiteral("test"));
        QApplication::processEvents();
        return page;
    }

    // Declared before the window, so the manual clock exists when the widgets are built and
    // outlives them.
    cv::test::FakeTime time;
    QWidget window;
    ui::Navigator *navigator = new ui::Navigator(&window);
    std::shared_ptr<OnePhoto> photos = std::make_shared<OnePhoto>();
    int seenCalls = 0;
    QStringList seenFor;
    int haptics = 0;
};

TEST_F(RevealScreenTest, PlaysToItsEndThenMarksTheRevealSeenOnceAndClosesOnTap) {
    // A guarded pointer, because the page may be deleted once the closing tap has popped it.
    QPointer<RevealScreen> page = open(mia(true, true));
    EXPECT_EQ(photos->asked, QStringList{"https://x.invalid/mia.jpg"});
    time.advance(1);
    QApplication::processEvents();
    EXPECT_TRUE(page->hasPhoto());

    time.advance(1500);
    EXPECT_GT(page->progress(), 0.3);
    EXPECT_FALSE(page->revealed());
    QTest::mouseClick(page, Qt::LeftButton);
    // Waits out a full transition, so that a pop wrongly started by the tap would show in the
    // depth.
    time.advance(ui::Navigator::kTransitionMs + 20);
    EXPECT_EQ(navigator->depth(), 2) << "taps before the end do nothing";

    time.advance(2000);
    ASSERT_TRUE(page->revealed());
    EXPECT_EQ(page->shownName(), "MIA") << "no cursor once revealed";
    EXPECT_EQ(seenCalls, 1);
    EXPECT_EQ(seenFor, QStringList{"u-mia"});
    EXPECT_EQ(haptics, 1);
    time.advance(RevealScreen::kHintFadeMs);
    EXPECT_DOUBLE_EQ(page->hintOpacity(), 1);

    // A resized (rebuilt) page sends nothing more.
    window.resize(900, 700);
    // No layout ties the navigator to the window, so its size has to follow by hand.
    navigator->setGeometry(window.rect());
    time.advance(100);
    EXPECT_EQ(seenCalls, 1);

    QTest::mouseClick(page, Qt::LeftButton);
    time.advance(ui::Navigator::kTransitionMs + 20);
    QApplication::processEvents();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(seenCalls, 1);
}

// Without a profile the nickname is shown, in capitals like any revealed name. The clock runs past
// the end to show that a missing photo does not hold the reveal up.
TEST_F(RevealScreenTest, WithoutAPhotoThePlaceholderStandsInAndNothingIsLoaded) {
    QPointer<RevealScreen> page = open(mia(false, false));
    time.advance(kRevealMs + 50);
    EXPECT_TRUE(photos->asked.isEmpty());
    EXPECT_FALSE(page->hasPhoto());
    EXPECT_TRUE(page->revealed());
    EXPECT_EQ(page->shownName(), "NIGHTOWL");
    page->grab(); // paints the blurred placeholder without a picture
}

} // namespace
} // namespace cv::safespace
