/*
 * Turns a route name and its argument into a page widget. The fixed table says which argument type
 * each route takes, and a separate map, filled at run time, holds the builders. generateRoute
 * checks the table first, then the argument, then the map, and every miss ends in the error page.
 * Builders must therefore be registered before their route is requested.
 */
#include "routing/app_router.h"

#include <QColor>
#include <QVBoxLayout>

#include "domain/models/identity.h"
#include "domain/models/match.h"
#include "routing/route_names.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"

namespace cv {

const std::vector<AppRouter::RouteEntry> &AppRouter::routes() {
    // Built once, on the first call. kSettings has no row here, so asking for it by name gives the
    // error page.
    static const std::vector<RouteEntry> table = {
        {routes::kRoot, Argument::none, "SplashScreen"},
        {routes::kLogin, Argument::none, "LoginScreen"},
        {routes::kBanned, Argument::none, "BannedScreen"},
        {routes::kIdentityRemoved, Argument::none, "IdentityRemovedScreen"},
        {routes::kOnboarding, Argument::text, "OnboardingScreen"},
        {routes::kDashboard, Argument::identity, "DashboardScreen"},
        {routes::kIdentity, Argument::none, "IdentityScreen"},
        {routes::kRouletteChats, Argument::none, "ChatListScreen"},
        {routes::kRouletteChat, Argument::identity, "PrivateChatScreen"},
        {routes::kPurge, Argument::colour, "IdentityPurgeScreen"},
        {routes::kIdentityExpired, Argument::colour, "IdentityExpiredScreen"},
        {routes::kSafespace, Argument::none, "SafespaceScreen"},
        {routes::kSafespaceChat, Argument::match, "SafeSpaceChatScreen"},
        {routes::kSafespaceReveal, Argument::match, "RevealScreen"},
        {routes::kProfile, Argument::none, "ProfileScreen"},
        {routes::kAccounts, Argument::colour, "AccountsScreen"},
        {routes::kFilter, Argument::colour, "FilterSettingsScreen"},
        {routes::kDevices, Argument::colour, "DevicesScreen"},
        {routes::kBlockedUsers, Argument::colour, "BlockedUsersScreen"},
        {routes::kMascotLab, Argument::none, "TuliLabScreen"},
    };
    return table;
}

std::map<QString, AppRouter::PageBuilder> &AppRouter::_builders() {
    // Created on first use, so a builder registered during static initialisation still finds a
    // constructed map.
    static std::map<QString, PageBuilder> map;
    return map;
}

// A second registration for the same route replaces the first.
void AppRouter::setPageBuilder(const QString &route, PageBuilder builder) { _builders()[route] = std::move(builder); }
void AppRouter::clearPageBuilders() { _builders().clear(); }

// Compares exact types without conversion. For example, kOnboarding expects text, so a number is
// refused although QVariant could turn it into a string, and an empty QVariant is refused by every
// kind except none.
bool AppRouter::argumentMatches(Argument expected, const QVariant &argument) {
    switch (expected) {
    case Argument::none:
        return true; // the argument is ignored
    case Argument::text:
        return argument.metaType() == QMetaType::fromType<QString>();
    case Argument::identity:
        return argument.metaType() == QMetaType::fromType<Identity>();
    case Argument::match:
        return argument.metaType() == QMetaType::fromType<Match>();
    case Argument::colour:
        return argument.metaType() == QMetaType::fromType<QColor>();
    }
    return false;
}

QWidget *AppRouter::generateRoute(const ui::RouteSettings &settings) {
    for (const auto &entry : routes()) {
        if (entry.name != settings.name) continue;
        if (!argumentMatches(entry.argument, settings.argument)) return errorPage(settings.name);
        // find() leaves the map unchanged for an unregistered route, where operator[] would insert
        // an empty builder. The second test covers an empty std::function, whose call would throw.
        auto it = _builders().find(entry.name);
        if (it != _builders().end() && it->second) return it->second(settings.argument);
        break;
    }
    return errorPage(settings.name);
}

QWidget *AppRouter::errorPage(const QString &name) {
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("errorPage"));
    // Without this, a plain child widget would not paint the palette's black background.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::black);
    page->setPalette(palette);
    auto *layout = new QVBoxLayout(page);
    auto *text = new ui::StyledText(QStringLiteral("Route not found: ") + name,
                                    {.font = ui::Fonts::text(14), .color = ui::whiteAt(0.54)});
    text->setObjectName(QStringLiteral("message"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    return page;
}

} // namespace cv
