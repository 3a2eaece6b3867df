/*
 * Checks how AppConfig turns a host into addresses: whether it counts as local decides between
 * http with ws and https with wss, and the endpoint paths are put behind it. The host is shared
 * static state that setHost replaces, so each test sets its own before it reads an address. A host
 * set by one test stays in force for the next in the same process.
 */
#include <gtest/gtest.h>

#include "config/app_config.h"

using namespace cv;

namespace {
struct HostCase {
    const char *host;
    bool local;
};

class HostRule : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostRule, DecidesThePlainOrSecureSchemes) {
    const auto &c = GetParam();
    EXPECT_EQ(AppConfig::isLocalHost(c.host), c.local) << c.host;
    AppConfig::setHost(c.host);
    EXPECT_EQ(AppConfig::scheme(), c.local ? "http" : "https");
    EXPECT_EQ(AppConfig::wsScheme(), c.local ? "ws" : "wss");
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostRule,
    ::testing::Values(HostCase{"localhost", true}, HostCase{"localhost:8080", true}, HostCase{"10.0.2.2", true},
                      HostCase{"127.0.0.1:9000", true}, HostCase{"192.168.1.20:8080", true}, HostCase{"10.1.2.3", true},
                      HostCase{"172.16.0.1", true}, HostCase{"172.31.255.1", true}, HostCase{"172.15.0.1", false},
                      HostCase{"172.32.0.1", false}, HostCase{"100.1.1.1", false}, HostCase{"api.example.com", false},
                      // DNS names that only begin like private addresses must not get plain http/ws.
                      HostCase{"10.example.com", false}, HostCase{"192.168.evil.net", false},
                      HostCase{"127.0.0.1.nip.io", false}));
} // namespace

TEST(AppConfig, BuildsAddressesFromTheCurrentHost) {
    AppConfig::setHost("localhost");
    EXPECT_EQ(AppConfig::url(ApiEndpoint::profile).toString(), "http://localhost/api/v1/profile");
    EXPECT_EQ(AppConfig::wsUrl(), "ws://localhost/ws");
    AppConfig::setHost("192.168.1.20:8080");
    EXPECT_EQ(AppConfig::url(ApiEndpoint::keysPreKeyCount).toString(),
              "http://192.168.1.20:8080/api/v1/keys/prekeys/count");
    EXPECT_EQ(AppConfig::wsUrl(), "ws://192.168.1.20:8080/ws");
    EXPECT_EQ(AppConfig::baseUrl(), "http://192.168.1.20:8080");
    AppConfig::setHost("api.example.com");
    EXPECT_EQ(AppConfig::url(ApiEndpoint::googleLogin).toString(), "https://api.example.com/api/v1/auth/google");
    EXPECT_EQ(AppConfig::wsUrl(), "wss://api.example.com/ws");
    // These are STOMP destinations, not URLs: the host and scheme play no part, and the id is put
    // at the end.
    EXPECT_EQ(AppConfig::wsRouletteChat("abc"), "/app/chat/abc");
    EXPECT_EQ(AppConfig::wsSafeSpaceChat("u-1"), "/app/safespace/u-1");
    EXPECT_EQ(AppConfig::wsPresence("u-1"), "/topic/presence/u-1");
    EXPECT_EQ(apiEndpointName(ApiEndpoint::safeSpaceMessageViewed), "ApiEndpoint.safeSpaceMessageViewed");
}
