/*
 * Records canvas calls as a list of ops instead of drawing them, while tracking the transform and
 * opacity a painter would have. Every call goes through _record, which stamps the current state on
 * the op; state calls change that state only afterwards, so their own op carries the values from
 * before. save and restore keep earlier states on a stack, and draws() picks ops out of the list
 * in call order.
 */
#include "ui/runtime/recording_canvas.h"

namespace cv::ui {

// Callers fill in the returned op at once: a later push_back may move the stored ops and leave the
// reference dangling.
CanvasOp &RecordingCanvas::_record(CanvasOp::Kind kind) {
    CanvasOp op;
    op.kind = kind;
    op.transform = _transform;
    op.opacity = _opacity;
    _ops.push_back(std::move(op));
    return _ops.back();
}

void RecordingCanvas::save() {
    _record(CanvasOp::Kind::save);
    _stack.push_back({_transform, _opacity});
}

void RecordingCanvas::restore() {
    _record(CanvasOp::Kind::restore);
    // A restore without a matching save is still recorded but leaves the transform and opacity as
    // they are.
    if (_stack.empty()) return;
    _transform = _stack.back().transform;
    _opacity = _stack.back().opacity;
    _stack.pop_back();
}

void RecordingCanvas::translate(double dx, double dy) {
    _record(CanvasOp::Kind::translate).p1 = QPointF(dx, dy);
    _transform = QTransform::fromTranslate(dx, dy) * _transform;
}

void RecordingCanvas::rotate(double radians) {
    _record(CanvasOp::Kind::rotate).startAngle = radians;
    QTransform r;
    r.rotateRadians(radians);
    _transform = r * _transform;
}

void RecordingCanvas::scale(double sx, double sy) {
    _record(CanvasOp::Kind::scale).p1 = QPointF(sx, sy);
    // The new step goes on the left because QTransform maps points as row vectors, so the latest
    // call applies first. From identity, translate(10, 0) then scale(2, 2) takes (1, 1) to (2, 2)
    // and then to (12, 2).
    _transform = QTransform::fromScale(sx, sy) * _transform;
}

void RecordingCanvas::multiplyOpacity(double opacity) {
    _record(CanvasOp::Kind::opacity).value = opacity;
    // Nested calls compound: 0.5 twice from 1 leaves 0.25.
    _opacity *= opacity;
}

void RecordingCanvas::drawCircle(QPointF center, double radius, const Paint &paint) {
    auto &op = _record(CanvasOp::Kind::circle);
    op.p1 = center;
    op.radius = radius;
    op.paint = paint;
}

void RecordingCanvas::drawArc(QRectF oval, double startAngle, double sweepAngle, bool useCenter, const Paint &paint) {
    auto &op = _record(CanvasOp::Kind::arc);
    op.rect = oval;
    op.p1 = oval.center();
    // Taken from the width alone, so a 40x20 oval records 20; the full shape is in rect.
    op.radius = oval.width() / 2;
    op.startAngle = startAngle;
    op.sweepAngle = sweepAngle;
    op.useCenter = useCenter;
    op.paint = paint;
}

void RecordingCanvas::drawLine(QPointF from, QPointF to, const Paint &paint) {
    auto &op = _record(CanvasOp::Kind::line);
    op.p1 = from;
    op.p2 = to;
    op.paint = paint;
}

void RecordingCanvas::drawRect(QRectF rect, const Paint &paint) {
    auto &op = _record(CanvasOp::Kind::rect);
    op.rect = rect;
    op.paint = paint;
}

void RecordingCanvas::drawRoundedRect(QRectF rect, double radius, const Paint &paint) {
    auto &op = _record(CanvasOp::Kind::roundedRect);
    op.rect = rect;
    op.radius = radius;
    op.paint = paint;
}

void RecordingCanvas::drawPath(const QPainterPath &path, const Paint &paint) {
    auto &op = _record(CanvasOp::Kind::path);
    op.path = path;
    op.paint = paint;
}

void RecordingCanvas::drawBoxShadow(QRectF box, double radius, const BoxShadow &shadow) {
    auto &op = _record(CanvasOp::Kind::boxShadow);
    op.rect = box;
    op.radius = radius;
    // The shadow's colour stays in op.shadow; op.paint is left at its default.
    op.shadow = shadow;
}

void RecordingCanvas::drawText(QPointF center, const QString &text, const QFont &font, const QColor &color) {
    auto &op = _record(CanvasOp::Kind::text);
    op.p1 = center;
    op.text = text;
    op.font = font;
    op.paint = Paint::fill(color);
}

std::vector<CanvasOp> RecordingCanvas::draws() const {
    std::vector<CanvasOp> result;
    for (const auto &op : _ops) {
        switch (op.kind) {
        case CanvasOp::Kind::save:
        case CanvasOp::Kind::restore:
        case CanvasOp::Kind::translate:
        case CanvasOp::Kind::rotate:
        case CanvasOp::Kind::scale:
        case CanvasOp::Kind::opacity:
            break;
        // Any kind not listed above counts as a draw, so a new state-only kind needs its own case
        // here.
        default:
            result.push_back(op);
        }
    }
    return result;
}

std::vector<CanvasOp> RecordingCanvas::draws(CanvasOp::Kind kind) const {
    std::vector<CanvasOp> result;
    for (const auto &op : _ops)
        if (op.kind == kind) result.push_back(op);
    return result;
}

} // namespace cv::ui
