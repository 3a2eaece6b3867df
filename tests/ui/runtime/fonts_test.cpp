#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QResource>
#include <cstddef>

#include "ui/runtime/fonts.h"

// Under AddressSanitizer the C library's allocator is not the one in use.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && __has_include(<sanitizer/allocator_interface.h>)
#define CV_TEST_ASAN 1
#endif
#endif

#if defined(CV_TEST_ASAN)
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace cv::ui {
namespace {

std::size_t heapInUse() {
#if defined(CV_TEST_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Must be the process's first use of the fonts (each test runs alone under
// ctest), so the loading itself is measured.
TEST(BundledFonts, AreReadInPlaceWithoutAHeapCopyOfTheirFiles) {
    const std::size_t before = heapInUse();
    const QString family = Fonts::textFamily();
    const std::size_t grown = heapInUse() - before;

    // Read after loading, which registers the resources.
    qint64 bundledBytes = 0;
    for (const char *file : {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf",
                             "Inter-ExtraBold.otf", "Inter-Black.otf", "MaterialIcons-Regular.ttf"})
        bundledBytes += QResource(QStringLiteral(":/cv/fonts/") + QLatin1String(file)).uncompressedSize();

    ASSERT_GT(bundledBytes, 1'000'000); // the resources are there to load
    EXPECT_EQ(family, QStringLiteral("Inter"));
    EXPECT_TRUE(QFontDatabase::families().contains(Fonts::iconFamily()));
    EXPECT_LT(static_cast<qint64>(grown), bundledBytes / 2);
}

} // namespace
} // namespace cv::ui
