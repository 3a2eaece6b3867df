/*
 * Shows an image message as a fixed-size bubble whose appearance is worked out from its state each
 * time. look() turns the input flags and the loading, failure and reveal state into one look.
 * _changed() applies it: it starts a plain load, runs or stops the animations, sets cursor and
 * size, and emits lookChanged(). Encrypted pictures are fetched from the constructor, plain ones
 * when their look first becomes loading. Both ways end in _setImage(), which prepares the pixmap
 * that painting uses. A change to the state that look() reads takes effect with the next
 * _changed().
 */
#include "ui/chatkit/widgets/image_message_bubble.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>
#include <cmath>
#include <numbers>

#include "data/services/media/network_image_loader.h"
#include "ui/chatkit/widgets/chat_icons.h"
#include "ui/chatkit/widgets/one_time_painters.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"
#include "util/async.h"

namespace cv::ui {

namespace {
constexpr QSize kLoadingBox{220, 160};

// The picture in `bytes` at no more than `width` pixels wide; a null image
// when it is no picture or larger than `maxSide` on a side.
QImage decodeShownImage(QByteArray bytes, int maxSide, int width) {
    QImage image;
    try {
        image = media::decodeBoundedImage(bytes, maxSide);
    } catch (const media::ImageDecodeError &) {
        return {};
    }
    // Narrower pictures keep their size; with a width of 440, 4000 by 3000 becomes 440 by 330 and
    // 300 by 200 stays as it is.
    return image.width() > width ? image.scaledToWidth(width, Qt::SmoothTransformation) : image;
}

constexpr QSize kFailedBox{220, 80};
constexpr QSize kOverlay{200, 154};
constexpr double kImageRadius = 12;
constexpr double kOverlayRadius = 16;
} // namespace

ImageMessageBubble::ImageMessageBubble(Input input, ChatBubbleServices services, std::function<void()> onViewed,
                                       QWidget *parent)
    : QWidget(parent), _input(std::move(input)), _services(std::move(services)), _onViewed(std::move(onViewed)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The key goes to the media service before hasFileKey() is asked below and before _decrypt()
    // runs, since _decrypt() passes the service just the bytes and the URL.
    if (_services.media && _input.fileKey) _services.media->cacheFileKey(_input.url, *_input.fileKey);
    // Settled here once; setInput() does not work it out again, so a later change of the encrypted
    // flag or key has no effect on it.
    _encrypted = _input.encrypted || (_services.media && _services.media->hasFileKey(_input.url));
    connect(&_orbit, &AnimationController::valueChanged, this, [this] { update(); });
    connect(&_spin, &AnimationController::valueChanged, this, [this] { update(); });
    // Encrypted images are fetched at once, whatever their one-time state.
    if (_encrypted) startDetached(_decrypt(), QStringLiteral("image bubble decryption"));
    // Gives the bubble its first size. No listener can be connected yet, so the creator has to
    // read look() or sizeHint() itself.
    _changed();
}

// The loads run detached and may outlive the bubble; expiring the tokens makes them return after
// their next wait instead of using freed members.
ImageMessageBubble::~ImageMessageBubble() { _lifetime.expire(); }

void ImageMessageBubble::setInput(const Input &input) {
    if (input == _input) return;
    const QString url = _input.url;
    _input = input;
    // The accent is part of the laid-out sub-label, so the texts have to be laid out again even
    // when the look stays the same.
    _overlayLook.reset();
    // A plain image follows a new URL; an encrypted one keeps its first.
    if (!_encrypted && input.url != url) {
        _plainStarted = false;
        _failed = false;
        _image = {};
        _scaled = {};
    }
    _changed();
}

void ImageMessageBubble::setTimeRow(std::optional<TimeRow> row) {
    if (row == _timeRow) return;
    _timeRow = std::move(row);
    update();
}

// The order of the tests decides. A sender's one-time image stays covered whatever has loaded. For
// the receiver _revealed outranks viewed, so an input that turns viewed to true after the tap does
// not cover the open picture again. An encrypted image that is neither loading nor present counts
// as locked, with or without _failed.
ImageMessageBubble::Look ImageMessageBubble::look() const {
    if (_input.oneTime && _input.mine) return Look::senderOverlay;
    if (_input.oneTime && !_revealed) return _input.viewed ? Look::openedOverlay : Look::unopenedOverlay;
    if (_loading) return Look::loading;
    if (!_image.isNull()) return Look::image;
    if (_encrypted || _failed) return _encrypted ? Look::locked : Look::broken;
    return Look::loading; // a plain image about to start loading
}

QSize ImageMessageBubble::sizeHint() const {
    switch (look()) {
    case Look::senderOverlay:
    case Look::unopenedOverlay:
    case Look::openedOverlay:
        return kOverlay;
    case Look::loading:
        return kLoadingBox;
    case Look::locked:
    case Look::broken:
        return kFailedBox;
    case Look::image: {
        // Height at the fixed width: 1000 by 500 gives 110, while 600 by 1200 gives 440 and is cut
        // to 260. The lower bound of 1 avoids a division by zero.
        const double height = double(kWidth) * _image.height() / std::max(1, _image.width());
        return QSize(kWidth, int(std::min<double>(kMaxHeight, std::round(height))));
    }
    }
    return kLoadingBox;
}

void ImageMessageBubble::_changed() {
    const Look now = look();
    // A covered one-time image has an overlay look, so a plain one is not requested until tap()
    // reveals it.
    if (now == Look::loading && !_encrypted && !_plainStarted) {
        _plainStarted = true;
        startDetached(_loadPlain(), QStringLiteral("image bubble load"));
    }
    // Read again because _loadPlain() runs at once up to its first wait and may already have
    // stored a cached picture or a failure.
    const Look shown = look();
    const bool overlay = shown == Look::senderOverlay || shown == Look::unopenedOverlay || shown == Look::openedOverlay;
    if (overlay && !_orbit.isAnimating()) _orbit.repeat();
    if (!overlay && _orbit.isAnimating()) _orbit.stop();
    if (shown == Look::loading && !_spin.isAnimating()) _spin.repeat();
    if (shown != Look::loading && _spin.isAnimating()) _spin.stop();
    setCursor(shown == Look::unopenedOverlay || shown == Look::image ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFixedSize(sizeHint());
    update();
    if (shown != _lastLook) {
        _lastLook = shown;
        emit lookChanged();
    }
}

QCoro::Task<void> ImageMessageBubble::_decrypt() {
    const LifetimeToken lifetime = _lifetime.token();
    // Set before the first wait, so the _changed() call in the constructor already finds the
    // loading look.
    _loading = true;
    std::optional<QByteArray> plain;
    if (_services.media) {
        const QString url = _input.url;
        const auto bytes = co_await _services.media->fetch(url, ChatMediaKind::image);
        // After a wait the token is checked before a member is touched, because the bubble may
        // have been destroyed meanwhile.
        if (!lifetime.alive()) co_return;
        if (bytes && _services.media) plain = _services.media->decryptFileBytes(*bytes, url);
    }
    QImage image;
    if (plain) {
        // Decoded off the UI thread within the loader's bounds, and kept only at the shown width.
        image =
            co_await runInBackground(decodeShownImage, std::move(*plain), media::ImageLoaderSettings{}.maxDecodedSide,
                                     int(std::round(kWidth * _devicePixelRatio())));
        if (!lifetime.alive()) co_return;
    }
    _loading = false;
    // A missing service, a failed fetch or decryption and undecodable bytes all arrive here as a
    // null image and end in the locked look.
    if (image.isNull())
        _failed = true;
    else
        _setImage(image);
    _changed();
}

QCoro::Task<void> ImageMessageBubble::_loadPlain() {
    const LifetimeToken lifetime = _lifetime.token();
    const QString url = _input.url;
    // Returning without _changed() is enough here and in the cached case: neither has waited yet,
    // so the _changed() call that started the load still reads look() afterwards.
    if (!_services.media || !_services.media->allowsUrl(url)) {
        _failed = true;
        co_return;
    }
    if (auto cached = _services.media->cachedImage(url)) {
        _setImage(*cached);
        co_return;
    }
    _loading = true;
    const std::optional<QImage> image = co_await _services.media->loadImage(url);
    // The token comes first, since _input may no longer exist. A result for a URL that setInput()
    // has replaced is dropped.
    if (!lifetime.alive() || url != _input.url) co_return;
    _loading = false;
    if (image && !image->isNull())
        _setImage(*image);
    else
        _failed = true;
    _changed();
}

double ImageMessageBubble::_devicePixelRatio() const {
    return window() && window()->windowHandle() ? window()->windowHandle()->devicePixelRatio() : 2.0;
}

void ImageMessageBubble::_setImage(const QImage &image) {
    // Decoded once at the shown width, not at the file's size.
    const double dpr = _devicePixelRatio();
    const int width = int(std::round(kWidth * dpr));
    _image = image.width() > width ? image.scaledToWidth(width, Qt::SmoothTransformation) : image;
    const QSize box = QSize(
        kWidth, int(std::min<double>(kMaxHeight, double(kWidth) * _image.height() / std::max(1, _image.width()))));
    const QSize pixels = box * dpr;
    // Fills the box and then cuts the overhang evenly. At ratio 2 a 440 by 880 picture has a box
    // of 220 by 260, or 440 by 520 pixels; the copy starts at y 180 and drops 180 rows at each
    // end.
    QImage cover = _image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    cover = cover.copy((cover.width() - pixels.width()) / 2, (cover.height() - pixels.height()) / 2, pixels.width(),
                       pixels.height());
    // The rounded corners are cut once here, so painting needs no clip.
    QImage rounded(pixels, QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    {
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), kImageRadius * dpr, kImageRadius * dpr);
        painter.setClipPath(clip);
        painter.drawImage(0, 0, cover);
    }
    _scaled = QPixmap::fromImage(rounded);
    _scaled.setDevicePixelRatio(dpr);
}

void ImageMessageBubble::tap() {
    const Look shown = look();
    if (shown == Look::unopenedOverlay) {
        // Set before the callback, which may bring an input with viewed set; look() then still
        // shows the picture. For a plain image the _changed() call below also starts the load.
        _revealed = true;
        _changed();
        if (_onViewed) _onViewed();
    } else if (shown == Look::image && _onOpen) {
        _onOpen(_image);
    }
}

void ImageMessageBubble::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

void ImageMessageBubble::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look shown = look();
    switch (shown) {
    case Look::senderOverlay:
    case Look::unopenedOverlay:
    case Look::openedOverlay:
        _paintOverlay(painter, shown);
        return;
    case Look::loading: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(whiteAt(0.05));
        painter.drawRoundedRect(QRectF(rect()), kImageRadius, kImageRadius);
        QPainterCanvas canvas(painter);
        canvas.drawCircleArc(QRectF(rect()).center(), 11, _spin.value() * 2 * std::numbers::pi, 4.2,
                             Paint::stroke(whiteAt(0.54), 2, Qt::RoundCap));
        break;
    }
    case Look::locked:
        _paintBox(painter, chat_icons::lock);
        break;
    case Look::broken:
        _paintBox(painter, chat_icons::brokenImage);
        break;
    case Look::image:
        painter.drawPixmap(rect(), _scaled);
        break;
    }
    if (_timeRow && shown == Look::image) {
        const QPointF at(width() - 8 - _timeRow->size.width(), height() - 6 - _timeRow->size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(blackAt(0.45));
        painter.drawRoundedRect(QRectF(at, _timeRow->size).adjusted(-5, -2, 5, 2), 8, 8);
        paintTimeRow(painter, *_timeRow, at);
    } else if (_timeRow && shown != Look::loading) {
        paintTimeRow(painter, *_timeRow,
                     QPointF(width() - 8 - _timeRow->size.width(), height() - 6 - _timeRow->size.height()));
    }
}

