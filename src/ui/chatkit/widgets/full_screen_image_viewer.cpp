/*
 * Shows one image over a blurred, darkened shot of what was behind it, with zooming, panning and a
 * fade in and out. Each public constructor starts a coroutine that gets the image from a URL, from
 * bytes or from encrypted bytes, and all of them end in _show(), which switches from loading to
 * shown or broken. Zoom and pan are kept relative to the image fitted in the window, and painting
 * and hit testing both use imageRect(). Closing goes through closeViewer(), the reverse fade and
 * then _finish(), which runs once. The functions at the end take the shot, create the viewer and
 * pass it to the modal host.
 */
#include "ui/chatkit/widgets/full_screen_image_viewer.h"

#include <QBuffer>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <numbers>

#include "ui/chatkit/widgets/chat_icons.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/painter_canvas.h"
#include "util/async.h"

namespace cv::ui {

namespace {

constexpr double kBackdropSigma = 20;
constexpr double kDarken = 0.88;
// Backdrop pixels per small pixel; three box passes of radius 2 give a sigma
// of about 2.45 small pixels, 20 at this factor.
constexpr int kBlurScale = 8;
constexpr int kBoxRadius = 2;
constexpr double kTapSlop = 4;
constexpr double kKeyZoomStep = 1.25;

// One box pass along rows (`horizontal`) or columns of a premultiplied image.
void boxPass(QImage &image, int radius, bool horizontal) {
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    // Reads come from this copy, because averages written back into the image would otherwise feed
    // into the next pixels.
    std::vector<QRgb> line(size_t(std::max(0, length)));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb & {
            const int x = horizontal ? i : l;
            const int y = horizontal ? l : i;
            return reinterpret_cast<QRgb *>(image.scanLine(y))[x];
        };
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        for (int i = 0; i < length; ++i) {
            int a = 0, r = 0, g = 0, b = 0, n = 0;
            // The window shrinks at the ends and n counts what is left: with radius 2, pixel 0
            // averages pixels 0 to 2, so n = 3. Edges therefore don't darken.
            for (int k = std::max(0, i - radius); k <= std::min(length - 1, i + radius); ++k, ++n) {
                const QRgb p = line[size_t(k)];
                a += qAlpha(p);
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
            }
            // All channels are divided by the same n, so no colour exceeds its alpha and the pixel
            // stays valid as premultiplied.
            at(i) = qRgba(r / n, g / n, b / n, a / n);
        }
    }
}

QImage decodeImage(const QByteArray &bytes) {
    // Limits the encoded size; the allocation limit below covers small files that unpack into huge
    // images. Either case gives a null image, which _show() treats as broken.
    if (bytes.size() > FullScreenImageViewer::kMaxBytes) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file, so photos taken sideways appear upright.
    reader.setAutoTransform(true);
    reader.setAllocationLimit(FullScreenImageViewer::kMaxDecodeMegabytes);
    return reader.read();
}

void paintSpinner(Canvas &canvas, QPointF center, double turn) {
    canvas.drawCircleArc(center, 14, turn * 2 * std::numbers::pi, 4.2, Paint::stroke(whiteAt(0.54), 1.5));
}

} // namespace

QImage blurredBackdrop(const QImage &shot, double sigma) {
    if (shot.isNull()) return {};
    // The box radius is fixed, so only the shrink factor sets the strength. Sigma 20 gives 8,
    // turning 1920 × 1080 into 240 × 135; a shot at pixel ratio 2 passes sigma 40 and gets 16, for
    // the same look.
    const int scale = std::max(1, int(std::round(sigma * kBlurScale / kBackdropSigma)));
    QImage small = shot.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       .scaled(std::max(1, shot.width() / scale), std::max(1, shot.height() / scale),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Repeated box passes in both directions come close to a Gaussian blur. The result stays
    // small, and paintEvent() stretches it to the window.
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(small, kBoxRadius, true);
        boxPass(small, kBoxRadius, false);
    }
    return small;
}

FullScreenImageViewer::FullScreenImageViewer(QImage backdrop, QWidget *parent)
    : QWidget(parent), _backdropSmall(blurredBackdrop(backdrop, kBackdropSigma * backdrop.devicePixelRatio())) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    connect(&_fade, &AnimationController::valueChanged, this, [this] { update(); });
    connect(&_fade, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        // The _closing test keeps a dismissed status outside a close from ending the viewer.
        if (_closing && status == AnimationStatus::dismissed) _finish();
    });
    _spin.setVisibleWith(this);
    connect(&_spin, &AnimationController::valueChanged, this, [this] { update(); });
    _spin.repeat();
}

