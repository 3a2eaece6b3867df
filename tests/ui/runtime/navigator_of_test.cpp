#include <gtest/gtest.h>

#include <QWidget>

#include "ui/runtime/navigator.h"

using namespace cv::ui;

// A window holding an outer navigator whose page holds a second navigator,
// and a widget beside the outer navigator: every widget finds the nearest
// navigator at or above it.
TEST(NavigatorOfTest, FindsTheNearestNavigatorAtOrAboveTheWidget) {
    QWidget window;
    auto *outer = new Navigator(&window);
    auto *outside = new QWidget(&window);
    auto *outerPage = new QWidget(outer);
    auto *outerButton = new QWidget(new QWidget(outerPage));
    auto *inner = new Navigator(outerPage);
    auto *innerButton = new QWidget(new QWidget(inner));

    const struct {
        const char *name;
        const QWidget *widget;
        Navigator *expected;
    } cases[] = {
        {"no widget", nullptr, nullptr},
        {"the window above every navigator", &window, nullptr},
        {"a widget beside the navigator", outside, nullptr},
        {"the navigator itself", outer, outer},
        {"a page", outerPage, outer},
        {"a nested child of a page", outerButton, outer},
        {"a nested navigator itself", inner, inner},
        {"a child of the nested navigator", innerButton, inner},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Navigator::of(c.widget), c.expected) << c.name;
}
