#pragma once
// The coach bubble's last row: one dot per step (the current one long) and,
// when a tap moves on, "Tap to continue" with a chevron.

#include <QColor>
#include <QWidget>

#include "ui/runtime/animated_value.h"

namespace cv::ui {

class StepDots : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDot = 6;
    static constexpr double kCurrentWidth = 18;
    static constexpr double kGap = 6;

    // Slides the long dot from `fromIndex` to `index` (in 280 ms).
    StepDots(int count, int fromIndex, int index, QColor color, QWidget *parent = nullptr);

    int count() const { return _count; }
    int index() const { return _index; }
    // Width of dot `i` as shown now (6 .. 18).
    double dotWidth(int i) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _activeness(int i) const;

    int _count;
    int _index;
    QColor _color;
    AnimatedValue _position;
};

class CoachProgressFooter : public QWidget {
    Q_OBJECT
public:
    static inline const QString kHint = QStringLiteral("Tap to continue");

    // Null when there is nothing to show: a single step that waits for a tap
    // on its target.
    static CoachProgressFooter *create(int count, int previousIndex, int index, bool hint, QColor color);

    StepDots *dots() const { return _dots; }
    bool showsHint() const { return _hint; }

private:
    CoachProgressFooter(int count, int previousIndex, int index, bool hint, QColor color);

    StepDots *_dots = nullptr;
    bool _hint;
};

} // namespace cv::ui
