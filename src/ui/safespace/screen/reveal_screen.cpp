/*
 * Plays the reveal page as one timeline that is repainted on each value change. Showing the page
 * starts the timeline; paintEvent asks look() for the values at the current progress and draws
 * from them. Completion unlocks the tap, starts the hint fade and reports the reveal as seen. The
 * photo loads separately and may arrive at any point, replacing the placeholder by clearing the
 * cached images.
 */
#include "ui/safespace/screen/reveal_screen.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/kit/photo_source.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/navigator.h"
#include "ui/runtime/painter_canvas.h"
#include "util/async.h"
#include "util/clock.h"

namespace cv::safespace {

using ui::whiteAt;
using ui::withOpacity;

namespace {
const QString kPersonGlyph = QString(QChar(0xe7fd)); // person
const QColor kPage = ui::argb(0xFF050507);

// A photo that cannot be loaded leaves the placeholder.
QCoro::Task<void> loadPhoto(std::shared_ptr<ui::PhotoSource> photos, QString url, std::function<void(QImage)> done) {
    // The coroutine takes its arguments by value because it can outlive the caller's variables
    // while it waits for the load.
    const QImage image = co_await photos->loadUrl(url);
    done(image);
}

void drawSpaced(QPainter &painter, const QRectF &box, const QString &text, double size, int weight, double spacing,
                const QColor &colour) {
    painter.setFont(ui::Fonts::text(size, static_cast<QFont::Weight>(weight), spacing));
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, text);
}
} // namespace

// The result is larger than the input by the padding on every side, so callers have to centre it.
// Three sigmas hold nearly all of a Gaussian's weight: sigma 24 pads by 72, turning a 220 pixel
// image into 364.
QImage gaussianBlurred(const QImage &image, double sigma) {
    const int pad = int(std::ceil(sigma * 3));
    QImage canvas(image.width() + 2 * pad, image.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    // Too little blur to see, so the image is copied unblurred, still inset by the padding so that
    // the size rule holds.
    if (sigma < 0.3) {
        QPainter painter(&canvas);
        painter.drawImage(pad, pad, image);
        return canvas;
    }
    QGraphicsScene scene;
    // The scene takes ownership of the item and the item of its effect, so both go when the local
    // scene does.
    auto *item = new QGraphicsPixmapItem(QPixmap::fromImage(image));
    auto *blur = new QGraphicsBlurEffect;
    // The kit's sigma from a blur radius, the other way round.
    blur->setBlurRadius(std::max(0.0, (sigma - 0.5) / 0.57735));
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    // The item sits at 0,0, so a scene starting at minus the padding places it inset on the canvas
    // and gives the blur room at a scale of 1:1.
    scene.setSceneRect(-pad, -pad, canvas.width(), canvas.height());
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    scene.render(&painter, QRectF(canvas.rect()), scene.sceneRect());
    return canvas;
}

// The subject is read from the member _match, not from the moved-from parameter; this relies on
// _match being declared before _subject.
RevealScreen::RevealScreen(Match match, RevealScreenPorts ports, QWidget *parent)
    : QWidget(parent), _match(std::move(match)), _ports(std::move(ports)), _subject(revealSubjectOf(_match)) {
    setObjectName(QStringLiteral("RevealScreen"));
    setCursor(Qt::PointingHandCursor);
    connect(&_timeline, &ui::AnimationController::statusChanged, this, &RevealScreen::_onStatus);
    connect(&_timeline, &ui::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&_hint, &ui::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    _loadPhoto();
}

// A photo load can still be pending here and its callback writes to the members, so the guard
// expires before they are destroyed.
RevealScreen::~RevealScreen() { _lifetime.expire(); }

void RevealScreen::_loadPhoto() {
    // Without a loader or a URL nothing starts, and _blurredFace keeps drawing the person glyph.
    if (!_subject.imageUrl || _subject.imageUrl->isEmpty() || !_ports.photos) return;
    startDetached(loadPhoto(_ports.photos, *_subject.imageUrl, _lifetime.guard([this](QImage image) {
                      if (image.isNull()) return;
                      _photo = std::move(image);
                      // Both caches hold the placeholder by now. Dropping the face rebuilds the
                      // circle, and -1, which no rounded sigma equals, forces a new blur even if
                      // the sigma has not changed.
                      _face = QImage();
                      _blurKey = -1;
                      update();
                  })),
                  QStringLiteral("Reveal photo"));
}

void RevealScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A widget is shown again after being hidden, and that must not restart the reveal.
    if (_started) return;
    _started = true;
    // After the first frame has been drawn.
    Clock::instance().schedule(
        0, [this] { _timeline.forward(0.0); }, this);
}

// Connected to the timeline only, so the end of the hint fade does not come through here.
void RevealScreen::_onStatus(ui::AnimationStatus status) {
    if (status != ui::AnimationStatus::completed) return;
    if (_ports.lightHaptic) _ports.lightHaptic();
    _revealed = true;
    _hint.forward();
    update();
    if (_seenMarked) return;
    // Set before the call starts, so a second completion cannot send the report again while the
    // first is running.
    _seenMarked = true;
    if (_ports.markRevealSeen)
        startDetached(_ports.markRevealSeen(_match.partnerUuid), QStringLiteral("Mark reveal seen"));
}

void RevealScreen::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && _revealed) _continue();
}

