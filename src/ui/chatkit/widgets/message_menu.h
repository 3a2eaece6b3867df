#pragma once
// The message menu: a row of reaction emojis above the list of message
// actions, opened near the pointer over a dimmed window. It places itself
// inside the window (above the anchor, clamped at the edges) and closes with
// the chosen action or emoji, or with nothing on a tap outside or Escape.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/runtime/animated_value.h"
#include "ui/runtime/animation_controller.h"

namespace cv::ui {

enum class MessageAction { reply, copy, edit, select, remove };

struct MessageMenuResult {
    // Exactly one of the two is set.
    std::optional<MessageAction> action;
    QString emoji;
    bool operator==(const MessageMenuResult &) const = default;
};

struct MessageMenuOptions {
    bool copyAllowed = true;
    bool editAllowed = false;
    bool replyAllowed = true;
    bool reactionsAllowed = true;
    bool operator==(const MessageMenuOptions &) const = default;
};

namespace message_menu {
inline constexpr double kEmojiRowWidth = 268;
inline constexpr double kEmojiRowHeight = 56;
inline constexpr double kEmojiGap = 8;
inline constexpr double kActionsWidth = 220;
inline constexpr double kEntryHeight = 52;
inline constexpr double kMargin = 8;
// Room between the press and the menu.
inline constexpr double kAnchorGap = 24;

// The quick reactions, in the row's order.
const QStringList &quickReactions();
// The action entries shown for `options`, in order.
QList<MessageAction> entries(const MessageMenuOptions &options);
QString label(MessageAction action);
// Where the menu sits in a window of `window` size for a press at `anchor`:
// above the anchor (below it when there is no room above), centred on it,
// kept 8 pixels inside the window. A window too small for the menu keeps its
// top-left corner in view.
QRectF placement(QSizeF window, QPointF anchor, const MessageMenuOptions &options);
} // namespace message_menu

class MessageContextMenu : public QWidget {
    Q_OBJECT
public:
    // `anchor` in the coordinates of the window holding the menu.
    MessageContextMenu(QColor accent, MessageMenuOptions options, QPoint anchor, QWidget *parent = nullptr);

    QRectF menuRect() const;
    // Hit areas in the menu's coordinates (empty when not shown).
    QRectF emojiRect(int index) const;
    QRectF entryRect(MessageAction action) const;
    double openProgress() const { return _open.value(); }

    // Fills the modal host's barrier: everything outside the menu is backdrop.
    QSize sizeHint() const override { return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}; }

signals:
    // Emitted once, with nothing for a tap on the backdrop.
    void finished(std::optional<cv::ui::MessageMenuResult> result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _finish(std::optional<MessageMenuResult> result);
    int _emojiAt(QPointF at) const;
    std::optional<MessageAction> _entryAt(QPointF at) const;
    QPointF _anchorHere() const;

    QColor _accent;
    MessageMenuOptions _options;
    QPoint _anchor;
    QList<MessageAction> _entries;
    AnimationController _open{220, this};
    AnimatedValue _press{100, curves::easeInOut(), this};
    int _pressedEmoji = -1;
    int _keyboardEntry = -1;
    bool _done = false;
};

// Opens the menu over the window of `context` (owned by its page) for a
// press at `windowPos`, and completes with the choice (none when closed).
QCoro::Task<std::optional<MessageMenuResult>> showMessageContextMenu(QWidget *context, QColor accent,
                                                                     MessageMenuOptions options, QPoint windowPos);

} // namespace cv::ui

Q_DECLARE_METATYPE(cv::ui::MessageMenuResult)