void ImageMessageBubble::_paintBox(QPainter &painter, const QString &glyph) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(whiteAt(0.05));
    painter.drawRoundedRect(QRectF(rect()), kImageRadius, kImageRadius);
    QPainterCanvas canvas(painter);
    canvas.drawText(QRectF(rect()).center() - QPointF(0, _timeRow ? 6 : 0), glyph, Fonts::icons(28), whiteAt(0.38));
}

void ImageMessageBubble::_paintOverlay(QPainter &painter, Look look) {
    const QRectF box(rect());
    const QColor accent = _input.accent;
    const qreal dpr = devicePixelRatioF();
    // Holds what the picture below depends on, so repaints between two orbit steps reuse the
    // pixmap. Something new that _paintOverlayPicture() depends on has to be added here. The time
    // row is not in the key and is therefore painted on top each time.
    const OverlayKey key{look, accent, _orbit.value(), dpr};
    if (_overlayKey != key || _overlay.isNull()) {
        _overlayKey = key;
        _overlay = QPixmap((box.size() * dpr).toSize());
        _overlay.setDevicePixelRatio(dpr);
        _overlay.fill(Qt::transparent);
        QPainter picture(&_overlay);
        picture.setRenderHint(QPainter::Antialiasing);
        _paintOverlayPicture(picture, look);
    }
    painter.drawPixmap(QPointF(0, 0), _overlay);
    if (_timeRow)
        paintTimeRow(painter, *_timeRow,
                     QPointF(box.width() - 10 - _timeRow->size.width(), box.height() - 8 - _timeRow->size.height()));
}