void RevealScreen::_continue() {
    ui::Navigator *navigator = ui::Navigator::of(this);
    // Does nothing when the page is not under a navigator or is the last one on it.
    if (navigator && navigator->canPop()) navigator->pop();
}

RevealLook RevealScreen::look() const { return revealLookAt(_timeline.value(), _subject.name); }

// The cursor depends on the clock rather than on progress, and disappears for good once the reveal
// completes.
QString RevealScreen::shownName() const {
    QString name = look().typedName;
    if (!_revealed && revealCursorVisible(Clock::instance().nowMs())) name += QLatin1Char('|');
    return name;
}

// Works in two cached stages: the circular face is built once per photo, and the blurred copy is
// redone only when the rounded sigma changes. The returned reference is overwritten by the next
// such change.
const QImage &RevealScreen::_blurredFace(double sigma) {
    const qreal ratio = devicePixelRatioF();
    if (_face.isNull()) {
        // The face is built in device pixels to stay sharp: 220 at a ratio of 2 gives 440.
        const int side = qRound(kPhoto * ratio);
        _face = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        _face.fill(Qt::transparent);
        QPainter painter(&_face);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, side, side));
        painter.setClipPath(circle);
        if (!_photo.isNull()) {
            // Expanding covers the whole square and the overflow is cropped evenly by the centred
            // offset. A 400x300 photo for a side of 220 becomes about 293x220, drawn from x =
            // -36.5.
            const QImage scaled = _photo.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            painter.drawImage(QPointF((side - scaled.width()) / 2.0, (side - scaled.height()) / 2.0), scaled);
        } else {
            painter.fillRect(QRectF(0, 0, side, side), whiteAt(0.05));
            painter.setFont(ui::Fonts::icons(90 * ratio));
            painter.setPen(withOpacity(_ports.accent, 0.5));
            painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, kPersonGlyph);
        }
    }
    // Steps of a quarter sigma look the same and keep the cache small.
    const double key = std::round(sigma * 4) / 4;
    // Sigma 24.01 at the start rounds to 24, and 0.01 at the end rounds to 0, which takes the
    // unblurred path.
    if (key != _blurKey) {
        _blurKey = key;
        // Sigma is in logical units while the face is in device pixels, hence the ratio.
        _blurred = gaussianBlurred(_face, key * ratio);
        _blurred.setDevicePixelRatio(ratio);
    }
    return _blurred;
}

void RevealScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), kPage);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    ui::QPainterCanvas canvas(painter);
    const RevealLook now = look();

    // caption 14, gap 40, photo 220, gap 32, name 34, gap 8, age 20.
    const double total = 14 + 40 + kPhoto + 32 + 34 + 8 + 20;
    // The column is centred vertically: its parts add up to 368, so a height of 800 starts it at y
    // = 216.
    const double cx = width() / 2.0;
    double y = (height() - total) / 2.0;

    painter.save();
    painter.setOpacity(now.captionOpacity);
    drawSpaced(painter, QRectF(0, y, width(), 14), kCaption, 9, QFont::Black, 3, withOpacity(_ports.accent, 0.55));
    painter.restore();
    y += 14 + 40;

    const QRectF photo(cx - kPhoto / 2.0, y, kPhoto, kPhoto);
    canvas.drawBoxShadow(photo, kPhoto / 2.0,
                         {.color = withOpacity(_ports.accent, now.glowAlpha),
                          .blurRadius = now.glowBlur,
                          .spread = now.glowSpread,
                          .offset = {}});
    // An opaque disc over the glow, so the photo fades in from the page colour instead of from the
    // accent.
    canvas.drawCircle(photo.center(), kPhoto / 2.0, ui::Paint::fill(kPage));
    const QImage &face = _blurredFace(now.blurSigma);
    // Back to logical size, padding included, so the blurred image spreads evenly beyond the
    // circle when centred on it.
    const QSizeF faceSize = QSizeF(face.size()) / face.devicePixelRatio();
    painter.save();
    painter.setOpacity(now.photoOpacity);
    painter.drawImage(QRectF(QPointF(cx - faceSize.width() / 2, photo.center().y() - faceSize.height() / 2), faceSize),
                      face);
    painter.restore();
    // Half of the 1.5 stroke is added to the radius, so the ring's inner edge meets the photo's
    // edge without covering it.
    canvas.drawCircle(photo.center(), kPhoto / 2.0 + 0.75,
                      ui::Paint::stroke(withOpacity(_ports.accent, now.borderAlpha), 1.5));
    y += kPhoto + 32;

    drawSpaced(painter, QRectF(0, y, width(), 34), shownName(), 26, QFont::Black, 3, Qt::white);
    y += 34 + 8;

    // Without an age its row stays empty; the height is still reserved above, so nothing else
    // moves.
    if (_subject.age) {
        painter.save();
        painter.setOpacity(now.ageOpacity);
        drawSpaced(painter, QRectF(0, y, width(), 20), QString::number(*_subject.age), 15, QFont::Bold, 2,
                   withOpacity(_ports.accent, 0.85));
        painter.restore();
    }

    if (_hint.value() > 0) {
        painter.save();
        painter.setOpacity(_hint.value());
        // Placed from the bottom edge, 40 below the text, independent of the centred column.
        drawSpaced(painter, QRectF(0, height() - 40 - 16, width(), 16), kHint, 11, QFont::Bold, 3, whiteAt(0.45));
        painter.restore();
    }
}

} // namespace cv::safespace
