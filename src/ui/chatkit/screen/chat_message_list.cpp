/*
 * Lays out keyed rows on a virtual strip and moves widgets over it as the offset changes. A change
 * of rows, width or content first records the offset state and an anchor row, then sums heights
 * into tops, restores the anchor, and builds or releases widgets until the measured heights agree
 * with the tops; only then are the widgets placed and the scroll bar synced. Scrolling runs the
 * same loop from a new offset. `_rows`, `_index` and `_placed` describe the same order and must be
 * updated together, while `_built` and `_heights` are looked up by key. Work triggered by the
 * widgets themselves is deferred to the event loop.
 */
#include "ui/chatkit/screen/chat_message_list.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "ui/chatkit/screen/chat_row_widget.h"
#include "ui/chatkit/widgets/image_message_bubble.h"
#include "ui/chatkit/widgets/typing_indicator.h"
#include "ui/chatkit/widgets/voice_message_bubble.h"
#include "ui/chatkit/widgets/voice_playbacks.h"
#include "ui/kit/slim_scroll_bar.h"

namespace cv::ui {

namespace {
// An image body before its picture is known (the image bubble's loading box).
constexpr QSize kImageEstimate{220, 160};
// Pixels per wheel notch: Qt reports a notch as 120 units, so wheelEvent turns 120 into 60 pixels
// and 240 into 120.
constexpr int kWheelStep = 60;
constexpr int kTypingInset = 12;
// Rows built ahead of the view per pass (the rest follow on the next one).
constexpr int kOverscanBuildsPerPass = 1;
// Within this many pixels of the end counts as being at the bottom.
constexpr int kBottomSlack = 2;

// Decides whether a row's cached height survives a setRows. Options are left out of the
// comparison, so a change in them alone keeps the height.
bool sameRowLook(const ChatListRow &a, const ChatListRow &b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case ChatRowKind::message:
        return sameBubbleInput(a.bubble, b.bubble);
    case ChatRowKind::divider:
        return a.text == b.text;
    case ChatRowKind::typing:
        return true;
    case ChatRowKind::custom:
        return a.customType == b.customType && a.data == b.data;
    }
    return false;
}

bool isTextMessage(const ChatMessage &message) {
    return message.messageType == QStringLiteral("TEXT") && !message.deletedForAll;
}
} // namespace

// The config is moved into the member first, so the body must read `_config` and not the emptied
// parameter.
ChatMessageList::ChatMessageList(ChatListConfig config, QWidget *parent)
    : QWidget(parent), _config(std::move(config)), _jump(new AnimationController(kJumpMs, this)),
      _viewport(new QWidget(this)), _scrollBar(new SlimScrollBar(Qt::Vertical, this)) {
    setFocusPolicy(Qt::NoFocus);
    // Voice playback is the conversation's: it goes on while its bubble is out of view.
    if (!_config.services.voicePlaybacks && _config.services.newPlayer)
        _config.services.voicePlaybacks = std::make_shared<VoicePlaybacks>(_config.services.newPlayer);
    // Layout requests of the rows go to their parent, the viewport, so the list has to watch it to
    // notice them.
    _viewport->installEventFilter(this);
    _scrollBar->setObjectName(QStringLiteral("chatListScrollBar"));
    _scrollBar->hide();
    connect(_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        // _syncScrollBar also moves the bar. Without this check that would count as the user
        // dragging, and would stop a running jump at its first step.
        if (_syncingScrollBar) return;
        _jump->stop();
        setScrollOffset(value);
    });
    // Interpolates from the offset at the jump's start to the row's current target: from 100 to
    // 500 at t = 0.5 gives 300. If the target is measured as 540 meanwhile, the same t gives 320,
    // so the jump still ends on the row.
    connect(_jump, &AnimationController::valueChanged, this, [this](double t) {
        // The target follows the row: rows above it may be measured anew
        // while the jump runs.
        const int target = _jumpTargetFor(_jumpKey);
        // The row was removed during the jump; the offset stays where it is.
        if (target < 0) return;
        setScrollOffset(_jumpFrom + int(std::lround((target - _jumpFrom) * t)));
        _scrollBar->reveal();
    });
}

ChatMessageList::~ChatMessageList() {
    // Child widgets are destroyed later, by the QWidget destructor. Expiring the tokens first
    // turns callbacks they still hold into no-ops instead of calls into a half-destroyed list.
    _lifetime.expire();
    if (_highlightTimer) Clock::instance().cancel(_highlightTimer);
}

// ---- rows ----

