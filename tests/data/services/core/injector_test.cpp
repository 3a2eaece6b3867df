/*
 * Registers a chain of three lazily built services, where each factory asks the same injector for
 * its dependency, and checks that later lookups return the very instances the chain was built
 * with.
 */
#include <gtest/gtest.h>

#include "data/services/core/injector.h"

using namespace cv;

namespace {
struct Auth {};
struct Api {
    std::shared_ptr<Auth> auth;
};
struct Reporter {
    std::shared_ptr<Api> api;
};
} // namespace

TEST(Injector, LazyFactoriesBuildOnceAndBuildTheirDependencies) {
    Injector locator;
    int apiBuilds = 0;
    EXPECT_FALSE(locator.isRegistered<Reporter>());
    locator.registerLazySingleton<Auth>([] { return std::make_shared<Auth>(); });
    locator.registerLazySingleton<Api>([&] {
        ++apiBuilds;
        return std::make_shared<Api>(Api{locator.get<Auth>()});
    });
    locator.registerLazySingleton<Reporter>([&] { return std::make_shared<Reporter>(Reporter{locator.get<Api>()}); });
    EXPECT_TRUE(locator.isRegistered<Reporter>());
    // This one lookup runs all three factories, nested inside one another.
    auto reporter = locator.get<Reporter>();
    EXPECT_EQ(reporter->api, locator.get<Api>());
    EXPECT_EQ(reporter->api->auth, locator.get<Auth>());
    EXPECT_EQ(apiBuilds, 1);
    EXPECT_THROW(Injector().get<Auth>(), ServiceNotRegistered);
}
