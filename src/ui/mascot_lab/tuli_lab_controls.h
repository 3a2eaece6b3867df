#pragma once
// The lab's small controls: the header's square icon buttons, the mood and
// entrance chips with the row they wrap in, the colour swatches and the hue
// bar. Each reports taps through a callback; the screen owns the state.

#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>

#include "ui/runtime/animated_value.h"

namespace cv::ui {

// What the lab's buttons, chips and swatches share: a left press ticks the
// haptics and a release over the control taps it, as click() does.
class TuliLabTapTarget : public QWidget {
    Q_OBJECT
public:
    explicit TuliLabTapTarget(std::function<void()> onTap, QWidget *parent = nullptr);
    void click();

protected:
    bool pressed() const { return _pressed; }
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
    bool _pressed = false;
};

// A square button of 38 with one icon; drawn active in its colour.
class TuliLabIconButton : public TuliLabTapTarget {
    Q_OBJECT
public:
    static constexpr int kSize = 38;
    TuliLabIconButton(QString icon, QString tooltip, std::function<void()> onTap, QWidget *parent = nullptr);
    void setActive(bool active, const QColor &color);
    bool active() const { return _active; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    bool _active = false;
    QColor _color;
};

// A selectable chip: a small icon and an upper-case label; its decoration
// follows the selection over 160 ms.
class TuliLabChip : public TuliLabTapTarget {
    Q_OBJECT
public:
    static constexpr qint64 kSelectMs = 160;
    TuliLabChip(QString icon, QString label, std::function<void()> onTap, QWidget *parent = nullptr);
    void setSelected(bool selected, const QColor &accent);
    bool selected() const { return _selected; }
    QString label() const { return _label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    QString _label;
    bool _selected = false;
    QColor _accent;
    AnimatedValue _selection{kSelectMs, Curve(), this};
};

// Lays its children out left to right in lines that wrap at its width.
class TuliLabWrapRow : public QWidget {
    Q_OBJECT
public:
    explicit TuliLabWrapRow(int gap, QWidget *parent = nullptr);
    void add(QWidget *child);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int _place(int width, bool apply) const;
    int _gap;
    QList<QWidget *> _children;
};

// A colour circle of 30; a white ring marks the colour in use.
class TuliLabSwatch : public TuliLabTapTarget {
    Q_OBJECT
public:
    static constexpr int kSize = 30;
    TuliLabSwatch(QColor color, std::function<void()> onTap, QWidget *parent = nullptr);
    QColor color() const { return _color; }
    void setSelected(bool selected);
    bool selected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
    bool _selected = false;
};

// The rainbow track with a thumb at the hue; a press or a drag picks the
// hue under the pointer.
class TuliLabHueBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;
    static constexpr int kThumb = 22;
    explicit TuliLabHueBar(std::function<void(double hue)> onHue, QWidget *parent = nullptr);
    void setHue(double hue);
    double hue() const { return _hue; }
    // The thumb's box at the current width.
    QRectF thumbRect() const;
    // The hue a pointer at `x` picks: held between 0 and 360.
    double hueAt(double x) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void(double)> _onHue;
    double _hue = 0;
    bool _dragging = false;
};

} // namespace cv::ui