void ChatMessageList::setRows(QList<ChatListRow> rows) {
    // Both values come from the old rows, places and offset, so they must be read before anything
    // is replaced. An empty list counts as being at the bottom, which makes the first rows open at
    // the newest one.
    const bool stick = isAtBottom();
    const Anchor anchor = _anchor();

    QHash<QString, int> index;
    index.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        // A repeated key keeps its first row: one widget per key.
        if (index.contains(rows[i].key)) {
            // Stepping back makes the loop look at the row that slid into this position. Keys a,
            // b, a, c become a, b, c, with c at index 2, so the index matches the shortened list.
            rows.removeAt(i--);
            continue;
        }
        index.insert(rows[i].key, i);
    }
    // Compares with the old `_rows` through the old `_index`, so it has to run before both are
    // replaced below.
    for (const ChatListRow &row : rows) {
        const int old = _index.value(row.key, -1);
        if (old >= 0 && !sameRowLook(_rows[old], row)) _heights.remove(row.key);
    }
    // Heights of keys that are gone are dropped, so the cache does not grow with rows no longer
    // listed.
    for (auto it = _index.cbegin(); it != _index.cend(); ++it)
        if (!index.contains(it.key())) _heights.remove(it.key());

    _rows = std::move(rows);
    // The keys are copied because _release takes entries out of `_built` during the loop.
    _index = std::move(index);
    // Gone rows lose their widgets; kept ones get their new values.
    const QStringList built = _built.keys();
    for (const QString &key : built) {
        const int at = _index.value(key, -1);
        if (at < 0) {
            _release(key);
            continue;
        }
        ChatRowWidget *widget = _built.value(key);
        // A widget's content is made for one kind, and for custom rows one type. When either
        // changes under the same key the widget is dropped here, and the layout builds a fresh one
        // if the row is near the view.
        if (widget->kind() != _rows[at].kind ||
            (widget->kind() == ChatRowKind::custom && widget->row.customType != _rows[at].customType)) {
            _release(key);
            continue;
        }
        _applyRow(widget, _rows[at]);
    }
    // Runs before the layout so that the bottom offset is computed from real heights of the newest
    // rows and not from estimates.
    if (stick) _buildBottom();
    _layout(anchor, stick);
    // New rows allow one more near-top call; until the next setRows it fires at most once.
    _nearTopArmed = true;
    if (!_pendingJumpKey.isEmpty() && _index.contains(_pendingJumpKey)) {
        // The pending key is cleared as it is taken, so later updates do not repeat the jump.
        const QString key = std::exchange(_pendingJumpKey, {});
        _startJump(key, _pendingJumpHighlight);
    }
}

QList<ChatMessage> ChatMessageList::messages() const {
    QList<ChatMessage> out;
    out.reserve(_rows.size());
    for (const ChatListRow &row : _rows)
        if (row.kind == ChatRowKind::message) out.append(row.bubble.message);
    return out;
}

// The pointer leads into `_rows` and is valid only until the rows are next replaced.
const ChatListRow *ChatMessageList::row(const QString &key) const {
    const int at = _index.value(key, -1);
    return at < 0 ? nullptr : &_rows[at];
}

const ChatListRow *ChatMessageList::_currentMessageRow(const QString &key) const {
    const ChatListRow *found = row(key);
    return found && found->kind == ChatRowKind::message ? found : nullptr;
}

// A factory is looked up when a row is measured, built or updated. Rows already built or measured
// are not revisited here, so register a type before setting rows that use it.
void ChatMessageList::registerRowFactory(const QString &type, ChatRowFactory factory) {
    _factories.insert(type, std::move(factory));
}

void ChatMessageList::setActions(ChatMessageActions actions) {
    // Must be assigned before the loop, since the new wrappers decide from `_config.actions` which
    // callbacks they get.
    _config.actions = std::move(actions);
    // The menu offers what the actions allow: wrap the bubbles again.
    for (ChatRowWidget *widget : std::as_const(_built))
        if (widget->kind() == ChatRowKind::message) _buildMessage(widget, widget->row);
}

void ChatMessageList::setAccent(QColor accent) {
    if (_config.accent == accent) return;
    _config.accent = accent;
    for (ChatRowWidget *widget : std::as_const(_built)) {
        widget->setAccent(accent);
        if (auto *divider = qobject_cast<ChatDividerRow *>(widget->content())) divider->setAccent(accent);
    }
}

