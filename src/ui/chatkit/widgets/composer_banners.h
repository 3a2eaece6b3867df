#pragma once
// The strips around the composer: the editing banner over it while an own
// message is edited, and the roulette's "connection lost" banner.

#include <QWidget>
#include <functional>

#include "ui/runtime/animation_controller.h"

namespace cv::ui {

class ChatEditingBanner : public QWidget {
    Q_OBJECT
public:
    ChatEditingBanner(QColor accent, std::function<void()> onCancel, QWidget *parent = nullptr);
    QRectF closeRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor _accent;
    std::function<void()> _onCancel;
};

class DisconnectedBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    explicit DisconnectedBanner(bool visible, QWidget *parent = nullptr);
    void setShown(bool shown);
    bool shown() const { return _shown; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _shown;
    AnimationController _height{300, this};
};

} // namespace cv::ui
