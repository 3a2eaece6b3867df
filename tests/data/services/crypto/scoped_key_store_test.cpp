// The key store on the account-scoped secure store: sessions land under the
// active account's prefix, a partner's sessions are deleted only in that
// account, an unavailable store fails instead of reading as "no keys", and a
// bound store keeps to its account across a switch, down to the sign-out.

#include <gtest/gtest.h>

#include "data/services/crypto/scoped_key_store.h"
#include "platform/memory_secure_storage.h"
#include "protocol_fixture.h"

namespace cv::crypto {
namespace {

TEST(ScopedKeyStore, SessionsLiveInTheActiveAccountScope) {
    auto scope = std::make_shared<StorageScope>("acct1");
    auto backend = std::make_shared<platform::MemorySecureStorage>();
    auto storage = std::make_shared<ScopedSecureStorage>(scope, backend);
    SignalProtocolService service(std::make_shared<ScopedKeyStore>(storage),
                                  std::make_shared<test::FakeBundleSource>());

    RatchetState state(QByteArray(32, 'p'), QByteArray(32, 'P'), QByteArray(32, 'r'));
    test::runTask(service.saveState("carol_d1", state));
    test::runTask(service.saveState("carol_d2", state));
    EXPECT_TRUE(backend->entries().contains("acct1_ratchet_carol_d1"));
    EXPECT_EQ(test::runTask(service.loadState("carol_d1")), std::optional<RatchetState>(state));

    scope->setToken("acct2");
    test::runTask(service.saveState("carol_d1", state));
    EXPECT_FALSE(test::runTask(service.loadState("carol_d2")).has_value());
    test::runTask(service.deleteSessionsForPartner("carol"));
    EXPECT_FALSE(backend->entries().contains("acct2_ratchet_carol_d1"));
    EXPECT_TRUE(backend->entries().contains("acct1_ratchet_carol_d1"));
    EXPECT_TRUE(backend->entries().contains("acct1_ratchet_carol_d2"));

    backend->setUnavailable(true);
    EXPECT_THROW(test::runTask(service.createReceiverState()), platform::SecureStoreUnavailable);
    scope->setToken("acct1");
    EXPECT_THROW(test::runTask(service.loadState("carol_d1")), platform::SecureStoreUnavailable);
}

TEST(ScopedKeyStore, ABoundStoreKeepsToItsAccountThroughTheSignOut) {
    auto scope = std::make_shared<StorageScope>("acct1");
    auto backend = std::make_shared<platform::MemorySecureStorage>();
    std::shared_ptr<KeyStore> shared =
        std::make_shared<ScopedKeyStore>(std::make_shared<ScopedSecureStorage>(scope, backend));
    test::runTask(backend->write("device_id", "dev-1"));
    test::runTask(shared->write("access_token", "token-1"));
    test::runTask(shared->write("desktop_gdrive_creds", "creds-1"));
    std::shared_ptr<KeyStore> bound = boundToCurrentScope(shared);

    scope->setToken("acct2");
    test::runTask(shared->write("access_token", "token-2"));
    EXPECT_EQ(bound->scopeToken(), "acct1");
    EXPECT_EQ(shared->scopeToken(), "acct2");
    EXPECT_EQ(test::runTask(bound->read("access_token")), QString("token-1"));
    test::runTask(bound->remove("desktop_gdrive_creds"));
    EXPECT_EQ(test::runTask(bound->keys()), QStringList{"access_token"});

    test::runTask(bound->deleteOwnScope());
    EXPECT_EQ(backend->entries().keys(), (QStringList{"acct2_access_token", "device_id"}));

    // Without an account the empty prefix would match every key.
    scope->setToken("");
    EXPECT_THROW(test::runTask(shared->deleteOwnScope()), std::invalid_argument);
    EXPECT_EQ(backend->entries().size(), 2);
}

} // namespace
} // namespace cv::crypto
