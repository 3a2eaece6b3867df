/*
 * Opens the Safespace screen with the tutorial tour off and then on, and reads the outcome from
 * the overlay of the view's tutorial scope. With the tour on, that overlay is the director, whose
 * pointer aims at the header title and stays until its skip button is clicked. Both tests set the
 * tour state before open(), and TearDown ends the tour again.
 */
#include "safespace_screen_fixture.h"
#include "tutorial/tutorial.h"
#include "tutorial/tutorial_scope.h"
#include "ui/runtime/styled_text.h"
#include "ui/safespace/screen/safespace_header.h"
#include "ui/safespace/screen/safespace_tutorial_director.h"
#include "ui/safespace/screen/safespace_view.h"

namespace cv::safespace::test {
namespace {

class SafespaceTour : public SafespaceScreenTest {
protected:
    void TearDown() override {
        // The tour state is reached through static calls and belongs to no fixture object, so it
        // is reset here rather than left to the next test.
        tutorial::Tutorial::end();
        SafespaceScreenTest::TearDown();
    }
    // Null when the scope has no overlay and also when the overlay is of another class.
    SafespaceTutorialDirector *director() const {
        return qobject_cast<SafespaceTutorialDirector *>(screen->view()->tutorialScope()->overlay());
    }
};

TEST_F(SafespaceTour, WithoutTheTourTheListShowsNoPointer) {
    tutorial::Tutorial::end();
    open();
    EXPECT_FALSE(screen->view()->tutorialScope()->active());
    EXPECT_FALSE(director());
}

TEST_F(SafespaceTour, ThePointerShowsTheHeaderUntilSkipEndsTheWholeTour) {
    tutorial::Tutorial::end();
    tutorial::Tutorial::setTourActive(true);
    open();
    ASSERT_TRUE(director());
    ui::MascotPointer *pointer = director()->pointer();
    ASSERT_TRUE(pointer);
    ASSERT_TRUE(pointer->mascot());
    EXPECT_EQ(pointer->mascot()->params().state, ui::MascotState::thinking);
    EXPECT_FALSE(pointer->mascot()->params().interactive);
    time.advance(5'000);
    const std::optional<QRectF> target = pointer->targetRect();
    ASSERT_TRUE(target.has_value()) << "the header's title is found";
    QWidget *title = screen->view()->header()->title();
    // The target is in the pointer's own coordinates, so both origins are mapped to the window and
    // subtracted: a title at (300, 40) and a pointer at (0, 10) give (300, 30).
    const QPoint titleAt =
        title->mapTo(title->window(), QPoint(0, 0)) - pointer->mapTo(pointer->window(), QPoint(0, 0));
    EXPECT_NEAR(target->left(), titleAt.x(), 1.0);
    EXPECT_NEAR(target->top(), titleAt.y(), 1.0);
    time.advance(60'000);
    EXPECT_TRUE(screen->view()->tutorialScope()->active()) << "no way out but SKIP";

    QWidget *skip = pointer->skipButton();
    ASSERT_TRUE(skip);
    QTest::mouseClick(skip, Qt::LeftButton, {}, skip->rect().center());
    // No clock time passes between the two clicks, so skip has to bear a double press.
    QTest::mouseClick(skip, Qt::LeftButton, {}, skip->rect().center());
    EXPECT_FALSE(screen->view()->tutorialScope()->active());
    EXPECT_FALSE(tutorial::Tutorial::tourActive());
    // Skipping on this one screen also settles the tutorials of the others.
    for (const char *id : {tutorial::kIdentity, tutorial::kDashboard, tutorial::kSafespace, tutorial::kSwipe})
        EXPECT_FALSE(tutorial::Tutorial::shouldShow(QString::fromLatin1(id))) << id;
}

} // namespace
} // namespace cv::safespace::test
