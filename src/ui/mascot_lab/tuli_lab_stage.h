#pragma once
// The lab's stage: the mascot, large, centred in the free height, with its
// speech bubble, its name and the mood's label below it. The sizes follow
// the space the stage gets.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "ui/tour/mascot/mascot_look.h"

namespace cv::ui {

class Mascot;
class MascotBubble;
class StyledText;

// The mascot's side and the bubble's width for a stage of `size`: the side
// is 0.62 of the shorter side held between 150 and 280, yet never more than
// the height left above `belowMascot` (a short window's stage still shows the
// bubble and the name), and never below kMinMascotSide.
struct TuliLabStageSizes {
    double mascotSide;
    double bubbleWidth;
};
inline constexpr double kMinMascotSide = 96;
TuliLabStageSizes tuliLabStageSizes(QSizeF size, double belowMascot);

class TuliLabStage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kBubbleTitle = QStringLiteral("Hey, I'm Tuli");
    static inline const QString kBubbleText =
        QStringLiteral("Let me show you how Corvantis works. It only takes a minute.");

    TuliLabStage(MascotState state, QColor color, QString stateLabel, QWidget *parent = nullptr);

    void setMood(MascotState state, const QString &stateLabel);
    void setColor(const QColor &color);

    Mascot *mascot() const { return _mascot; }
    MascotBubble *bubble() const;
    QString stateLabel() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _rebuildBubble();
    // What lies under the mascot: the bubble, the name, the label and their gaps.
    int _belowMascot() const;
    void _layout();

    QColor _color;
    double _bubbleWidth = 0;
    Mascot *_mascot = nullptr;
    QPointer<MascotBubble> _bubble;
    StyledText *_name = nullptr;
    StyledText *_label = nullptr;
};

} // namespace cv::ui
