/*
 * Drives the image picker as a person would and checks what the selector gives back. Each pick
 * starts a coroutine that waits for the dialog, while the test finds that dialog among the
 * top-level widgets, chooses, cancels or presses Escape, and then waits for the answer. An unset
 * answer means that the picker is still open; an empty list means that it was cancelled.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "runner/plugins/qt_file_selector.h"
#include "support/task_runner.h"
#include "util/async.h"

namespace cv::runner {
namespace {

// Waits until a visible file dialog appears. Hidden ones are passed over, since a closed dialog
// may still await deletion. Gives null if none appears in time.
QFileDialog *openDialog() {
    QFileDialog *found = nullptr;
    test::waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) found = dialog;
        return found != nullptr;
    });
    return found;
}

// Takes pointers because the coroutine goes on after the call returns; what they point at must
// live until the answer is written.
QCoro::Task<void> pick(QtFileSelector *selector, bool multiple, std::optional<QStringList> *out) {
    *out = co_await selector->pickImages(multiple);
}

TEST(QtFileSelector, AsksForImagesWithoutBlockingAndGivesWhatWasChosen) {
    QTemporaryDir folder;
    const QString photo = folder.filePath("photo.png");
    QImage(4, 4, QImage::Format_RGB32).save(photo);
    QWidget window;
    QtFileSelector selector(&window);

    std::optional<QStringList> chosen;
    // The task is not awaited: it runs at once up to its first wait, and the event loop carries it
    // on later.
    pick(&selector, false, &chosen);
    QFileDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QtFileSelector::kImageFilter});
    EXPECT_EQ(dialog->directory().absolutePath(),
              QDir(QtFileSelector::startFolder(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                               QDir::homePath()))
                  .absolutePath());
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        EXPECT_TRUE(name->text().isEmpty()) << "no folder name typed as a file name";
    EXPECT_FALSE(chosen.has_value()) << "the event loop runs while the picker is open";
    // Stands in for a person's choice. It must come before close, which on its own counts as
    // cancelling.
    emit dialog->filesSelected({photo});
    dialog->close();
    ASSERT_TRUE(test::waitUntil([&] { return chosen.has_value(); }));
    EXPECT_EQ(*chosen, QStringList{photo});
}

TEST(QtFileSelector, ACancelledPickerGivesNothing) {
    QWidget window;
    QtFileSelector selector(&window);
    std::optional<QStringList> chosen;
    pick(&selector, true, &chosen);
    QFileDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->reject();
    // The answer arrives through the event loop, not within reject.
    ASSERT_TRUE(test::waitUntil([&] { return chosen.has_value(); }));
    EXPECT_TRUE(chosen->isEmpty());
}

// Escape closes the picker as a person does; the picker must open again
// each time, not only the first few.
TEST(QtFileSelector, OpensAgainAfterEveryEscape) {
    QWidget window;
    window.show();
    QtFileSelector selector(&window);
    for (int round = 0; round < 4; ++round) {
        std::optional<QStringList> chosen;
        pick(&selector, true, &chosen);
        QFileDialog *dialog = openDialog();
        ASSERT_TRUE(dialog) << round;
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return chosen.has_value(); })) << round;
        EXPECT_TRUE(chosen->isEmpty()) << round;
        // Looks for hidden dialogs too, so it passes only once the old one is destroyed, not
        // merely closed. Dialogs that pile up would fail here.
        ASSERT_TRUE(test::waitUntil([] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (qobject_cast<QFileDialog *>(widget)) return false;
            return true;
        })) << "the closed picker is gone, round "
            << round;
    }
}

// The folder is chosen by a function of two paths, so it is tested without touching the real home
// folder.
TEST(QtFileSelector, StartsInThePicturesFolderWhenItExistsElseAtHome) {
    QTemporaryDir home;
    const QString pictures = home.filePath("Pictures");
    const QString file = home.filePath("notes.txt");
    // An existing path that is not a folder, for the third case: checking only that the path
    // exists would wrongly accept it.
    QFile(file).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir(home.path()).mkdir("Pictures"));
    const struct {
        QString pictures;
        QString expected;
    } cases[] = {
        {pictures, pictures},
        {home.filePath("Bilder"), home.path()}, // named but never made
        {file, home.path()},                    // not a folder
        {QString(), home.path()},               // no pictures location at all
    };
    for (const auto &c : cases)
        EXPECT_EQ(QtFileSelector::startFolder(c.pictures, home.path()), c.expected) << c.pictures.toStdString();
}

} // namespace
} // namespace cv::runner
