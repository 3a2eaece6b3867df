// The mascot lab as the application builds it: it starts in the colour of
// the identity the signed-in account holds, and its replay opens the real
// onboarding with the tour from its start over the lab, or, signed out,
// changes nothing.

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "app/routes/mascot_lab_route.h"
#include "app/routes/shell_routes.h"
#include "data/services/storage/scoped_prefs.h"
#include "domain/models/identity_ui.h"
#include "routing/app_router.h"
#include "routing/route_names.h"
#include "support/e2e/app_instance.h"
#include "support/e2e/identity_form.h"
#include "tutorial/tutorial.h"
#include "ui/mascot_lab/tuli_lab_controls.h"
#include "ui/mascot_lab/tuli_lab_screen.h"
#include "util/async.h"

namespace cv {
namespace {

using e2e::finish;
using e2e::waitFor;

class MascotLabAgainstLocalBackend : public e2e::AppE2eTest {
protected:
    void SetUp() override {
        AppE2eTest::SetUp();
        if (HasFatalFailure()) return;
        registerShellRoutes(injector());
        registerMascotLabRoute(injector());
    }
    void TearDown() override {
        AppRouter::clearPageBuilders();
        tutorial::Tutorial::end();
        AppE2eTest::TearDown();
    }

    // The lab's page as the route builds it, pushed on the app's navigator
    // (whose own route factory makes blank pages).
    ui::TuliLabScreen *openLab() {
        QWidget *page = AppRouter::generateRoute({routes::kMascotLab, {}});
        auto *lab = qobject_cast<ui::TuliLabScreen *>(page);
        EXPECT_NE(lab, nullptr) << "the route builds the lab";
        startDetached(app->navigator.push(page, ui::RouteSettings{.name = QString(routes::kMascotLab), .argument = {}}),
                      QStringLiteral("Open the lab"));
        settle();
        return lab;
    }

    void settle() {
        for (int t = 0; t < 800; t += 16) {
            clock->advance(16);
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(MascotLabAgainstLocalBackend, SignedInItWearsTheIdentityColourAndReplaysTheTourOverItself) {
    const QString ada = app->addAccount(QStringLiteral("ada@example.test"));
    expectKeysSettled(ada);
    const Identity me =
        app->createIdentity(QStringLiteral("Ada"), e2e::writePhoto(files(), QStringLiteral("ada.png"), Qt::red));
    auto prefs = app->get<ScopedPrefs>();
    finish(prefs->setString(QStringLiteral("mascot_tour_seen"), QStringLiteral("1")));
    // A tour already under way, with a part shown.
    tutorial::Tutorial::setTourActive(true);
    tutorial::Tutorial::complete(QString::fromLatin1(tutorial::kIdentity));

    ui::TuliLabScreen *lab = openLab();
    ASSERT_NE(lab, nullptr);
    EXPECT_EQ(lab->controller().color().rgba(), IdentityUI::uniqueColor(me).rgba());

    // The sign-in left its own pages below the lab.
    const QStringList before = app->routes();
    ASSERT_EQ(before.last(), QString(routes::kMascotLab));
    QTest::mouseClick(lab->replayButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return app->routes().size() == before.size() + 1; }));
    EXPECT_EQ(app->routes(), QStringList(before) << QString(routes::kOnboarding));
    ASSERT_TRUE(waitFor([&] { return !prefs->getString(QStringLiteral("mascot_tour_seen")).has_value(); }));
    // The earlier tour's parts were forgotten: in the new tour they show again.
    tutorial::Tutorial::setTourActive(true);
    EXPECT_TRUE(tutorial::Tutorial::shouldShow(QString::fromLatin1(tutorial::kIdentity)));
}

TEST_F(MascotLabAgainstLocalBackend, SignedOutItStartsInTheDefaultColourAndTheReplayOpensNothing) {
    ui::TuliLabScreen *lab = openLab();
    ASSERT_NE(lab, nullptr);
    EXPECT_EQ(lab->controller().color().rgba(), ui::TuliLabController::kDefaultColor);
    const QStringList before = app->routes();
    QTest::mouseClick(lab->replayButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(app->routes(), before);
    EXPECT_EQ(before.last(), QString(routes::kMascotLab));
}

} // namespace
} // namespace cv
