#pragma once
// The partner's typing bubble at the foot of a conversation: three hopping
// dots. Hidden it takes no height; the space opens and closes smoothly and
// the bubble fades in. The dots run only while it is visible.

#include <QPointer>
#include <QWidget>

#include "ui/runtime/animation_controller.h"
#include "ui/runtime/overflow_layer.h"

namespace cv::ui {

class TypingIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kBubble{64, 38};

    TypingIndicator(QColor accent, bool visible, QWidget *parent = nullptr);
    void setShown(bool shown);
    bool shown() const { return _shown; }
    bool isCycling() const { return _cycle.isAnimating(); }
    double cycleValue() const { return _cycle.value(); }
    // Lift (0..1) of dot i at cycle value t.
    static double dotLift(int i, double t);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF _bubbleRect() const;

    QColor _accent;
    bool _shown;
    AnimationController _cycle{1100, this};
    AnimationController _height{220, this};
    AnimationController _opacity{180, this};
    QPointer<OverflowLayer> _shadow;
};

} // namespace cv::ui
