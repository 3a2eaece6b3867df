/*
 * Shows a picture by address, cropped to a circle or box, over a drawn placeholder. _load() takes
 * a cached picture at once or starts ZemiImageLoad::run(), which reports to _loaded(); that stores
 * the image and starts the fade. paintEvent() mixes placeholder and picture by the fade's value. A
 * null _picture stands for every state without a picture.
 */
#include "ui/kit/zemi_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QUrl>
#include <numbers>

#include "data/services/core/logger.h"
#include "data/services/media/image_source.h"
#include "data/services/media/media_fetcher.h"
#include "ui/runtime/geometry.h"
#include "util/async.h"

namespace cv::ui {

void paintZemiPlaceholder(QPainter &painter, const QRectF &box, const QColor &colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = box.center();
    // Half the longer side, so the wash reaches the box's far edges along that side.
    QRadialGradient wash(centre, std::max(box.width(), box.height()) / 2);
    wash.setColorAt(0, withOpacity(colour, 0.20));
    wash.setColorAt(1, withOpacity(colour, 0.05));
    painter.fillRect(box, wash);
    const double s = std::min(box.width(), box.height());
    for (int i = 1; i <= 3; ++i) {
        painter.save();
        painter.translate(centre);
        // Each arc starts 0.4 rad, about 23 degrees, further clockwise than the last; the first
        // starts at 0.4 - pi/2 rad, about -67 degrees, just right of the top.
        painter.rotate((0.4 * i - std::numbers::pi / 2) * 180 / std::numbers::pi);
        QPen pen(withOpacity(colour, 0.08 + 0.07 * i), 0.016 * s);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The radii come to 0.12, 0.24 and 0.36 of the shorter side, and the opacities above to
        // 0.15, 0.22 and 0.29, so the outermost arc is the strongest.
        const double r = i / 3.0 * 0.36 * s;
        // Qt turns counter-clockwise for positive spans; the sweep runs clockwise on screen.
        painter.drawArc(QRectF(-r, -r, 2 * r, 2 * r), 0, static_cast<int>(-1.55 * 180 * 16));
        painter.restore();
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colour, 0.30));
    painter.drawEllipse(centre, 0.055 * s, 0.055 * s);
    painter.restore();
}

// The load of one address; it reports back only while its control lives.
struct ZemiImageLoad {
    // The address and the token are taken by value because they must last across the co_await. The
    // control may be deleted meanwhile, so it is touched only after alive() has been asked. A
    // failure is logged and reported as a null image.
    static QCoro::Task<void> run(ZemiImage *control, LifetimeToken lifetime, QString url) {
        const std::shared_ptr<media::ImageSource> source = media::imageSource();
        const QUrl address(url);
        if (!source) co_return;
        try {
            const QImage image = co_await source->load(address);
            if (lifetime.alive()) control->_loaded(url, image);
        } catch (const media::NoAccessTokenError &) {
            Logger::error(QStringLiteral("ZemiImage: no access token available, url=") + media::urlForLog(address));
            if (lifetime.alive()) control->_loaded(url, QImage());
        } catch (...) {
            Logger::error(QStringLiteral("ZemiImage: failed to load url=") + media::urlForLog(address),
                          currentExceptionText());
            if (lifetime.alive()) control->_loaded(url, QImage());
        }
    }
};

ZemiImage::ZemiImage(const QString &url, Shape shape, QColor colour, QWidget *parent)
    : QWidget(parent), _url(url), _shape(shape), _colour(colour) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&_fade, &AnimationController::valueChanged, this, [this] { update(); });
    _load();
}

ZemiImage::~ZemiImage() { _lifetime.expire(); }

void ZemiImage::setUrl(const QString &url) {
    if (url == _url) return;
    _url = url;
    _load();
}

void ZemiImage::setColour(const QColor &colour) {
    if (colour == _colour) return;
    _colour = colour;
    update();
}

// An empty address clears the picture at once. A load still running for an earlier address is not
// stopped; _loaded() drops its result.
void ZemiImage::_load() {
    if (_url.isEmpty()) {
        _picture = QImage();
        update();
        return;
    }
    const std::shared_ptr<media::ImageSource> source = media::imageSource();
    if (!source) return;
    // A picture in memory is shown at once, without a fade.
    if (std::optional<QImage> hit = source->cached(QUrl(_url))) {
        _picture = *hit;
        _fade.setValue(1.0);
        update();
        return;
    }
    ZemiImageLoad::run(this, _lifetime.token(), _url);
}

void ZemiImage::_loaded(const QString &url, const QImage &image) {
    // If the address changes from A to B while A is loading, A's late result must not replace B's
    // picture.
    if (url != _url) return;
    // A null image (failed load) returns to the placeholder.
    _picture = image;
    _fade.forward(0.0);
    update();
}

void ZemiImage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    QPainterPath clip;
    if (_shape == Shape::circle)
        clip.addEllipse(box);
    else
        clip.addRect(box);
    painter.setClipPath(clip);
    // Without a picture the fade's value is ignored, so a failed load shows the plain placeholder
    // even while the fade runs.
    const double shown = _picture.isNull() ? 0.0 : _fade.value();
    if (shown < 1.0) paintZemiPlaceholder(painter, box, _colour);
    if (shown <= 0.0) return;
    // Cover: scale to fill, crop the overflow evenly.
    const QSizeF scaled = QSizeF(_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    // A 400 x 200 picture in a 100 x 100 box is scaled to 200 x 100 and placed from x = -50, so
    // the clip cuts 50 from each side.
    const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    painter.setOpacity(shown);
    painter.drawImage(target, _picture);
}

void ZemiImage::precacheUrls(const QStringList &urls) {
    const std::shared_ptr<media::ImageSource> source = media::imageSource();
    if (!source) return;
    for (const QString &url : urls)
        if (!url.isEmpty()) source->precache(QUrl(url));
}

} // namespace cv::ui
