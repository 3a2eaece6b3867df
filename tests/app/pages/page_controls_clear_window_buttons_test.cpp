// Every page lies under the application's title bar, whose window buttons
// take the presses over the top-right corner: no control of a page may lie
// under one of them, or a click meant for it closes or resizes the window.
// Each page is built by the application's own page builders over its own
// services, signed in with an identity, and shown in the root layers with
// the title bar in place, at the window's default size and at a narrow one.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QVariant>

#include "app/root_layers.h"
#include "app/routes/account_lists_routes.h"
#include "app/routes/chat_routes.h"
#include "app/routes/identity_dashboard_routes.h"
#include "app/routes/identity_end_routes.h"
#include "app/routes/mascot_lab_route.h"
#include "app/routes/settings_routes.h"
#include "app/routes/shell_routes.h"
#include "domain/models/match.h"
#include "routing/app_router.h"
#include "routing/route_names.h"
#include "support/e2e/app_instance.h"
#include "support/e2e/identity_form.h"
#include "ui/kit/app_title_bar.h"
#include "ui/runtime/navigator.h"
#include "util/async.h"

namespace cv {
namespace {

using e2e::finish;

// The part of `widget` a person sees, in window coordinates: cut by every
// ancestor (scroll areas, clipped rows) up to the window.
QRect visibleRectInWindow(const QWidget *widget) {
    QRect visible(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
        visible &= QRect(up->mapTo(up->window(), QPoint(0, 0)), up->size());
    return visible;
}

// What takes a tap: buttons, and the kit's own controls, which show the
// pointing hand while they take taps.
bool isTappable(const QWidget *widget) {
    if (qobject_cast<const QAbstractButton *>(widget)) return true;
    return widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
}

bool takesPresses(const QWidget *widget) {
    for (const QWidget *up = widget; up; up = up->parentWidget())
        if (up->testAttribute(Qt::WA_TransparentForMouseEvents)) return false;
    return widget->isVisible() && widget->isEnabled();
}

// A page's tappable controls that lie under a window button, by object name
// and class.
QStringList controlsUnderButtons(QWidget *page, const ui::AppTitleBar &bar) {
    QList<QRect> buttons;
    for (const QWidget *button :
         {static_cast<QWidget *>(bar.minimizeButton()), static_cast<QWidget *>(bar.maximizeButton()),
          static_cast<QWidget *>(bar.closeButton())})
        buttons << visibleRectInWindow(button);
    QStringList found;
    for (QWidget *control : page->findChildren<QWidget *>()) {
        if (!isTappable(control) || !takesPresses(control)) continue;
        const QRect shown = visibleRectInWindow(control);
        if (shown.isEmpty()) continue;
        for (const QRect &button : buttons) {
            if (!shown.intersects(button)) continue;
            found << QStringLiteral("%1 (%2) at %3,%4 %5x%6")
                         .arg(control->objectName(), QString::fromLatin1(control->metaObject()->className()))
                         .arg(shown.x())
                         .arg(shown.y())
                         .arg(shown.width())
                         .arg(shown.height());
            break;
        }
    }
    return found;
}

class PageControlsClearWindowButtons : public e2e::AppE2eTest {
protected:
    void SetUp() override {
        AppE2eTest::SetUp();
        if (HasFatalFailure()) return;
        const QString account = app->addAccount(QStringLiteral("ada@example.test"));
        expectKeysSettled(account);
        me = app->createIdentity(QStringLiteral("Ada"), e2e::writePhoto(files(), QStringLiteral("ada.png"), Qt::red));
        // As the start-up registers them.
        registerShellRoutes(injector());
        registerIdentityAndDashboardRoutes(injector());
        registerIdentityEndRoutes(injector());
        registerChatRoutes(injector());
        registerSettingsRoutes(injector());
        registerAccountListRoutes(injector());
        registerMascotLabRoute(injector());

        window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        layers = new RootLayers(window.get());
        navigator = new ui::Navigator;
        navigator->setRouteFactory(&AppRouter::generateRoute);
        layers->setPage(navigator);
        bar = new ui::AppTitleBar(app->window);
        layers->setTitleBar(bar);
        window->resize(1280, 720);
        layers->setGeometry(window->rect());
        window->show();
    }

    void TearDown() override {
        // The pages go before the services they run on.
        window.reset();
        AppRouter::clearPageBuilders();
        AppE2eTest::TearDown();
    }

    // Runs the clock in frames so the page's transition and entrance end.
    void settle() {
        for (int t = 0; t < 1200; t += 16) {
            clock->advance(16);
            QCoreApplication::processEvents();
        }
    }

    // The controls of the shown page under a window button, at each size.
    QStringList faultsAtEachSize() {
        QStringList faults;
        for (const QSize size : {QSize(1280, 720), QSize(480, 720)}) {
            window->resize(size);
            layers->setGeometry(window->rect());
            settle();
            QWidget *page = navigator->currentPage();
            if (!page) continue;
            for (const QString &fault : controlsUnderButtons(page, *bar))
                faults << QStringLiteral("%1x%2: %3").arg(size.width()).arg(size.height()).arg(fault);
        }
        window->resize(1280, 720);
        layers->setGeometry(window->rect());
        return faults;
    }

    QVariant argumentFor(AppRouter::Argument argument) const {
        switch (argument) {
        case AppRouter::Argument::none:
            return {};
        case AppRouter::Argument::text:
            return QStringLiteral("a-sign-in-token");
        case AppRouter::Argument::identity:
            return QVariant::fromValue(me);
        case AppRouter::Argument::match: {
            Match match;
            match.partnerUuid = QStringLiteral("partner-uuid");
            match.partnerNickname = QStringLiteral("Bo");
            match.partnerIdentityUuid = QStringLiteral("partner-identity");
            return QVariant::fromValue(match);
        }
        case AppRouter::Argument::colour:
            return QVariant::fromValue(QColor(Qt::cyan));
        }
        return {};
    }

    Identity me;
    std::unique_ptr<QWidget> window;
    RootLayers *layers = nullptr;
    ui::Navigator *navigator = nullptr;
    ui::AppTitleBar *bar = nullptr;
};

TEST_F(PageControlsClearWindowButtons, OnEveryRouteAndTheRoulette) {
    for (const AppRouter::RouteEntry &entry : AppRouter::routes()) {
        SCOPED_TRACE(entry.name.toStdString());
        startDetached(navigator->pushNamed(entry.name, argumentFor(entry.argument)), QStringLiteral("Open page"));
        EXPECT_EQ(faultsAtEachSize(), QStringList());
        // Every route has its screen: none falls back to the error page.
        if (const QWidget *page = navigator->currentPage()) EXPECT_NE(page->objectName(), QStringLiteral("errorPage"));
    }
    // The roulette is pushed as a plain page, without a route name.
    SCOPED_TRACE("roulette");
    openRouletteScreen(navigator, me);
    EXPECT_EQ(faultsAtEachSize(), QStringList());
    // The settings and the legal pages are pushed without route names too.
    SCOPED_TRACE("settings");
    openSettingsScreen(navigator, QColor(Qt::cyan), [] {});
    EXPECT_EQ(faultsAtEachSize(), QStringList());
}

} // namespace
} // namespace cv
