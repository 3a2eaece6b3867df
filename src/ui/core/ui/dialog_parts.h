#pragma once
// The building blocks the kit's modal dialogs share: the dark card, the icon
// in a ringed circle and the two-button row.

#include <QAbstractButton>
#include <QWidget>
#include <functional>

#include "ui/runtime/geometry.h"

namespace cv::ui {

struct DialogButtonStyle {
    QColor fill;
    QColor outline;
    QColor label;
};

class DialogButton : public QAbstractButton {
    Q_OBJECT
public:
    DialogButton(const QString &label, DialogButtonStyle style, QWidget *parent = nullptr);
    DialogButtonStyle style() const { return _style; }
    QSize sizeHint() const override { return QSize(120, 46); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DialogButtonStyle _style;
};

class IconCircle : public QWidget {
    Q_OBJECT
public:
    IconCircle(const QString &glyph, const QColor &color, double diameter, double iconSize, double iconOpacity,
               double ringOpacity, QWidget *parent = nullptr);
    void set(const QString &glyph, const QColor &color);
    // 1 when still; in a pulsing state the ring and the glow follow it.
    void setPulse(bool pulsing, double value);
    QColor color() const { return _color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _glyph;
    QColor _color;
    double _diameter, _iconSize, _iconOpacity, _ringOpacity;
    bool _pulsing = false;
    double _pulse = 1.0;
    int _margin;
};

// The dark card every dialog sits on; children go into its layout.
class DialogCard : public QWidget {
    Q_OBJECT
public:
    DialogCard(double width, double radius, bool border, QWidget *parent = nullptr);
    int shadowMargin() const { return _margin; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _radius;
    bool _border;
    int _margin;
};

} // namespace cv::ui
