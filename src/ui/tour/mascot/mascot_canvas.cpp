#include "ui/tour/mascot/mascot_canvas.h"

#include <QCache>
#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/tour/mascot/mascot_raster.h"

namespace cv::ui {

using mascot_detail::MascotRaster;
using mascot_detail::RasterShade;

namespace {

// Straight pieces that stay within this of a true circle (device pixels;
// Qt's own are coarser).
constexpr double kFlatness = 0.05;
// Larger soft fills are drawn afresh (device pixels).
constexpr double kMaxDotRadius = 600;

double deviceScale(const QTransform &t) { return std::sqrt(std::abs(t.determinant())); }

int circleSteps(double deviceRadius, double turn) {
    const double step = std::acos(std::max(-1.0, 1 - kFlatness / std::max(deviceRadius, kFlatness)));
    return std::clamp(static_cast<int>(std::ceil(std::abs(turn) / step)), 4, 2048);
}

void addArcPoints(QPolygonF &points, QPointF c, double radius, double from, double to, int steps) {
    for (int i = 0; i <= steps; ++i)
        points << pointOnCircle(c, radius, from + (to - from) * i / steps);
}

QPolygonF circlePolygon(QPointF c, double radius, double deviceRadius) {
    const int steps = circleSteps(deviceRadius, 2 * kPi);
    QPolygonF points(steps);
    // Turned step by step: one sine and cosine for the whole circle.
    const double cs = std::cos(2 * kPi / steps), sn = std::sin(2 * kPi / steps);
    double x = radius, y = 0;
    for (int i = 0; i < steps; ++i) {
        points[i] = QPointF(c.x() + x, c.y() + y);
        const double nx = x * cs - y * sn;
        y = x * sn + y * cs;
        x = nx;
    }
    return points;
}

QPolygonF reversed(QPolygonF points) {
    std::reverse(points.begin(), points.end());
    return points;
}

QGradientStops qtStops(const QVector<GradientStop> &stops) {
    QGradientStops out;
    out.reserve(stops.size());
    for (const auto &stop : stops)
        out << QGradientStop(stop.position, stop.color);
    return out;
}

std::optional<RasterShade> shadeFor(const Paint &paint, const QTransform &device, double opacity) {
    if (paint.blurSigma > 0) return std::nullopt;
    RasterShade shade;
    shade.opacity = opacity;
    if (!paint.shader) {
        shade.solid = qPremultiply(paint.color.rgba());
        return shade;
    }
    const Shader &shader = *paint.shader;
    if (shader.stops.isEmpty()) return std::nullopt;
    if (shader.kind == Shader::Kind::linear) return std::nullopt;
    if (shader.kind == Shader::Kind::radial && shader.radius <= 0) return std::nullopt;
    shade.kind = shader.kind == Shader::Kind::radial ? RasterShade::Kind::radial : RasterShade::Kind::sweep;
    shade.table = &mascot_detail::gradientTable(qtStops(shader.stops));
    shade.toShader = device.inverted();
    shade.centre = shader.center;
    shade.radius = shader.radius;
    shade.startAngle = shader.startAngle;
    return shade;
}

// The path's outlines in device pixels, its curves cut finer than Qt's own
// flattening (QPainterPath's is coarse for a shape drawn enlarged).
QList<QPolygonF> deviceOutlines(const QPainterPath &path, const QTransform &device) {
    QList<QPolygonF> outlines;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF at = device.map(QPointF(e.x, e.y));
        if (e.isMoveTo() || outlines.isEmpty()) {
            outlines.append(QPolygonF{at});
            continue;
        }
        QPolygonF &line = outlines.last();
        if (e.isLineTo()) {
            line << at;
            continue;
        }
        if (i + 2 >= path.elementCount()) break;
        const QPointF p0 = line.last(), p1 = at;
        const QPointF p2 = device.map(QPointF(path.elementAt(i + 1).x, path.elementAt(i + 1).y));
        const QPointF p3 = device.map(QPointF(path.elementAt(i + 2).x, path.elementAt(i + 2).y));
        i += 2;
        // The chord error of n even steps is at most 0.75 * bend / n².
        const QPointF b0 = p0 - 2 * p1 + p2, b1 = p1 - 2 * p2 + p3;
        const double bend = std::max(std::hypot(b0.x(), b0.y()), std::hypot(b1.x(), b1.y()));
        const int steps = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * bend / kFlatness))), 1, 256);
        for (int k = 1; k <= steps; ++k) {
            const double t = static_cast<double>(k) / steps, u = 1 - t;
            line << u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
        }
    }
    return outlines;
}