void ChatMessageList::setSelection(bool selecting, QSet<QString> selected) {
    if (_selecting == selecting && _selected == selected) return;
    _selecting = selecting;
    _selected = std::move(selected);
    // Only built rows need the update now; the others read the selection through _shownInput when
    // they are measured or built.
    for (ChatRowWidget *widget : std::as_const(_built))
        if (widget->kind() == ChatRowKind::message) _applyRow(widget, widget->row);
    _scheduleRemeasure();
}

// ---- widgets of rows ----

ChatBubbleInput ChatMessageList::_shownInput(const ChatListRow &row) const {
    ChatBubbleInput input = row.bubble;
    // The list's own selection overrides whatever the row data says, so setRows cannot change what
    // is shown as selected.
    input.selected = _selected.contains(row.key);
    return input;
}

// Computes the switches that can change on an existing wrapper. What decides whether react and
// reply exist at all is in _interactionActions, and a change there needs a new wrapper.
MessageInteractionFlags ChatMessageList::_flagsFor(const ChatListRow &row) const {
    const ChatMessage &message = row.bubble.message;
    return {.isOwn = row.bubble.mine,
            .copyAllowed = row.options.canCopy && isTextMessage(message) && bool(_config.actions.copy),
            .deletedForEveryone = message.deletedForAll,
            .selectionMode = _selecting,
            .editAllowed = row.options.canEdit && bool(_config.actions.edit)};
}

// Builds the callbacks for one wrapper. They hold the key, not the message, and look the row up
// when they run, so an edited message is passed in its new form and a removed row does nothing.
// `message` is used here only to decide whether reacting is offered.
MessageInteractionActions ChatMessageList::_interactionActions(const QString &key, const ChatMessageRowOptions &options,
                                                               const ChatMessage &message) {
    // Each action reads the row as it is when it runs, not as it was built.
    ChatMessageList *self = this;
    const LifetimeToken alive = _lifetime.token();
    // Wraps an action with the two checks the message callbacks share: the list still exists, and
    // the key still names a message row.
    const auto withMessage = [self, key, alive](auto action) {
        return [self, key, alive, action] {
            if (!alive.alive()) return;
            if (const ChatListRow *current = self->_currentMessageRow(key)) action(self, current->bubble.message);
        };
    };
    MessageInteractionActions actions;
    // react and reply are left unset when not offered, whereas the callbacks below are set
    // regardless and check their action when they run.
    if (options.canReact && _config.actions.react && !message.deletedForAll)
        actions.onReact = [self, key, alive](const QString &emoji) {
            if (!alive.alive()) return;
            if (const ChatListRow *current = self->_currentMessageRow(key))
                if (self->_config.actions.react) self->_config.actions.react(current->bubble.message, emoji);
        };
    if (options.canReply && _config.actions.reply)
        actions.onReply = withMessage([](ChatMessageList *list, const ChatMessage &m) {
            if (list->_config.actions.reply) list->_config.actions.reply(m);
        });
    actions.onCopy = withMessage([](ChatMessageList *list, const ChatMessage &m) {
        if (list->_config.actions.copy) list->_config.actions.copy(m);
    });
    actions.onEdit = withMessage([](ChatMessageList *list, const ChatMessage &m) {
        if (list->_config.actions.edit) list->_config.actions.edit(m);
    });
    actions.onDelete = withMessage([](ChatMessageList *list, const ChatMessage &m) {
        if (list->_config.actions.remove) list->_config.actions.remove(m);
    });
    actions.onSelect = [self, key, alive] {
        if (alive.alive() && self->_config.actions.startSelection) self->_config.actions.startSelection(key);
    };
    actions.onToggleSelection = [self, key, alive] {
        if (alive.alive() && self->_config.actions.toggleSelection) self->_config.actions.toggleSelection(key);
    };
    return actions;
}

