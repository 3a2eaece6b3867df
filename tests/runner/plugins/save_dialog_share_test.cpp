/*
 * Drives SaveDialogShare both through its dialog and through its static helpers. The dialog tests
 * start a share as a coroutine, look for the file dialog among the top-level widgets, act on it as
 * a user would and then wait until the result is filled in. The copy and start folder tests call
 * saveCopy and startFolder directly, with no window. Files live in a temporary folder that goes
 * away with the fixture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>

#include "runner/plugins/save_dialog_share.h"
#include "support/task_runner.h"
#include "util/private_files.h"

namespace cv::runner {
namespace {

// Polls, because the dialog may become visible only after events have run. The result stays null
// if none appears, so callers assert on it before using it.
QFileDialog *openDialog() {
    QFileDialog *found = nullptr;
    test::waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) found = dialog;
        return found != nullptr;
    });
    return found;
}

// Callers drop the returned task and read the outcome through `out`, which is set only once the
// share has ended. The optional and the plugin therefore have to outlive the coroutine.
QCoro::Task<void> share(SaveDialogShare *plugin, QString path, std::optional<platform::ShareResult> *out) {
    *out = co_await plugin->shareFile(std::move(path), QStringLiteral("application/zip"),
                                      QStringLiteral("Corvantis data archive"));
}

QByteArray contents(const QString &path) {
    QFile file(path);
    // An unreadable file gives empty bytes, which then fails the caller's comparison with the
    // expected text.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SaveDialogShareTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = folder.filePath("corvantis-archive-2026-01-02.zip");
        // The file closes at the end of SetUp, which flushes the bytes before a test copies them.
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PK archive");
    }
    QTemporaryDir folder;
    QString source;
};

TEST_F(SaveDialogShareTest, SavesAnOwnerOnlyCopyWhereTheUserChose) {
    QWidget window;
    SaveDialogShare plugin(&window);
    std::optional<platform::ShareResult> result;
    share(&plugin, source, &result);
    QFileDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->windowTitle(), "Corvantis data archive");
    const QString target = folder.filePath("saved.zip");
    // The choice is signalled by hand before the dialog closes. close() ends a QDialog as
    // rejected, so the selection made earlier has to decide the result, which must be `shared` and
    // not `dismissed`.
    emit dialog->fileSelected(target);
    dialog->close();
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, platform::ShareResult::shared);
    EXPECT_EQ(contents(target), "PK archive");
    // Only the group and other bits are compared, since the owner's own bits may differ.
    EXPECT_EQ(QFile::permissions(target) & private_files::kGroupAndOthers, QFileDevice::Permissions());
}

TEST_F(SaveDialogShareTest, ACancelledDialogSavesNothing) {
    QWidget window;
    SaveDialogShare plugin(&window);
    std::optional<platform::ShareResult> result;
    share(&plugin, source, &result);
    QFileDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, platform::ShareResult::dismissed);
}

// A replaced name is written anew: a link there is removed, never followed,
// and an old file's wide permissions do not carry over.
TEST_F(SaveDialogShareTest, AReplacedNameIsCreatedAnewNeverThroughALink) {
    // The link below points here. Writing through it would change this text, which the last check
    // of the test would notice.
    const QString victim = folder.filePath("victim.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QString link = folder.filePath("link.zip");
    ASSERT_TRUE(QFile::link(victim, link));
    const QString old = folder.filePath("old.zip");
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
        // Widens the old file on purpose: if its permissions survived the replacement, the mask
        // check below would fail.
        file.setPermissions(file.permissions() | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    }
    for (const QString &target : {link, old}) {
        SaveDialogShare::saveCopy(source, target);
        EXPECT_FALSE(QFileInfo(target).isSymLink()) << target.toStdString();
        EXPECT_EQ(contents(target), "PK archive") << target.toStdString();
        EXPECT_EQ(QFile::permissions(target) & private_files::kGroupAndOthers, QFileDevice::Permissions())
            << target.toStdString();
    }
    EXPECT_EQ(contents(victim), "keep me");
}

TEST_F(SaveDialogShareTest, AFileThatCannotBeSavedRaises) {
    // Two separate failures: first a target folder that does not exist, then a source file that
    // does not exist.
    EXPECT_THROW(SaveDialogShare::saveCopy(source, folder.filePath("missing/folder/x.zip")), std::runtime_error);
    EXPECT_THROW(SaveDialogShare::saveCopy(folder.filePath("nothing.zip"), folder.filePath("y.zip")),
                 std::runtime_error);
}

TEST(SaveDialogShareStart, OpensInDownloadsWhenItExists) {
    QTemporaryDir downloads;
    // The first argument wins only if that folder exists. A missing folder and an empty path both
    // fall back to the second argument.
    EXPECT_EQ(SaveDialogShare::startFolder(downloads.path(), "/home/x"), downloads.path());
    EXPECT_EQ(SaveDialogShare::startFolder(downloads.filePath("gone"), "/home/x"), "/home/x");
    EXPECT_EQ(SaveDialogShare::startFolder(QString(), "/home/x"), "/home/x");
}

} // namespace
} // namespace cv::runner
