#pragma once
// The mascot's speech bubble: a dark card with an accent glow that breathes,
// an optional title in the accent, the text, an optional footer row, and a
// small tail pointing at the mascot above or below it. Its box is `width`
// wide and as high as its content; glow and shadow lie outside the box.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/runtime/frame_scheduler.h"

namespace cv::ui {

class OverflowLayer;
class StyledText;

enum class BubbleTail { none, top, bottom };
enum class BubbleTextAlign { start, center };

class MascotBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTailWidth = 22;
    static constexpr double kTailHeight = 11;
    // The tail keeps this far from the card's side edges.
    static constexpr double kTailInset = 18;

    // `title` empty: no title. `tailAlign` -1 (left) .. 1 (right).
    MascotBubble(QString title, QString text, QColor color, double width, BubbleTextAlign align, BubbleTail tail,
                 double tailAlign, QWidget *footer, QWidget *parent = nullptr);
    ~MascotBubble() override;

    QString title() const { return _title; }
    QString text() const { return _text; }
    BubbleTail tail() const { return _tail; }
    double tailAlign() const { return _tailAlign; }
    QWidget *footer() const { return _footer; }
    // The card's box (the bubble without its tail).
    QRectF cardRect() const;
    // The horizontal centre of the tail in the bubble's coordinates.
    double tailCenterX() const;
    // The same bubble with its tail moved (the mascot moved) or a new width
    // (the screen was resized): no cross-fade needed.
    void setTail(BubbleTail tail, double tailAlign);
    void setBubbleWidth(double width);
    // Fades the whole bubble, glow included (cross-fades of the scenes).
    void setOpacity(double opacity);
    double opacity() const { return _opacity; }
    // The glow's current opacity (breathes with time).
    double glowOpacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void _fitHeight();
    void _applyMargins();
    void _paintOverflow(QPainter &painter, const QRectF &box);

    QString _title;
    QString _text;
    QColor _color;
    double _width;
    BubbleTail _tail;
    double _tailAlign;
    QPointer<QWidget> _footer;
    StyledText *_titleView = nullptr;
    StyledText *_textView = nullptr;
    OverflowLayer *_overflow = nullptr;
    double _opacity = 1.0;
    double _seconds = 0;
    Ticker _ticker;
};

} // namespace cv::ui