// Creates the bubble on the first call and only renews its wrapper on later ones, which keeps the
// bubble's own state. An existing bubble does not get new input here; _applyRow sets that
// beforehand.
void ChatMessageList::_buildMessage(ChatRowWidget *widget, const ChatListRow &row) {
    ChatBubble *bubble = widget->bubble();
    if (!bubble) {
        const LifetimeToken alive = _lifetime.token();
        const QString key = row.key;
        ChatBubble::Actions bubbleActions{
            .onOneTimeViewed =
                [this, alive](const QString &id) {
                    if (alive.alive() && _config.actions.oneTimeViewed) _config.actions.oneTimeViewed(id);
                },
            .onRetry =
                [this, alive, key](const QString &id) {
                    if (!alive.alive()) return;
                    const ChatListRow *current = _currentMessageRow(key);
                    // Permission to retry is read from the current row, because the bubble keeps
                    // this callback through later updates in which `canRetry` may have changed.
                    if (current && current->options.canRetry && _config.actions.retry) _config.actions.retry(id);
                },
            .onQuoteTap =
                [this, alive](const QString &id) {
                    if (alive.alive() && _config.actions.quoteTap) _config.actions.quoteTap(id);
                },
            .onOpenImage = {},
        };
        bubble = new ChatBubble(_config.style, _config.services, std::move(bubbleActions));
        bubble->setInput(_shownInput(row));
    }
    // A new wrapper for the same bubble: the menu's entries follow the actions.
    MessageBubbleInteractions *old = widget->interactions();
    // The bubble outlives its old wrapper, which would otherwise go on receiving the bubble's
    // events next to the new one.
    if (old) bubble->removeEventFilter(old);
    auto *interactions = new MessageBubbleInteractions(bubble, _config.accent, _flagsFor(row),
                                                       _interactionActions(row.key, row.options, row.bubble.message));
    widget->setMessageParts(bubble, interactions);
    widget->setContent(interactions);
    // Qt hides a widget when it gets a new parent, so a bubble moved into another wrapper has to
    // be shown again.
    bubble->show();
    widget->watchLayout(bubble);
}

// Creates the widget for a row but does not register it: the caller must insert it into `_built`,
// or it is neither placed nor released.
ChatRowWidget *ChatMessageList::_build(const ChatListRow &row) {
    auto *widget = new ChatRowWidget(row.key, row.kind, _config.accent, _viewport);
    ++_createdCount;
    widget->row = row;
    switch (row.kind) {
    case ChatRowKind::message:
        _buildMessage(widget, row);
        break;
    case ChatRowKind::divider:
        widget->setContent(new ChatDividerRow(row.text, _config.accent));
        break;
    case ChatRowKind::typing: {
        // Inset like the bubbles' frames.
        auto *holder = new QWidget();
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(kTypingInset, 0, kTypingInset, 0);
        line->addWidget(new TypingIndicator(_config.accent, true), 0, Qt::AlignLeft | Qt::AlignVCenter);
        line->addStretch(1);
        widget->setContent(holder);
        break;
    }
    case ChatRowKind::custom: {
        const auto factory = _factories.constFind(row.customType);
        // Without a usable factory the row widget stays empty, matching the height of 0 that
        // _estimate gives such a row.
        if (factory != _factories.cend() && factory->create) widget->setContent(factory->create(row));
        break;
    }
    }
    // The new measurement is deferred because content may resize while a layout pass is still
    // running.
    connect(widget, &ChatRowWidget::contentResized, this, [this] { _scheduleRemeasure(); });
    // A jump often highlights a row that is not built yet. The highlight is remembered by key and
    // applied here once the row comes near the view.
    widget->setHighlighted(!_highlightKey.isEmpty() && row.key == _highlightKey, false);
    widget->show();
    return widget;
}

// Updates a built widget in place. The kind, and the type of a custom row, must be unchanged;
// setRows releases widgets for which they differ.
void ChatMessageList::_applyRow(ChatRowWidget *widget, const ChatListRow &row) {
    // A copy, because the next line overwrites the old values that the cases below compare with.
    const ChatListRow before = widget->row;
    widget->row = row;
    switch (row.kind) {
    case ChatRowKind::message: {
        if (ChatBubble *bubble = widget->bubble()) bubble->setInput(_shownInput(row));
        // These three values decide which callbacks _interactionActions sets, so a change in one
        // needs a new wrapper. Other changes, such as `canEdit`, reach the existing wrapper
        // through its flags.
        const bool sameMenu = before.options.canReply == row.options.canReply &&
                              before.options.canReact == row.options.canReact &&
                              before.bubble.message.deletedForAll == row.bubble.message.deletedForAll;
        if (!sameMenu)
            _buildMessage(widget, row);
        else if (MessageBubbleInteractions *interactions = widget->interactions())
            interactions->setFlags(_flagsFor(row));
        break;
    }
    case ChatRowKind::divider:
        if (auto *divider = qobject_cast<ChatDividerRow *>(widget->content())) divider->setText(row.text);
        break;
    case ChatRowKind::typing:
        break;
    case ChatRowKind::custom:
        if (before.data == row.data) break;
        if (const auto factory = _factories.constFind(row.customType); factory != _factories.cend()) {
            if (factory->update && widget->content())
                factory->update(widget->content(), row);
            else if (factory->create)
                widget->setContent(factory->create(row));
        }
        break;
    }
}

