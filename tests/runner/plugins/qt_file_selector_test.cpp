#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QTemporaryDir>

#include "runner/plugins/qt_file_selector.h"
#include "support/task_runner.h"
#include "util/async.h"

namespace cv::runner {
namespace {

QFileDialog *openDialog() {
    QFileDialog *found = nullptr;
    test::waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) found = dialog;
        return found != nullptr;
    });
    return found;
}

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
    pick(&selector, false, &chosen);
    QFileDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QtFileSelector::kImageFilter});
    EXPECT_FALSE(chosen.has_value()) << "the event loop runs while the picker is open";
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
    ASSERT_TRUE(test::waitUntil([&] { return chosen.has_value(); }));
    EXPECT_TRUE(chosen->isEmpty());
}

} // namespace
} // namespace cv::runner
