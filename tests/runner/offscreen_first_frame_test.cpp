/*
 * Shows that OffscreenFirstFrame gets a hidden window's content painted. Both tests put a
 * paint-counting widget into a MainWindow that is never shown; the first attaches the helper and
 * waits for a paint, the second omits it and expects none.
 */
#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "runner/main_window.h"
#include "runner/offscreen_first_frame.h"
#include "support/task_runner.h"

namespace cv::runner {
namespace {

class PaintProbe : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

TEST(OffscreenFirstFrame, ContentAddedToTheHiddenWindowGetsPainted) {
    MainWindow window;
    new OffscreenFirstFrame(&window);
    auto *probe = new PaintProbe;
    auto *layout = new QVBoxLayout(window.view());
    layout->addWidget(probe);
    probe->show();

    EXPECT_TRUE(test::waitUntil([&] { return probe->paints > 0; }, 2000));
    EXPECT_FALSE(window.isVisible());
}

TEST(OffscreenFirstFrame, WithoutItAHiddenWindowPaintsNothing) {
    // Why the runner needs it: Qt alone never paints the hidden window.
    MainWindow window;
    auto *probe = new PaintProbe;
    auto *layout = new QVBoxLayout(window.view());
    layout->addWidget(probe);
    probe->show();

    // Absence can only be shown by letting the whole wait run out, so it is kept to 200 ms.
    EXPECT_FALSE(test::waitUntil([&] { return probe->paints > 0; }, 200));
}

} // namespace
} // namespace cv::runner