void ChatMessageList::_release(const QString &key) {
    // Taken out of the map at once, so layout passes that run before the deferred deletion no
    // longer see the widget and may build a new one for the same key.
    ChatRowWidget *widget = _built.take(key);
    if (!widget) return;
    // Later: the row may be the one whose action is running now.
    widget->hide();
    // A resize of the dying widget must not schedule another measurement.
    widget->disconnect(this);
    widget->deleteLater();
}

// ---- measuring and placing ----

int ChatMessageList::_viewWidth() const { return std::max(1, _viewport->width()); }
int ChatMessageList::_viewHeight() const { return std::max(0, _viewport->height()); }
// A row is drawn at y = top - offset + shift. With a view of 600 and content of 200 the shift is
// 400, so the rows rest on the bottom edge. Shift and maximum offset are never both above 0.
int ChatMessageList::_shift() const { return std::max(0, _viewHeight() - _contentHeight); }
int ChatMessageList::maximumOffset() const { return std::max(0, _contentHeight - _viewHeight()); }
// With a maximum of 900, offsets from 898 on count as the bottom, so a small rounding difference
// does not end the sticking.
bool ChatMessageList::isAtBottom() const { return _offset >= maximumOffset() - kBottomSlack; }

// Gives the height of a row that has no widget. It uses the selected state as shown, so estimate
// and built bubble start from the same input.
int ChatMessageList::_estimate(const ChatListRow &row, int width) const {
    switch (row.kind) {
    case ChatRowKind::message: {
        QSize body;
        switch (bubbleBodyFor(row.bubble.message, _config.style)) {
        case BubbleBody::voice:
            body = VoiceMessageBubble::kSize;
            break;
        case BubbleBody::image:
            body = kImageEstimate;
            break;
        default:
            break;
        }
        return int(layoutBubble(_shownInput(row), _config.style, width, body).size.height());
    }
    case ChatRowKind::divider:
        return ChatDividerRow::kHeight;
    case ChatRowKind::typing:
        return TypingIndicator::kBubble.height();
    case ChatRowKind::custom: {
        const auto factory = _factories.constFind(row.customType);
        if (factory == _factories.cend()) return 0;
        if (factory->height) return factory->height(row, width);
        if (!factory->create) return 0;
        // The probe has no parent and is deleted on return. A factory without `height` therefore
        // has its `create` called for measuring as well as for showing.
        std::unique_ptr<QWidget> probe(factory->create(row));
        if (!probe) return 0;
        return probe->hasHeightForWidth() ? probe->heightForWidth(width)
                                          : std::max(probe->sizeHint().height(), probe->minimumHeight());
    }
    }
    return 0;
}

// A built widget is measured anew on each call and refreshes the cache. Otherwise the cached
// height counts only for the same width, so a resize invalidates it without clearing the map.
int ChatMessageList::_heightOf(int index, int width) {
    const ChatListRow &row = _rows[index];
    if (ChatRowWidget *widget = _built.value(row.key)) {
        // QWidget answers -1 when it has no height for a width; negative heights would break the
        // ascending order of tops that the binary searches need.
        const int height = std::max(0, widget->heightForWidth(width));
        _heights.insert(row.key, {width, height});
        return height;
    }
    const auto cached = _heights.constFind(row.key);
    if (cached != _heights.cend() && cached->first == width) return cached->second;
    const int height = std::max(0, _estimate(row, width));
    _heights.insert(row.key, {width, height});
    return height;
}

// Stacks all rows from 0: heights 50 and 30 give tops 0 and 50 and a content height of 80. The
// result tells the layout loops whether the anchor has to be applied again.
bool ChatMessageList::_positions() {
    const int width = _viewWidth();
    const qsizetype before = _placed.size();
    bool changed = before != _rows.size();
    _placed.resize(_rows.size());
    int top = 0;
    for (int i = 0; i < _rows.size(); ++i) {
        const Placed placed{top, _heightOf(i, width)};
        if (!changed && !(placed == _placed[i])) changed = true;
        _placed[i] = placed;
        top += placed.height;
    }
    _contentHeight = top;
    return changed;
}

