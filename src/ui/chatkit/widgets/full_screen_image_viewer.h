#pragma once
// The full-screen viewer of an image message: the chat behind blurred and
// darkened, the image centred and fitted, zoomable (wheel, +, -, 0) and
// pannable (drag). It shows either a plain image from its URL through the
// shared loader or the decrypted bytes of an encrypted one. A tap on the
// image does nothing; a tap elsewhere, the close button or Escape closes it.
// It fades in over 200 ms and fades out before it leaves the modal host.

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QWidget>
#include <memory>

#include "ui/chatkit/widgets/chat_media.h"
#include "ui/runtime/animation_controller.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

class FullScreenImageViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kFadeMs = 200;
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 5.0;
    // Decrypted bytes above this are not decoded (the media size cap).
    static constexpr qsizetype kMaxBytes = 20 * 1024 * 1024;
    static constexpr int kMaxDecodeMegabytes = 256;
    static constexpr int kCloseSize = 36;
    static constexpr int kCloseRight = 16;
    static constexpr int kCloseTop = 44;

    enum class State { loading, shown, broken };

    // A plain image through the shared loader.
    FullScreenImageViewer(QString url, std::shared_ptr<ChatMedia> media, QImage backdrop, QWidget *parent = nullptr);
    // Decrypted image bytes, decoded off the UI thread.
    FullScreenImageViewer(QByteArray bytes, QImage backdrop, QWidget *parent = nullptr);
    // An encrypted image message: downloaded and decrypted again (its bubble
    // keeps only the small picture it shows), decoded off the UI thread.
    struct Encrypted {
        QString url;
    };
    FullScreenImageViewer(Encrypted image, std::shared_ptr<ChatMedia> media, QImage backdrop,
                          QWidget *parent = nullptr);
    ~FullScreenImageViewer() override;

    State state() const { return _state; }
    double opacity() const { return _fade.value(); }
    bool isClosing() const { return _closing; }
    double zoom() const { return _zoom; }
    QPointF pan() const { return _pan; }
    // Where the image is painted (empty while nothing is shown).
    QRectF imageRect() const;
    QRect closeRect() const;

    // Zooms by `factor` about `anchor` (widget coordinates), within the limits.
    void zoomBy(double factor, QPointF anchor);
    void resetZoom();
    // Moves the zoomed image; it never leaves a gap at an edge that it covers.
    void panBy(QPointF delta);
    // Fades out, then leaves the modal host (or hides without one).
    void closeViewer();

    QSize sizeHint() const override { return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}; }

signals:
    void stateChanged();
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FullScreenImageViewer(QImage backdrop, QWidget *parent);
    QCoro::Task<void> _loadUrl(QString url, std::shared_ptr<ChatMedia> media);
    QCoro::Task<void> _decode(QByteArray bytes);
    QCoro::Task<void> _loadEncrypted(QString url, std::shared_ptr<ChatMedia> media);
    void _show(const QImage &image);
    QRectF _fittedRect() const;
    void _clampPan();
    void _finish();

    QImage _backdropSmall;
    QPixmap _backdrop;
    QImage _image;
    State _state = State::loading;
    double _zoom = 1.0;
    QPointF _pan;
    bool _closing = false;
    bool _finished = false;
    // A press is a tap until it moves further than a few pixels.
    std::optional<QPointF> _pressAt;
    QPointF _lastDrag;
    bool _dragging = false;
    AnimationController _fade{kFadeMs, this};
    AnimationController _spin{1000, this};
    LifetimeGuard _lifetime;
};

// The backdrop: `shot` blurred (Gaussian sigma in pixels of `shot`) by
// scaling it down, box-blurring the small copy and scaling it up when painted.
QImage blurredBackdrop(const QImage &shot, double sigma);

// Open the viewer in the modal host of `context`'s window; they complete when it closes.
QCoro::Task<void> showFullScreenImage(QWidget *context, QString url, std::shared_ptr<ChatMedia> media);
QCoro::Task<void> showFullScreenMemoryImage(QWidget *context, QByteArray bytes);
QCoro::Task<void> showFullScreenEncryptedImage(QWidget *context, QString url, std::shared_ptr<ChatMedia> media);

} // namespace cv::ui
