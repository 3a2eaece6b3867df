#pragma once
// The named routes of the application navigator. generateRoute turns a
// route name and its argument into a page through the builder the
// application registered for it; an unknown route, a route given an argument
// of the wrong type, or one without a builder shows the error page instead.

#include <QMetaType>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <map>

#include "ui/runtime/navigator.h"

namespace cv {

class AppRouter {
public:
    // What a route expects as its argument.
    enum class Argument { none, text, identity, match, colour };
    struct RouteEntry {
        QString name;
        Argument argument;
        QString pageName;
    };
    using PageBuilder = std::function<QWidget *(const QVariant &argument)>;

    // The route table, in order.
    static const std::vector<RouteEntry> &routes();

    // The page of `settings` (never null).
    static QWidget *generateRoute(const ui::RouteSettings &settings);

    // The screen of a route; the builder gets the argument already checked
    // against the route's type.
    static void setPageBuilder(const QString &route, PageBuilder builder);
    static void clearPageBuilders();

    // The black page that says "Route not found: <name>".
    static QWidget *errorPage(const QString &name);
    static bool argumentMatches(Argument expected, const QVariant &argument);

private:
    static std::map<QString, PageBuilder> &_builders();
};

} // namespace cv