// Expects an anchor taken before the change that led here. Places are computed first because both
// the offset and the window of rows to build depend on them.
void ChatMessageList::_layout(const Anchor &anchor, bool stickToBottom) {
    _positions();
    _applyAnchor(anchor, stickToBottom);
    // Set once for the whole layout, not per loop round, so repeated rounds cannot build more rows
    // ahead than one pass allows.
    _overscanBudget = kOverscanBuildsPerPass;
    // Rows just built may measure otherwise than their estimate.
    while (_syncWindow() && _positions())
        _applyAnchor(anchor, stickToBottom);
    _place();
    _syncScrollBar();
}

ChatMessageList::Anchor ChatMessageList::_anchor() const {
    // The first row in view whose height is measured (a built one): a row
    // still estimated may change height and would move everything below.
    const int shift = _shift();
    const int viewHeight = _viewHeight();
    const qsizetype count = std::min(_placed.size(), _rows.size());
    // Finds the first row whose bottom lies below the view's top edge. At offset 100, a row with
    // top 80 and height 50 qualifies with a screen top of -20.
    const auto first = std::partition_point(_placed.cbegin(), _placed.cbegin() + count,
                                            [&](const Placed &p) { return p.top - _offset + shift + p.height <= 0; });
    Anchor fallback;
    for (auto it = first; it != _placed.cbegin() + count; ++it) {
        const int screenTop = it->top - _offset + shift;
        if (screenTop >= viewHeight) break;
        const QString &key = _rows[int(it - _placed.cbegin())].key;
        // Kept for the case that no row in view is built: an estimated row still holds the
        // position better than none.
        if (fallback.key.isEmpty()) fallback = {key, screenTop};
        if (_built.contains(key)) return {key, screenTop};
    }
    return fallback;
}

void ChatMessageList::_applyAnchor(const Anchor &anchor, bool stickToBottom) {
    int offset = _offset;
    if (stickToBottom) {
        offset = maximumOffset();
    } else if (const int at = _index.value(anchor.key, -1); at >= 0 && at < _placed.size()) {
        // Solves the drawing formula for the offset. If 500 pixels of older rows arrive above a
        // row with top 80 and screen top -20, its top becomes 580 and the offset goes from 100 to
        // 600, so the row does not move on screen.
        offset = _placed[at].top + _shift() - anchor.screenTop;
    }
    // Content may have become shorter than the old offset allows, and a gone anchor leaves that
    // offset unchanged, so the range is enforced here.
    _offset = std::clamp(offset, 0, maximumOffset());
}

// Brings `_built` in line with the current offset. Rows in view are built at once, rows in the
// overscan within the budget, and widgets outside the window are released. `_placed` must be
// current when it is called.
bool ChatMessageList::_syncWindow() {
    const int shift = _shift();
    const int viewFrom = _offset - shift;
    const int viewTo = viewFrom + _viewHeight();
    // At offset 1000 with a view of 600 and an overscan of 300, the window runs from 700 to 1900.
    const int from = viewFrom - _config.overscan;
    const int to = viewTo + _config.overscan;
    // Rows are in order of their tops: start at the first one reaching `from`.
    const auto begin = _placed.cbegin();
    const auto first =
        std::partition_point(begin, _placed.cend(), [from](const Placed &p) { return p.top + p.height < from; });
    auto last = first;
    while (last != _placed.cend() && last->top <= to)
        ++last;
    QSet<QString> wanted;
    bool built = false;
    // Rows near the view but out of it, nearest first: built a few at a
    // time, so one frame does not build many and the built rows stay one block.
    QList<std::pair<int, int>> ahead;
    for (auto it = first; it != last; ++it) {
        const int index = int(it - begin);
        const ChatListRow &row = _rows[index];
        if (_built.contains(row.key)) {
            wanted.insert(row.key);
            continue;
        }
        const bool inView = it->top + it->height > viewFrom && it->top < viewTo;
        if (!inView) {
            // Stores the gap to the nearer view edge first, so sorting the pairs puts the closest
            // row in front. With a view from 1000 to 1600, a row ending at 980 has distance 20 and
            // goes before one starting at 1650 with distance 50.
            ahead.append({it->top >= viewTo ? it->top - viewTo : viewFrom - (it->top + it->height), index});
            continue;
        }
        wanted.insert(row.key);
        _built.insert(row.key, _build(row));
        built = true;
    }
    std::sort(ahead.begin(), ahead.end());
    for (const auto &[distance, index] : std::as_const(ahead)) {
        if (_overscanBudget <= 0) break;
        --_overscanBudget;
        const ChatListRow &row = _rows[index];
        wanted.insert(row.key);
        _built.insert(row.key, _build(row));
        built = true;
    }
    const QStringList keys = _built.keys();
    for (const QString &key : keys)
        if (!wanted.contains(key)) _release(key);
    // Rows left over are built by a later layout from the event loop, which sets a new budget.
    if (_overscanBudget <= 0 && int(ahead.size()) > kOverscanBuildsPerPass) _scheduleRemeasure();
    return built;
}

