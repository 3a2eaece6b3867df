/*
 * Checks the helpers that create folders and files only their owner can access and that move
 * damaged files aside. The tests work on real files in a temporary folder that is removed with the
 * fixture. They first prepare what already lies at a path, such as a link, a wide-open folder or
 * an old file, then check the helper's answer, the resulting permissions and that nothing beyond
 * the path was changed.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

#include "util/private_files.h"

namespace cv {
namespace {

class PrivateFilesTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return QDir(_dir.path()).filePath(name); }
    // True when no permission bit for group or others is set; the owner's own bits are not
    // checked.
    static bool ownerOnly(const QString &path) {
        return (QFileInfo(path).permissions() & private_files::kGroupAndOthers) == 0;
    }
    QTemporaryDir _dir;
};

TEST_F(PrivateFilesTest, EveryCreatedFolderIsOwnerOnly) {
    ASSERT_TRUE(private_files::ensureFolder(path("a/b/c")));
    // The missing parents are created too, and each must be narrowed, not just the last one.
    for (const char *folder : {"a", "a/b", "a/b/c"}) {
        EXPECT_TRUE(QFileInfo(path(folder)).isDir()) << folder;
        EXPECT_TRUE(ownerOnly(path(folder))) << folder;
    }
}

TEST_F(PrivateFilesTest, AnExistingFolderIsNarrowedOnlyItself) {
    ASSERT_TRUE(QDir().mkpath(path("open/inner")));
    const auto wide = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                      QFile::ReadOther | QFile::ExeOther;
    // Set explicitly, since the permissions mkpath() gives depend on the process's umask.
    QFile::setPermissions(path("open"), wide);
    QFile::setPermissions(path("open/inner"), wide);
    ASSERT_TRUE(private_files::ensureFolder(path("open/inner")));
    EXPECT_TRUE(ownerOnly(path("open/inner")));
    EXPECT_FALSE(ownerOnly(path("open"))) << "folders above it are not ours to change";
}

TEST_F(PrivateFilesTest, AFileInTheWayFails) {
    QFile blocker(path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file fails both as the folder itself and as a parent of it.
    EXPECT_FALSE(private_files::ensureFolder(path("blocker")));
    EXPECT_FALSE(private_files::ensureFolder(path("blocker/below")));
}

// Someone else prepared the place: the folder is refused or narrowed, a file
// is never opened over what lies there, and nothing is written through a link.
TEST_F(PrivateFilesTest, HostileFoldersAndFilesAreRefusedOrNarrowed) {
    // Only root can give a folder away. For other users the chown() below fails, the folder stays
    // their own, and it is expected to be usable.
    const bool root = ::geteuid() == 0;
    ASSERT_TRUE(QDir().mkpath(path("elsewhere")));
    QFile victim(path("victim"));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly) && victim.write("mine") == 4);
    victim.close();
    // prepare() sets up what lies at the path before the helper is called; usable is the answer
    // expected from the helper.
    struct Case {
        const char *name;
        std::function<void(const QString &)> prepare;
        bool usable;
    };
    const QString elsewhere = path("elsewhere");
    const QList<Case> folders = {
        {"a link to another folder", [&](const QString &at) { QFile::link(elsewhere, at); }, false},
        {"a link to nowhere", [&](const QString &at) { QFile::link(path("nowhere"), at); }, false},
        {"an own folder open to everyone",
         [](const QString &at) {
             QDir().mkdir(at);
             // Each hex digit of Qt's permissions covers one class of user, and 7 grants read,
             // write and execute.
             QFile::setPermissions(at, QFileDevice::Permissions(0x7777));
         },
         true},
        {"another user's folder",
         [](const QString &at) {
             QDir().mkdir(at);
             if (::chown(QFile::encodeName(at).constData(), 65534, 65534) != 0) return;
         },
         !root},
    };
    for (const Case &each : folders) {
        SCOPED_TRACE(each.name);
        // The position in the list gives each case its own path. This works only because the loop
        // variable is a reference into the list.
        const QString at = path(QStringLiteral("folder-%1").arg(&each - folders.data()));
        each.prepare(at);
        EXPECT_EQ(private_files::ensureFolder(at), each.usable);
        if (each.usable) EXPECT_TRUE(ownerOnly(at));
    }
    // Links must not be followed: the existing target gained no entries, and the missing one was
    // not created.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("nowhere")));

    const QList<Case> files = {
        {"a planted link", [&](const QString &at) { QFile::link(path("victim"), at); }, false},
        {"a planted link to nowhere", [&](const QString &at) { QFile::link(path("absent"), at); }, false},
        {"a file already there",
         [](const QString &at) {
             QFile file(at);
             if (file.open(QIODevice::WriteOnly)) file.write("old");
         },
         false},
        {"a free name", [](const QString &) {}, true},
    };
    for (const Case &each : files) {
        SCOPED_TRACE(each.name);
        const QString at = path(QStringLiteral("file-%1").arg(&each - files.data()));
        each.prepare(at);
        // Only a free name succeeds. An existing file is refused even though it is an ordinary one
        // of the same user.
        EXPECT_EQ(private_files::writeNewFile(at, "plaintext"), each.usable);
        if (!each.usable) continue;
        QFile written(at);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), "plaintext");
        EXPECT_TRUE(ownerOnly(at));
    }
    // The planted link pointed here, so unchanged content shows that nothing was written through
    // it.
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "mine");
    EXPECT_FALSE(QFileInfo::exists(path("absent")));
}

TEST_F(PrivateFilesTest, DamagedCopyNamesSkipEveryTakenName) {
    struct Case {
        QSet<QString> taken;
        QString expected;
    };
    // Numbering starts at 2, as the plain name counts as the first copy. The first free name wins,
    // so a taken ".2" does not matter while the plain name is free.
    const QList<Case> cases = {
        {{}, "f.damaged"},
        {{"f.damaged"}, "f.damaged.2"},
        {{"f.damaged", "f.damaged.2", "f.damaged.3"}, "f.damaged.4"},
        {{"f.damaged.2"}, "f.damaged"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(private_files::damagedCopyName("f", [&](const QString &name) { return c.taken.contains(name); }),
                  c.expected);
    }
}

TEST_F(PrivateFilesTest, MoveAsideKeepsEarlierCopies) {
    // Each round writes the same file anew and moves it away, so the second finds the plain
    // damaged name taken and gets ".damaged.2".
    for (const QByteArray &content : {QByteArray("one"), QByteArray("two")}) {
        QFile file(path("data.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        ASSERT_TRUE(private_files::moveAside(path("data.json")).has_value());
    }
    QFile first(path("data.json.damaged")), second(path("data.json.damaged.2"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "one");
    EXPECT_EQ(second.readAll(), "two");
    // A file that does not exist gives an empty result, not a name.
    EXPECT_EQ(private_files::moveAside(path("missing")), std::nullopt);
}

} // namespace
} // namespace cv
