/*
 * Stacks a mascot, a speech bubble, a name and a mood label in one centred column and sizes them
 * from the widget's own size. The mascot and the two texts are made once in the constructor and
 * updated in place, while the bubble is replaced whenever its colour or width changes. Until a
 * resize or a colour change has made the first bubble, _layout places nothing. A resize settles
 * the bubble first, then the mascot's side from the height left over, then the positions.
 */
#include "ui/mascot_lab/tuli_lab_stage.h"

#include <algorithm>
#include <cmath>

#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"
#include "ui/tour/mascot/mascot.h"
#include "ui/tour/scenes/mascot_bubble.h"

namespace cv::ui {

namespace {

constexpr int kBubbleGap = 14;
constexpr int kNameGap = 16;
constexpr int kLabelGap = 2;
// Keeps the label off the panel's edge when the stage is short.
constexpr int kBottomGap = 12;

// Named field by field: the view may gain parameters the lab leaves at
// their defaults.
MascotParams labMascot(MascotState state, const QColor &color, double side) {
    MascotParams params;
    params.state = state;
    params.variant = 0;
    params.color = color;
    params.size = side;
    params.flavor = ZemiFlavor::signature;
    params.eye = ZemiEye::twin;
    params.motion = MascotMotion::calm;
    params.gaze = std::nullopt;
    // Tap, drag and fling work on the lab's stage.
    params.interactive = true;
    return params;
}

} // namespace

TuliLabStageSizes tuliLabStageSizes(QSizeF size, double belowMascot) {
    // A 400 by 500 stage with 200 below the mascot gives 400 * 0.62 = 248, which fits the room of
    // 300. At a height of 300 the side would be 186, but the room is 100, so 100 wins. At 250 the
    // room is 50 and kMinMascotSide holds it at 96.
    const double side = std::clamp(std::min(size.width(), size.height()) * 0.62, 150.0, 280.0);
    const double room = size.height() - belowMascot;
    return {std::max(kMinMascotSide, std::min(side, room)), std::clamp(size.width() - 48, 0.0, 320.0)};
}

TuliLabStage::TuliLabStage(MascotState state, QColor color, QString stateLabel, QWidget *parent)
    : QWidget(parent), _color(std::move(color)) {
    setObjectName(QStringLiteral("tuliLabStage"));
    // The 150 is a starting side; resizeEvent replaces it once the stage has a real size.
    _mascot = new Mascot(labMascot(state, _color, 150), this);
    _mascot->setObjectName(QStringLiteral("tuliLabMascot"));
    _name = new StyledText(
        QStringLiteral("Tuli"),
        TextStyle{.font = Fonts::text(22, QFont::Black), .color = Qt::white, .letterSpacing = 6, .lineHeight = 0},
        this);
    _name->setAlignment(Qt::AlignCenter);
    _label = new StyledText(
        stateLabel,
        TextStyle{.font = Fonts::text(12, QFont::Medium), .color = whiteAt(0.4), .letterSpacing = 0.5, .lineHeight = 0},
        this);
    _label->setObjectName(QStringLiteral("tuliLabStateLabel"));
    _label->setAlignment(Qt::AlignCenter);
}

QString TuliLabStage::stateLabel() const { return _label->text(); }
MascotBubble *TuliLabStage::bubble() const { return _bubble; }

void TuliLabStage::setMood(MascotState state, const QString &stateLabel) {
    if (_mascot->params().state != state) _mascot->setState(state);
    _label->setText(stateLabel);
}

void TuliLabStage::setColor(const QColor &color) {
    if (color == _color) return;
    _color = color;
    _mascot->setColor(color);
    _rebuildBubble();
}

void TuliLabStage::resizeEvent(QResizeEvent *) {
    // The bubble first: its height decides the room left for the mascot.
    const double bubbleWidth = tuliLabStageSizes(QSizeF(size()), 0).bubbleWidth;
    // The width does not depend on the height below the mascot, so the 0 passed above is enough to
    // settle it before the bubble exists.
    if (!_bubble || bubbleWidth != _bubbleWidth) {
        _bubbleWidth = bubbleWidth;
        _rebuildBubble();
    }
    const TuliLabStageSizes sizes = tuliLabStageSizes(QSizeF(size()), _belowMascot());
    // Compared in whole pixels: 247.6 and 248.4 both round to 248, so such a change leaves the
    // mascot alone.
    if (std::lround(_mascot->params().size) != std::lround(sizes.mascotSide)) {
        MascotParams params = _mascot->params();
        params.size = sizes.mascotSide;
        _mascot->setParams(params);
    }
    _layout();
}

int TuliLabStage::_belowMascot() const {
    const int bubbleHeight = _bubble ? _bubble->height() : 0;
    return kBubbleGap + bubbleHeight + kNameGap + _name->sizeHint().height() + kLabelGap + _label->sizeHint().height() +
           kBottomGap;
}

// The bubble takes its colour and width when it is made.
void TuliLabStage::_rebuildBubble() {
    // The old bubble lives on until the event loop deletes it, but _bubble moves to the new one at
    // once, so _layout measures the new height.
    if (_bubble) _bubble->deleteLater();
    _bubble = new MascotBubble(kBubbleTitle, kBubbleText, _color, _bubbleWidth, BubbleTextAlign::start,
                               BubbleTail::none, 0, nullptr, this);
    _bubble->setObjectName(QStringLiteral("tuliLabBubble"));
    // A child added to a parent that is already visible stays hidden until it is shown.
    _bubble->show();
    _layout();
}

void TuliLabStage::_layout() {
    if (!_bubble) return;
    const int side = _mascot->width();
    const int bubbleHeight = _bubble->height();
    const int nameHeight = _name->sizeHint().height();
    const int labelHeight = _label->sizeHint().height();
    // With a height of 600, a side of 248 and 200 below, the column starts at 76. When the content
    // is taller than the stage it starts at 0 and runs over the bottom instead of the top.
    int y = std::max(0, (height() - side - _belowMascot()) / 2);
    _mascot->move((width() - side) / 2, y);
    y += side + kBubbleGap;
    _bubble->move((width() - _bubble->width()) / 2, y);
    y += bubbleHeight + kNameGap;
    _name->setGeometry(0, y, width(), nameHeight);
    y += nameHeight + kLabelGap;
    _label->setGeometry(0, y, width(), labelHeight);
}

} // namespace cv::ui