FullScreenImageViewer::FullScreenImageViewer(QString url, std::shared_ptr<ChatMedia> media, QImage backdrop,
                                             QWidget *parent)
    : FullScreenImageViewer(std::move(backdrop), parent) {
    // The coroutine runs at once up to its first suspension, so a cached or refused URL reaches
    // _show() inside this constructor, before a caller can connect to stateChanged. Read the state
    // after construction as well.
    startDetached(_loadUrl(std::move(url), std::move(media)), QStringLiteral("full-screen image load"));
}

FullScreenImageViewer::FullScreenImageViewer(QByteArray bytes, QImage backdrop, QWidget *parent)
    : FullScreenImageViewer(std::move(backdrop), parent) {
    startDetached(_decode(std::move(bytes)), QStringLiteral("full-screen image decode"));
}

FullScreenImageViewer::FullScreenImageViewer(Encrypted image, std::shared_ptr<ChatMedia> media, QImage backdrop,
                                             QWidget *parent)
    : FullScreenImageViewer(std::move(backdrop), parent) {
    startDetached(_loadEncrypted(std::move(image.url), std::move(media)),
                  QStringLiteral("full-screen image decryption"));
}

// Coroutines may still be waiting when the viewer goes away; expiring the token tells them not to
// touch it when they resume.
FullScreenImageViewer::~FullScreenImageViewer() { _lifetime.expire(); }

QCoro::Task<void> FullScreenImageViewer::_loadEncrypted(QString url, std::shared_ptr<ChatMedia> media) {
    // Kept in the coroutine's own frame, so it can be asked after a wait even if the viewer is
    // gone. Check it after each co_await before using a member.
    const LifetimeToken lifetime = _lifetime.token();
    std::optional<QByteArray> plain;
    if (media) {
        const std::optional<QByteArray> bytes = co_await media->fetch(url, ChatMediaKind::image);
        if (!lifetime.alive()) co_return;
        if (bytes) plain = media->decryptFileBytes(*bytes, url);
    }
    // No media, a failed fetch and a failed decryption all end up here as a broken image.
    if (!plain) {
        _show({});
        co_return;
    }
    co_await _decode(std::move(*plain));
}

QCoro::Task<void> FullScreenImageViewer::_loadUrl(QString url, std::shared_ptr<ChatMedia> media) {
    const LifetimeToken lifetime = _lifetime.token();
    // The URL is checked before the cache and before any loading, so a URL that is not allowed is
    // never shown from either.
    if (!media || !media->allowsUrl(url)) {
        _show({});
        co_return;
    }
    // A cached image appears without a wait, so the spinner is not needed.
    if (auto cached = media->cachedImage(url)) {
        _show(*cached);
        co_return;
    }
    const std::optional<QImage> image = co_await media->loadImage(url);
    if (!lifetime.alive()) co_return;
    _show(image.value_or(QImage()));
}

QCoro::Task<void> FullScreenImageViewer::_decode(QByteArray bytes) {
    const LifetimeToken lifetime = _lifetime.token();
    // A large photo takes long enough to decode to stall the window.
    QImage image = co_await runInBackground(decodeImage, std::move(bytes));
    if (!lifetime.alive()) co_return;
    _show(image);
}

// The state is complete before stateChanged goes out, so listeners can read it straight away.
void FullScreenImageViewer::_show(const QImage &image) {
    _image = image;
    _state = image.isNull() ? State::broken : State::shown;
    _spin.stop();
    update();
    emit stateChanged();
}

void FullScreenImageViewer::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Escape fades out like the other ways of closing: this filter runs
    // before the modal host's, which would close at once.
    removeEventFilter(this);
    // Qt runs the filter installed last first, so installing it again on each show moves it back
    // to the front.
    installEventFilter(this);
    setFocus(Qt::OtherFocusReason);
    // Starts only from fully transparent, so another show event doesn't restart a running fade or
    // undo a close.
    if (!_closing && _fade.value() == 0) _fade.forward();
}

void FullScreenImageViewer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Dropped here and rebuilt on the next paint. The pan limits depend on the window size too,
    // hence the clamp.
    _backdrop = {};
    _clampPan();
}

