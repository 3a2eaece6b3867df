#pragma once
// Wraps a message bubble and turns pointer input into message actions: a
// chevron on hover, a long press or a right click opens the message menu, a
// quick sideways swipe towards the middle replies, and in selection mode a
// tap or long press toggles the message's selection.

#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>

#include "ui/chatkit/widgets/message_menu.h"
#include "ui/runtime/animated_value.h"
#include "util/clock.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

// A downward chevron over the bubble's corner; opens the menu on press.
class HoverMenuChevron : public QWidget {
    Q_OBJECT
public:
    explicit HoverMenuChevron(std::function<void(QPoint windowPos)> onOpen, QWidget *parent = nullptr);
    void setShown(bool shown);
    bool isShown() const { return _shown; }
    QSize sizeHint() const override { return {26, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::function<void(QPoint)> _onOpen;
    bool _shown = false;
    AnimatedValue _opacity{150, curves::easeOut(), this};
};

struct MessageInteractionFlags {
    bool isOwn = false;
    bool copyAllowed = false;
    bool deletedForEveryone = false;
    bool selectionMode = false;
    bool editAllowed = false;
    bool operator==(const MessageInteractionFlags &) const = default;
};

struct MessageInteractionActions {
    std::function<void(const QString &emoji)> onReact; // optional
    std::function<void()> onReply;                     // optional
    std::function<void()> onCopy;                      // optional
    std::function<void()> onEdit;                      // optional
    std::function<void()> onDelete;
    std::function<void()> onSelect;
    std::function<void()> onToggleSelection;
};

class MessageBubbleInteractions : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kLongPressMs = 500;
    // Replies need a release faster than this, towards the middle.
    static constexpr double kReplySpeed = 200;

    MessageBubbleInteractions(QWidget *bubble, QColor accent, MessageInteractionFlags flags,
                              MessageInteractionActions actions, QWidget *parent = nullptr);
    ~MessageBubbleInteractions() override;

    void setFlags(MessageInteractionFlags flags);
    bool isHovered() const { return _hovered; }
    HoverMenuChevron *chevron() const { return _chevron; }
    QWidget *bubble() const { return _bubble; }
    MessageMenuOptions menuOptions() const;
    // Opens the menu for a press at `windowPos` and runs the chosen action.
    void openContextMenu(QPoint windowPos);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Watches the bubble (and the chevron): the bubble keeps its own clicks.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Sample {
        qint64 micros;
        double x;
    };
    void _place();
    void _updateHovered();
    bool _onPress(QPoint windowPos, qint64 micros, double x);
    void _onMove(QPoint windowPos, qint64 micros, double x);
    bool _onRelease(qint64 micros, double x);
    void _longPress();
    void _cancelLongPress();
    double _releaseSpeed(qint64 micros, double releaseX) const;

    QPointer<QWidget> _bubble;
    QColor _accent;
    MessageInteractionFlags _flags;
    MessageInteractionActions _actions;
    HoverMenuChevron *_chevron;
    bool _hovered = false;
    bool _bubbleHovered = false;
    bool _chevronHovered = false;
    TimerId _longPressTimer = 0;
    bool _longPressed = false;
    QPoint _pressWindowPos;
    bool _pressed = false;
    bool _dragging = false;
    std::deque<Sample> _samples;
    LifetimeGuard _lifetime;
};

// Runs the action a menu result stands for.
void runMessageMenuResult(const std::optional<MessageMenuResult> &result, const MessageInteractionActions &actions);

} // namespace cv::ui
