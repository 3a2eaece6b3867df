#include <gtest/gtest.h>

#include "app/routes/identity_dashboard_routes.h"

namespace cv {
namespace {

Identity withId(const QString &id) {
    Identity identity;
    identity.id = id;
    return identity;
}

TEST(DashboardArrivalNotice, GoesOnceToTheDashboardOfItsIdentityOnly) {
    setDashboardArrivalNotice(withId(QStringLiteral("a")), QStringLiteral("had one"));
    EXPECT_FALSE(takeDashboardArrivalNotice(withId(QStringLiteral("b"))).has_value());
    EXPECT_FALSE(takeDashboardArrivalNotice(Identity{}).has_value());
    EXPECT_EQ(takeDashboardArrivalNotice(withId(QStringLiteral("a"))), QStringLiteral("had one"));
    // A later dashboard of the same identity (a restart, a switch back) shows none.
    EXPECT_FALSE(takeDashboardArrivalNotice(withId(QStringLiteral("a"))).has_value());
}

} // namespace
} // namespace cv
