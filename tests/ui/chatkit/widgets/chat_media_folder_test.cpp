/*
 * Checks, on real directories, how the chat media folder is made and cleaned up.
 * makeChatMediaFolder must return a folder private to the user and named after the process id, or
 * null when the parent can't be used; the folder goes when its QTemporaryDir does.
 * sweepStaleChatMediaFolders then has to tell leftovers from the folders of running processes by
 * name. Each test works inside its own temporary directory.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <unistd.h>

#include "ui/chatkit/widgets/chat_media_folder.h"
#include "util/private_files.h"

namespace cv::ui {
namespace {

bool ownerOnly(const QString &path) { return (QFileInfo(path).permissions() & private_files::kGroupAndOthers) == 0; }

// ASSERT_TRUE needs a function returning void, and a failure here leaves only this helper, not the
// test that called it.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// What another user (or a planted link) may have left where the media folder
// goes: the client narrows its own folder, refuses anything else, and never
// makes its folder inside someone else's.
TEST(ChatMediaFolderTest, HostileParentsAreRefusedOrNarrowed) {
    QTemporaryDir data;
    const QString attacker = data.filePath(QStringLiteral("attacker"));
    ASSERT_TRUE(QDir().mkdir(attacker));
    struct Case {
        const char *name;
        std::function<void(const QString &)> prepare;
        bool made;
    };
    const QList<Case> cases = {
        {"nothing there yet", [](const QString &) {}, true},
        {"an own folder open to everyone",
         [](const QString &at) {
             // Qt's permission bits have one hex digit each for owner, user, group and others, so
             // 0x7777 grants everything to everyone. They are set after mkdir because the umask
             // would cut them down.
             QDir().mkdir(at);
             QFile::setPermissions(at, QFileDevice::Permissions(0x7777));
         },
         true},
        {"a link to another user's folder", [&](const QString &at) { QFile::link(attacker, at); }, false},
        {"another user's folder",
         [](const QString &at) {
             QDir().mkdir(at);
             QFile::setPermissions(at, QFileDevice::Permissions(0x7777));
             // Giving a folder away takes root. For other users the call fails, the folder stays
             // their own, and the case expects it to be narrowed like the one above.
             if (::chown(QFile::encodeName(at).constData(), 65534, 65534) != 0) return;
         },
         ::geteuid() != 0},
        {"a file in the way", [](const QString &at) { writeFile(at, "x"); }, false},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // The distance from the first case is its index, which gives the parents media-0, media-1
        // and so on, so no case sees what another left.
        const QString parent = data.filePath(QStringLiteral("media-%1").arg(&each - cases.data()));
        each.prepare(parent);
        const std::unique_ptr<QTemporaryDir> folder = makeChatMediaFolder(parent);
        ASSERT_EQ(folder != nullptr, each.made);
        if (!folder) continue;
        EXPECT_EQ(QFileInfo(folder->path()).absolutePath(), QFileInfo(parent).absoluteFilePath());
        EXPECT_TRUE(folder->path()
                        .section(QLatin1Char('/'), -1)
                        .startsWith(QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')));
        EXPECT_TRUE(ownerOnly(parent));
        EXPECT_TRUE(ownerOnly(folder->path()));
    }
    // Nothing may have been created through the link before it was refused.
    EXPECT_TRUE(QDir(attacker).isEmpty());
}

TEST(ChatMediaFolderTest, EachFolderIsFreshAndGoesWithItsProcess) {
    QTemporaryDir data;
    const QString parent = data.filePath(QStringLiteral("media"));
    QString first;
    {
        const std::unique_ptr<QTemporaryDir> one = makeChatMediaFolder(parent);
        const std::unique_ptr<QTemporaryDir> two = makeChatMediaFolder(parent);
        ASSERT_TRUE(one && two);
        EXPECT_NE(one->path(), two->path()) << "no name is guessable in advance";
        first = one->path();
        // With a file inside, the folder only disappears if its contents are removed along with
        // it.
        writeFile(first + QStringLiteral("/dec_voice.m4a"), "plain");
    }
    EXPECT_FALSE(QFileInfo::exists(first)) << "decrypted files leave with the folder";
}

TEST(ChatMediaFolderTest, TheSweepRemovesWhatEndedProcessesLeft) {
    QTemporaryDir data;
    const QString parent = data.filePath(QStringLiteral("media"));
    ASSERT_TRUE(private_files::ensureFolder(parent));
    const QString outside = data.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkdir(outside));
    writeFile(outside + QStringLiteral("/keep.txt"), "keep");
    // Made by hand with this process's id and not passed to the sweep as the folder to keep, so
    // only the running id in its name can save it.
    const QString running = parent + QStringLiteral("/%1-aaaaaa").arg(QCoreApplication::applicationPid());
    // Far above any process id the system hands out.
    const QString ended = parent + QStringLiteral("/2147483000-bbbbbb");
    // A name with no process id in front counts as a leftover too.
    const QString odd = parent + QStringLiteral("/leftover");
    // The name carries an ended id, so the sweep has to deal with this entry although it is a link
    // to a folder outside the parent.
    const QString link = parent + QStringLiteral("/2147483001-link");
    for (const QString &folder : {running, ended, odd})
        ASSERT_TRUE(QDir().mkdir(folder));
    writeFile(ended + QStringLiteral("/dec_voice.m4a"), "plain");
    ASSERT_TRUE(QFile::link(outside, link));
    const std::unique_ptr<QTemporaryDir> mine = makeChatMediaFolder(parent);
    ASSERT_TRUE(mine);

    sweepStaleChatMediaFolders(parent, mine->path());

    EXPECT_TRUE(QFileInfo::exists(running)) << "a running process keeps its folder";
    EXPECT_TRUE(QFileInfo::exists(mine->path()));
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_FALSE(QFileInfo::exists(odd));
    // isSymLink looks at the link itself. exists() would follow it to the outside folder, which
    // must still be there.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt"))) << "a link is removed, not followed";
}

} // namespace
} // namespace cv::ui
