/*
 * Draws a bar of three tappable segments and gives it two uses, one with a set of selected values
 * and one with at most a single code. The base class owns painting, hit testing and one animated
 * selection value per segment; a subclass supplies the segment looks and turns a tapped index into
 * its own signal. A tap leaves the selection as it is. The new state comes back through the
 * subclass's setSelected(), which sets the animation targets, and each animation step repaints the
 * bar.
 */
#include "ui/kit/segment_selectors.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "ui/kit/haptics.h"
#include "ui/kit/zemi_glyph.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {
constexpr double kBarRadius = 18;
constexpr double kOuterRadius = 17;

// A box with only its left (or right) corners rounded.
QPainterPath segmentPath(const QRectF &box, bool roundLeft, bool roundRight) {
    const double r = kOuterRadius;
    QPainterPath path;
    path.moveTo(box.left() + (roundLeft ? r : 0), box.top());
    if (roundRight) {
        path.lineTo(box.right() - r, box.top());
        path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(box.right(), box.bottom() - r);
        path.arcTo(QRectF(box.right() - 2 * r, box.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    } else {
        path.lineTo(box.right(), box.top());
        path.lineTo(box.right(), box.bottom());
    }
    if (roundLeft) {
        path.lineTo(box.left() + r, box.bottom());
        path.arcTo(QRectF(box.left(), box.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
        path.lineTo(box.left(), box.top() + r);
        path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    } else {
        path.lineTo(box.left(), box.bottom());
        path.lineTo(box.left(), box.top());
    }
    path.closeSubpath();
    return path;
}

// Goes through UCS-4 so that a code point above 0xFFFF would become a surrogate pair instead of
// being cut to 16 bits.
QString glyph(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }
} // namespace

SegmentBar::SegmentBar(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    for (auto &selection : _selection) {
        selection = std::make_unique<AnimatedValue>(kSelectMs, curves::easeOutCubic(), this);
        connect(selection.get(), &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    }
}

void SegmentBar::setSegments(const std::array<SegmentSpec, 3> &segments) {
    _segments = segments;
    update();
}

// Sets only the target; shownSelection() and the painting read the animated value. The index must
// be 0 to 2, as at() throws otherwise.
void SegmentBar::setSelected(int index, bool selected) { _selection.at(index)->setTarget(selected ? 1.0 : 0.0); }

double SegmentBar::shownSelection(int index) const { return _selection.at(index)->value(); }

// Both edges are rounded from the exact thirds and the width is their difference, so neighbours
// neither overlap nor leave a gap. A width of 100 gives lefts 0, 33 and 67 and widths 33, 34 and
// 33.
QRect SegmentBar::segmentRect(int index) const {
    const double w = width() / 3.0;
    const int left = qRound(index * w);
    return QRect(left, 0, qRound((index + 1) * w) - left, height());
}

void SegmentBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterCanvas canvas(painter);
    const QRectF bar = QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3);
    canvas.drawRoundedRect(bar, kBarRadius, Paint::fill(whiteAt(0.03)));
    canvas.drawRoundedRect(bar, kBarRadius, Paint::stroke(whiteAt(0.07), 0.6));
    // Painting uses the exact thirds, so its edges can differ from segmentRect() by a fraction of
    // a pixel.
    const double w = width() / 3.0;
    for (int i = 0; i < 3; ++i) {
        const SegmentSpec &segment = _segments.at(i);
        // Drives the fill, icon and label together: at 0.5 the fill has opacity 0.06 and both
        // colours are halfway from dim to selected.
        const double s = _selection.at(i)->value();
        const QRectF box(i * w, 0, w, height());
        if (s > 0)
            canvas.drawPath(segmentPath(box, i == 0, i == 2), Paint::fill(withOpacity(segment.accent, 0.12 * s)));
        if (i > 0)
            canvas.drawLine(QPointF(i * w, height() / 2.0 - 14), QPointF(i * w, height() / 2.0 + 14),
                            Paint::stroke(whiteAt(0.07), 0.5, Qt::FlatCap));
        // Icon, gap, label: centred as one block.
        const QColor dim = whiteAt(0.25);
        constexpr double kSpacing = 1.5;
        const QFont labelFont = Fonts::text(8, QFont::Black, kSpacing);
        const double labelHeight = std::ceil(QFontMetricsF(labelFont).lineSpacing());
        const double block = segment.iconSize + segment.gap + labelHeight;
        // With an icon of 20, a gap of 4 and a label 10 high the block is 34, so it starts at 11
        // in the 56-high bar, the icon centres on 21 and the label starts at 35.
        const double top = (height() - block) / 2;
        const QPointF iconCenter(box.center().x(), top + segment.iconSize / 2);
        canvas.drawText(iconCenter, segment.glyph, Fonts::icons(segment.iconSize), lerpColor(dim, segment.accent, s));
        painter.setFont(labelFont);
        painter.setPen(lerpColor(dim, Qt::white, s));
        // Letter spacing trails the last letter; shift back by half of it to centre the ink.
        const QRectF labelBox(box.left() + kSpacing / 2, top + segment.iconSize + segment.gap, box.width(),
                              labelHeight);
        painter.drawText(labelBox, Qt::AlignCenter, segment.label);
    }
}

void SegmentBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    // A press outside all three segments must not keep an earlier index.
    _pressed = -1;
    for (int i = 0; i < 3; ++i)
        if (segmentRect(i).contains(event->position().toPoint())) _pressed = i;
}

void SegmentBar::mouseReleaseEvent(QMouseEvent *event) {
    // Reset first, so that a release which ends in an early return also ends the press. The
    // release must then fall in the segment that was pressed; sliding to a neighbour cancels the
    // tap.
    const int pressed = std::exchange(_pressed, -1);
    if (event->button() != Qt::LeftButton || pressed < 0) return;
    if (!segmentRect(pressed).contains(event->position().toPoint())) return;
    haptics::selectionClick();
    tapped(pressed);
}

ZemiSelector::ZemiSelector(std::set<ZemiType> selected, QWidget *parent) : SegmentBar(parent) {
    std::array<SegmentSpec, 3> segments;
    for (int i = 0; i < 3; ++i) {
        // The order of zemi::values() fixes the position of each segment; setSelected() and
        // tapped() index the same list, so all three must agree.
        const ZemiType type = zemi::values().at(i);
        segments.at(i) = SegmentSpec{zemiGlyph(type), zemi::label(type), zemi::color(type), 20, 4};
    }
    setSegments(segments);
    setSelected(selected);
}

// Replaces the whole set: a type missing from it is animated back to unselected. This hides the
// base method of the same name, which is why the call below is qualified.
void ZemiSelector::setSelected(const std::set<ZemiType> &selected) {
    _selected = selected;
    for (int i = 0; i < 3; ++i)
        SegmentBar::setSelected(i, _selected.contains(zemi::values().at(i)));
}

// Reports the type without touching _selected, so the host has to work out the new set and pass it
// to setSelected().
void ZemiSelector::tapped(int index) { emit toggled(zemi::values().at(index)); }

const std::array<QString, 3> &GenderSelector::codes() {
    static const std::array<QString, 3> all{QStringLiteral("M"), QStringLiteral("W"), QStringLiteral("D")};
    return all;
}

GenderSelector::GenderSelector(std::optional<QString> selected, const QColor &accent, QWidget *parent)
    : SegmentBar(parent), _selected(std::move(selected)), _accent(accent) {
    // Runs after the initialisers because it reads both _selected and _accent.
    _rebuild();
}

void GenderSelector::setSelected(const std::optional<QString> &code) {
    _selected = code;
    _rebuild();
}

void GenderSelector::setAccent(const QColor &accent) {
    _accent = accent;
    _rebuild();
}

// Serves both a new code and a new accent, since the accent is stored inside each segment. Entry i
// of the glyphs, the labels and codes() describes the same segment, so reordering one means
// reordering all three.
void GenderSelector::_rebuild() {
    // Material Icons: male, female, transgender.
    static const char32_t kGlyphs[3] = {0xe58e, 0xe590, 0xe58d};
    static const char *const kLabels[3] = {"MALE", "FEMALE", "DIVERSE"};
    std::array<SegmentSpec, 3> segments;
    for (int i = 0; i < 3; ++i) {
        segments.at(i) = SegmentSpec{glyph(kGlyphs[i]), QString::fromLatin1(kLabels[i]), _accent, 18, 4};
        // No code, or one that isn't in codes(), matches nothing and leaves all three unselected;
        // "W" selects only segment 1.
        SegmentBar::setSelected(i, _selected == codes().at(i));
    }
    setSegments(segments);
}

void GenderSelector::tapped(int index) { emit changed(codes().at(index)); }

} // namespace cv::ui
