/*
 * Drives the image preview sheet with synthetic mouse and key events inside a shown window, and
 * checks what reaches the send callback and how the sheet ends. The fixture writes a real PNG,
 * opens the sheet through a coroutine nobody awaits, and reads the result from `closed`, `failure`
 * and `calls`. A send stays pending until the test resolves or rejects `outcome`, which lets the
 * sheet be examined while it is still sending. A changed `path` or a fresh `outcome` must be in
 * place before the sheet is opened.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include "support/fake_time.h"
#include "ui/chatkit/widgets/image_preview_sheet.h"
#include "ui/runtime/modal_host.h"
#include "util/deferred.h"

using namespace cv;
using namespace cv::ui;

namespace {

struct SendCall {
    QString path;
    bool oneTime;
    std::optional<QString> caption;
};

// The call is recorded before the first suspension, so a test can inspect `calls` as soon as the
// click returns. The arguments are taken by value and live in the coroutine frame, but the list
// behind `calls` must outlive the pending send.
QCoro::Task<void> recordSend(QList<SendCall> *calls, Deferred<void> outcome, QString path, bool oneTime,
                             std::optional<QString> caption) {
    calls->append({path, oneTime, caption});
    co_await outcome;
}

// `closed` is set after a normal end and after an exception alike; only `failure` tells the two
// apart. The pointers are written after the sheet ends, so their targets must live that long.
QCoro::Task<void> openPreview(QWidget *context, QString path, ImageSendAction send, bool *closed, QString *failure) {
    try {
        co_await showImagePreviewSheet(context, Qt::cyan, path, std::move(send));
    } catch (const std::exception &error) {
        *failure = QString::fromUtf8(error.what());
    }
    *closed = true;
}

// The file is read off the UI thread.
bool waitUntilLoaded(ImagePreviewSheet *sheet) {
    // Events are pumped instead of sleeping, so that work posted back to this thread can run. The
    // ten-second limit is real time and does not depend on the fixture's fake clock.
    QElapsedTimer waited;
    waited.start();
    while (!sheet->isImageLoaded() && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return sheet->isImageLoaded();
}

class PreviewWindow : public ::testing::Test {
protected:
    // Members are built in order of declaration, so the fake clock exists before the window and
    // its widgets and is destroyed after them.
    cv::test::FakeTime time;
    QTemporaryDir dir;
    QString path;
    QWidget window;
    // Owned by `window` as its child, so it is never deleted here; `window` has to be declared
    // above it.
    ModalHost *modals = new ModalHost(&window);
    QList<SendCall> calls;
    // Copies share one state: `recordSend` waits on its own copy, yet settling this member resumes
    // it.
    Deferred<void> outcome;
    bool closed = false;
    QString failure;

    void SetUp() override {
        path = dir.filePath(QStringLiteral("picked.png"));
        // The width is the limiting side: 520 / 1000 = 0.52 gives 520 × 260. Centred in 1280 ×
        // 720, that puts the left edge at (1280 − 520) / 2 = 380 and the top at (720 − 260) / 2 =
        // 230.
        QImage image(1000, 500, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(path);
        window.resize(1280, 720);
        // The host is sized by hand; the expected image rectangle and the fixed tap positions
        // depend on it.
        modals->setGeometry(window.rect());
        window.show();
    }
    // The coroutine runs until it first has to wait, so the sheet is already the top dialog when
    // this returns. The result is null if the top dialog is of another type or there is none.
    ImagePreviewSheet *open() {
        openPreview(
            &window, path,
            [this](QString p, bool oneTime, std::optional<QString> caption) {
                // `outcome` is copied when the send starts, so replacing the member later does not
                // affect a send already under way.
                return recordSend(&calls, outcome, std::move(p), oneTime, std::move(caption));
            },
            &closed, &failure);
        return qobject_cast<ImagePreviewSheet *>(modals->topDialog());
    }
};

} // namespace

TEST_F(PreviewWindow, ShowsTheImageFittedInItsBoxAndClosesWithoutSending) {
    enum class Close { button, tapOutside, escape };
    for (Close how : {Close::button, Close::tapOutside, Close::escape}) {
        SCOPED_TRACE(static_cast<int>(how));
        closed = false;
        ImagePreviewSheet *sheet = open();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(waitUntilLoaded(sheet));
        EXPECT_TRUE(sheet->hasImage());
        // 1000 × 500 fitted into 520 × 560, centred.
        EXPECT_EQ(sheet->imageRect(), QRectF(380, 230, 520, 260));
        switch (how) {
        case Close::button:
            QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->closeRect().center());
            break;
        case Close::tapOutside:
            // This point is the window's centre and lies inside the image rectangle (380 to 900 by
            // 230 to 490), so the case shows that a click on the picture itself closes the sheet.
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(640, 360));
            break;
        case Close::escape:
            QTest::keyClick(sheet, Qt::Key_Escape);
            break;
        }
        // No events are processed between the input and these checks, so closing has to complete
        // within the input handler.
        EXPECT_TRUE(closed);
        EXPECT_EQ(modals->openCount(), 0);
        EXPECT_TRUE(calls.isEmpty());
    }
}

TEST_F(PreviewWindow, AFocusedCaptionTakesTheFirstTapAndEscape) {
    // A widget reports focus only while its window is active, so without this wait the focus
    // checks would mean nothing.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ImagePreviewSheet *sheet = open();
    sheet->captionField()->setFocus();
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(640, 360));
    EXPECT_EQ(modals->openCount(), 1);
    EXPECT_FALSE(sheet->captionField()->hasFocus());
    sheet->captionField()->setFocus();
    // Escape has to take the focus away as well as leave the sheet open: the tap that follows
    // closes the sheet, which a tap on a focused caption does not do.
    QTest::keyClick(sheet->captionField(), Qt::Key_Escape);
    EXPECT_EQ(modals->openCount(), 1);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(640, 360));
    EXPECT_EQ(modals->openCount(), 0);
}

TEST_F(PreviewWindow, SendHandsOverFileOneTimeAndCaption) {
    struct Case {
        const char *name;
        QString caption;
        int toggles;
        bool byEnter;
        std::optional<QString> expectCaption;
        bool expectOneTime;
    };
    // One-time follows the parity of the toggles, so two clicks cancel out. The caption is
    // trimmed, and one made of spaces arrives as no caption, not as an empty string.
    const Case cases[] = {
        {"plain", QString(), 0, false, std::nullopt, false},
        {"spaces only", QStringLiteral("    "), 1, false, std::nullopt, true},
        {"trimmed caption by Enter", QStringLiteral("  sunset  "), 0, true, QStringLiteral("sunset"), false},
        {"toggled twice", QStringLiteral("x"), 2, false, QStringLiteral("x"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        closed = false;
        // The previous case resolved the old one, which could no longer hold the next send open.
        outcome = Deferred<void>();
        ImagePreviewSheet *sheet = open();
        sheet->captionField()->setPlainText(c.caption);
        EXPECT_EQ(sheet->hasCaption(), !c.caption.trimmed().isEmpty());
        for (int i = 0; i < c.toggles; ++i)
            QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->toggleRect().center());
        // Lets the badge's transition run out, so that its value can be compared with exactly 1.0
        // or 0.0.
        time.advance(300);
        EXPECT_EQ(sheet->badgeShown(), c.expectOneTime ? 1.0 : 0.0);
        if (c.byEnter) {
            sheet->captionField()->setFocus();
            QTest::keyClick(sheet->captionField(), Qt::Key_Return);
        } else {
            QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->sendRect().center());
        }
        // A second tap while sending is ignored, and the sheet waits for the send.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->sendRect().center());
        // Closing is refused too while the send is pending; otherwise the open count below would
        // be 0.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->closeRect().center());
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].path, path);
        EXPECT_EQ(calls[0].oneTime, c.expectOneTime);
        EXPECT_EQ(calls[0].caption, c.expectCaption);
        EXPECT_TRUE(sheet->isSending());
        EXPECT_EQ(modals->openCount(), 1);
        outcome.resolve();
        EXPECT_TRUE(closed);
        EXPECT_EQ(modals->openCount(), 0);
    }
}

TEST_F(PreviewWindow, ShiftEnterStartsANewLine) {
    ImagePreviewSheet *sheet = open();
    sheet->captionField()->setFocus();
    QTest::keyClicks(sheet->captionField(), QStringLiteral("a"));
    QTest::keyClick(sheet->captionField(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(sheet->captionField(), QStringLiteral("b"));
    EXPECT_EQ(sheet->captionField()->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_TRUE(calls.isEmpty());
    // Nothing was sent, so the sheet is still open and has to be closed before the fixture goes
    // away.
    modals->closeAll();
}

TEST_F(PreviewWindow, AFailedSendClosesTheSheetAndReachesTheCaller) {
    ImagePreviewSheet *sheet = open();
    sheet->send();
    // The exception passes from the send through the sheet's coroutine to the catch in
    // `openPreview`, which stores its text.
    outcome.reject(std::make_exception_ptr(std::runtime_error("upload refused")));
    EXPECT_TRUE(closed);
    EXPECT_EQ(failure, QStringLiteral("upload refused"));
    EXPECT_EQ(modals->openCount(), 0);
}

TEST_F(PreviewWindow, AnUnreadableFileShowsNoImageButCanStillBeClosed) {
    path = dir.filePath(QStringLiteral("not-an-image.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("garbage");
    // Closing flushes the bytes, so the sheet finds the full content on disk.
    file.close();
    ImagePreviewSheet *sheet = open();
    // Loaded means only that reading has ended, even without a usable picture; `hasImage` tells
    // whether there is one.
    ASSERT_TRUE(waitUntilLoaded(sheet));
    EXPECT_FALSE(sheet->hasImage());
    EXPECT_TRUE(sheet->imageRect().isEmpty());
    QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->closeRect().center());
    EXPECT_TRUE(closed);
}
