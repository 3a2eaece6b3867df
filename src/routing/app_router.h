#pragma once
// The named routes of the application navigator. generateRoute turns a
// route name and its argument into a page; an unknown route, or a route given
// an argument of the wrong type, shows the error page instead. Screens that
// are not built yet stand as placeholder pages until their owners register
// the real page builders.

#include <QMetaType>
#include <QVBoxLayout>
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

    // Replaces the placeholder of a route with its screen; the builder gets
    // the argument already checked against the route's type.
    static void setPageBuilder(const QString &route, PageBuilder builder);
    static void clearPageBuilders();

    // The black page that says "Route not found: <name>".
    static QWidget *errorPage(const QString &name);
    // A page that stands in for a screen not built yet: the application's
    // builder when one is set (the router knows no visual kit), else a plain
    // page with the same texts.
    using PlaceholderBuilder = std::function<QWidget *(const RouteEntry &entry)>;
    static void setPlaceholderBuilder(PlaceholderBuilder builder);
    static QWidget *placeholderPage(const RouteEntry &entry);
    // The placeholder's title and note, centred in `layout`.
    static void fillPlaceholder(QVBoxLayout *layout, const RouteEntry &entry);

    static bool argumentMatches(Argument expected, const QVariant &argument);

private:
    static std::map<QString, PageBuilder> &_builders();
    static PlaceholderBuilder &_placeholderBuilder();
};

} // namespace cv
