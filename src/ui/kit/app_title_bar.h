#pragma once
// The window's own title bar: a 32-pixel strip across the top with a drag
// area and the minimise, maximise/restore and close buttons. The drag area
// does not take presses: page controls beneath the strip still receive them;
// a drag that starts there moves the window. The edges of the frameless
// window resize it (FramelessResizer).

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "platform/window_manager_plugin.h"
#include "ui/runtime/animation_controller.h"

namespace cv::ui {

class TitleBarButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qint64 kHoverMs = 100;
    TitleBarButton(const QString &icon, bool isClose, QWidget *parent = nullptr);
    bool isHovered() const { return _hovered; }
    QColor backgroundColor() const;
    QColor iconColor() const;
    QSize sizeHint() const override { return QSize(46, 32); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString _icon;
    bool _isClose;
    bool _hovered = false;
    AnimationController _hover{kHoverMs, this};
};

class AppTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    // The buttons act through `windowManager` (the platform plugin when null;
    // without one, directly on the window).
    explicit AppTitleBar(std::shared_ptr<platform::WindowManagerPlugin> windowManager = nullptr,
                         QWidget *parent = nullptr);
    ~AppTitleBar() override;

    TitleBarButton *minimizeButton() const { return _minimize; }
    TitleBarButton *maximizeButton() const { return _maximize; }
    TitleBarButton *closeButton() const { return _close; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::shared_ptr<platform::WindowManagerPlugin> _manager() const;
    void _minimizeWindow();
    void _toggleMaximize();
    void _closeWindow();
    void _startDrag();
    bool _inDragArea(const QPoint &windowPos) const;

    std::shared_ptr<platform::WindowManagerPlugin> _windowManager;
    TitleBarButton *_minimize;
    TitleBarButton *_maximize;
    TitleBarButton *_close;
    QPointer<QWidget> _watchedWindow;
    bool _pressed = false;
    QPoint _pressPos;
};

// Lets the edges of a frameless window resize it, except where a title bar
// button lies.
class FramelessResizer : public QObject {
    Q_OBJECT
public:
    static constexpr int kBorder = 6;
    explicit FramelessResizer(QWidget *window);
    Qt::Edges edgesAt(const QPoint &pos) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_window;
};

} // namespace cv::ui
