#include "app/routes/placeholder_page.h"

#include <QVBoxLayout>

#include "routing/route_names.h"
#include "ui/kit/atmosphere_background.h"

namespace cv {

QWidget *atmospherePlaceholderPage(const AppRouter::RouteEntry &entry) {
    const bool timeOfDay = entry.name == routes::kRoot || entry.name == routes::kLogin;
    auto *page = new ui::AtmosphereBackground(std::nullopt, timeOfDay, timeOfDay ? 1.0 : 0.4);
    page->setObjectName(QStringLiteral("placeholderPage"));
    auto *content = new QWidget();
    AppRouter::fillPlaceholder(new QVBoxLayout(content), entry);
    page->setContent(content);
    return page;
}

} // namespace cv
