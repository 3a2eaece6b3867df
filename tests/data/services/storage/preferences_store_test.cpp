/*
 * Exercises a string preference store kept in one JSON file. A test typically opens the store on a
 * path in its own temporary folder, drives the asynchronous calls to their end with runTask, and
 * then opens the same path again, so that the result is judged by what reached the disk and not by
 * the memory of the first store. Other tests put a damaged, unreadable or too widely readable file
 * in place first. The last ones go through instance isolation, which is process-wide state that
 * must be applied before openForInstance and reset between identities.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "util/private_files.h"

#include "data/services/storage/instance_isolation.h"
#include "data/services/storage/preferences_store.h"
#include "support/task_runner.h"

namespace cv {
namespace {

class PreferencesStoreTest : public ::testing::Test {
protected:
    // Isolation is set through free functions and so outlives a test object. Without this reset,
    // the test that expects openForInstance to throw would depend on which tests ran before it.
    void TearDown() override { resetInstanceIsolationForTests(); }
    // Only joins the names and creates nothing, so a test may ask for a path that does not exist
    // yet or one below another entry, such as "blocker/preferences.json".
    QString path(const QString &name = "preferences.json") const { return QDir(_dir.path()).filePath(name); }
    // A failed ASSERT here leaves only this helper, not the test that called it. The file is
    // closed when the QFile goes out of scope, so the content is on disk before a store opens it.
    static void writeFile(const QString &path, const QByteArray &content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QTemporaryDir _dir;
};

TEST_F(PreferencesStoreTest, ValuesSurviveReopening) {
    auto store = test::runTask(PreferencesStore::open(path()));
    EXPECT_EQ(store->getString("k"), std::nullopt);
    // The three escaped bytes are one check mark in UTF-8, so the round trip also covers text
    // outside ASCII.
    test::runTask(store->setString("k", QString::fromUtf8("v \xE2\x9C\x93")));
    test::runTask(store->setString("gone", "x"));
    test::runTask(store->remove("gone"));
    // Removing a key that was never set has to finish without an error.
    test::runTask(store->remove("never-there"));

    auto reopened = test::runTask(PreferencesStore::open(path()));
    EXPECT_EQ(reopened->getString("k"), std::optional<QString>(QString::fromUtf8("v \xE2\x9C\x93")));
    EXPECT_EQ(reopened->getString("gone"), std::nullopt);
    EXPECT_EQ(reopened->values().size(), 1);
}

TEST_F(PreferencesStoreTest, BurstOfChangesEndsWithTheLatestValuesInTheFile) {
    auto store = test::runTask(PreferencesStore::open(path()));
    // The tasks are gathered before any is waited for, so 22 changes overlap: twenty values for
    // "counter", its removal, and "last".
    std::vector<QCoro::Task<void>> writes;
    for (int i = 0; i < 20; ++i)
        writes.push_back(store->setString("counter", QString::number(i)));
    writes.push_back(store->remove("counter"));
    writes.push_back(store->setString("last", "yes"));
    // A task can only be moved, and each one is finished before the reopening. If a late write of
    // "counter" overtook the removal, the key would show up again in the file.
    for (auto &write : writes)
        test::runTask(std::move(write));
    auto reopened = test::runTask(PreferencesStore::open(path()));
    EXPECT_EQ(reopened->values(), (QMap<QString, QString>{{"last", "yes"}}));
}

TEST_F(PreferencesStoreTest, FlushNowWritesPendingChangesAtOnce) {
    auto store = test::runTask(PreferencesStore::open(path()));
    auto pending = store->setString("k", "v");
    // The write has not been waited for, so the reopened store can see "v" only if flushNow has
    // put it on disk by the time it returns.
    store->flushNow();
    EXPECT_EQ(test::runTask(PreferencesStore::open(path()))->getString("k"), std::optional<QString>("v"));
    // The caller's own task must still complete normally after the flush has done its work.
    test::runTask(std::move(pending));
}

TEST_F(PreferencesStoreTest, DamagedFileIsMovedAsideAndTheStoreStartsEmpty) {
    writeFile(path(), "{not json");
    auto store = test::runTask(PreferencesStore::open(path()));
    EXPECT_TRUE(store->values().isEmpty());
    EXPECT_TRUE(store->loadProblem().has_value());
    // The old bytes stay available under the file name plus ".damaged", exactly as they were.
    QFile aside(path("preferences.json.damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), "{not json");
}

TEST_F(PreferencesStoreTest, EveryDamagedCopyIsKeptUnderANameOfItsOwn) {
    // An unfinished object, valid JSON whose root is a list, and plain text: all three count as
    // damage, since the store needs an object at the root.
    const QList<QByteArray> damages = {"{first", "[\"second\"]", "third"};
    for (const QByteArray &content : damages) {
        writeFile(path(), content);
        auto store = test::runTask(PreferencesStore::open(path()));
        test::runTask(store->setString("k", "v"));
    }
    // The first copy has no number and later ones count from 2. The names are in the same order as
    // the contents above, so index i pairs them.
    const QStringList names = {"preferences.json.damaged", "preferences.json.damaged.2", "preferences.json.damaged.3"};
    for (int i = 0; i < names.size(); ++i) {
        QFile aside(path(names[i]));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << names[i].toStdString();
        EXPECT_EQ(aside.readAll(), damages[i]);
    }
}

TEST_F(PreferencesStoreTest, FileThatCannotBeOpenedIsMovedAsideNotWrittenOver) {
    // A folder in the file's place cannot be opened as a file.
    ASSERT_TRUE(QDir().mkpath(path("preferences.json/accounts")));
    auto store = test::runTask(PreferencesStore::open(path()));
    ASSERT_TRUE(store->loadProblem().has_value());
    test::runTask(store->setString("k", "v"));
    // The inner folder came along, which shows that the old entry was renamed as a whole and not
    // emptied or recreated.
    EXPECT_TRUE(QFileInfo(path("preferences.json.damaged/accounts")).isDir());
    EXPECT_EQ(test::runTask(PreferencesStore::open(path()))->getString("k"), std::optional<QString>("v"));
}

TEST_F(PreferencesStoreTest, FileIsOwnerOnly) {
    writeFile(path(), "{}");
    // Starts from a file that others may read, so the first write has to tighten existing
    // permissions.
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    auto store = test::runTask(PreferencesStore::open(path()));
    test::runTask(store->setString("k", "v"));
    EXPECT_EQ(QFileInfo(path()).permissions() & private_files::kGroupAndOthers, 0);
    // With the file gone, the next write has to create it, so the owner-only rule is checked for a
    // new file too.
    QFile::remove(path());
    test::runTask(store->setString("k", "w"));
    EXPECT_EQ(QFileInfo(path()).permissions() & private_files::kGroupAndOthers, 0);
}

TEST_F(PreferencesStoreTest, NonTextValuesAreSkipped) {
    writeFile(path(), R"({"a":"x","b":1,"c":null,"d":["y"]})");
    auto store = test::runTask(PreferencesStore::open(path()));
    // The number, the null and the list are dropped one by one, and "a" from the same file is
    // still loaded.
    EXPECT_EQ(store->values().keys(), QStringList{"a"});
}

TEST_F(PreferencesStoreTest, FailedWriteIsReportedToTheCaller) {
    writeFile(path("blocker"), "");
    // "blocker" is a plain file, so nothing can be created below it. Opening still gives a store,
    // and the trouble shows only on writing.
    auto store = test::runTask(PreferencesStore::open(path("blocker/preferences.json")));
    EXPECT_THROW(test::runTask(store->setString("k", "v")), PreferencesWriteError);
    // The new value stays in memory although the write failed, so memory and disk can differ after
    // this error.
    EXPECT_EQ(store->getString("k"), std::optional<QString>("v"));
    // Each caller hears about its own change: the next write fails again.
    EXPECT_THROW(test::runTask(store->setString("k2", "v")), PreferencesWriteError);
}

TEST_F(PreferencesStoreTest, OpenForInstanceNeedsIsolationFirst) {
    EXPECT_THROW(test::runTask(PreferencesStore::openForInstance()), std::logic_error);
}

TEST_F(PreferencesStoreTest, TwoInstancesKeepSeparatePreferenceFiles) {
    // Resetting first lets one process take on several identities in turn. Each store goes on
    // using the path it was opened with.
    auto openAs = [&](const QString &id) {
        resetInstanceIsolationForTests();
        applyInstanceIsolation(id, _dir.path());
        return test::runTask(PreferencesStore::openForInstance());
    };
    auto first = openAs("one");
    test::runTask(first->setString("account_active", "alice"));
    auto second = openAs("two");
    EXPECT_EQ(second->getString("account_active"), std::nullopt);
    test::runTask(second->setString("account_active", "bob"));

    EXPECT_NE(first->filePath(), second->filePath());
    EXPECT_EQ(first->filePath(), QDir(_dir.path()).filePath("instances/one/preferences.json"));
    // Opened again under each id, after both had been written, to show that neither write touched
    // the other's file.
    EXPECT_EQ(openAs("one")->getString("account_active"), std::optional<QString>("alice"));
    EXPECT_EQ(openAs("two")->getString("account_active"), std::optional<QString>("bob"));
}

} // namespace
} // namespace cv