// The closed outline (device pixels) stroked `half` wide on each side in the
// canvas's own units, with mitred corners; sharp corners are left to Qt.
bool addClosedStroke(MascotRaster &raster, QPolygonF line, double half, const QTransform &device) {
    line.removeLast(); // the closing point
    line = device.inverted().map(line);
    const qsizetype n = line.size();
    if (n < 3) return false;
    QPolygonF outer(n), inner(n);
    auto normal = [](QPointF from, QPointF to) {
        const QPointF d = to - from;
        const double length = std::hypot(d.x(), d.y());
        return length > 0 ? QPointF(-d.y() / length, d.x() / length) : QPointF();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF prev = line[(i + n - 1) % n], at = line[i], next = line[(i + 1) % n];
        const QPointF n0 = normal(prev, at), n1 = normal(at, next);
        QPointF miter = n0 + n1;
        const double length = std::hypot(miter.x(), miter.y());
        if (length < 1e-6) return false;
        miter /= length;
        const double along = QPointF::dotProduct(miter, n1);
        if (along < 0.5) return false;
        outer[i] = at + miter * (half / along);
        inner[i] = at - miter * (half / along);
    }
    raster.addPolygon(device.map(outer));
    raster.addPolygon(device.map(reversed(inner)));
    return true;
}

// Small fading radial fills (the soft dots) as pictures at device size, by
// half a pixel of radius: the sparkles' dots differ only in size.
struct DotKey {
    int halfPixels;
    QVector<GradientStop> stops;
    bool operator==(const DotKey &) const = default;
};

size_t qHash(const DotKey &key, size_t seed = 0) {
    seed = qHashMulti(seed, key.halfPixels);
    for (const auto &stop : key.stops)
        seed = qHashMulti(seed, stop.position, stop.color.rgba());
    return seed;
}

// A soft dot's picture and, per band of rows, the columns it covers.
struct DotSprite {
    QImage image;
    std::vector<std::pair<int, int>> bands;
};

// Rows blended at once: Qt hands taller images to its thread pool.
constexpr int kSpriteBand = 48;

QCache<DotKey, DotSprite> &dotCache() {
    // The halos of a large mascot on a high-density screen and its dots.
    thread_local QCache<DotKey, DotSprite> cache(2 * 1024 * 1024); // cost in pixels
    return cache;
}

// The radius a sprite is made at, in half pixels: to half a pixel for small
// dots, to about 1.5 % for large glows (a breathing body's eye glow would
// otherwise need a new picture every frame; the difference does not show).
int spriteHalfPixels(double deviceRadius) {
    const double half = deviceRadius * 2;
    if (half < 64) return static_cast<int>(std::lround(half));
    const double step = 1.015;
    return static_cast<int>(std::lround(std::pow(step, std::round(std::log(half) / std::log(step)))));
}

