#pragma once
// The building blocks the kit's modal dialogs share: the dark card, the icon
// in a ringed circle and the two-button row.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui/runtime/geometry.h"
#include "ui/runtime/overflow_layer.h"

namespace cv::ui {

struct DialogButtonStyle {
    QColor fill;
    QColor outline;
    QColor label;
};

// The outline brightens only for keyboard focus (Tab), so a dialog never
// opens with a highlighted button.
class DialogButton : public QAbstractButton {
    Q_OBJECT
public:
    DialogButton(const QString &label, DialogButtonStyle style, QWidget *parent = nullptr);
    DialogButtonStyle style() const { return _style; }
    QSize sizeHint() const override { return QSize(120, 46); }
    QColor outlineColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    DialogButtonStyle _style;
    bool _keyboardFocus = false;
};

// A circle that can pulse glows outside its box while pulsing; the glow is
// painted by an overflow layer and takes no room in layouts.
class IconCircle : public QWidget {
    Q_OBJECT
public:
    IconCircle(const QString &glyph, const QColor &color, double diameter, double iconSize, double iconOpacity,
               double ringOpacity, bool canPulse = false, QWidget *parent = nullptr);
    void set(const QString &glyph, const QColor &color);
    // 1 when still; in a pulsing state the ring and the glow follow it.
    void setPulse(bool pulsing, double value);
    QColor color() const { return _color; }
    // How far the pulse's glow reaches beyond the box (none for a still circle).
    QMargins glowReach() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _glyph;
    QColor _color;
    double _diameter, _iconSize, _iconOpacity, _ringOpacity;
    bool _pulsing = false;
    double _pulse = 1.0;
    bool _canPulse;
    // The layer lives in the parent, which may delete it first.
    QPointer<OverflowLayer> _glow;
};

// The dark card every dialog sits on; children go into its layout. The card
// itself takes the focus when it opens, so no button starts focused. Its box
// is the card alone: the shadow is painted outside it by an overflow layer.
class DialogCard : public QWidget {
    Q_OBJECT
public:
    DialogCard(double width, double radius, bool border, QWidget *parent = nullptr);
    static BoxShadow shadow();
    // At the fixed width, wrapped lines included: hosts place a dialog by its hint.
    QSize sizeHint() const override;
    // The overflow layer painting the shadow (nullptr until the card has a parent).
    QWidget *shadowLayer() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _radius;
    bool _border;
    // The layer lives in the parent, which may delete it first.
    QPointer<OverflowLayer> _shadow;
};

} // namespace cv::ui
