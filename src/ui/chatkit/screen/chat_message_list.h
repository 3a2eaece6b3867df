#pragma once
// A chat's conversation: the newest row at the bottom, rows given as data
// and reconciled by key. Only the rows in view (plus an overscan) exist as
// widgets; the others are measured and their heights kept per key and
// width. The view stays at the bottom while it is there when rows arrive,
// and keeps what is shown still when older rows are put on top.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/chatkit/screen/chat_list_row.h"
#include "ui/chatkit/widgets/bubble_style.h"
#include "ui/chatkit/widgets/chat_bubble.h"
#include "ui/chatkit/widgets/chat_media.h"
#include "ui/chatkit/widgets/message_bubble_interactions.h"
#include "ui/runtime/animation_controller.h"
#include "util/clock.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

class ChatRowWidget;
class SlimScrollBar;

// What a press on a message does; each gets the row's current message.
// react / reply / edit left empty take those entries out of the menu.
struct ChatMessageActions {
    std::function<void(const ChatMessage &, const QString &emoji)> react{};
    std::function<void(const ChatMessage &)> reply{};
    std::function<void(const ChatMessage &)> copy{};
    std::function<void(const ChatMessage &)> edit{};
    std::function<void(const ChatMessage &)> remove{};
    std::function<void(const QString &id)> startSelection{};
    std::function<void(const QString &id)> toggleSelection{};
    // A tap on a quote: the quoted message's id.
    std::function<void(const QString &id)> quoteTap{};
    std::function<void(const QString &id)> oneTimeViewed{};
    std::function<void(const QString &id)> retry{};
};

struct ChatListConfig {
    BubbleStyle style{};
    ChatBubbleServices services{};
    QColor accent = Qt::white;
    ChatMessageActions actions{};
    // Rows are built this far beyond the view, above and below.
    int overscan = 300;
    // `nearTop` runs when the view comes this close to the oldest row.
    int nearTopDistance = 200;
};

// Builds and updates the widget of a custom row.
struct ChatRowFactory {
    std::function<QWidget *(const ChatListRow &)> create;
    // Empty: the widget is built again when the row's data changes.
    std::function<void(QWidget *, const ChatListRow &)> update{};
    // The row's height at a width without building it. Empty: a widget is
    // built once to measure it.
    std::function<int(const ChatListRow &, int width)> height{};
};

