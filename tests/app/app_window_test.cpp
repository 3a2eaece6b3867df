/*
 * Puts the navigator host and the title bar into one frameless window as siblings, then checks the
 * stacking, the start page and the page for an unknown route.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "routing/app_navigator_host.h"
#include "routing/app_router.h"
#include "routing/navigation_service.h"
#include "support/fake_time.h"
#include "ui/kit/app_title_bar.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/runtime/navigator.h"
#include "ui/runtime/styled_text.h"

using namespace cv;

// The main window as the root lays it out: pages under the title bar.
TEST(AppWindowTest, StartsOnTheSplashRouteUnderTheTitleBarAndShowsTheErrorPageForUnknownRoutes) {
    // Time moves only through advance(), so the page transition below needs no real waiting.
    cv::test::FakeTime time;
    // The splash as its route builds it: the time-of-day sky.
    AppRouter::setPageBuilder(QStringLiteral("/"),
                              [](const QVariant &) { return new ui::AtmosphereBackground(std::nullopt, true, 1.0); });
    auto service = std::make_shared<NavigationService>();
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(1280, 720);
    // Fills the whole window and is created before the title bar; Qt stacks later siblings on top,
    // so the bar covers the top of the page.
    auto *host = new AppNavigatorHost(service, "/", &window);
    host->setGeometry(window.rect());
    auto *bar = new ui::AppTitleBar(nullptr, &window);
    bar->setGeometry(0, 0, 1280, ui::AppTitleBar::kHeight);
    new ui::FramelessResizer(&window);
    window.show();

    auto *splash = qobject_cast<ui::AtmosphereBackground *>(host->navigator()->currentPage());
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->mode(), ui::AtmosphereBackground::Mode::timeOfDay);
    // The point lies 10 pixels from the right and top edges, where the host reaches as well;
    // getting the close button proves that the bar is on top.
    EXPECT_EQ(window.childAt(QPoint(1270, 10)), bar->closeButton());

    service->navigateTo("/does-not-exist");
    // Goes 20 ms past the transition's length, so that the error page has fully replaced the
    // splash.
    time.advance(ui::Navigator::kTransitionMs + 20);
    QWidget *page = host->navigator()->currentPage();
    ASSERT_EQ(page->objectName(), "errorPage");
    EXPECT_EQ(page->findChild<cv::ui::StyledText *>("message")->text(), "Route not found: /does-not-exist");
    EXPECT_TRUE(page->isVisible());
    AppRouter::clearPageBuilders();
}
