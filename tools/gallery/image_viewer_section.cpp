// The full-screen image viewer over a chat: loading, shown, zoomed and broken.

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>

#include "gallery.h"
#include "ui/chatkit/widgets/full_screen_image_viewer.h"
#include "ui/runtime/fonts.h"
#include "util/deferred.h"

using namespace cv;
using namespace cv::ui;

namespace {

// A loader whose image never arrives: the viewer keeps its spinner.
class PendingMedia : public ChatMedia {
public:
    // Both loading methods wait on this one member, so the object has to live as long as any load
    // that is suspended on it.
    Deferred<void> never;
    QCoro::Task<std::optional<QByteArray>> fetch(QString, ChatMediaKind) override {
        co_await never;
        // Not reached while the wait lasts, but a coroutine with a result must not run off its end
        // without returning one.
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QImage>> loadImage(QString) override {
        co_await never;
        co_return std::nullopt;
    }
    // No cached picture, so the viewer has to take the asynchronous path and show its loading
    // state.
    std::optional<QImage> cachedImage(const QString &) const override { return std::nullopt; }
    void cacheFileKey(const QString &, const QString &) override {}
    bool hasFileKey(const QString &) const override { return false; }
    std::optional<QByteArray> decryptFileBytes(const QByteArray &, const QString &) override { return std::nullopt; }
};

// A chat as the viewer would grab it: bubbles on both sides.
QImage chatBehind() {
    QImage image(cv::gallery::kScreenSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xFF0B1020));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(ui::Fonts::text(15));
    for (int i = 0; i < 9; ++i) {
        const bool mine = i % 2 == 1;
        // Rows are 74 apart and 56 high, leaving gaps of 18; the ninth starts at 632 and ends at
        // 688, inside the 720 high screen. Both columns keep 80 from their side, as 760 plus 440
        // is 1200 of 1280.
        const QRectF box(mine ? 760 : 80, 40 + i * 74, 440, 56);
        QPainterPath path;
        path.addRoundedRect(box, 18, 18);
        painter.fillPath(path, mine ? QColor(0xFF7C4DFF) : QColor(0xFF1F2937));
        painter.setPen(Qt::white);
        painter.drawText(box.adjusted(16, 0, -16, 0), Qt::AlignVCenter, QStringLiteral("message number %1").arg(i + 1));
    }
    return image;
}

// Returns encoded PNG bytes and not an image, so that the viewer does its own decoding on the way
// to the picture.
QByteArray samplePhoto() {
    QImage image(QSize(900, 1200), QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(0xFF1E3A8A));
    sky.setColorAt(0.55, QColor(0xFFF472B6));
    sky.setColorAt(1, QColor(0xFFFDE68A));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0xFFFFF7D6));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(600, 700), 120, 120);
    painter.fillRect(QRectF(0, 880, 900, 320), QColor(0xFF0F172A));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Decoding runs off the UI thread: wait for it before shooting.
FullScreenImageViewer *settled(FullScreenImageViewer *viewer) {
    QElapsedTimer waited;
    waited.start();
    // Waits for the state to leave loading, whether decoding worked or failed, so the broken
    // picture settles too. A viewer on the pending media would use up the full ten seconds, which
    // is why it is not passed through here.
    while (viewer->state() == FullScreenImageViewer::State::loading && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return viewer;
}

} // namespace

namespace cv::gallery {

CV_GALLERY_SECTION(image_viewer) {
    const QImage behind = chatBehind();
    // Static, so the media stays alive after the section ends, when a load may still be suspended
    // on its member.
    static auto pending = std::make_shared<PendingMedia>();
    shootScreen(new FullScreenImageViewer(QStringLiteral("https://media.example/photo"), pending, behind),
                QStringLiteral("chat_image_viewer_loading"));
    shootScreen(settled(new FullScreenImageViewer(samplePhoto(), behind)), QStringLiteral("chat_image_viewer_shown"));
    {
        auto *viewer = settled(new FullScreenImageViewer(samplePhoto(), behind));
        // The size is set before zooming because the zoom is centred on a point in the viewer:
        // 640, 360 is the middle of a 1280 by 720 screen.
        viewer->resize(kScreenSize);
        viewer->zoomBy(2.5, QPointF(640, 360));
        viewer->panBy({-200, 300});
        shootScreen(viewer, QStringLiteral("chat_image_viewer_zoomed"));
    }
    // Bytes that are no known image format make the decoding fail, which leads to the viewer's
    // error look.
    shootScreen(settled(new FullScreenImageViewer(QByteArray("not an image"), behind)),
                QStringLiteral("chat_image_viewer_broken"));
}

} // namespace cv::gallery