class ChatMessageList : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kHighlightMs = 1400;
    static constexpr qint64 kHighlightFadeMs = 250;
    static constexpr qint64 kJumpMs = 300;
    // Where a jump places its row: this share of the view from the top.
    static constexpr double kJumpAlignment = 0.4;

    explicit ChatMessageList(ChatListConfig config, QWidget *parent = nullptr);
    ~ChatMessageList() override;

    // Rows oldest first (top to bottom). Rows whose key is known keep their
    // widget and only get the new values.
    void setRows(QList<ChatListRow> rows);
    const QList<ChatListRow> &rows() const { return _rows; }
    // The messages of the message rows, in order.
    QList<ChatMessage> messages() const;
    bool contains(const QString &key) const { return _index.contains(key); }
    const ChatListRow *row(const QString &key) const;

    void registerRowFactory(const QString &type, ChatRowFactory factory);
    // Replaces the actions (the helper sets them once it exists).
    void setActions(ChatMessageActions actions);
    void setAccent(QColor accent);

    // Selection, as the list shows it: mode (taps toggle) and the selected keys.
    void setSelection(bool selecting, QSet<QString> selected);
    bool isSelecting() const { return _selecting; }

    // Scrolls the row into view (at kJumpAlignment, animated) and, with
    // `highlight`, tints it for kHighlightMs. A key not in the rows yet is
    // remembered and taken at the next setRows that brings it.
    void scrollToKey(const QString &key, bool highlight = true);
    QString highlightedKey() const { return _highlightKey; }

    // Runs when the view comes near the oldest row (load older messages).
    void setNearTop(std::function<void()> nearTop);

    // Scrolling (0 = oldest row at the top; maximum = newest at the bottom).
    int scrollOffset() const { return _offset; }
    int maximumOffset() const;
    void setScrollOffset(int offset);
    void scrollBy(int delta);
    void scrollToBottom();
    bool isAtBottom() const;
    int contentHeight() const { return _contentHeight; }

    // The widget of a row while it is built (nullptr when not in view).
    ChatRowWidget *rowWidget(const QString &key) const;
    ChatBubble *bubble(const QString &key) const;
    // Keys whose rows exist as widgets now.
    QStringList builtKeys() const;
    // The row's place in content coordinates (top of the oldest row is 0).
    QRect rowRect(const QString &key) const;
    // How many widgets were built in total (tests watch the recycling).
    int createdCount() const { return _createdCount; }
    SlimScrollBar *scrollBar() const { return _scrollBar; }

    QSize sizeHint() const override { return {480, 600}; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Placed {
        int top = 0;
        int height = 0;
        bool operator==(const Placed &) const = default;
    };
    // A row and where its top was on screen, to keep it there.
    struct Anchor {
        QString key;
        int screenTop = 0;
    };
    int _viewWidth() const;
    int _viewHeight() const;
    // Bottom-aligns content shorter than the view.
    int _shift() const;
    int _heightOf(int index, int width);
    int _estimate(const ChatListRow &row, int width) const;
    Anchor _anchor() const;
    void _applyAnchor(const Anchor &anchor, bool stickToBottom);
    // Tops from the heights; true when any place changed.
    bool _positions();
    void _layout(const Anchor &anchor, bool stickToBottom);
    // Builds the rows near the view and releases the others; true when it built one.
    bool _syncWindow();
    // Builds the newest rows filling the view, measured by their widgets.
    void _buildBottom();
    void _place();
    void _applyRow(ChatRowWidget *widget, const ChatListRow &row);
    ChatRowWidget *_build(const ChatListRow &row);
    void _buildMessage(ChatRowWidget *widget, const ChatListRow &row);
    MessageInteractionFlags _flagsFor(const ChatListRow &row) const;
    MessageInteractionActions _interactionActions(const QString &key, const ChatMessageRowOptions &options,
                                                  const ChatMessage &message);
    ChatBubbleInput _shownInput(const ChatListRow &row) const;
    void _release(const QString &key);
    void _syncScrollBar();
    void _offsetChanged();
    void _scheduleRemeasure();
    void _remeasure();
    void _startJump(const QString &key, bool highlight);
    // The offset that shows the row at kJumpAlignment; -1 when it is gone.
    int _jumpTargetFor(const QString &key) const;
    void _setHighlight(const QString &key);
    const ChatListRow *_currentMessageRow(const QString &key) const;

    ChatListConfig _config;
    QList<ChatListRow> _rows;
    QHash<QString, int> _index;
    QList<Placed> _placed;
    QHash<QString, ChatRowFactory> _factories;
    QHash<QString, ChatRowWidget *> _built;
    // Measured heights: key → (width, height), dropped when the row changes.
    QHash<QString, QPair<int, int>> _heights;
    int _contentHeight = 0;
    int _offset = 0;
    bool _selecting = false;
    QSet<QString> _selected;
    QString _highlightKey;
    TimerId _highlightTimer = 0;
    QString _pendingJumpKey;
    bool _pendingJumpHighlight = false;
    AnimationController *_jump;
    int _jumpFrom = 0;
    QString _jumpKey;
    std::function<void()> _nearTop;
    bool _nearTopArmed = true;
    bool _remeasurePending = false;
    // Rows still to be built ahead of the view in this pass.
    int _overscanBudget = 0;
    bool _syncingScrollBar = false;
    QWidget *_viewport;
    SlimScrollBar *_scrollBar;
    int _createdCount = 0;
    LifetimeGuard _lifetime;
};

} // namespace cv::ui
