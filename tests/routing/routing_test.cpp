/*
 * Tests routing at two levels. The AppRouter tests turn a route name and argument into a page and
 * tell a built page from the error page by object name and message. The NavigationService tests
 * drive the service first with no navigator attached, then through an AppNavigatorHost whose stack
 * of route names shows the effect of each call. Page builders are shared static state, so tests
 * that set them clear them at the end.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

#include "data/services/core/logger.h"
#include "domain/models/identity.h"
#include "domain/models/match.h"
#include "routing/app_navigator_host.h"
#include "routing/app_router.h"
#include "routing/navigation_service.h"
#include "support/fake_time.h"
#include "support/task_runner.h"
#include "ui/kit/app_snackbar.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"

using namespace cv;

namespace {
// Gives an empty string for a null page or one that is not the error page, so a comparison with
// the expected message fails instead of dereferencing the wrong widget.
QString errorText(QWidget *page) {
    if (!page || page->objectName() != "errorPage") return QString();
    return page->findChild<cv::ui::StyledText *>("message")->text();
}
} // namespace

// Each row pairs a route with an argument and says whether the error page must result. For example
// "/onboarding" accepts the string "token" but refuses an Identity, "/purge" accepts a QColor but
// refuses the text "#ff0000", and "/Login" fails because names are case-sensitive.
TEST(AppRouterTest, ArgumentsAreCheckedAgainstTheTable) {
    Identity identity;
    identity.id = QStringLiteral("id-1");
    const struct {
        const char *route;
        QVariant argument;
        bool error;
    } cases[] = {
        {"/", QVariant(), false},
        {"/", QVariant(42), false}, // ignored
        {"/dashboard", QVariant(), true},
        {"/dashboard", QVariant(QStringLiteral("text")), true},
        {"/dashboard", QVariant::fromValue(identity), false},
        {"/onboarding", QVariant::fromValue(identity), true},
        {"/onboarding", QVariant(QStringLiteral("token")), false},
        {"/purge", QVariant(QColor(Qt::red)), false},
        {"/purge", QVariant(QStringLiteral("#ff0000")), true},
        {"/safespace-chat", QVariant::fromValue(Match{}), false},
        {"/safespace-reveal", QVariant::fromValue(identity), true},
        {"/nowhere", QVariant(), true},
        {"/Login", QVariant(), true},
        {"/tuli-lab", QVariant(), false},
    };
    // With a builder set for every listed route, an error page in the loop below comes from the
    // name or argument check and not from an absent builder.
    for (const auto &entry : AppRouter::routes())
        AppRouter::setPageBuilder(entry.name, [](const QVariant &) {
            auto *page = new QWidget();
            page->setObjectName(QStringLiteral("built"));
            return page;
        });
    for (const auto &c : cases) {
        // The page has no parent, so the test has to own and delete it.
        std::unique_ptr<QWidget> page(AppRouter::generateRoute({c.route, c.argument}));
        ASSERT_TRUE(page);
        if (c.error)
            EXPECT_EQ(errorText(page.get()), QStringLiteral("Route not found: ") + c.route) << c.route;
        else
            EXPECT_EQ(page->objectName(), "built") << c.route;
    }
    // Adding or removing a route means changing this count, a reminder to extend the table above
    // as well.
    EXPECT_EQ(AppRouter::routes().size(), 20u);
    AppRouter::clearPageBuilders();
}

// The argument is invalid for this route too, yet the message is the same: it names the route and
// not the cause.
TEST(AppRouterTest, ARouteWithoutABuilderShowsTheErrorPage) {
    AppRouter::clearPageBuilders();
    std::unique_ptr<QWidget> page(AppRouter::generateRoute({QStringLiteral("/dashboard"), QVariant()}));
    EXPECT_EQ(errorText(page.get()), QStringLiteral("Route not found: /dashboard"));
}

TEST(AppRouterTest, ARegisteredBuilderGetsTheArgument) {
    QString seen;
    AppRouter::setPageBuilder("/onboarding", [&](const QVariant &argument) {
        seen = argument.toString();
        return new QLabel("onboarding");
    });
    std::unique_ptr<QWidget> page(AppRouter::generateRoute({"/onboarding", QStringLiteral("tok")}));
    EXPECT_EQ(seen, "tok");
    EXPECT_EQ(qobject_cast<QLabel *>(page.get())->text(), "onboarding");
    // The builder holds a reference to the local `seen`, so it must be gone before this test
    // returns.
    AppRouter::clearPageBuilders();
}

class NavigationServiceTest : public ::testing::Test {
protected:
    // Declared before the service, so the manual clock is installed before the service is built
    // and removed only after the fixture's reference to it is released.
    cv::test::FakeTime time;
    std::shared_ptr<NavigationService> service = std::make_shared<NavigationService>(
        [](QWidget *window, const QString &message) { return ui::AppSnackbar::show(window, message, true); });
};

TEST_F(NavigationServiceTest, WithoutNavigatorLogsAndCompletesAtOnce) {
    // The log buffer may already hold lines from earlier tests; taking the part from this index on
    // leaves only what the calls below add.
    const int before = Logger::buffer().size();
    const QVariant result = cv::test::runTask(service->navigateTo("/profile"));
    EXPECT_FALSE(result.isValid());
    service->goBack();
    service->showSnackBar("boom");
    const QStringList lines = Logger::buffer().mid(before);
    // One line at least for each of the three calls; the first must come from navigateTo and the
    // last from showSnackBar.
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("NavigationService: navigator not ready"));
    EXPECT_TRUE(lines.last().endsWith(QString::fromUtf8("NavigationService: cannot show snackbar — no context")));
}

TEST_F(NavigationServiceTest, DrivesTheRootNavigator) {
    QWidget window;
    window.resize(1280, 720);
    auto *host = new AppNavigatorHost(service, "/", &window);
    host->setGeometry(window.rect());
    QSignalSpy pushes(service->routeObserver(), &ui::RouteObserver::didPush);
    EXPECT_EQ(host->navigator()->routeNames(), QStringList{"/"});

    QVariant popped;
    bool done = false;
    // The service and the output pointers are parameters rather than captures because a coroutine
    // copies its parameters into its frame, while captures stay in the lambda object. The two
    // locals must outlive the suspended coroutine.
    auto wait = [](std::shared_ptr<NavigationService> s, QVariant *out, bool *finished) -> QCoro::Task<void> {
        *out = co_await s->navigateTo("/profile");
        *finished = true;
    };
    // Runs up to the co_await and returns with the push done, so the spy can be checked at once.
    wait(service, &popped, &done);
    EXPECT_EQ(pushes.count(), 1);
    service->goBack();
    // The flag is set without the event loop being run here: goBack has to resume the waiting
    // coroutine before it returns.
    EXPECT_TRUE(done);

    service->replaceWith("/banned");
    EXPECT_EQ(host->navigator()->routeNames(), QStringList{"/banned"});
    service->navigateTo("/safespace");
    service->navigateTo("/profile");
    // The stack is "/banned", "/safespace", "/profile" at this point; all three must go, leaving
    // "/login" alone.
    service->pushAndRemoveUntil("/login");
    EXPECT_EQ(host->navigator()->routeNames(), QStringList{"/login"});

    service->showSnackBar("Session expired");
    auto *bar = qobject_cast<ui::AppSnackbar *>(host->snackbarHost()->current());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->message(), "Session expired");
    EXPECT_EQ(bar->background(), ui::argb(0xFFFF5252));
}