const DotSprite *dotSprite(const Shader &shader, double deviceRadius) {
    DotKey key{spriteHalfPixels(deviceRadius), shader.stops};
    if (auto *hit = dotCache().object(key)) return hit;
    const double radius = key.halfPixels / 2.0;
    const int edge = 2 * static_cast<int>(std::ceil(radius)) + 2;
    auto *sprite = new DotSprite{QImage(edge, edge, QImage::Format_ARGB32_Premultiplied), {}};
    sprite->image.fill(Qt::transparent);
    {
        QPainter p(&sprite->image);
        const QPointF centre(edge / 2.0, edge / 2.0);
        MascotRaster raster;
        raster.addPolygon(circlePolygon(centre, radius, radius));
        RasterShade shade;
        shade.kind = RasterShade::Kind::radial;
        shade.table = &mascot_detail::gradientTable(qtStops(shader.stops));
        shade.centre = centre;
        shade.radius = radius;
        raster.paint(p, shade);
    }
    for (int top = 0; top < edge; top += kSpriteBand) {
        int from = edge, to = 0;
        for (int y = top; y < std::min(edge, top + kSpriteBand); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(sprite->image.constScanLine(y));
            for (int x = 0; x < edge; ++x)
                if (qAlpha(line[x]) != 0) from = std::min(from, x), to = std::max(to, x + 1);
        }
        sprite->bands.emplace_back(from, std::max(from, to));
    }
    dotCache().insert(key, sprite, edge * edge);
    return sprite;
}

// A fading radial fill whose gradient is the circle itself, under a turn and
// a nearly even scale: a soft glow stretched by up to 10 % (a held mascot's
// jiggle) is drawn round, which moves its faint rim by a few levels at most.
bool isSoftDot(QPointF center, double radius, const Paint &paint, const QTransform &device) {
    if (paint.style != Paint::Style::fill || !paint.shader || paint.blurSigma > 0) return false;
    const Shader &s = *paint.shader;
    if (s.kind != Shader::Kind::radial || s.center != center || s.radius != radius || s.stops.isEmpty() ||
        s.stops.last().position < 1 || s.stops.last().color.alpha() != 0 || device.isAffine() == false)
        return false;
    // (a² + 1) / 2a for the ratio a of the longest to the shortest stretch.
    const double det = std::abs(device.determinant());
    const double squares = device.m11() * device.m11() + device.m12() * device.m12() + device.m21() * device.m21() +
                           device.m22() * device.m22();
    return det > 0 && squares / (2 * det) <= (1.1 * 1.1 + 1) / (2 * 1.1);
}

} // namespace

MascotCanvas::MascotCanvas(QPainter &painter) : _painter(painter), _qt(painter) {}

void MascotCanvas::drawCircle(QPointF center, double radius, const Paint &paint) {
    const QTransform device = _painter.deviceTransform();
    const double scale = deviceScale(device);
    if (isSoftDot(center, radius, paint, device) && radius * scale < kMaxDotRadius) {
        const DotSprite *sprite = dotSprite(*paint.shader, radius * scale);
        const QPointF at = device.map(center) - QPointF(sprite->image.width(), sprite->image.height()) / 2;
        // Whole pixels keep the blend on Qt's plain image path.
        const QPoint corner(qRound(at.x()), qRound(at.y()));
        _painter.save();
        _painter.setWorldTransform(device.inverted() * _painter.worldTransform());
        for (std::size_t i = 0; i < sprite->bands.size(); ++i) {
            const auto [from, to] = sprite->bands[i];
            const int top = static_cast<int>(i) * kSpriteBand;
            if (to <= from) continue;
            _painter.drawImage(corner + QPoint(from, top), sprite->image,
                               QRect(from, top, to - from, std::min(kSpriteBand, sprite->image.height() - top)));
        }
        _painter.restore();
        return;
    }
    const auto shade = shadeFor(paint, device, _painter.opacity());
    if (!shade || radius <= 0 || scale <= 0) {
        _qt.drawCircle(center, radius, paint);
        return;
    }
    MascotRaster raster;
    if (paint.style == Paint::Style::fill) {
        raster.addPolygon(device.map(circlePolygon(center, radius, radius * scale)));
    } else {
        const double half = paint.strokeWidth / 2;
        if (half <= 0 || radius - half <= 0) {
            _qt.drawCircle(center, radius, paint);
            return;
        }
        raster.addPolygon(device.map(circlePolygon(center, radius + half, (radius + half) * scale)));
        raster.addPolygon(device.map(reversed(circlePolygon(center, radius - half, (radius - half) * scale))));
    }
    if (!raster.fits()) {
        _qt.drawCircle(center, radius, paint);
        return;
    }
    raster.paint(_painter, *shade);
}

