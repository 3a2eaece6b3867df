/*
 * Exercises the full-screen image viewer in its two forms, one loading an address through the chat
 * media and one decoding bytes from memory, together with the chat bubble that opens it and the
 * blurred backdrop. Fades run on the fake clock while loads and decoding finish through the event
 * loop, so tests often advance the time and process events before they look. The 800x600 window
 * and the picture sizes are chosen so that the fitted rectangles come out as whole numbers. A
 * viewer left open by one case is closed before the next, because the helpers look only at the top
 * dialog.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QWheelEvent>

#include "chat_fakes.h"
#include "support/fake_time.h"
#include "ui/chatkit/widgets/chat_bubble.h"
#include "ui/chatkit/widgets/full_screen_image_viewer.h"
#include "ui/runtime/modal_host.h"
#include "util/deferred.h"

using namespace cv;
using namespace cv::ui;
using cv::test::FakeMedia;

namespace {

const QString kUrl = QStringLiteral("https://media.example/photo");

// Holds every load until the test lets it through.
class GatedMedia : public FakeMedia {
public:
    // One gate for all loads of this object. Resolving it before a load starts works as well; that
    // load then goes straight through.
    Deferred<void> gate;
    QCoro::Task<std::optional<QImage>> loadImage(QString url) override {
        // The wait comes before the base call, so the address isn't logged or looked up until the
        // gate opens.
        co_await gate;
        co_return co_await FakeMedia::loadImage(std::move(url));
    }
};

// The show coroutine ends when the viewer has gone, so closed tells a finished viewer from one
// that is still fading out.
QCoro::Task<void> openUrl(QWidget *context, std::shared_ptr<ChatMedia> media, bool *closed) {
    co_await showFullScreenImage(context, kUrl, std::move(media));
    *closed = true;
}

QCoro::Task<void> openBytes(QWidget *context, QByteArray bytes, bool *closed) {
    co_await showFullScreenMemoryImage(context, std::move(bytes));
    *closed = true;
}

// Decoding runs off the UI thread.
bool waitUntilSettled(FullScreenImageViewer *viewer) {
    // Measures real time, since the fake clock stands still unless a test moves it. After ten
    // seconds the loop gives up and the function returns false instead of hanging.
    QElapsedTimer waited;
    waited.start();
    while (viewer->state() == FullScreenImageViewer::State::loading && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return viewer->state() != FullScreenImageViewer::State::loading;
}

class ViewerWindow : public ::testing::Test {
protected:
    cv::test::FakeTime time;
    QWidget window;
    ModalHost *modals = new ModalHost(&window);
    std::shared_ptr<GatedMedia> media = std::make_shared<GatedMedia>();
    bool closed = false;

    void SetUp() override {
        window.resize(800, 600);
        modals->setGeometry(window.rect());
        window.show();
        // Only the size matters. Twice as wide as high, the picture fits by its width and leaves
        // strips of 100 pixels above and below.
        media->images.insert(kUrl, QImage(QSize(400, 200), QImage::Format_ARGB32));
    }
    FullScreenImageViewer *viewer() const { return qobject_cast<FullScreenImageViewer *>(modals->topDialog()); }
    // Returns a viewer that has its picture and has finished fading in, so what a test does next
    // meets neither the loading state nor a running fade.
    FullScreenImageViewer *openShown() {
        openUrl(&window, media, &closed);
        media->gate.resolve();
        QCoreApplication::processEvents();
        time.advance(FullScreenImageViewer::kFadeMs + 50);
        return viewer();
    }
};

TEST_F(ViewerWindow, FadesInAndOutOverTwoHundredMilliseconds) {
    // The gate stays shut in this test, so the fades are seen to work while the picture is still
    // loading.
    openUrl(&window, media, &closed);
    FullScreenImageViewer *shown = viewer();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->geometry(), modals->rect()); // the whole window
    EXPECT_EQ(shown->opacity(), 0.0);
    // Halfway through the fade the opacity lies strictly between the ends; the 150 ms that follow
    // bring the total to 250, past the end.
    time.advance(100);
    EXPECT_GT(shown->opacity(), 0.0);
    EXPECT_LT(shown->opacity(), 1.0);
    time.advance(150);
    EXPECT_EQ(shown->opacity(), 1.0);

    // Escape fades out too (the modal host alone would close at once).
    QTest::keyClick(shown, Qt::Key_Escape);
    time.advance(100);
    // Still there while it fades out.
    EXPECT_EQ(modals->openCount(), 1);
    EXPECT_GT(shown->opacity(), 0.0);
    EXPECT_FALSE(closed);
    time.advance(150);
    QCoreApplication::processEvents();
    EXPECT_EQ(modals->openCount(), 0);
    EXPECT_TRUE(closed);
}

TEST_F(ViewerWindow, TapsAndKeysCloseExceptOnTheImage) {
    struct Case {
        const char *name;
        std::function<void(FullScreenImageViewer *)> act;
        bool closes;
    };
    // The fitted image covers (0, 100) to (800, 500), so the tap at (10, 590) falls in the strip
    // below it.
    const Case cases[] = {
        {"tap beside the image",
         [](FullScreenImageViewer *v) { QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(10, v->height() - 10)); },
         true},
        {"close button",
         [](FullScreenImageViewer *v) { QTest::mouseClick(v, Qt::LeftButton, {}, v->closeRect().center()); }, true},
        {"escape", [](FullScreenImageViewer *v) { QTest::keyClick(v, Qt::Key_Escape); }, true},
        {"tap on the image",
         [](FullScreenImageViewer *v) { QTest::mouseClick(v, Qt::LeftButton, {}, v->imageRect().center().toPoint()); },
         false},
        {"drag that starts beside the image",
         [](FullScreenImageViewer *v) {
             QTest::mousePress(v, Qt::LeftButton, {}, QPoint(10, 300));
             QTest::mouseMove(v, QPoint(60, 300));
             QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(60, 300));
         },
         false},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        // The flag is shared by all rounds and gets set whenever a viewer goes, so it has to be
        // cleared first.
        closed = false;
        FullScreenImageViewer *shown = openShown();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->state(), FullScreenImageViewer::State::shown);
        tc.act(shown);
        // Gives a closing viewer time to fade out. The same wait shows that the other cases really
        // stay open and aren't just slow to close.
        time.advance(FullScreenImageViewer::kFadeMs + 50);
        QCoreApplication::processEvents();
        EXPECT_EQ(modals->openCount(), tc.closes ? 0 : 1);
        EXPECT_EQ(closed, tc.closes);
        // Removes the viewer that the cases with closes = false leave behind.
        modals->closeAll();
        QCoreApplication::processEvents();
    }
}

TEST_F(ViewerWindow, UrlFormSpinsThenShowsOrBreaks) {
    openUrl(&window, media, &closed);
    FullScreenImageViewer *shown = viewer();
    ASSERT_NE(shown, nullptr);
    // With the gate shut the viewer is up but has no picture yet, so its image rectangle must be
    // empty.
    EXPECT_EQ(shown->state(), FullScreenImageViewer::State::loading);
    EXPECT_TRUE(shown->imageRect().isEmpty());
    media->gate.resolve();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown->state(), FullScreenImageViewer::State::shown);
    // Fitted: 400x200 in 800x600 fills the width, centred.
    EXPECT_EQ(shown->imageRect(), QRectF(0, 100, 800, 400));
    modals->closeAll();

    struct Case {
        const char *name;
        bool served;
        bool refused;
    };
    for (const Case &tc : {Case{"load fails", false, false}, Case{"address refused", true, true}}) {
        SCOPED_TRACE(tc.name);
        auto other = std::make_shared<FakeMedia>();
        // The refused address does have a picture behind it, so a broken viewer can only come from
        // the refusal.
        if (tc.served) other->images.insert(kUrl, QImage(QSize(10, 10), QImage::Format_ARGB32));
        if (tc.refused) other->refused << kUrl;
        openUrl(&window, other, &closed);
        QCoreApplication::processEvents();
        ASSERT_NE(viewer(), nullptr);
        EXPECT_EQ(viewer()->state(), FullScreenImageViewer::State::broken);
        // Refusal has to come before the request: an address the policy rejects must not reach the
        // loader at all.
        if (tc.refused) EXPECT_TRUE(other->fetched.isEmpty());
        modals->closeAll();
    }
}

TEST_F(ViewerWindow, MemoryFormDecodesBytesAndRefusesGarbage) {
    struct Case {
        const char *name;
        QByteArray bytes;
        FullScreenImageViewer::State state;
    };
    // Starts with a complete PNG and is padded past the cap, so its length, not its content, is
    // the reason to reject it.
    QByteArray oversized = cv::test::pngBytes(QSize(8, 8));
    oversized.append(QByteArray(FullScreenImageViewer::kMaxBytes, '\0'));
    const Case cases[] = {
        {"png bytes", cv::test::pngBytes(QSize(300, 600)), FullScreenImageViewer::State::shown},
        {"garbage", QByteArray("not an image at all"), FullScreenImageViewer::State::broken},
        {"empty", QByteArray(), FullScreenImageViewer::State::broken},
        {"over the size cap", oversized, FullScreenImageViewer::State::broken},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        openBytes(&window, tc.bytes, &closed);
        // The viewer opens before the bytes are decoded, and also for bytes that turn out to be
        // unusable.
        ASSERT_NE(viewer(), nullptr);
        ASSERT_TRUE(waitUntilSettled(viewer()));
        EXPECT_EQ(viewer()->state(), tc.state);
        if (tc.state == FullScreenImageViewer::State::shown)
            EXPECT_EQ(viewer()->imageRect(), QRectF(250, 0, 300, 600)); // fits the height
        modals->closeAll();
    }
}

TEST_F(ViewerWindow, ZoomAndPanStayWithinLimits) {
    FullScreenImageViewer *shown = openShown();
    ASSERT_NE(shown, nullptr);
    const QPointF centre(400, 300);
    // Unzoomed, the image cannot be dragged away.
    shown->panBy({200, 200});
    // At zoom 1 the image is 800x400 and nowhere larger than the window, so there is no room to
    // pan.
    EXPECT_EQ(shown->pan(), QPointF(0, 0));

    // The factor multiplies the current zoom and the result is held within the limits, so 100
    // stops at the maximum and 0.0001 at the minimum.
    shown->zoomBy(100, centre);
    EXPECT_EQ(shown->zoom(), FullScreenImageViewer::kMaxZoom);
    shown->zoomBy(0.0001, centre);
    EXPECT_EQ(shown->zoom(), FullScreenImageViewer::kMinZoom);

    shown->zoomBy(2, centre); // 1600x800: overhangs 400 sideways and 100 up and down
    shown->panBy({10'000, -10'000});
    EXPECT_EQ(shown->pan(), QPointF(400, -100));
    // Centred, the zoomed image spans -400 to 1200 across and -100 to 700 down. Panning by (400,
    // -100) brings its left edge to 0 and its bottom edge to 600, so no gap opens at the window's
    // border.
    const QRectF placed = shown->imageRect();
    EXPECT_EQ(placed.left(), 0);
    EXPECT_EQ(placed.bottom(), 600);

    // Zooming back out pulls the image back in.
    shown->zoomBy(0.5, {0, 0});
    // Back at zoom 1 there is no overhang left, so the pan returns to zero even though the zoom
    // was anchored at a corner.
    EXPECT_EQ(shown->pan(), QPointF(0, 0));

    // The wheel zooms; a drag on the zoomed image pans and keeps it open.
    QWheelEvent wheel(centre, shown->mapToGlobal(centre), {}, QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Qt counts 120 per ordinary wheel notch, so 240 is two notches, and a positive value zooms
    // in.
    QCoreApplication::sendEvent(shown, &wheel);
    EXPECT_GT(shown->zoom(), 1.0);
    const QPoint from = centre.toPoint();
    QTest::mousePress(shown, Qt::LeftButton, {}, from);
    QTest::mouseMove(shown, from + QPoint(30, 0));
    QTest::mouseRelease(shown, Qt::LeftButton, {}, from + QPoint(30, 0));
    EXPECT_GT(shown->pan().x(), 0);
    // A drag wrongly taken for a tap would have started the closing fade; after this wait the
    // viewer would be gone.
    time.advance(FullScreenImageViewer::kFadeMs + 50);
    EXPECT_EQ(modals->openCount(), 1);

    QTest::keyClick(shown, Qt::Key_0);
    EXPECT_EQ(shown->zoom(), 1.0);
    QTest::keyClick(shown, Qt::Key_Plus);
    EXPECT_GT(shown->zoom(), 1.0);
}

TEST_F(ViewerWindow, BubbleWithoutHookOpensTheMatchingViewer) {
    struct Case {
        const char *name;
        bool encrypted;
    };
    for (const Case &tc : {Case{"plain image by URL", false}, Case{"decrypted again", true}}) {
        SCOPED_TRACE(tc.name);
        auto plain = std::make_shared<FakeMedia>();
        plain->images.insert(kUrl, QImage(QSize(400, 200), QImage::Format_ARGB32));
        // The key "K" is the prefix that the fake strips, so the encrypted case gets the PNG
        // behind it. The plain case takes its picture from images instead.
        plain->files.insert(kUrl, "K" + cv::test::pngBytes(QSize(40, 20)));
        ChatMessage m;
        m.id = QStringLiteral("7");
        m.content = kUrl;
        m.messageType = QStringLiteral("IMAGE");
        m.encrypted = tc.encrypted;
        if (tc.encrypted) m.fileKey = QStringLiteral("K");
        ChatBubbleServices services;
        services.media = plain;
        auto *bubble = new ChatBubble(BubbleStyle::roulette(), services, {}, &window);
        bubble->setInput({.message = m, .mine = false, .accent = Qt::cyan});
        ASSERT_NE(bubble->imageBody(), nullptr);
        // An encrypted picture decodes on the background worker.
        ASSERT_TRUE(
            QTest::qWaitFor([bubble] { return bubble->imageBody()->look() != ImageMessageBubble::Look::loading; }));
        ASSERT_EQ(bubble->imageBody()->look(), ImageMessageBubble::Look::image);
        // Forgets what the bubble itself loaded, so the list read below holds only the viewer's
        // requests.
        plain->fetched.clear();
        bubble->imageBody()->tap();
        ASSERT_NE(viewer(), nullptr);
        ASSERT_TRUE(waitUntilSettled(viewer()));
        EXPECT_EQ(viewer()->state(), FullScreenImageViewer::State::shown);
        // The plain form goes through the loader; the encrypted one is fetched and decrypted
        // again, since its bubble keeps only the small picture it shows.
        EXPECT_EQ(plain->fetched, QStringList{kUrl});
        modals->closeAll();
        delete bubble;
    }

    // A set hook still wins.
    int hooked = 0;
    ChatBubbleServices services;
    services.media = media;
    // Opened before the bubble asks for its picture, so turning the event loop once is enough to
    // have an image to tap.
    media->gate.resolve();
    ChatBubble bubble(BubbleStyle::roulette(), services, {.onOpenImage = [&hooked](const QImage &) { ++hooked; }},
                      &window);
    ChatMessage m;
    m.content = kUrl;
    m.messageType = QStringLiteral("IMAGE");
    bubble.setInput({.message = m, .accent = Qt::cyan});
    QCoreApplication::processEvents();
    bubble.imageBody()->tap();
    EXPECT_EQ(hooked, 1);
    // The hook replaces the viewer rather than running beside it.
    EXPECT_EQ(modals->openCount(), 0);
}

TEST(BlurredBackdropTest, SpreadsASharpEdgeAndStaysSmall) {
    // Black on the left and white on the right, with one sharp edge at x = 400.
    QImage shot(800, 400, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::black);
    for (int y = 0; y < 400; ++y)
        for (int x = 400; x < 800; ++x)
            shot.setPixel(x, y, qRgb(255, 255, 255));
    const QImage blurred = blurredBackdrop(shot, 20);
    // The result is an eighth of the size each way, 800x400 becoming 100x50, which moves the edge
    // to x = 50.
    EXPECT_EQ(blurred.size(), QSize(100, 50));
    // Close to the edge the two sides mix; far from it they keep their colour.
    EXPECT_GT(qRed(blurred.pixel(48, 25)), 40);
    // Columns 48 and 52 lie about two pixels to either side of the edge: the black side has to
    // lighten and the white side to darken.
    EXPECT_LT(qRed(blurred.pixel(52, 25)), 215);
    // Columns 5 and 95 are some 45 pixels from the edge, out of the blur's reach, so they must
    // stay pure black and pure white. That also shows that nothing bleeds in from the image's
    // borders.
    EXPECT_EQ(qRed(blurred.pixel(5, 25)), 0);
    EXPECT_EQ(qRed(blurred.pixel(95, 25)), 255);
    // A null image, such as a failed grab, gives a null result.
    EXPECT_TRUE(blurredBackdrop(QImage(), 20).isNull());
}

} // namespace
