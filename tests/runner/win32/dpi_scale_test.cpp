#include "runner/win32/dpi_scale.h"

#include <gtest/gtest.h>

namespace cv::runner::win32 {
namespace {

struct Case {
    unsigned dpi;
    int origin;
    int width;
    int height;
};

TEST(DpiScaleTest, MainWindowPlaceAndSizeFollowTheMonitor) {
    // The main window is opened at (10, 10) with 1280 × 720 logical pixels.
    const Case cases[] = {
        {96, 10, 1280, 720},   {120, 12, 1600, 900},
        {144, 15, 1920, 1080}, {168, 17, 2240, 1260}, // 1.75: 17.5 is truncated toward zero
        {192, 20, 2560, 1440}, {72, 7, 960, 540},     // 0.75: 7.5 is truncated
    };
    for (const Case &c : cases) {
        const double scale = scaleForDpi(c.dpi);
        EXPECT_EQ(scaleToPhysical(10, scale), c.origin) << c.dpi;
        EXPECT_EQ(scaleToPhysical(1280, scale), c.width) << c.dpi;
        EXPECT_EQ(scaleToPhysical(720, scale), c.height) << c.dpi;
    }
}

} // namespace
} // namespace cv::runner::win32
