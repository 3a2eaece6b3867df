#pragma once
// The frame of the chat's modal sheets: a dark panel that rises from the
// bottom of the window over a dimmed backdrop, with rounded top corners, a
// hairline on top and a drag handle. A tap on the backdrop, Escape or a
// downward drag closes it; the content scrolls when the window is too short.

#include <QAbstractButton>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "ui/runtime/animated_value.h"
#include "ui/runtime/animation_controller.h"

class QScrollArea;

namespace cv::ui {

class ChatSheet : public QWidget {
    Q_OBJECT
public:
    // Widest panel on a desktop window; narrower windows get the full width.
    static constexpr int kMaxPanelWidth = 560;
    // A drag this far down closes the sheet.
    static constexpr int kDismissDrag = 80;

    explicit ChatSheet(QColor panelColor = QColor::fromRgba(0xFF0D0D14), double cornerRadius = 28,
                       QWidget *parent = nullptr);

    // The column the sheet's content goes into (below the drag handle).
    QVBoxLayout *body() const { return _body; }
    QWidget *panel() const;
    // The panel's place once it has risen.
    QRect panelRect() const;

    // Closes the sheet through its modal host with `result` (or hides it when
    // shown without one, as in the gallery).
    void dismiss(const QVariant &result = {});

    // Fills the barrier of the modal host: the backdrop outside the panel is ours.
    QSize sizeHint() const override { return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class Panel;
    void _place();
    int _contentHeight(int width) const;

    Panel *_panel;
    QScrollArea *_scroll;
    QWidget *_content;
    QVBoxLayout *_body;
    AnimationController _rise{240, this};
    std::optional<double> _dragStartY;
    double _dragOffset = 0;
};

// The 36 × 3 bar at the top of a sheet.
class SheetDragHandle : public QWidget {
public:
    explicit SheetDragHandle(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {36, 3}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A sheet's button: an outlined, tinted panel with a spaced label. Disabled
// buttons fade (animated), and take no taps.
class SheetButton : public QAbstractButton {
    Q_OBJECT
public:
    SheetButton(const QString &label, QColor color, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {120, 50}; }
    // 1 when enabled, fading to 0 when disabled (what is drawn).
    double enabledLook() const { return _enabledLook.value(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QColor _color;
    AnimatedValue _enabledLook;
};

// Shows `sheet` in the modal host of `context`'s window, owned by `context`'s
// page; completes with the result it was closed with (null when dismissed).
QCoro::Task<QVariant> showChatSheet(QWidget *context, ChatSheet *sheet);

} // namespace cv::ui
