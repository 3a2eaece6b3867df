#pragma once
// The body of an image message: a plain image from its URL through the
// shared loader, or an encrypted file downloaded and decrypted in memory and
// decoded off the UI thread within the loader's bounds (only the picture at
// its shown size is kept);
// one-time images hide behind an animated overlay until the receiver opens
// them. Its size follows what it shows, so the host bubble relays out when
// lookChanged() fires.

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/chatkit/widgets/chat_media.h"
#include "ui/chatkit/widgets/time_row.h"
#include "ui/runtime/animation_controller.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

class ImageMessageBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 220;
    static constexpr int kMaxHeight = 260;

    struct Input {
        QString url{};
        bool oneTime = false;
        bool viewed = false;
        bool mine = false;
        QColor accent = Qt::white;
        bool encrypted = false;
        std::optional<QString> fileKey{};
        bool operator==(const Input &) const = default;
    };
    enum class Look { senderOverlay, unopenedOverlay, openedOverlay, loading, image, locked, broken };

    ImageMessageBubble(Input input, ChatBubbleServices services, std::function<void()> onViewed,
                       QWidget *parent = nullptr);
    ~ImageMessageBubble() override;

    // The flags take effect at once; whether the image is encrypted and its
    // download belong to the URL and key the bubble was made with.
    void setInput(const Input &input);
    void setTimeRow(std::optional<TimeRow> row);
    // A tap on a shown image (the screen opens its full-screen viewer).
    void setOnOpen(std::function<void(const QImage &)> onOpen) { _onOpen = std::move(onOpen); }

    Look look() const;
    bool isEncrypted() const { return _encrypted; }
    const QString &url() const { return _input.url; }
    // Runs a tap at the middle (the overlay's "Tap to open", or opening the image).
    void tap();
    QSize sizeHint() const override;

signals:
    void lookChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> _decrypt();
    QCoro::Task<void> _loadPlain();
    void _setImage(const QImage &image);
    double _devicePixelRatio() const;
    void _changed();
    void _paintOverlay(QPainter &painter, Look look);
    void _paintOverlayPicture(QPainter &painter, Look look);
    void _paintBox(QPainter &painter, const QString &glyph);

    Input _input;
    ChatBubbleServices _services;
    std::function<void()> _onViewed;
    std::function<void(const QImage &)> _onOpen;
    std::optional<TimeRow> _timeRow;
    bool _encrypted = false;
    bool _loading = false;
    bool _failed = false;
    bool _revealed = false;
    bool _plainStarted = false;
    QImage _image;
    QPixmap _scaled;
    Look _lastLook = Look::loading;
    // The overlay's label and sub-label, laid out for `_overlayLook`.
    TextBlock _overlayLabel;
    TextBlock _overlaySub;
    std::optional<Look> _overlayLook;
    // The overlay as last painted; it changes with the orbit's value.
    struct OverlayKey {
        Look look = Look::loading;
        QColor accent;
        double t = -1;
        qreal dpr = 0;
        bool operator==(const OverlayKey &) const = default;
    };
    OverlayKey _overlayKey;
    QPixmap _overlay;
    AnimationController _orbit{9000, this};
    AnimationController _spin{1000, this};
    LifetimeGuard _lifetime;
};

} // namespace cv::ui
