#pragma once
// The controls of the match filter screen: the zemi chips, the show-me bar,
// the distance slider, the reset and save buttons. None keeps a choice of its
// own: each reports the tap and the screen sets what it shows.

#include <QWidget>
#include <functional>

#include "domain/models/zemi_type.h"
#include "ui/runtime/animation_controller.h"

namespace cv::ui {

class FilterZemiChip : public QWidget {
    Q_OBJECT
public:
    FilterZemiChip(ZemiType zemi, std::function<void()> onTap, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    QSize sizeHint() const override { return {96, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ZemiType _zemi;
    std::function<void()> _onTap;
    bool _selected = false;
};

class FilterShowMeSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    explicit FilterShowMeSelector(std::function<void(QString label)> onSelect, QWidget *parent = nullptr);
    void setSelected(const QString &label);
    QString selected() const { return _selected; }
    QRect segmentRect(int index) const;
    QSize sizeHint() const override { return {320, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void(QString)> _onSelect;
    QString _selected;
};

// Whole steps between a minimum and a maximum; dragging or clicking moves
// the thumb and reports each new value.
class FilterStepSlider : public QWidget {
    Q_OBJECT
public:
    FilterStepSlider(int minimum, int maximum, int step, QColor accent, std::function<void(int)> onChange,
                     QWidget *parent = nullptr);
    void setValue(int value);
    int value() const { return _value; }
    // The value a press at `x` chooses.
    int valueAt(double x) const;
    QSize sizeHint() const override { return {300, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    double _trackLeft() const { return 10; }
    double _trackWidth() const { return width() - 20.0; }
    int _minimum, _maximum, _step;
    QColor _accent;
    std::function<void(int)> _onChange;
    int _value;
};

// The on/off switch of the activity row; a tap reports the new state.
class FilterSwitch : public QWidget {
    Q_OBJECT
public:
    FilterSwitch(QColor accent, std::function<void(bool on)> onToggle, QWidget *parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return _on; }
    void click();
    QSize sizeHint() const override { return {46, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor _accent;
    std::function<void(bool)> _onToggle;
    bool _on = false;
    AnimationController _position{200, this};
};

// 62 high across the width: "SAVE", or a small spinner while saving; it
// takes taps only while it has something to save.
class FilterSaveButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 62;
    FilterSaveButton(QColor accent, std::function<void()> onTap, QWidget *parent = nullptr);
    void setState(bool enabled, bool saving);
    bool isSaving() const { return _saving; }
    void click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor _accent;
    std::function<void()> _onTap;
    bool _enabled = false;
    bool _saving = false;
    AnimationController _spin{900, this};
};

} // namespace cv::ui
