/*
 * Tests DeviceIdentity, which keeps one device id per secure store and collects facts about the
 * machine. ensure() answers from its cache, then from the store, and makes and stores a new id
 * only when the store has no readable one. The memory backend's log, write counts and switchable
 * faults show which of these paths ran. The metadata tests swap the platform sources for fixed
 * values or failures and compare the resulting fields.
 */
#include <QCoreApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "data/services/storage/account_manager.h"
#include "data/services/storage/device_identity.h"
#include "platform/memory_secure_storage.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using platform::MemorySecureStorage;
using platform::SecureStoreUnavailable;

class DeviceIdentityTest : public ::testing::Test {
protected:
    // One scope serves both the storage and the AccountManager of the account test, so an account
    // change there does reach the storage under test.
    std::shared_ptr<StorageScope> _scope = std::make_shared<StorageScope>();
    std::shared_ptr<MemorySecureStorage> _backend = std::make_shared<MemorySecureStorage>();
    std::shared_ptr<ScopedSecureStorage> _storage = std::make_shared<ScopedSecureStorage>(_scope, _backend);
    DeviceIdentity _identity{_storage};
};

TEST_F(DeviceIdentityTest, FirstEnsureMakesAVersion4IdAndTheSecondAnswersItWithoutTheStore) {
    EXPECT_EQ(_identity.cachedId(), std::nullopt);
    const QString id = test::runTask(_identity.ensure());
    // In a version 4 id the third group starts with 4 and the fourth with 8, 9, a or b. The
    // pattern also insists on lower case.
    static const QRegularExpression shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
    // Eight digits, a hyphen, four digits and another hyphen come first, so index 14 is the start
    // of the third group.
    EXPECT_EQ(id.at(14), QLatin1Char('4'));
    EXPECT_EQ(_backend->entries().value("device_id"), id);
    EXPECT_EQ(_identity.cachedId(), std::optional<QString>(id));

    // Size of the backend's log once the id is cached; the calls below must add nothing to it.
    const int touched = _backend->log().size();
    EXPECT_EQ(test::runTask(_identity.ensure()), id);
    EXPECT_EQ(test::runTask(_identity.ensure()), id);
    EXPECT_EQ(_identity.cachedId(), std::optional<QString>(id));
    EXPECT_EQ(_backend->log().size(), touched);
}

