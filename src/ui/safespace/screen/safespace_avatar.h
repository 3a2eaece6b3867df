#pragma once
// The round avatars of the Safespace rows: a like (in the sender's colour)
// or a match without messages (in the accent colour, with the presence dot).
// Both orbit a quarter turn apart from their neighbours and breathe with the
// shared pulse. A tap runs the avatar's action; a long press or a right
// click runs the second one (the remove dialog of a match).

#include <QWidget>

#include "ui/runtime/styled_text.h"
#include "util/clock.h"

namespace cv::ui {
class ZemiImage;
}

namespace cv::safespace {

class SafespaceMotion;

class SafespaceAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOrbitBox = 62;
    static constexpr int kPhoto = 46;
    static constexpr int kWidth = 76;
    // Room above the orbit for the photo's glow.
    static constexpr int kTop = 6;
    static constexpr int kHeight = 88;
    static constexpr qint64 kLongPressMs = 500;

    struct Look {
        QColor color;
        QString imageUrl;
        // Shown upper-cased under the photo.
        QString label;
        int index = 0;
        bool online = false;
    };

    SafespaceAvatar(Look look, const SafespaceMotion *motion, QWidget *parent = nullptr);
    ~SafespaceAvatar() override;
    const Look &look() const { return _look; }
    QString shownLabel() const { return _label->text(); }
    // The orbit's phase now: this avatar's quarter turn added.
    double orbitPhase() const;
    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    void tapped();
    void longPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF _photoRect() const;

    Look _look;
    const SafespaceMotion *_motion;
    ui::ZemiImage *_image;
    ui::StyledText *_label;
    QWidget *_dot = nullptr;
    TimerId _pressTimer = 0;
    bool _pressed = false;
    bool _longPressFired = false;
};

// The 10 px (tiles: 8 px) green presence dot with its dark border.
class OnlineDot : public QWidget {
public:
    explicit OnlineDot(int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace cv::safespace
