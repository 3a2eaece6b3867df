#include "ui/runtime/painter_canvas.h"

#include <QConicalGradient>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/runtime/recently_drawn_cache.h"

namespace cv::ui {

namespace {

// A sprite or mask nothing drew for this long is let go: its page went, or
// its colour was one step of a fade.
constexpr qint64 kIdleDrawingMs = 3000;

void setStops(QGradient &gradient, const QVector<GradientStop> &stops, bool reversed = false) {
    QGradientStops qtStops;
    for (const auto &stop : stops)
        qtStops << QGradientStop(reversed ? 1.0 - stop.position : stop.position, stop.color);
    if (reversed) std::reverse(qtStops.begin(), qtStops.end());
    gradient.setStops(qtStops);
}

// Intensity of a disc of radius r blurred with sigma s, at distance d.
double blurredDiscProfile(double d, double r, double s) {
    if (r > 2.0 * s) return 0.5 * std::erfc((d - r) / (s * std::sqrt(2.0)));
    // Small discs blur towards a Gaussian; the peak is exact.
    const double peak = 1.0 - std::exp(-r * r / (2 * s * s));
    return peak * std::exp(-d * d / (2 * (s * s + r * r / 4)));
}

// Three box blurs approximate a Gaussian of `sigma` (alpha channel only).
void blurAlpha(QImage &image, double sigma) {
    const int w = image.width(), h = image.height();
    const int box = std::max(1, static_cast<int>(std::lround(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0))));
    const int radius = box / 2;
    std::vector<int> line(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> uchar & {
                return horizontal ? image.scanLine(o)[i * 4 + 3] : image.scanLine(i)[o * 4 + 3];
            };
            for (int i = 0; i < inner; ++i)
                line[i] = at(i);
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < inner) ? line[i] : 0;
            const int span = 2 * radius + 1;
            for (int i = 0; i < inner; ++i) {
                at(i) = static_cast<uchar>(sum / span);
                const int add = i + radius + 1, drop = i - radius;
                if (add < inner) sum += line[add];
                if (drop >= 0) sum -= line[drop];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

// Alpha mask of `path` blurred by sigma, with its top-left offset.
struct BlurredMask {
    QImage image;
    QPointF topLeft;
};

// Keyed by every input of the mask: the path's elements and fill rule and
// the blur. Two shapes with one bounding box (corner radii, say) differ.
// Cost in bytes: the shadows of what is on screen.
RecentlyDrawnCache<QByteArray, BlurredMask> &maskCache() {
    static RecentlyDrawnCache<QByteArray, BlurredMask> cache(8 * 1024 * 1024, kIdleDrawingMs);
    return cache;
}

QByteArray maskKey(const QPainterPath &path, double sigma) {
    QByteArray key;
    key.reserve(static_cast<qsizetype>(sizeof(double) * (1 + 3 * path.elementCount())) + 1);
    auto put = [&key](double v) { key.append(reinterpret_cast<const char *>(&v), sizeof v); };
    put(sigma);
    key.append(static_cast<char>(path.fillRule()));
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        put(static_cast<double>(e.type));
        put(e.x);
        put(e.y);
    }
    return key;
}

std::shared_ptr<const BlurredMask> blurredMask(const QPainterPath &path, double sigma) {
    const QRectF bounds = path.boundingRect();
    const QByteArray key = maskKey(path, sigma);
    if (auto hit = maskCache().object(key)) return hit;
    const double reach = std::ceil(3.0 * sigma) + 1;
    const QRectF area = bounds.adjusted(-reach, -reach, reach, reach);
    auto mask = std::make_shared<BlurredMask>();
    mask->image = QImage(area.size().toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    mask->image.fill(Qt::transparent);
    mask->topLeft = area.topLeft();
    {
        QPainter p(&mask->image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-area.topLeft());
        p.fillPath(path, Qt::black);
    }
    blurAlpha(mask->image, sigma);
    maskCache().insert(key, mask, mask->image.sizeInBytes());
    return mask;
}

// A radial gradient that fades to transparent is drawn from a cached sprite:
// the moving background blobs and orbs keep their size and colours, only
// their place changes, so each is rasterised once.
struct SpriteKey {
    double radius;
    QVector<GradientStop> stops; // shared with the shader: no copy
    bool operator==(const SpriteKey &) const = default;
};

size_t qHash(const SpriteKey &key, size_t seed = 0) {
    seed = qHashMulti(seed, key.radius);
    for (const auto &stop : key.stops)
        seed = qHashMulti(seed, stop.position, stop.color.rgba());
    return seed;
}

// Sprites are kept at the size they are drawn on the device (a background
// drawn small and enlarged keeps small ones), so the few of one screen fit.
RecentlyDrawnCache<SpriteKey, QImage> &spriteCache() {
    static RecentlyDrawnCache<SpriteKey, QImage> cache(12 * 1024 * 1024 / 4, kIdleDrawingMs); // cost in pixels
    return cache;
}

bool fadesOut(const Shader &shader) {
    return shader.kind == Shader::Kind::radial && !shader.stops.isEmpty() && shader.stops.last().position >= 1.0 &&
           shader.stops.last().color.alpha() == 0 && shader.radius > 0 && shader.radius <= 1024;
}

// `radius`: the gradient's radius in device pixels.
std::shared_ptr<const QImage> radialSprite(const Shader &shader, double radius) {
    // Looked up on every frame of a moving background: the key is built
    // without formatting or copying anything.
    const SpriteKey key{radius, shader.stops};
    if (auto hit = spriteCache().object(key)) return hit;
    const int edge = std::max(1, static_cast<int>(std::ceil(radius * 2)));
    auto sprite = std::make_shared<QImage>(edge, edge, QImage::Format_ARGB32_Premultiplied);
    sprite->fill(Qt::transparent);
    {
        QPainter p(sprite.get());
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient g(QPointF(edge / 2.0, edge / 2.0), radius);
        setStops(g, shader.stops);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(edge / 2.0, edge / 2.0), radius, radius);
    }
    spriteCache().insert(key, sprite, edge * edge);
    return sprite;
}

} // namespace

QBrush brushFor(const Shader &shader) {
    switch (shader.kind) {
    case Shader::Kind::linear: {
        QLinearGradient g(shader.from, shader.to);
        setStops(g, shader.stops);
        return QBrush(g);
    }
    case Shader::Kind::radial: {
        QRadialGradient g(shader.center, shader.radius);
        setStops(g, shader.stops);
        return QBrush(g);
    }
    case Shader::Kind::sweep: {
        // Qt's conical gradient runs counter-clockwise: mirror the stops.
        QConicalGradient g(shader.center, -toDegrees(shader.startAngle));
        setStops(g, shader.stops, true);
        return QBrush(g);
    }
    }
    return QBrush();
}

QPainterCanvas::QPainterCanvas(QPainter &painter) : _painter(painter) {
    _painter.setRenderHint(QPainter::Antialiasing);
    _painter.setRenderHint(QPainter::TextAntialiasing);
}

void QPainterCanvas::_apply(const Paint &paint) {
    const QBrush brush = paint.shader ? brushFor(*paint.shader) : QBrush(paint.color);
    if (paint.style == Paint::Style::stroke) {
        _painter.setPen(QPen(brush, paint.strokeWidth, Qt::SolidLine, paint.cap, paint.join));
        _painter.setBrush(Qt::NoBrush);
    } else {
        _painter.setPen(Qt::NoPen);
        _painter.setBrush(brush);
    }
}

void QPainterCanvas::drawCircle(QPointF center, double radius, const Paint &paint) {
    if (paint.blurSigma > 0 && paint.style == Paint::Style::fill && !paint.shader) {
        const double s = paint.blurSigma;
        const double outer = radius + 3 * s;
        QRadialGradient g(center, outer);
        constexpr int kStops = 12;
        for (int i = 0; i <= kStops; ++i) {
            const double pos = static_cast<double>(i) / kStops;
            g.setColorAt(pos,
                         withOpacity(paint.color, paint.color.alphaF() * blurredDiscProfile(pos * outer, radius, s)));
        }
        _painter.setPen(Qt::NoPen);
        _painter.setBrush(g);
        _painter.drawEllipse(center, outer, outer);
        return;
    }
    if (paint.blurSigma > 0) {
        QPainterPath path;
        path.addEllipse(center, radius, radius);
        _drawBlurredPath(path, paint);
        return;
    }
    if (paint.style == Paint::Style::fill && paint.shader && fadesOut(*paint.shader) &&
        paint.shader->center == center && paint.shader->radius == radius && radius >= 24) {
        _drawRadialSprite(*paint.shader, std::nullopt);
        return;
    }
    _apply(paint);
    _painter.drawEllipse(center, radius, radius);
}

void QPainterCanvas::_drawRadialSprite(const Shader &shader, std::optional<QRectF> clip) {
    // The sprite is made at the size it covers on the device (under a scale,
    // a layer drawn small and enlarged, and on a high-density screen) and
    // drawn untransformed in device pixels: a sprite made at logical size
    // would be enlarged with a smooth blend on every draw, and a full-size
    // one would cost its memory.
    const QTransform device = _painter.deviceTransform();
    const bool scaled = device.type() == QTransform::TxScale && device.m11() > 0 && device.m22() > 0;
    const double scale = scaled ? std::sqrt(device.m11() * device.m22()) : 1.0;
    const std::shared_ptr<const QImage> sprite = radialSprite(shader, shader.radius * scale);
    const QPointF center = scaled ? device.map(shader.center) : shader.center;
    // Whole pixels keep the blend on the fast untransformed path.
    const QPointF corner = center - QPointF(sprite->width() / 2.0, sprite->height() / 2.0);
    const QPoint topLeft(qRound(corner.x()), qRound(corner.y()));
    if (!clip && !scaled) {
        _painter.drawImage(topLeft, *sprite);
        return;
    }
    _painter.save();
    if (clip) _painter.setClipRect(*clip, Qt::IntersectClip);
    if (scaled) {
        // A world transform under which the sprite's corner lands on
        // `topLeft` in device pixels, whatever the painter applies after the
        // world transform (the screen's pixel ratio, and the offset of a
        // widget painted inside its window).
        const QTransform afterWorld = _painter.worldTransform().inverted() * device;
        _painter.setWorldTransform(QTransform::fromTranslate(topLeft.x(), topLeft.y()) * afterWorld.inverted());
        _painter.drawImage(QPoint(0, 0), *sprite);
    } else {
        _painter.drawImage(topLeft, *sprite);
    }
    _painter.restore();
}

std::size_t QPainterCanvas::radialSpriteBytes() { return static_cast<std::size_t>(spriteCache().totalCost()) * 4; }

void QPainterCanvas::drawArc(QRectF oval, double startAngle, double sweepAngle, bool useCenter, const Paint &paint) {
    if (paint.blurSigma > 0) {
        // Qt's angles run counter-clockwise in degrees.
        const double start = -toDegrees(startAngle), sweep = -toDegrees(sweepAngle);
        QPainterPath path;
        if (useCenter)
            path.moveTo(oval.center());
        else
            path.arcMoveTo(oval, start);
        path.arcTo(oval, start, sweep);
        if (useCenter) path.closeSubpath();
        _drawBlurredPath(path, paint);
        return;
    }
    _apply(paint);
    if (useCenter)
        _painter.drawPie(oval, toQtArcAngle(startAngle), toQtArcAngle(sweepAngle));
    else
        _painter.drawArc(oval, toQtArcAngle(startAngle), toQtArcAngle(sweepAngle));
}

void QPainterCanvas::drawLine(QPointF from, QPointF to, const Paint &paint) {
    Paint stroke = paint;
    stroke.style = Paint::Style::stroke;
    if (stroke.blurSigma > 0) {
        QPainterPath path(from);
        path.lineTo(to);
        _drawBlurredPath(path, stroke);
        return;
    }
    _apply(stroke);
    _painter.drawLine(from, to);
}

void QPainterCanvas::drawRect(QRectF rect, const Paint &paint) {
    if (paint.blurSigma > 0) {
        QPainterPath path;
        path.addRect(rect);
        _drawBlurredPath(path, paint);
        return;
    }
    if (paint.style == Paint::Style::fill && paint.shader && fadesOut(*paint.shader) && paint.shader->radius >= 24) {
        _drawRadialSprite(*paint.shader, rect);
        return;
    }
    _apply(paint);
    _painter.drawRect(rect);
}

void QPainterCanvas::drawRoundedRect(QRectF rect, double radius, const Paint &paint) {
    if (paint.blurSigma > 0) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        _drawBlurredPath(path, paint);
        return;
    }
    _apply(paint);
    _painter.drawRoundedRect(rect, radius, radius);
}

