#pragma once
// The pieces the settings hub and the accounts page are built from: a
// tappable row with an icon, a rounded panel of rows, a group caption, and
// the fade-and-rise entrance of a block.

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/runtime/animated_value.h"

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace cv::settings {

// Material glyphs of the settings rows.
namespace glyphs {
inline const QString tune = QString(QChar(0xe429));
inline const QString block = QString(QChar(0xe14b));
inline const QString manageAccounts = QString(QChar(0xe8d3));
inline const QString devices = QString(QChar(0xe1b1));
inline const QString article = QString(QChar(0xe873));
inline const QString shield = QString(QChar(0xe32a));
inline const QString info = QString(QChar(0xe88e));
inline const QString deleteForever = QString(QChar(0xe92b));
inline const QString chevronRight = QString(QChar(0xe5cc));
inline const QString account = QString(QChar(0xe853));
inline const QString check = QString(QChar(0xe86c));
inline const QString add = QString(QChar(0xe145));
inline const QString download = QString(QChar(0xf090));
} // namespace glyphs

inline const QColor kRedAccent = QColor::fromRgba(0xFFFF5252);

struct SettingsRowLook {
    QString label;
    std::optional<QColor> labelColor; // white at 82 % when absent
    QColor iconColor;
    QString glyph;
    bool divider = false;
    bool chevron = true;
    std::optional<QString> badge; // a small caption at the end, in the icon colour
};

// One row: a tap (press and release inside) runs `onTap`; while pressed the
// row gets a faint white fill. Without `onTap` the row takes no press. A
// press held for kHoldMs (or a right click) runs the long-press action
// instead, when there is one.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHoldMs = 500;
    SettingsRow(SettingsRowLook look, std::function<void()> onTap, QWidget *parent = nullptr);
    const SettingsRowLook &look() const { return _look; }
    void setOnLongPress(std::function<void()> onLongPress) { _onLongPress = std::move(onLongPress); }
    bool pressed() const { return _pressed; }
    // Like a tap, and like a long press.
    void tap();
    void longPress();
    QSize sizeHint() const override { return {320, 56}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void _setPressed(bool pressed);
    SettingsRowLook _look;
    std::function<void()> _onTap;
    std::function<void()> _onLongPress;
    bool _pressed = false;
    QTimer _holdTimer;
    ui::AnimatedValue _fill;
};

// Rows drawn as one rounded panel.
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroup(QWidget *parent = nullptr);
    void addRow(QWidget *row);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *_rows;
};

// The small caption above a group.
QWidget *sectionCaption(const QString &text);

// Shows `block` at opacity v, shifted down by (1 - v) × 18 px.
class FadeSlide : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRise = 18;
    explicit FadeSlide(QWidget *block, QWidget *parent = nullptr);
    void setValue(double v);
    double value() const { return _value; }
    QWidget *block() const { return _block; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();
    QWidget *_block;
    QGraphicsOpacityEffect *_opacity;
    double _value = -1;
};

} // namespace cv::settings
