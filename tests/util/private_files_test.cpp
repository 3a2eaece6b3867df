#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "util/private_files.h"

namespace cv {
namespace {

class PrivateFilesTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return QDir(_dir.path()).filePath(name); }
    static bool ownerOnly(const QString &path) {
        return (QFileInfo(path).permissions() & private_files::kGroupAndOthers) == 0;
    }
    QTemporaryDir _dir;
};

TEST_F(PrivateFilesTest, EveryCreatedFolderIsOwnerOnly) {
    ASSERT_TRUE(private_files::ensureFolder(path("a/b/c")));
    for (const char *folder : {"a", "a/b", "a/b/c"}) {
        EXPECT_TRUE(QFileInfo(path(folder)).isDir()) << folder;
        EXPECT_TRUE(ownerOnly(path(folder))) << folder;
    }
}

TEST_F(PrivateFilesTest, AnExistingFolderIsNarrowedOnlyItself) {
    ASSERT_TRUE(QDir().mkpath(path("open/inner")));
    const auto wide = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                      QFile::ReadOther | QFile::ExeOther;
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
    EXPECT_FALSE(private_files::ensureFolder(path("blocker")));
    EXPECT_FALSE(private_files::ensureFolder(path("blocker/below")));
}

TEST_F(PrivateFilesTest, DamagedCopyNamesSkipEveryTakenName) {
    struct Case {
        QSet<QString> taken;
        QString expected;
    };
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
    EXPECT_EQ(private_files::moveAside(path("missing")), std::nullopt);
}

} // namespace
} // namespace cv
