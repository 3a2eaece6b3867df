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
    };
    return table;
}

std::map<QString, AppRouter::PageBuilder> &AppRouter::_builders() {
    static std::map<QString, PageBuilder> map;
    return map;
}

void AppRouter::setPageBuilder(const QString &route, PageBuilder builder) { _builders()[route] = std::move(builder); }
void AppRouter::clearPageBuilders() { _builders().clear(); }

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
        auto it = _builders().find(entry.name);
        if (it != _builders().end() && it->second) return it->second(settings.argument);
        return placeholderPage(entry);
    }
    return errorPage(settings.name);
}

QWidget *AppRouter::errorPage(const QString &name) {
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("errorPage"));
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

AppRouter::PlaceholderBuilder &AppRouter::_placeholderBuilder() {
    static PlaceholderBuilder builder;
    return builder;
}

void AppRouter::setPlaceholderBuilder(PlaceholderBuilder builder) { _placeholderBuilder() = std::move(builder); }

QWidget *AppRouter::placeholderPage(const RouteEntry &entry) {
    if (const auto &builder = _placeholderBuilder()) return builder(entry);
    // Without the application's look (tests of the router alone): the same
    // texts on a plain dark page.
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("placeholderPage"));
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::black);
    page->setPalette(palette);
    auto *layout = new QVBoxLayout(page);
    fillPlaceholder(layout, entry);
    return page;
}

void AppRouter::fillPlaceholder(QVBoxLayout *layout, const RouteEntry &entry) {
    auto *title = new ui::StyledText(
        entry.pageName, {.font = ui::Fonts::text(22, QFont::Black), .color = Qt::white, .letterSpacing = 1});
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    auto *note = new ui::StyledText(QStringLiteral("This screen is not built yet (route %1).").arg(entry.name),
                                    {.font = ui::Fonts::text(13), .color = ui::whiteAt(0.54)});
    note->setObjectName(QStringLiteral("note"));
    note->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(note);
    layout->addStretch();
}

} // namespace cv
