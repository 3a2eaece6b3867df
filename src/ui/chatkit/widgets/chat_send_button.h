#pragma once
// The send/record button right of the composer pill: an orbit ring around a
// circle that is filled with the accent while there is text (send icon) and
// dark with an accent ring otherwise (microphone).

#include <QWidget>
#include <functional>

#include "ui/runtime/animated_value.h"
#include "ui/runtime/animation_controller.h"

namespace cv::ui {

class ChatSendButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 48;
    ChatSendButton(QColor accent, std::function<void()> onTap, QWidget *parent = nullptr);
    void setHasText(bool hasText);
    bool hasText() const { return _hasText; }
    void setOrbit(AnimationController *orbit);
    QSize sizeHint() const override { return QSize(kSize, kSize); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor _accent;
    std::function<void()> _onTap;
    bool _hasText = false;
    double _orbitValue = 0;
    AnimationController _fill{200, this};
};

} // namespace cv::ui
