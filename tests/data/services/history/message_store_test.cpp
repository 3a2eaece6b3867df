/*
 * Runs the encrypted message store against real files in a temporary folder. A save gets the
 * database key, seals the list and writes it to a file named after the list's key, in a folder
 * named after the account scope; a load goes the other way and gives no list on failure, with a
 * log line as the only trace. The tests share the key source and the scope with the store, so they
 * can change the key or the account between calls, and a gate on the key source holds one
 * operation while others are issued.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "data/services/crypto/aes_gcm.h"
#include "data/services/history/message_store.h"
#include "data/services/history/message_store_files.h"
#include "history_test_support.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using test::FakeKeySource;
using test::keyOf;
using test::LogWatch;
using test::runTask;

// The order of the fields matters: a test below compares the dumped text, so a moved or added
// field changes what it must expect.
Json message(const QString &id, const QString &text) {
    Json object;
    object["id"] = id;
    object["text"] = text;
    object["is_mine"] = true;
    return object;
}

// Each test gets its own folder, key source, scope and store, and starts as user-a with the key
// source's default key.
class MessageStoreTest : public ::testing::Test {
protected:
    MessageStoreTest() {
        scope->setToken(QStringLiteral("user-a"));
        store = std::make_unique<MessageStore>(keys, scope, [this] { return std::optional<QString>(support.path()); });
    }

    // Takes the token as an argument instead of using the current scope, so a test can still look
    // into user-a's folder after it has switched to user-b.
    QString folderOf(const QString &token) const {
        return QDir(support.path()).filePath(StorageScope(token).key(QStringLiteral("message_store")));
    }
    QString fileOf(const QString &token, const QString &key) const {
        return QDir(folderOf(token)).filePath(message_store_files::fileNameFor(key));
    }
    QByteArray bytesOf(const QString &path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Makes the folder first, since opening a file does not create it and no save may have run
    // yet. ASSERT_TRUE returns from the function it stands in, so this helper has to be void.
    void writeRaw(const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::optional<std::vector<Json>> load(const QString &key) { return runTask(store->load(key)); }
    void save(const QString &key, std::vector<Json> messages) { runTask(store->save(key, std::move(messages))); }

    // Declared before the store and so destroyed after it: the store's folder callback reads this
    // path.
    QTemporaryDir support;
    std::shared_ptr<FakeKeySource> keys = std::make_shared<FakeKeySource>();
    std::shared_ptr<StorageScope> scope = std::make_shared<StorageScope>();
    std::unique_ptr<MessageStore> store;
};

TEST(MessageStoreFileName, IsUnpaddedBase64UrlOfTheKey) {
    // The bytes 0x61 0x62 split into the six-bit groups 24, 22 and 8, which are Y, W and I; the
    // closing = of plain Base64 is left off.
    EXPECT_EQ(message_store_files::fileNameFor(QStringLiteral("ab")), QStringLiteral("YWI.bin"));
    EXPECT_EQ(message_store_files::fileNameFor(QStringLiteral("roulette_42")), QStringLiteral("cm91bGV0dGVfNDI.bin"));
    // Characters that need the URL alphabet ("?>" encodes to "Pz4").
    EXPECT_EQ(message_store_files::fileNameFor(QStringLiteral("?>?")), QStringLiteral("Pz4_.bin"));
}

TEST_F(MessageStoreTest, SavedListLoadsBackInOrderInTheScopedFolder) {
    std::vector<Json> messages{message("1", "hello"), message("2", "zwei ü"), message("3", "🙂")};
    save("roulette_42", messages);
    EXPECT_TRUE(QFileInfo::exists(fileOf("user-a", "roulette_42")));
    const auto loaded = load("roulette_42");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, messages);
    // Pins the order of the keys: sorted keys would put is_mine before text.
    EXPECT_EQ(dumpJson((*loaded)[0]), QByteArray(R"({"id":"1","text":"hello","is_mine":true})"));
}

TEST_F(MessageStoreTest, UnscopedStoreUsesThePlainFolderName) {
    scope->setToken(QString());
    save("k", {message("1", "x")});
    EXPECT_TRUE(
        QFileInfo::exists(QDir(support.path()).filePath("message_store/" + message_store_files::fileNameFor("k"))));
}

TEST_F(MessageStoreTest, NeverSavedKeyLoadsAsNoneWithADebugLineOnly) {
    LogWatch log;
    EXPECT_FALSE(load("safespace_u1"));
    EXPECT_TRUE(log.contains(" DEBUG] MessageStore: no file yet for safespace_u1"));
    EXPECT_FALSE(log.hasError());
}

TEST_F(MessageStoreTest, EmptyListIsAThirtyByteFileThatLoadsEmpty) {
    save("k", {});
    // Sealing adds 28 bytes to the plain text, so the two characters of [] make 30.
    EXPECT_EQ(bytesOf(fileOf("user-a", "k")).size(), 30);
    const auto loaded = load("k");
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->empty());
}

// Files that cannot give a history: each loads as none with its log line and
// stays byte for byte as it was.
TEST_F(MessageStoreTest, UnusableFilesLoadAsNoneAndStayUntouched) {
    const QByteArray key = keyOf('k');
    // The cases fail at different stages. 27 bytes is one short of what sealing adds, so the
    // length check reports it; 28 bytes gets past that check and fails to decrypt, as does the
    // text sealed under the other key. The rest decrypt properly and fail as lists.
    struct Case {
        const char *name;
        QByteArray bytes;
        QString logLine;
    } cases[] = {
        {"27 bytes", QByteArray(27, 'x'), "ERROR] MessageStore: file too short for k (27 bytes)"},
        {"28 bytes", QByteArray(28, 'x'), "ERROR] MessageStore: load failed for k"},
        {"other key", crypto::AesGcm::seal(keyOf('o'), "[]"), "ERROR] MessageStore: load failed for k"},
        {"not UTF-8", crypto::AesGcm::seal(key, "[{\"t\":\"\xC3\x28\"}]"), "ERROR] MessageStore: load failed for k"},
        {"object", crypto::AesGcm::seal(key, "{\"a\":1}"), "ERROR] MessageStore: load failed for k"},
        {"array of texts", crypto::AesGcm::seal(key, "[{},\"x\"]"), "ERROR] MessageStore: load failed for k"},
        {"not JSON", crypto::AesGcm::seal(key, "[{"), "ERROR] MessageStore: load failed for k"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = fileOf("user-a", "k");
        writeRaw(path, c.bytes);
        LogWatch log;
        EXPECT_FALSE(load("k"));
        EXPECT_TRUE(log.contains(c.logLine)) << log.lines().join('\n').toStdString();
        EXPECT_EQ(bytesOf(path), c.bytes);
    }
}

// A file the current key cannot open may be readable again when its own key returns, so a save
// must not replace it. Only an explicit remove gives it up.
TEST_F(MessageStoreTest, UndecryptableFileIsNeverOverwrittenUntilDeleted) {
    const QString path = fileOf("user-a", "k");
    const QByteArray foreign = crypto::AesGcm::seal(keyOf('o'), "[{\"id\":\"old\"}]");
    writeRaw(path, foreign);
    EXPECT_FALSE(load("k"));

    // The caller sees no history and saves a fresh list: refused.
    LogWatch log;
    save("k", {message("new", "hi")});
    EXPECT_TRUE(log.contains("ERROR] MessageStore: save failed for k"));
    EXPECT_EQ(bytesOf(path), foreign);

    // Also without a load first (a new process).
    MessageStore fresh(keys, scope, [this] { return std::optional<QString>(support.path()); });
    // This store has seen no failed load, so the refusal must come from looking at the file
    // itself, not from a remembered failure. An empty list is refused as well.
    runTask(fresh.save("k", {}));
    EXPECT_EQ(bytesOf(path), foreign);

    // Once the key that wrote it is back, it loads.
    keys->key = keyOf('o');
    ASSERT_TRUE(load("k"));
    // Makes the file unreadable again, which shows that remove does not depend on being able to
    // open it.
    keys->key = keyOf('k');

    runTask(store->remove("k"));
    EXPECT_FALSE(QFileInfo::exists(path));
    save("k", {message("new", "hi")});
    ASSERT_TRUE(load("k"));
}

TEST_F(MessageStoreTest, WritesAreAtomicAndPrivate) {
    save("k", {message("1", "a")});
    save("k", {message("2", "b")});
    const QString path = fileOf("user-a", "k");
    // The second save replaces an existing file; a temporary file left over from either write
    // would show up as an extra entry here.
    EXPECT_EQ(QDir(folderOf("user-a")).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
#ifndef Q_OS_WIN
    // Qt also reports the current user's access, as ReadUser and WriteUser. With those masked out,
    // exactly read and write for the owner must remain, so one group or other bit fails the check.
    EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_FALSE(QFile::permissions(folderOf("user-a")) & (QFile::ReadOther | QFile::ReadGroup));
#endif
}

TEST_F(MessageStoreTest, NoDatabaseKeyWritesNothingAndLoadsNone) {
    keys->failing = true;
    LogWatch log;
    save("k", {message("1", "a")});
    EXPECT_TRUE(log.contains("ERROR] MessageStore: save failed for k"));
    EXPECT_FALSE(QFileInfo::exists(fileOf("user-a", "k")));

    keys->failing = false;
    save("k", {message("1", "a")});
    // The file from the second save exists now, so the load fails for want of the key and not for
    // want of a file.
    keys->failing = true;
    EXPECT_FALSE(load("k"));
    EXPECT_TRUE(log.contains("ERROR] MessageStore: load failed for k"));
}

// Operations on one key issued back to back, the first one held up at the
// key: the file ends as the last call says.
TEST_F(MessageStoreTest, SavesAndDeletesOfOneKeyApplyInCallOrder) {
    enum Op { save1, save2, del };
    struct Case {
        const char *name;
        std::vector<Op> ops;
        std::optional<QString> finalId;
    } cases[] = {
        {"save, save", {save1, save2}, "2"},
        {"save, delete", {save1, del}, std::nullopt},
        {"save, delete, save", {save1, del, save2}, "2"},
        {"delete, save", {del, save1}, "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left behind, and does so before the gate is set, so that it
        // cannot be held up itself.
        runTask(store->remove("k"));
        Deferred<void> gate;
        // The key source clears the gate on first use, so it holds one request only. A second save
        // that did not queue behind the first would get its key at once and finish too early.
        keys->gate = gate;
        // QCoro tasks start running when they are called, so the loop below fixes the order of the
        // operations; the tasks are kept to be finished once the gate is open.
        std::vector<QCoro::Task<void>> tasks;
        for (Op op : c.ops) {
            if (op == del)
                tasks.push_back(store->remove("k"));
            else
                tasks.push_back(store->save("k", {message(op == save1 ? "1" : "2", "x")}));
        }
        gate.resolve();
        for (auto &task : tasks)
            runTask(std::move(task));
        const auto loaded = load("k");
        if (!c.finalId) {
            EXPECT_FALSE(loaded);
            EXPECT_FALSE(QFileInfo::exists(fileOf("user-a", "k")));
        } else {
            ASSERT_TRUE(loaded);
            ASSERT_EQ(loaded->size(), 1u);
            EXPECT_EQ((*loaded)[0]["id"], c.finalId->toStdString());
        }
    }
}

TEST_F(MessageStoreTest, SaveWithBuildsTheListOnTheWorkerInCallOrderWithPlainSaves) {
    QThread *writerThread = nullptr;
    Deferred<void> gate;
    keys->gate = gate;
    // The writer stores its thread in a local variable by reference, so this task has to be
    // finished before that variable is read.
    auto built = store->saveWith("k", [&writerThread] {
        writerThread = QThread::currentThread();
        return std::vector<Json>{message("1", "built")};
    });
    auto plain = store->save("k", {message("2", "plain")});
    gate.resolve();
    runTask(std::move(built));
    runTask(std::move(plain));
    ASSERT_NE(writerThread, nullptr);
    EXPECT_NE(writerThread, QThread::currentThread());
    const auto loaded = load("k");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 1u);
    EXPECT_EQ((*loaded)[0]["id"], "2");
}

TEST_F(MessageStoreTest, SaveWithAWriterThatRaisesLogsAndLeavesTheFile) {
    save("k", {message("1", "kept")});
    LogWatch log;
    // The return type is spelled out because a lambda that only throws would be deduced as void.
    // The exception must end in the log and not reach the caller.
    runTask(store->saveWith("k", []() -> std::vector<Json> { throw std::runtime_error("no list"); }));
    EXPECT_TRUE(log.hasError());
    const auto loaded = load("k");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 1u);
    EXPECT_EQ((*loaded)[0]["id"], "1");
}

TEST_F(MessageStoreTest, DifferentKeysDoNotWaitForEachOther) {
    Deferred<void> gate;
    keys->gate = gate;
    auto held = store->save("a", {message("1", "x")});
    // The save of a has used up the gate, so this one gets its key at once. With one queue for all
    // keys it would wait behind a, whose gate opens only further down.
    save("b", {message("2", "y")});
    EXPECT_TRUE(QFileInfo::exists(fileOf("user-a", "b")));
    EXPECT_FALSE(QFileInfo::exists(fileOf("user-a", "a")));
    gate.resolve();
    runTask(std::move(held));
    EXPECT_TRUE(QFileInfo::exists(fileOf("user-a", "a")));
}

TEST_F(MessageStoreTest, AccountSwitchUsesTheNewAccountsFolderOnly) {
    save("k", {message("1", "from a")});
    const QByteArray fileA = bytesOf(fileOf("user-a", "k"));

    scope->setToken("user-b");
    keys->key = keyOf('b');
    EXPECT_FALSE(load("k"));
    save("k", {message("2", "from b")});
    // Compares the bytes, so a rewrite of user-a's file under the new key would be noticed.
    EXPECT_EQ(bytesOf(fileOf("user-a", "k")), fileA);
    const auto loaded = load("k");
    ASSERT_TRUE(loaded);
    EXPECT_EQ((*loaded)[0]["id"], "2");
}

TEST_F(MessageStoreTest, SaveIssuedBeforeASwitchIsNotSealedUnderTheNextAccountsKey) {
    Deferred<void> gate;
    keys->gate = gate;
    auto pending = store->save("k", {message("1", "a")});
    scope->setToken("user-b");
    // The key source reads its key only after the gate opens, so the save issued as user-a is
    // handed user-b's key. A file sealed with that could not be opened by user-a, so the save must
    // fail and write to neither folder.
    keys->key = keyOf('b');
    LogWatch log;
    gate.resolve();
    runTask(std::move(pending));
    EXPECT_TRUE(log.contains("ERROR] MessageStore: save failed for k"));
    EXPECT_FALSE(QFileInfo::exists(fileOf("user-a", "k")));
    EXPECT_FALSE(QFileInfo::exists(fileOf("user-b", "k")));
}

TEST_F(MessageStoreTest, DeleteScopeDirRemovesOnlyThatScopesFolder) {
    runTask(store->deleteScopeDir(StorageScope("nobody")));

    save("k", {message("1", "a")});
    scope->setToken("user-b");
    save("k", {message("2", "b")});
    // The scope to delete is passed in and differs from the current one, so an account's folder
    // can still be removed after the switch to another.
    runTask(store->deleteScopeDir(StorageScope("user-a")));
    EXPECT_FALSE(QFileInfo::exists(folderOf("user-a")));
    EXPECT_TRUE(load("k"));
}

// Saves, loads and deletions queued behind a running save must not run on a
// store that is gone by the time their turn comes.
TEST_F(MessageStoreTest, WorkQueuedBehindARunningSaveIsDroppedWhenTheStoreIsDestroyed) {
    Deferred<void> gate;
    keys->gate = gate;
    auto running = store->save("k", {message("1", "x")});
    auto queuedSave = store->save("k", {message("2", "y")});
    auto queuedLoad = store->load("k");
    auto queuedRemove = store->remove("k");
    // The first save is waiting for its key and the other three calls wait behind it. Each task
    // must still come to an end without the store, and the load must give none.
    store.reset();
    gate.resolve();
    runTask(std::move(running));
    runTask(std::move(queuedSave));
    EXPECT_FALSE(runTask(std::move(queuedLoad)));
    runTask(std::move(queuedRemove));
    // With the queued remove dropped too, nothing would clear away a file written by the held
    // save, so that save must not write either.
    EXPECT_FALSE(QFileInfo::exists(fileOf("user-a", "k")));
}

TEST_F(MessageStoreTest, DeletingAMissingFileIsQuiet) {
    LogWatch log;
    runTask(store->remove("never"));
    EXPECT_FALSE(log.hasError());
}

} // namespace
} // namespace cv
