#pragma once
// "SKIP" with a close icon on a faint pill, kept in an upper corner of its
// parent (44 from the top, 16 from the side) as the parent resizes.

#include <QWidget>
#include <functional>

namespace cv::ui {

class MascotSkipButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTop = 44;
    static constexpr int kSide = 16;

    MascotSkipButton(std::function<void()> onTap, bool onLeft, QWidget *parent = nullptr);

    bool onLeft() const { return _onLeft; }
    // Moves the pill to the other corner.
    void setOnLeft(bool onLeft);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place();

    std::function<void()> _onTap;
    bool _onLeft;
    bool _pressed = false;
    bool _hovered = false;
};

} // namespace cv::ui