void QPainterCanvas::drawPath(const QPainterPath &path, const Paint &paint) {
    if (paint.blurSigma > 0) {
        _drawBlurredPath(path, paint);
        return;
    }
    _apply(paint);
    _painter.drawPath(path);
}

void QPainterCanvas::_drawBlurredPath(const QPainterPath &shape, const Paint &paint) {
    // A stroke is blurred from the area its pen covers, not from the shape's inside.
    QPainterPath path = shape;
    if (paint.style == Paint::Style::stroke) {
        QPainterPathStroker stroker;
        stroker.setWidth(std::max(paint.strokeWidth, 1.0));
        stroker.setCapStyle(paint.cap);
        stroker.setJoinStyle(paint.join);
        path = stroker.createStroke(shape);
    }
    const std::shared_ptr<const BlurredMask> mask = blurredMask(path, paint.blurSigma);
    QImage tinted(mask->image.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(paint.color);
    {
        QPainter p(&tinted);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask->image);
    }
    _painter.drawImage(mask->topLeft, tinted);
}

void QPainterCanvas::drawBoxShadow(QRectF box, double radius, const BoxShadow &shadow) {
    const QRectF rect =
        box.translated(shadow.offset).adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread);
    if (rect.isEmpty()) return;
    Paint paint = Paint::fill(shadow.color);
    paint.blurSigma = blurSigmaFromRadius(shadow.blurRadius);
    const double r = std::max(0.0, radius + shadow.spread);
    if (paint.blurSigma <= 0) {
        drawRoundedRect(rect, r, paint);
        return;
    }
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    _drawBlurredPath(path, paint);
}

void QPainterCanvas::drawText(QPointF center, const QString &text, const QFont &font, const QColor &color) {
    _painter.setFont(font);
    _painter.setPen(color);
    const QRectF area(center.x() - 500, center.y() - 500, 1000, 1000);
    _painter.drawText(area, Qt::AlignCenter, text);
}

} // namespace cv::ui
