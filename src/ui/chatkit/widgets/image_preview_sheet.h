#pragma once
// The full-window preview of a picked image before it is sent: the image on
// black, a close button, a caption pill with the one-time switch, and the
// send button. Sending hands (file, one-time, caption) to the screen's
// action; the sheet closes when that completes or fails, and a failure is
// passed on to whoever opened the sheet.

#include <QImage>
#include <QPlainTextEdit>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/runtime/animated_value.h"
#include "ui/runtime/animation_controller.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

using ImageSendAction =
    std::function<QCoro::Task<void>(QString filePath, bool oneTime, std::optional<QString> caption)>;

class ImagePreviewSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kImageBox{520, 560};
    // Larger pictures are refused rather than decoded (a 100-megapixel file).
    static constexpr int kMaxDecodeMegabytes = 256;

    ImagePreviewSheet(QString filePath, QColor accent, ImageSendAction send, QWidget *parent = nullptr);
    ~ImagePreviewSheet() override;

    bool isOneTime() const { return _oneTime; }
    void toggleOneTime();
    bool isSending() const { return _sending; }
    bool hasCaption() const { return _hasCaption; }
    bool hasImage() const { return !_image.isNull(); }
    // The file has been read (successfully or not).
    bool isImageLoaded() const { return _imageLoaded; }
    QPlainTextEdit *captionField() const { return _caption; }
    // 0 hidden .. 1 shown: the one-time badge's fade and slide.
    double badgeShown() const { return _badge.value(); }

    QRectF imageRect() const;
    QRect closeRect() const;
    QRect sendRect() const;
    QRect toggleRect() const;
    QRect pillRect() const;
    QRectF badgeRect() const;

    // Does nothing while a send runs.
    void send();
    // Closes without sending.
    void closeSheet();
    // What the send action threw (rethrown by showImagePreviewSheet).
    std::exception_ptr failure() const { return _failure; }

    QSize sizeHint() const override { return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}; }

signals:
    // Once the file has been read; false when it holds no readable image.
    void imageLoaded(bool ok);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> _loadImage();
    QCoro::Task<void> _runSend(bool oneTime, std::optional<QString> caption);
    void _place();
    void _finish();
    int _captionLines() const;

    QString _filePath;
    QColor _accent;
    ImageSendAction _sendAction;
    QImage _image;
    bool _oneTime = false;
    bool _sending = false;
    bool _hasCaption = false;
    bool _closed = false;
    bool _imageLoaded = false;
    std::exception_ptr _failure;
    QPlainTextEdit *_caption;
    AnimationController _orbit{8000, this};
    AnimationController _fade{200, this};
    AnimatedValue _badge{220, curves::easeOutCubic(), this};
    AnimatedValue _toggle{180, curves::easeOut(), this};
    LifetimeGuard _lifetime;
};

// Shows the preview over the window of `context` (owned by its page);
// completes when it closes, rethrowing a failure of `send`.
QCoro::Task<void> showImagePreviewSheet(QWidget *context, QColor accent, QString filePath, ImageSendAction send);

} // namespace cv::ui