TEST_F(DeviceIdentityTest, StoredIdIsReadAfterTheCacheIsCleared) {
    _backend->setEntry("device_id", "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(test::runTask(_identity.ensure()), "11111111-2222-4333-8444-555555555555");
    // Sends the next ensure() back to the store. The entry is still there, so the same id returns
    // and nothing is written.
    _identity.clearCachedId();
    EXPECT_EQ(_identity.cachedId(), std::nullopt);
    EXPECT_EQ(test::runTask(_identity.ensure()), "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(_backend->writes(), 0);
}

TEST_F(DeviceIdentityTest, IdIsUnscopedAndSurvivesAccountChanges) {
    auto prefs = PreferencesStore::inMemory();
    AccountManager accounts(_scope, prefs);
    test::runTask(accounts.activate("alice"));
    const QString id = test::runTask(_identity.ensure());
    // The key is the bare "device_id" although an account is active. Were it tied to alice's
    // token, bob would be given a new id below.
    EXPECT_TRUE(_backend->entries().contains("device_id"));

    test::runTask(accounts.deactivate());
    test::runTask(accounts.activate("bob"));
    // Without this the cache would answer, and the test would say nothing about the store.
    _identity.clearCachedId();
    EXPECT_EQ(test::runTask(_identity.ensure()), id);
}

TEST_F(DeviceIdentityTest, DamagedIdIsReplaced) {
    _backend->setEntry("device_id", "garbage");
    // A damaged entry cannot be recovered, so it is given up and a new id is written over it. An
    // unavailable store is treated differently in the next test.
    _backend->markDamaged("device_id");
    const QString id = test::runTask(_identity.ensure());
    EXPECT_NE(id, "garbage");
    EXPECT_EQ(_backend->entries().value("device_id"), id);
}

TEST_F(DeviceIdentityTest, UnavailableStoreRaisesAndMakesNoNewId) {
    _backend->setEntry("device_id", "11111111-2222-4333-8444-555555555555");
    // The store may still hold a good id that just cannot be read now, so ensure() throws. Making
    // a new one would change the device's identity over a passing fault, as the last check shows
    // by getting the old id back.
    _backend->setUnavailable(true);
    EXPECT_THROW(test::runTask(_identity.ensure()), SecureStoreUnavailable);
    EXPECT_EQ(_backend->writes(), 0);
    EXPECT_EQ(_backend->removals(), 0);
    EXPECT_EQ(_identity.cachedId(), std::nullopt);
    _backend->setUnavailable(false);
    EXPECT_EQ(test::runTask(_identity.ensure()), "11111111-2222-4333-8444-555555555555");
}

TEST_F(DeviceIdentityTest, FailedWriteOfANewIdRaisesAndKeepsNothing) {
    // The new id must not stay in the cache either, since an id known only to memory would be a
    // different one after a restart.
    _backend->failNextWrites(1);
    EXPECT_THROW(test::runTask(_identity.ensure()), SecureStoreUnavailable);
    EXPECT_EQ(_identity.cachedId(), std::nullopt);
    EXPECT_FALSE(_backend->entries().contains("device_id"));
}

TEST_F(DeviceIdentityTest, OverlappingEnsuresShareOneNewId) {
    // Holding the backend keeps the first call unfinished while the second starts. If they did not
    // share their work, each would make its own id and the caller with the overwritten one would
    // be left with an id the store does not hold.
    _backend->hold();
    auto first = _identity.ensure();
    auto second = _identity.ensure();
    _backend->release();
    const QString a = test::runTask(std::move(first));
    EXPECT_EQ(test::runTask(std::move(second)), a);
    EXPECT_EQ(_backend->writes(), 1);
    EXPECT_EQ(_backend->entries().value("device_id"), a);
    EXPECT_EQ(_identity.cachedId(), std::optional<QString>(a));
}

TEST(DeviceIdTest, InstancesWithTheirOwnSecureStoresHaveTheirOwnIds) {
    auto scope = std::make_shared<StorageScope>();
    auto storeA = std::make_shared<MemorySecureStorage>();
    auto storeB = std::make_shared<MemorySecureStorage>();
    // The scope is the same and only the backends differ, so the id belongs to the store and is
    // not shared across the process.
    DeviceIdentity a(std::make_shared<ScopedSecureStorage>(scope, storeA));
    DeviceIdentity b(std::make_shared<ScopedSecureStorage>(scope, storeB));
    EXPECT_NE(test::runTask(a.ensure()), test::runTask(b.ensure()));
}

struct MetadataCase {
    const char *name;
    std::optional<PackageInfo> package; // nullopt: the source fails
    std::optional<SystemInfo> system;   // nullopt: the source fails
    DeviceMetadata expected;
};

class DeviceMetadataTest : public ::testing::TestWithParam<MetadataCase> {};

// Being a coroutine, this keeps the exception inside the task, so it appears when the task is
// awaited and not when the source is called. The value is taken by copy because the task may
// outlive the caller's.
template <typename T> QCoro::Task<T> valueOrFailure(std::optional<T> value) {
    if (!value) throw std::runtime_error("unavailable");
    co_return *value;
}

template <typename T> std::function<QCoro::Task<T>()> sourceOf(std::optional<T> value) {
    // The lambda only passes a copy on and is not a coroutine itself, so the task does not depend
    // on the lambda staying alive.
    return [value] { return valueOrFailure(value); };
}

TEST_P(DeviceMetadataTest, FollowsThePlatformFacts) {
    const MetadataCase &c = GetParam();
    DeviceIdentity identity(std::make_shared<ScopedSecureStorage>(std::make_shared<StorageScope>(),
                                                                  std::make_shared<MemorySecureStorage>()),
                            DeviceInfoSource{sourceOf(c.package), sourceOf(c.system)});
    // A failing source must not make this throw; its fields stay unset, as the EverythingFails
    // case expects.
    const DeviceMetadata m = test::runTask(identity.collectMetadata());
    EXPECT_EQ(m.deviceModel, c.expected.deviceModel);
    EXPECT_EQ(m.osName, c.expected.osName);
    EXPECT_EQ(m.osVersion, c.expected.osVersion);
    EXPECT_EQ(m.appVersion, c.expected.appVersion);
}

SystemInfo windows(int build) { return SystemInfo{"DESKTOP-1", build, {}, {}}; }

// The app version is "1.0.0 (1)" with a build number, "1.0.0" when that is empty, and unset when
// the version itself is empty, even with build "5" known. Windows is named by its build, 19045
// giving 10 and 22000 giving 11. Without a build, the system's own name and version texts are
// used.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceMetadataTest,
    ::testing::Values(
        MetadataCase{"Windows10",
                     PackageInfo{"1.0.0", "1"},
                     windows(19045),
                     {QString("DESKTOP-1"), QString("Windows 10"), QString("Build 19045"), QString("1.0.0 (1)")}},
        MetadataCase{"Windows11",
                     PackageInfo{"1.0.0", ""},
                     windows(22000),
                     {QString("DESKTOP-1"), QString("Windows 11"), QString("Build 22000"), QString("1.0.0")}},
        MetadataCase{"Linux",
                     PackageInfo{"", "5"},
                     SystemInfo{"box", std::nullopt, "Debian 12", "linux 6.1"},
                     {QString("box"), QString("Debian 12"), QString("linux 6.1"), std::nullopt}},
        MetadataCase{"EverythingFails", std::nullopt, std::nullopt, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Qt has no version for a Linux executable; the running program still names
// its release, so diagnostics and the key upload carry it.
TEST(RunningDeviceMetadataTest, NamesTheRunningRelease) {
    const QString saved = QCoreApplication::applicationVersion();
    // Clears the version Qt holds for the whole process, so the release has to come from somewhere
    // else.
    QCoreApplication::setApplicationVersion(QString());
    DeviceIdentity identity(std::make_shared<ScopedSecureStorage>(std::make_shared<StorageScope>(),
                                                                  std::make_shared<MemorySecureStorage>()));
    const DeviceMetadata m = test::runTask(identity.collectMetadata());
    // Put back before the assertions, because a failing ASSERT leaves the test at once and later
    // tests would see the empty version.
    QCoreApplication::setApplicationVersion(saved);
    ASSERT_TRUE(m.appVersion.has_value());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(*m.appVersion).hasMatch())
        << m.appVersion->toStdString();
}

} // namespace
} // namespace cv