QRectF FullScreenImageViewer::_fittedRect() const {
    if (_image.isNull() || width() <= 0 || height() <= 0) return {};
    // The smaller ratio makes the whole image fit: 4000 × 3000 in a 1000 × 600 window uses 0.2,
    // giving 800 × 600 at (100, 0). The scale isn't capped at 1, so small images are enlarged.
    const double scale = std::min(double(width()) / _image.width(), double(height()) / _image.height());
    const QSizeF size(_image.width() * scale, _image.height() * scale);
    return {QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

QRectF FullScreenImageViewer::imageRect() const {
    const QRectF fitted = _fittedRect();
    if (fitted.isEmpty()) return {};
    const QSizeF size = fitted.size() * _zoom;
    // _pan moves the image's centre away from the window's centre, in widget pixels. The example
    // above at zoom 2 without pan is 1600 × 1200 with its corner at (-300, -300).
    const QPointF center = QRectF(rect()).center() + _pan;
    return {center - QPointF(size.width() / 2, size.height() / 2), size};
}

QRect FullScreenImageViewer::closeRect() const {
    return {width() - kCloseRight - kCloseSize, kCloseTop, kCloseSize, kCloseSize};
}

void FullScreenImageViewer::zoomBy(double factor, QPointF anchor) {
    // Written as a negation so that NaN is refused along with zero and negative factors.
    if (_state != State::shown || !(factor > 0)) return;
    const double next = std::clamp(_zoom * factor, kMinZoom, kMaxZoom);
    if (next == _zoom) return;
    // Keep the point under the anchor where it is.
    const QPointF center = QRectF(rect()).center();
    // The ratio really applied after clamping; using `factor` would shift the image when a zoom
    // limit is reached.
    const double applied = next / _zoom;
    // The vector from the image's centre to the anchor grows by `applied`. With the centre at
    // (500, 300), the anchor at (700, 300) and zoom going from 1 to 2, the pan becomes 200 - 400 =
    // -200. Clamping may then move the anchor point near the edges.
    _pan = (anchor - center) - (anchor - center - _pan) * applied;
    _zoom = next;
    _clampPan();
    update();
}

void FullScreenImageViewer::resetZoom() {
    _zoom = 1.0;
    _pan = {};
    update();
}

void FullScreenImageViewer::panBy(QPointF delta) {
    _pan += delta;
    _clampPan();
    update();
}

void FullScreenImageViewer::_clampPan() {
    const QRectF fitted = _fittedRect();
    if (fitted.isEmpty()) {
        _pan = {};
        return;
    }
    // Along each axis the image may move only as far as it overhangs the window.
    const double spareX = std::max(0.0, (fitted.width() * _zoom - width()) / 2);
    // An image 1200 tall in a window of 600 may move 300 either way. One that is smaller than the
    // window gets 0 and stays centred on that axis.
    const double spareY = std::max(0.0, (fitted.height() * _zoom - height()) / 2);
    _pan = QPointF(std::clamp(_pan.x(), -spareX, spareX), std::clamp(_pan.y(), -spareY, spareY));
}

void FullScreenImageViewer::closeViewer() {
    if (_closing) return;
    _closing = true;
    // At zero there is nothing to fade and the reverse might bring no status change, so it
    // finishes directly.
    if (_fade.value() <= 0) {
        _finish();
        return;
    }
    _fade.reverse();
}

void FullScreenImageViewer::_finish() {
    // Both closeViewer() and the status handler can lead here; the flag keeps the host from being
    // closed and closed() from being emitted twice.
    if (_finished) return;
    _finished = true;
    _spin.stop();
    if (ModalHost *host = ModalHost::of(this); host && host->isAncestorOf(this))
        host->close(this);
    else
        hide();
    emit closed();
}

void FullScreenImageViewer::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    _pressAt = event->position();
    _lastDrag = event->position();
    _dragging = false;
}

void FullScreenImageViewer::mouseMoveEvent(QMouseEvent *event) {
    event->accept();
    if (!_pressAt) return;
    // Movement of up to 4, counted as horizontal plus vertical distance, is still a tap: (2, 2) is
    // one, (3, 2) starts a drag. Once started it remains a drag, even back at the press point.
    if (!_dragging && (event->position() - *_pressAt).manhattanLength() > kTapSlop) _dragging = true;
    if (_dragging) {
        // _lastDrag is still the press point on the first step, so the distance used to detect the
        // drag isn't lost.
        panBy(event->position() - _lastDrag);
        _lastDrag = event->position();
    }
}

void FullScreenImageViewer::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !_pressAt) return;
    // A tap is judged by where it was pressed. While loading or broken, imageRect() is empty, so a
    // tap anywhere closes.
    const QPointF pressed = *_pressAt;
    _pressAt.reset();
    if (_dragging) {
        _dragging = false;
        return;
    }
    if (closeRect().contains(pressed.toPoint())) {
        closeViewer();
        return;
    }
    // A tap on the image does nothing; anywhere else closes.
    if (!imageRect().contains(pressed)) closeViewer();
}