void ImageMessageBubble::_paintOverlayPicture(QPainter &painter, Look look) {
    const QRectF box(rect());
    const QColor accent = _input.accent;
    QPainterPath shape;
    shape.addRoundedRect(box, kOverlayRadius, kOverlayRadius);
    painter.fillPath(shape, blackAt(0.52));
    painter.fillPath(shape, withOpacity(accent, 0.04));
    painter.save();
    painter.setClipPath(shape);
    QPainterCanvas canvas(painter);
    paintOneTimeOrbit(canvas, box.size(), OneTimeOrbitPainter{.color = accent, .t = _orbit.value()});
    painter.restore();
    painter.setPen(QPen(withOpacity(accent, 0.22), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.4, 0.4, -0.4, -0.4), kOverlayRadius, kOverlayRadius);

    const bool opened = look == Look::openedOverlay;
    QString label, sub;
    switch (look) {
    case Look::senderOverlay:
        label = QStringLiteral("View once");
        sub = QStringLiteral("Sent · One-time");
        break;
    case Look::unopenedOverlay:
        label = QStringLiteral("Tap to open");
        sub = QStringLiteral("Only visible once");
        break;
    default:
        label = QStringLiteral("Opened");
        sub = QStringLiteral("Already opened");
        break;
    }
    // The picture is redrawn as the orbit moves, so the text layouts are kept until the look
    // changes or setInput() resets them.
    if (_overlayLook != look) {
        _overlayLook = look;
        _overlayLabel = layoutText(label, TextStyle{Fonts::text(12, QFont::DemiBold), whiteAt(opened ? 0.35 : 0.88)},
                                   box.width(), false);
        _overlaySub = layoutText(sub, TextStyle{Fonts::text(10), opened ? whiteAt(0.20) : withOpacity(accent, 0.55)},
                                 box.width(), false);
    }
    const TextBlock &labelText = _overlayLabel;
    const TextBlock &subText = _overlaySub;
    constexpr double kIcon = 46;
    // Icon and both texts are centred as one block: with text heights of 15 and 12 the total is
    // 86, and in 154 pixels it starts at y 34.
    const double total = kIcon + 10 + labelText.size.height() + 3 + subText.size.height();
    double y = (box.height() - total) / 2;
    painter.save();
    painter.translate((box.width() - kIcon) / 2, y);
    QPainterCanvas iconCanvas(painter);
    paintViewOnceIcon(
        iconCanvas, QSizeF(kIcon, kIcon),
        ViewOnceIconPainter{.color = opened ? Qt::white : accent, .spent = look != Look::unopenedOverlay});
    painter.restore();
    y += kIcon + 10;
    paintTextBlock(painter, labelText, QPointF(0, y), Qt::AlignHCenter, box.width());
    y += labelText.size.height() + 3;
    paintTextBlock(painter, subText, QPointF(0, y), Qt::AlignHCenter, box.width());
}

} // namespace cv::ui
