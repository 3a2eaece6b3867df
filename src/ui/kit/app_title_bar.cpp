/*
 * Draws the window buttons over the page and lets the window be dragged and resized by its own
 * content. AppTitleBar masks itself down to its buttons, so other presses reach the page, and an
 * application-wide event filter watches those for a drag: a left press records _pressPos, and a
 * move beyond the drag distance starts the window move. Commands go to the window manager plugin
 * when there is one, otherwise to Qt. FramelessResizer is a separate filter for the window's edges
 * and, unlike the title bar, consumes the presses it acts on.
 */
#include "ui/kit/app_title_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"

namespace cv::ui {

TitleBarButton::TitleBarButton(const QString &icon, bool isClose, QWidget *parent)
    : QAbstractButton(parent), _icon(icon), _isClose(isClose) {
    setFixedSize(46, 32);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(&_hover, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

QColor TitleBarButton::backgroundColor() const {
    const QColor over = _isClose ? argb(0xFFE81123) : whiteAt(0.08);
    // Starts from the same colour at zero opacity, so only the opacity changes during the fade and
    // not the hue.
    return lerpColor(withOpacity(over, 0), over, _hover.value());
}

QColor TitleBarButton::iconColor() const {
    // Only the background fades; the close glyph turns white as soon as the pointer is over it.
    return _isClose && _hovered ? QColor(Qt::white) : whiteAt(0.75);
}

void TitleBarButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
    painter.setFont(Fonts::icons(14));
    painter.setPen(iconColor());
    painter.drawText(rect(), Qt::AlignCenter, _icon);
}

void TitleBarButton::enterEvent(QEnterEvent *) {
    _hovered = true;
    _hover.forward();
}

void TitleBarButton::leaveEvent(QEvent *) {
    _hovered = false;
    _hover.reverse();
}

AppTitleBar::AppTitleBar(std::shared_ptr<platform::WindowManagerPlugin> windowManager, QWidget *parent)
    : QWidget(parent), _windowManager(std::move(windowManager)),
      _minimize(new TitleBarButton(icons::remove, false, this)),
      _maximize(new TitleBarButton(icons::cropSquare, false, this)),
      _close(new TitleBarButton(icons::close, true, this)) {
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    // Stays above the in-window dialogs' barrier.
    setProperty("cvAboveModals", true);
    connect(_minimize, &QAbstractButton::clicked, this, &AppTitleBar::_minimizeWindow);
    connect(_maximize, &QAbstractButton::clicked, this, &AppTitleBar::_toggleMaximize);
    connect(_close, &QAbstractButton::clicked, this, &AppTitleBar::_closeWindow);
}

AppTitleBar::~AppTitleBar() {
    if (_watchedWindow) _watchedWindow->removeEventFilter(this);
    qApp->removeEventFilter(this);
}

void AppTitleBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Showing again in the same window changes nothing. After a move to another window the filter
    // is installed again, but Qt keeps one entry per filter object, so events are not seen twice.
    if (_watchedWindow == window()) return;
    _watchedWindow = window();
    // Presses go to whatever page control lies under the strip; we only watch
    // them to recognise a drag.
    qApp->installEventFilter(this);
}

void AppTitleBar::resizeEvent(QResizeEvent *) {
    int x = width();
    QRegion buttons;
    // Laid out from the right edge inwards: at a width of 1000 the buttons start at 954, 908 and
    // 862.
    for (auto *button : {_close, _maximize, _minimize}) {
        x -= button->width();
        button->move(x, 0);
        buttons += button->geometry();
    }
    // Only the buttons take input; presses in the drag area reach the page.
    setMask(buttons);
}

// A plugin given at construction wins. Otherwise it is looked up on each call, so one registered
// later is still found.
std::shared_ptr<platform::WindowManagerPlugin> AppTitleBar::_manager() const {
    if (_windowManager) return _windowManager;
    return platform::plugins().find<platform::WindowManagerPlugin>();
}

void AppTitleBar::_minimizeWindow() {
    if (auto wm = _manager())
        wm->minimize();
    else
        window()->showMinimized();
}

void AppTitleBar::_toggleMaximize() {
    if (auto wm = _manager()) {
        // The state is asked for each time and not remembered, so a window maximized by other
        // means is toggled correctly.
        if (wm->isMaximized())
            wm->unmaximize();
        else
            wm->maximize();
        return;
    }
    if (window()->isMaximized())
        window()->showNormal();
    else
        window()->showMaximized();
}

void AppTitleBar::_closeWindow() {
    // Closing is prevented at start-up: the window manager reports the request
    // and the tray hides the window.
    if (auto wm = _manager())
        wm->close();
    else
        window()->close();
}

void AppTitleBar::_startDrag() {
    if (auto wm = _manager()) {
        wm->startDragging();
        return;
    }
    // The native handle is null until the window has been created.
    if (auto *handle = window()->windowHandle()) handle->startSystemMove();
}

bool AppTitleBar::_inDragArea(const QPoint &windowPos) const {
    const QPoint local = mapFrom(window(), windowPos);
    // Everything left of the minimize button counts: at a width of 1000, that is x from 0 to 861.
    return rect().contains(local) && local.x() < _minimize->x();
}

bool AppTitleBar::eventFilter(QObject *watched, QEvent *event) {
    // Every event of the application passes here: only mouse events matter.
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // The cast drops events sent to the native QWindow, which sees the mouse before the widget
    // does. Events of other windows, such as separate dialogs, are dropped too.
    if (!widget || widget->window() != window() || !isVisible()) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Each event is in its receiver's coordinates, and press and move may reach different
        // widgets, so both are compared in window coordinates. A press the receiver ignores passes
        // here again for its parent and records the same point.
        const QPoint pos = widget->mapTo(window(), mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && _inDragArea(pos)) {
            _pressed = true;
            _pressPos = pos;
        }
        break;
    }
    case QEvent::MouseMove: {
        if (!_pressed) break;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint pos = widget->mapTo(window(), mouse->position().toPoint());
        // The distance is the sum of both axes: 6 across and 5 down make 11.
        if ((pos - _pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag starts, so one press starts at most one, even if the system
            // takes over the mouse and the release never arrives here.
            _pressed = false;
            _startDrag();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        _pressed = false;
        break;
    default:
        break;
    }
    return false; // never consumed: page controls under the strip still get it
}

// The window is also the parent, so the resizer is destroyed with it and Qt then drops the filter.
FramelessResizer::FramelessResizer(QWidget *window) : QObject(window), _window(window) {
    qApp->installEventFilter(this);
}

Qt::Edges FramelessResizer::edgesAt(const QPoint &pos) const {
    Qt::Edges edges;
    // A maximized or full-screen window has no edges to pull.
    if (_window->isMaximized() || _window->isFullScreen()) return edges;
    // The window buttons reach the window's edge: a press on them is a click,
    // never the start of a resize.
    for (QWidget *hit = _window->childAt(pos); hit && hit != _window; hit = hit->parentWidget())
        if (qobject_cast<TitleBarButton *>(hit)) return edges;
    // The tests are independent, so a corner yields two flags. Positions run from 0 to width - 1,
    // so >= makes the right band exactly kBorder pixels wide, like the left one.
    if (pos.x() < kBorder) edges |= Qt::LeftEdge;
    if (pos.x() >= _window->width() - kBorder) edges |= Qt::RightEdge;
    if (pos.y() < kBorder) edges |= Qt::TopEdge;
    if (pos.y() >= _window->height() - kBorder) edges |= Qt::BottomEdge;
    return edges;
}

bool FramelessResizer::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonPress) return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != _window) return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint pos = widget->mapTo(_window, mouse->position().toPoint());
    const Qt::Edges edges = edgesAt(pos);
    // A move with no button held only sets the cursor. It is not consumed, so hover effects in the
    // page keep working.
    if (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        // The corners are compared for equality first, because they would also match the
        // single-edge tests below.
        if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
            _window->setCursor(Qt::SizeFDiagCursor);
        else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
            _window->setCursor(Qt::SizeBDiagCursor);
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
            _window->setCursor(Qt::SizeHorCursor);
        else if (edges & (Qt::TopEdge | Qt::BottomEdge))
            _window->setCursor(Qt::SizeVerCursor);
        else
            _window->unsetCursor();
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges) {
        if (auto *handle = _window->windowHandle()) handle->startSystemResize(edges);
        // Consumed so that a control lying under the border does not receive the press as well.
        return true;
    }
    return false;
}

} // namespace cv::ui