// Walks up from the newest row until view and overscan are filled, 900 pixels for a view of 600
// and an overscan of 300. Rows with a height cached for this width count without being built; the
// layout builds them if they are needed.
void ChatMessageList::_buildBottom() {
    const int width = _viewWidth();
    const int need = _viewHeight() + _config.overscan;
    int filled = 0;
    for (qsizetype i = _rows.size() - 1; i >= 0 && filled < need; --i) {
        const ChatListRow &row = _rows[i];
        if (ChatRowWidget *widget = _built.value(row.key)) {
            filled += widget->heightForWidth(width);
            continue;
        }
        const auto cached = _heights.constFind(row.key);
        if (cached != _heights.cend() && cached->first == width) {
            filled += cached->second;
            continue;
        }
        // Measured by its widget: no estimate for a row about to be shown.
        ChatRowWidget *widget = _build(row);
        _built.insert(row.key, widget);
        filled += widget->heightForWidth(width);
    }
}

void ChatMessageList::_place() {
    const int width = _viewWidth();
    const int shift = _shift();
    for (auto it = _built.cbegin(); it != _built.cend(); ++it) {
        const int at = _index.value(it.key(), -1);
        if (at < 0) continue;
        const Placed &placed = _placed[at];
        // A row partly scrolled off the top gets a negative y, and the viewport clips it.
        it.value()->setGeometry(0, placed.top - _offset + shift, width, placed.height);
    }
}

void ChatMessageList::_syncScrollBar() {
    // Setting the range can also change the bar's value and emit, so the guard covers the whole
    // update and not just setValue.
    _syncingScrollBar = true;
    const int maximum = maximumOffset();
    _scrollBar->setRange(0, maximum);
    _scrollBar->setPageStep(std::max(1, _viewHeight()));
    _scrollBar->setSingleStep(kWheelStep);
    _scrollBar->setValue(_offset);
    _scrollBar->setVisible(maximum > 0);
    _syncingScrollBar = false;
}

// The path for scrolling by bar, wheel, jump and callers. Layouts that correct `_offset` do not
// pass through here, so they do not trigger the near-top call.
void ChatMessageList::setScrollOffset(int offset) {
    offset = std::clamp(offset, 0, maximumOffset());
    if (offset == _offset) return;
    _offset = offset;
    // Rows coming into view may measure otherwise than estimated: the row
    // at the top of the view stays where the scroll put it.
    const Anchor anchor = _anchor();
    _overscanBudget = kOverscanBuildsPerPass;
    while (_syncWindow() && _positions())
        _applyAnchor(anchor, false);
    _place();
    _syncScrollBar();
    _offsetChanged();
}

void ChatMessageList::_offsetChanged() {
    if (_nearTop && _nearTopArmed && _offset <= _config.nearTopDistance) {
        // Disarmed before the call, because the callback may call setRows directly and arm it
        // again; clearing the flag afterwards would lose that.
        _nearTopArmed = false;
        _nearTop();
    }
}

void ChatMessageList::scrollBy(int delta) { setScrollOffset(_offset + delta); }

void ChatMessageList::scrollToBottom() {
    // A jump still running would pull the view away from the bottom at its next step.
    _jump->stop();
    setScrollOffset(maximumOffset());
}

void ChatMessageList::setNearTop(std::function<void()> nearTop) { _nearTop = std::move(nearTop); }

// Collects requests: however many arrive before the timer fires, one measurement runs. The timer
// is bound to this object and is dropped with it.
void ChatMessageList::_scheduleRemeasure() {
    if (_remeasurePending) return;
    _remeasurePending = true;
    QTimer::singleShot(0, this, [this] { _remeasure(); });
}

void ChatMessageList::_remeasure() {
    // Cleared first, so that rows left over by the layout below can schedule the next pass.
    _remeasurePending = false;
    const bool stick = isAtBottom();
    const Anchor anchor = _anchor();
    for (auto it = _built.cbegin(); it != _built.cend(); ++it)
        _heights.remove(it.key());
    _layout(anchor, stick);
}

// ---- jumps and highlight ----

