#pragma once
// Replaces the input row while a voice note records: "Cancel", a pulsing red
// dot with the elapsed time and "REC", and the send circle.

#include <QWidget>
#include <chrono>
#include <functional>

#include "ui/runtime/animation_controller.h"

namespace cv::ui {

class ChatRecordingBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 46;
    ChatRecordingBar(QColor accent, std::chrono::seconds elapsed, std::function<void()> onCancel,
                     std::function<void()> onSend, QWidget *parent = nullptr);
    void setElapsed(std::chrono::seconds elapsed);
    QString elapsedText() const;
    QRectF cancelRect() const;
    QRectF sendRect() const;
    QSize sizeHint() const override { return QSize(320, kHeight); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor _accent;
    std::chrono::seconds _elapsed;
    std::function<void()> _onCancel;
    std::function<void()> _onSend;
    AnimationController _pulse{900, this};
};

} // namespace cv::ui
