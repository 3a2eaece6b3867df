#pragma once
// The drawn back control at the top left of headers, 40 × 40. A tap runs the
// given action, or without one pops the current page of the nearest
// Navigator among its ancestors.

#include <QWidget>
#include <functional>

namespace cv::ui {

class AppBackButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 40;
    explicit AppBackButton(std::function<void()> onTap = nullptr, QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _activate();
    std::function<void()> _onTap;
    bool _pressed = false;
};

} // namespace cv::ui
