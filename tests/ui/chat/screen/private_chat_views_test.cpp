// The private chat's small views without a controller: the header's status
// line and flame rules, the send button's tap and hold, the background rings.

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "support/fake_time.h"
#include "ui/chat/screen/private_chat_header.h"
#include "ui/chat/screen/private_chat_painters.h"
#include "ui/chat/screen/private_chat_send_button.h"

namespace cv::chat {
namespace {

// Each row switches off the input that won the row before it: reconnecting, then typing, then
// online, then the known time. The expected kinds therefore spell out the whole order of
// precedence. The text is checked beside the kind because the last two rows share Kind::offline
// and differ only in wording.
TEST(PrivateChatStatusLine, ConnectionLossOutranksTypingWhichOutranksPresence) {
    using Kind = PrivateChatStatus::Kind;
    // Five minutes is 300,000 ms before the current Clock reading, which gives the "last seen 5
    // min ago" of the fourth row.
    const auto seen = DateTime::fromMs(Clock::instance().nowMs() - 5 * 60'000, true);
    struct Case {
        const char *name;
        bool reconnecting, typing, online;
        std::optional<DateTime> lastSeen;
        Kind kind;
        QString text;
    };
    const Case cases[] = {
        {"connection lost beats typing and online", true, true, true, seen, Kind::reconnecting, "connection lost"},
        {"typing beats online", false, true, true, seen, Kind::typing, "typing..."},
        {"online", false, false, true, seen, Kind::online, "online"},
        {"last seen when known", false, false, false, seen, Kind::offline, "last seen 5 min ago"},
        {"offline without a time", false, false, false, std::nullopt, Kind::offline, "offline"},
    };
    for (const Case &c : cases) {
        const PrivateChatStatus status = privateChatStatus(c.reconnecting, c.typing, c.online, c.lastSeen);
        EXPECT_EQ(status.kind, c.kind) << c.name;
        EXPECT_EQ(status.text, c.text) << c.name;
    }
}

// The four rows cover every combination of the two likes. A partner's like alone looks exactly
// like no like at all: no colour, level 0. The viewer's own like gives colour at 0.5, and only
// both together give 1.0 and stop taps.
TEST(PrivateChatFlameRule, LevelFollowsTheLikesAndAMutualLikeTakesNoTaps) {
    const QColor accent(0x26, 0xC6, 0xDA);
    struct Case {
        bool byMe, byPartner;
        bool coloured;
        double level;
        bool mutual, tappable;
    };
    const Case cases[] = {
        {false, false, false, 0.0, false, true},
        {false, true, false, 0.0, false, true},
        {true, false, true, 0.5, false, true},
        {true, true, true, 1.0, true, false},
    };
    for (const Case &c : cases) {
        const PrivateChatFlame flame = privateChatFlame(c.byMe, c.byPartner, accent);
        SCOPED_TRACE(testing::Message() << "byMe=" << c.byMe << " byPartner=" << c.byPartner);
        EXPECT_EQ(flame.color.has_value(), c.coloured);
        EXPECT_DOUBLE_EQ(flame.level, c.level);
        EXPECT_EQ(flame.mutual, c.mutual);
        EXPECT_EQ(flame.tappable, c.tappable);
    }
}

// The header stands over a hairline along its bottom edge, at 1x and 2x.
TEST(PrivateChatHeaderLook, DrawsAHairlineAlongItsBottom) {
    PrivateChatHeader header(QStringLiteral("Sol"), Qt::cyan, nullptr);
    header.resize(600, PrivateChatHeader::kHeight);
    for (const double dpr : {1.0, 2.0}) {
        QImage image(header.size() * dpr, QImage::Format_RGB32);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::black);
        // DrawChildren without DrawWindowBackground keeps Qt from filling the background first, so
        // the black fill stays wherever the header itself paints nothing.
        header.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int bottom = image.height() - 1;
        // Beside the centre column, where nothing else is drawn.
        const int x = image.width() * 3 / 4;
        // Both pixels are counted in device pixels: at 2x the image is 1200 wide, so x is 900 and
        // the rows compared are still the last one and the one three above it. The margin of 3
        // keeps a barely visible difference from passing as a line.
        EXPECT_GT(image.pixelColor(x, bottom).lightness(), image.pixelColor(x, bottom - 3).lightness() + 3)
            << "at " << dpr << "x";
    }
}

class SendButtonTest : public ::testing::Test {
protected:
    // Declared before the button, so the fake time exists when the button is built and outlives
    // it.
    cv::test::FakeTime time;
    PrivateChatSendButton button{QColor(Qt::cyan)};
    QStringList log;

    void SetUp() override {
        PrivateChatSendButton::Actions actions;
        actions.onTap = [this] { log << "tap"; };
        actions.onHoldStart = [this] { log << "holdStart"; };
        actions.onHoldEnd = [this] { log << "holdEnd"; };
        button.setActions(actions);
        button.show();
    }
};

TEST_F(SendButtonTest, AShortPressTapsAndAHoldStartsAndEndsWithoutATap) {
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(log, QStringList{"tap"});

    log.clear();
    QTest::mousePress(&button, Qt::LeftButton);
    // Ten milliseconds past the threshold makes the hold due while the mouse button is still down.
    time.advance(PrivateChatSendButton::kHoldMs + 10);
    EXPECT_EQ(log, QStringList{"holdStart"});
    QTest::mouseRelease(&button, Qt::LeftButton);
    // The release ends the hold and adds no "tap", so one press gives either a tap or a hold pair.
    EXPECT_EQ(log, (QStringList{"holdStart", "holdEnd"}));
}

TEST_F(SendButtonTest, WithoutHoldActionsAPressOnlyTaps) {
    PrivateChatSendButton::Actions tapOnly;
    tapOnly.onTap = [this] { log << "tap"; };
    button.setActions(tapOnly);
    QTest::mousePress(&button, Qt::LeftButton);
    // Twice the hold time passes, yet the release still counts as a tap, because neither hold
    // action is set.
    time.advance(2 * PrivateChatSendButton::kHoldMs);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(log, QStringList{"tap"});
}

} // namespace
} // namespace cv::chat