void MascotCanvas::drawArc(QRectF oval, double startAngle, double sweepAngle, bool useCenter, const Paint &paint) {
    const QTransform device = _painter.deviceTransform();
    const auto shade = shadeFor(paint, device, _painter.opacity());
    const double radius = oval.width() / 2, half = paint.strokeWidth / 2;
    const bool roundOrFlat = paint.cap == Qt::RoundCap || paint.cap == Qt::FlatCap;
    if (!shade || useCenter || paint.style != Paint::Style::stroke || oval.width() != oval.height() || half <= 0 ||
        radius - half <= 0 || !roundOrFlat || std::abs(sweepAngle) >= 2 * kPi) {
        _qt.drawArc(oval, startAngle, sweepAngle, useCenter, paint);
        return;
    }
    // Qt takes whole sixteenths of a degree.
    const double start = -toQtArcAngle(startAngle) / 16.0 * kPi / 180;
    const double sweep = -toQtArcAngle(sweepAngle) / 16.0 * kPi / 180;
    if (sweep == 0) return;
    const double from = sweep > 0 ? start : start + sweep, to = sweep > 0 ? start + sweep : start;
    const QPointF c = oval.center();
    const double scale = deviceScale(device);
    const int steps = circleSteps((radius + half) * scale, to - from);
    const int capSteps = paint.cap == Qt::RoundCap ? circleSteps(half * scale, kPi) : 0;
    QPolygonF outline;
    addArcPoints(outline, c, radius + half, from, to, steps);
    auto cap = [&](double angle, double side) {
        const QPointF end = pointOnCircle(c, radius, angle);
        const QPointF out(std::cos(angle), std::sin(angle)), ahead(-std::sin(angle), std::cos(angle));
        for (int i = 1; i < capSteps; ++i) {
            const double phi = kPi * i / capSteps;
            outline << end + (out * std::cos(phi) + ahead * std::sin(phi)) * (side * half);
        }
    };
    cap(to, 1);
    addArcPoints(outline, c, radius - half, to, from, steps);
    cap(from, -1);
    MascotRaster raster;
    raster.addPolygon(device.map(outline));
    if (!raster.fits()) {
        _qt.drawArc(oval, startAngle, sweepAngle, useCenter, paint);
        return;
    }
    raster.paint(_painter, *shade);
}

void MascotCanvas::drawPath(const QPainterPath &path, const Paint &paint) {
    const QTransform device = _painter.deviceTransform();
    const auto shade = shadeFor(paint, device, _painter.opacity());
    if (!shade) {
        _qt.drawPath(path, paint);
        return;
    }
    const QList<QPolygonF> outlines = deviceOutlines(path, device);
    MascotRaster raster;
    bool handled = outlines.size() == 1;
    if (handled && paint.style == Paint::Style::fill) {
        raster.addPolygon(outlines.front());
    } else if (handled) {
        const QPolygonF &line = outlines.front();
        const QPointF gap = line.size() > 2 ? line.back() - line.front() : QPointF(1, 1);
        const bool closed = std::abs(gap.x()) + std::abs(gap.y()) < 1e-6;
        handled =
            closed && paint.strokeWidth > 0 && addClosedStroke(raster, outlines.front(), paint.strokeWidth / 2, device);
    }
    if (!handled || !raster.fits()) {
        _qt.drawPath(path, paint);
        return;
    }
    raster.paint(_painter, *shade);
}

} // namespace cv::ui