void ChatMessageList::scrollToKey(const QString &key, bool highlight) {
    // Only the latest missing key is remembered; another request replaces it.
    if (!_index.contains(key)) {
        _pendingJumpKey = key;
        _pendingJumpHighlight = highlight;
        return;
    }
    _pendingJumpKey.clear();
    _startJump(key, highlight);
}

void ChatMessageList::_startJump(const QString &key, bool highlight) {
    const int at = _index.value(key, -1);
    if (at < 0) return;
    // Start and key are set before the animation is touched, since its value handler reads both.
    _jumpFrom = _offset;
    _jumpKey = key;
    _jump->stop();
    _jump->setValue(0);
    _jump->animateTo(1.0, kJumpMs, curves::easeInOut());
    if (highlight) _setHighlight(key);
}

int ChatMessageList::_jumpTargetFor(const QString &key) const {
    const int at = _index.value(key, -1);
    if (at < 0 || at >= _placed.size()) return -1;
    // Puts the row's top 40% down the view: with a view of 600, a row at 1000 gives 1000 - 240 =
    // 760. Near either end the clamp wins and the row sits higher or lower.
    const int top = _placed[at].top + _shift() - int(std::lround(_viewHeight() * kJumpAlignment));
    return std::clamp(top, 0, maximumOffset());
}

void ChatMessageList::_setHighlight(const QString &key) {
    // Without the cancel, the timer of an earlier highlight would end the new one too soon.
    if (_highlightTimer) Clock::instance().cancel(_highlightTimer);
    _highlightTimer = 0;
    if (ChatRowWidget *old = _built.value(_highlightKey)) old->setHighlighted(false);
    _highlightKey = key;
    if (key.isEmpty()) return;
    if (ChatRowWidget *widget = _built.value(key)) widget->setHighlighted(true);
    _highlightTimer = Clock::instance().schedule(
        kHighlightMs,
        [this] {
            // The timer has already fired, so its id is forgotten before the nested call, which
            // would otherwise cancel it.
            _highlightTimer = 0;
            _setHighlight({});
        },
        this);
}

// ---- queries ----

ChatRowWidget *ChatMessageList::rowWidget(const QString &key) const { return _built.value(key); }

ChatBubble *ChatMessageList::bubble(const QString &key) const {
    ChatRowWidget *widget = _built.value(key);
    return widget ? widget->bubble() : nullptr;
}

QStringList ChatMessageList::builtKeys() const { return _built.keys(); }

QRect ChatMessageList::rowRect(const QString &key) const {
    const int at = _index.value(key, -1);
    if (at < 0 || at >= _placed.size()) return {};
    return {0, _placed[at].top, _viewWidth(), _placed[at].height};
}

// ---- events ----

void ChatMessageList::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Read before the viewport changes size, since both depend on its height. This keeps the
    // newest row in view when the list shrinks while at the bottom.
    const bool stick = isAtBottom();
    const Anchor anchor = _anchor();
    _viewport->setGeometry(rect());
    _scrollBar->setGeometry(width() - SlimScrollBar::kWidth - 2, 4, SlimScrollBar::kWidth, std::max(0, height() - 8));
    // The viewport covers the full width, so the bar has to lie above it to be visible.
    _scrollBar->raise();
    _layout(anchor, stick);
}

void ChatMessageList::wheelEvent(QWheelEvent *event) {
    const QPoint pixels = event->pixelDelta();
    // Exact pixel deltas are preferred where the device gives them; otherwise notches are
    // converted. A positive delta means scrolling up, hence the minus sign in scrollBy below.
    const int delta = !pixels.isNull() ? pixels.y() : event->angleDelta().y() * kWheelStep / 120;
    if (delta == 0) {
        // Left to the parent, for example when the movement is purely horizontal.
        event->ignore();
        return;
    }
    _jump->stop();
    const int before = _offset;
    scrollBy(-delta);
    if (_offset != before) _scrollBar->reveal();
    // Scrolling up with nothing more to show still asks for older rows.
    if (delta > 0 && before == 0 && _nearTop && _nearTopArmed) {
        _nearTopArmed = false;
        _nearTop();
    }
    event->accept();
}

bool ChatMessageList::event(QEvent *event) {
    if (event->type() == QEvent::LayoutRequest) _scheduleRemeasure();
    return QWidget::event(event);
}

bool ChatMessageList::eventFilter(QObject *watched, QEvent *event) {
    // Only takes note of the request; the event still goes on to the viewport.
    if (watched == _viewport && event->type() == QEvent::LayoutRequest) _scheduleRemeasure();
    return QWidget::eventFilter(watched, event);
}

} // namespace cv::ui