void FullScreenImageViewer::wheelEvent(QWheelEvent *event) {
    event->accept();
    const int steps = event->angleDelta().y();
    // The exponent makes steps multiply evenly: a usual notch of 120 zooms by about 1.2, and -120
    // undoes it exactly apart from rounding and limits.
    if (steps != 0) zoomBy(std::pow(1.0015, steps), event->position());
}

void FullScreenImageViewer::keyPressEvent(QKeyEvent *event) {
    const QPointF center = QRectF(rect()).center();
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(kKeyZoomStep, center);
        break;
    case Qt::Key_Minus:
        zoomBy(1 / kKeyZoomStep, center);
        break;
    case Qt::Key_0:
        resetZoom();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool FullScreenImageViewer::eventFilter(QObject *watched, QEvent *event) {
    if (watched == this && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        closeViewer();
        // Consuming the key keeps filters further down the line and keyPressEvent() from seeing
        // it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FullScreenImageViewer::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Applies to everything drawn below, so backdrop, image and close button fade together.
    painter.setOpacity(_fade.value());
    if (!_backdropSmall.isNull()) {
        // Smooth scaling to the full window is costly, so the result is kept until the size
        // changes rather than redone on each animation frame.
        if (_backdrop.size() != size()) {
            _backdrop =
                QPixmap::fromImage(_backdropSmall.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        painter.drawPixmap(0, 0, _backdrop);
    }
    painter.fillRect(rect(), blackAt(kDarken));

    QPainterCanvas canvas(painter);
    const QPointF center = QRectF(rect()).center();
    switch (_state) {
    case State::loading:
        paintSpinner(canvas, center, _spin.value());
        break;
    case State::broken:
        canvas.drawText(center, chat_icons::brokenImage, Fonts::icons(48), whiteAt(0.38));
        break;
    case State::shown:
        painter.drawImage(imageRect(), _image);
        break;
    }

    const QRectF close = closeRect();
    canvas.drawCircle(close.center(), kCloseSize / 2.0, Paint::fill(blackAt(0.55)));
    // Half a pixel inside the disc, so the one pixel outline doesn't stick out beyond it.
    canvas.drawCircle(close.center(), kCloseSize / 2.0 - 0.5, Paint::stroke(whiteAt(0.15), 1));
    canvas.drawText(close.center(), chat_icons::close, Fonts::icons(18), whiteAt(0.8));
}

namespace {

// Takes over `viewer`: without a host it is deleted here, since nothing else would own it.
QCoro::Task<void> showViewer(QWidget *context, FullScreenImageViewer *viewer) {
    ModalHost *host = ModalHost::of(context);
    if (!host) {
        delete viewer;
        co_return;
    }
    // No barrier colour: the viewer paints its own backdrop over the whole host.
    co_await host->show(viewer, ModalOptions{blackAt(0), true, context});
}

// The chat as it is now, under the host that will hold the viewer.
QImage grabBehind(QWidget *context) {
    ModalHost *host = ModalHost::of(context);
    QWidget *window = context ? context->window() : nullptr;
    // A null shot is fine: the viewer then skips the blurred layer and paints only the darkening.
    if (!host || !window) return {};
    // The grab area is given in window coordinates, so the host's corner is mapped there first.
    return window->grab(QRect(host->mapTo(window, QPoint(0, 0)), host->size())).toImage();
}

} // namespace

QCoro::Task<void> showFullScreenImage(QWidget *context, QString url, std::shared_ptr<ChatMedia> media) {
    // The shot is taken as a constructor argument, before the viewer is shown, so the viewer can't
    // appear in its own backdrop.
    return showViewer(context, new FullScreenImageViewer(std::move(url), std::move(media), grabBehind(context)));
}

QCoro::Task<void> showFullScreenMemoryImage(QWidget *context, QByteArray bytes) {
    return showViewer(context, new FullScreenImageViewer(std::move(bytes), grabBehind(context)));
}

QCoro::Task<void> showFullScreenEncryptedImage(QWidget *context, QString url, std::shared_ptr<ChatMedia> media) {
    // The Encrypted wrapper selects the decrypting constructor; a bare URL would choose the plain
    // loader.
    return showViewer(context, new FullScreenImageViewer(FullScreenImageViewer::Encrypted{std::move(url)},
                                                         std::move(media), grabBehind(context)));
}

} // namespace cv::ui
