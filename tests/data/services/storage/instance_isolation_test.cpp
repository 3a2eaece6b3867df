/*
 * Covers how a running copy of the program gets its own id and folders. resolveInstanceId() picks
 * the id from arguments, environment or a default, validateInstanceId() decides whether it can
 * name a folder, and applyInstanceIsolation() installs the paths for the process and hands the id
 * to the secure store. The environment variable, the installed paths and the plugin registry are
 * process-wide, so the tests put them back when they end.
 */
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "util/private_files.h"

#include "data/services/storage/instance_isolation.h"
#include "platform/memory_secure_storage.h"
#include "platform/plugin_registry.h"

namespace cv {
namespace {

// Sets or clears INSTANCE_ID for one test and restores it afterwards.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const std::optional<QByteArray> &value)
        : _had(qEnvironmentVariableIsSet("INSTANCE_ID")), _old(qgetenv("INSTANCE_ID")) {
        // Both members have already read the old state by now, since initialisers run before this
        // body.
        if (value)
            qputenv("INSTANCE_ID", *value);
        else
            qunsetenv("INSTANCE_ID");
    }
    ~EnvironmentGuard() {
        if (_had)
            qputenv("INSTANCE_ID", _old);
        else
            qunsetenv("INSTANCE_ID");
    }

private:
    // Kept apart from the value because qgetenv gives an empty array for an unset variable as well
    // as for an empty one, and the two are restored differently.
    bool _had;
    QByteArray _old;
};

struct ResolveCase {
    const char *name;
    QStringList arguments;
    std::optional<QByteArray> environment;
    QString expected;
};

class ResolveInstanceIdTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveInstanceIdTest, PicksTheFirstNonBlankSource) {
    const ResolveCase &c = GetParam();
    // Each case sets or clears the variable, so an INSTANCE_ID in the shell that runs the tests
    // cannot change a result.
    EnvironmentGuard env(c.environment);
    EXPECT_EQ(resolveInstanceId(c.arguments), c.expected);
}

// Arguments are tried in order, then the environment, then "1". Blank values are passed over and
// outer spaces cut, so "--instance= work " gives "work".
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveInstanceIdTest,
    ::testing::Values(
        ResolveCase{"BlankArgumentsAreSkipped", {"--instance=", "--instance=  ", "--instance= work "}, {}, "work"},
        ResolveCase{"ArgumentBeatsEnvironment", {"--instance=a"}, QByteArray("b"), "a"},
        ResolveCase{"FirstNonBlankArgumentWins", {"--other", "--instance=a", "--instance=b"}, {}, "a"},
        ResolveCase{"EnvironmentIsTrimmed", {"--instance="}, QByteArray("  envname  "), "envname"},
        ResolveCase{"BlankEnvironmentFallsBack", {}, QByteArray("   "), "1"}, ResolveCase{"DefaultIsOne", {}, {}, "1"},
        ResolveCase{"PrefixMustStartTheArgument", {"x--instance=a"}, {}, "1"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ValidateInstanceIdTest, AcceptsOnlySafeFolderNames) {
    struct Case {
        QString id;
        bool valid;
    };
    // The length limit lies between 64 and 65 characters. "." and ".." are refused because they
    // already mean the current and parent folder, while "..." is an ordinary name.
    const Case cases[] = {
        {"1", true},
        {"work-2_b.c", true},
        {QString(64, QLatin1Char('a')), true},
        {QString(65, QLatin1Char('a')), false},
        {"", false},
        {".", false},
        {"..", false},
        {"...", true},
        {"a/b", false},
        {"..\\x", false},
        {"a b", false},
        {"a:b", false},
        {QString::fromUtf8("m\xC3\xBCller"), false},
        {QString(QChar(0)), false},
    };
    for (const Case &c : cases) {
        const InstanceIdValidation result = validateInstanceId(c.id);
        EXPECT_EQ(result.valid, c.valid) << c.id.toStdString();
        // A message comes with each refused id and with no accepted one.
        EXPECT_EQ(result.message.isEmpty(), c.valid) << c.id.toStdString();
    }
}

class InstancePathsTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Isolation can be applied with only one id per process, so a leftover "demo" would make a
        // later test's apply throw. The registry is a local of the test body, so its pointer must
        // not stay installed either.
        resetInstanceIsolationForTests();
        platform::setPlugins(nullptr);
    }
    QTemporaryDir _base;
};

TEST_F(InstancePathsTest, CreatesTheInstanceFolderOnDemand) {
    InstancePaths paths("demo", _base.path());
    const QString expected = QDir(_base.path()).filePath("instances/demo");
    // Constructing the paths touches no disk; the folder appears when it is first asked for.
    EXPECT_FALSE(QFileInfo::exists(expected));
    EXPECT_EQ(paths.applicationSupportFolder(), std::optional<QString>(expected));
    EXPECT_TRUE(QFileInfo(expected).isDir());
    // It holds account ids and partner caches: owner-only whatever the umask.
    for (const QString &folder : {expected, QDir(_base.path()).filePath("instances")})
        EXPECT_EQ(QFileInfo(folder).permissions() & private_files::kGroupAndOthers, 0) << folder.toStdString();
    // The temporary folder is the system's own and is not split by instance.
    EXPECT_EQ(paths.temporaryFolder(), QDir::tempPath());
}

TEST_F(InstancePathsTest, DifferentInstancesGetDifferentFolders) {
    EXPECT_NE(InstancePaths("a", _base.path()).applicationSupportFolder(),
              InstancePaths("b", _base.path()).applicationSupportFolder());
}

TEST_F(InstancePathsTest, NoPlatformFolderAnswersNone) {
    // An empty base has to give no folder, not a path relative to the working directory.
    EXPECT_EQ(InstancePaths("demo", QString()).applicationSupportFolder(), std::nullopt);
}

TEST_F(InstancePathsTest, FolderThatCannotBeCreatedAnswersNone) {
    // With a plain file as the base, no folder can be created beneath it.
    QFile blocker(QDir(_base.path()).filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(InstancePaths("demo", blocker.fileName()).applicationSupportFolder(), std::nullopt);
}

TEST_F(InstancePathsTest, ApplyInstallsTheProviderAndNamesTheSecureStore) {
    platform::PluginRegistry registry;
    auto secure = std::make_shared<platform::MemorySecureStorage>();
    registry.registerPlugin(secure);
    platform::setPlugins(&registry);

    EXPECT_EQ(instancePaths(), nullptr);
    EXPECT_EQ(applicationSupportFolder(), std::nullopt);
    applyInstanceIsolation("demo", _base.path());
    ASSERT_NE(instancePaths(), nullptr);
    EXPECT_EQ(applicationSupportFolder(), std::optional<QString>(QDir(_base.path()).filePath("instances/demo")));
    EXPECT_EQ(secure->instanceId(), "demo");

    // Applying the same id again is accepted. A different one throws and leaves the first in
    // force.
    EXPECT_NO_THROW(applyInstanceIsolation("demo", _base.path()));
    EXPECT_THROW(applyInstanceIsolation("other", _base.path()), std::logic_error);
    EXPECT_EQ(instancePaths()->instanceId(), "demo");
}

TEST_F(InstancePathsTest, ApplyRefusesAnInvalidId) {
    // Below the "instances" folder this id would lead to "escape" directly under the base, the
    // path checked at the end. The id is refused before any folder is made or any paths are
    // installed.
    EXPECT_THROW(applyInstanceIsolation("../escape", _base.path()), InvalidInstanceId);
    EXPECT_EQ(instancePaths(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(QDir(_base.path()).filePath("escape")));
}

} // namespace
} // namespace cv
