#pragma once
// A console header button: a 28 by 28 square, radius 6, holding a 14-pixel
// icon; the pointer over it lights the background and turns the icon white
// over 100 ms. The pointer is a hand and the tooltip, which names the action,
// appears after 600 ms on the application clock.

#include <QAbstractButton>

#include "ui/runtime/animation_controller.h"
#include "util/clock.h"

namespace cv::console {

class ConsoleHeaderButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qint64 kHoverMs = 100;
    static constexpr int kSize = 28;
    static constexpr qint64 kTooltipDelayMs = 600;

    ConsoleHeaderButton(const QString &icon, const QString &tooltip, QWidget *parent = nullptr);
    ~ConsoleHeaderButton() override;
    QSize sizeHint() const override { return QSize(kSize, kSize); }
    double hoverValue() const { return _hover.value(); }
    bool isTooltipShown() const { return _tooltipShown; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _cancelTooltip();

    QString _icon;
    ui::AnimationController _hover{kHoverMs, this};
    TimerId _tooltipTimer = 0;
    bool _tooltipShown = false;
};

// The icons of the console's header (Material Icons code points).
namespace console_icons {
inline const QString openInNew = QString(QChar(0xe89e));
inline const QString close = QString(QChar(0xe5cd));
inline const QString pushPin = QString(QChar(0xf10d));
} // namespace console_icons

} // namespace cv::console
