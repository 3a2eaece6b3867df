#pragma once
// What the three chat screens share around their message list: selection
// (long press, taps, the selection header, copy, delete), copying one
// message, the delete question, toasts, jumping to a quoted message with a
// highlight and the report flow. The chat's own behaviour comes in as
// ChatRules; the helper holds no chat-specific code.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "ui/chatkit/screen/chat_list_row.h"
#include "ui/chatkit/screen/chat_message_list.h"
#include "ui/chatkit/screen/chat_rules.h"
#include "ui/chatkit/screen/chat_selection.h"
#include "ui/chatkit/screen/delete_message_dialog.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

class MessageSelectionHeader;
class ToastController;
class ZemiToast;

struct ChatScreenConfig {
    BubbleStyle style{};
    ChatBubbleServices services{};
    QColor accent = Qt::white;
    ChatRules rules{};
    // Copying one message from its menu shows the "Copied" toast (the
    // roulette copies silently).
    bool toastOnSingleCopy = true;
    // Runs whenever the selection changes (swap the header, block "back").
    std::function<void()> onSelectionChanged{};
};

class ChatScreenHelper : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kCopiedToastMs = 1800;
    static constexpr qint64 kReportToastMs = 2200;
    static constexpr int kMaxJumpPages = 50;

    // `screen` is the chat's page: the list, the header and the toast are
    // its children (the screen places them in its layout) and dialogs open
    // over its window.
    ChatScreenHelper(ChatScreenConfig config, QWidget *screen);
    ~ChatScreenHelper() override;

    ChatMessageList *list() const { return _list; }
    // Shown instead of the chat's header while messages are selected
    // (hidden otherwise); the screen puts it where its header is.
    MessageSelectionHeader *selectionHeader() const { return _header; }
    // Lay it along the bottom of the conversation (see ZemiToast).
    ZemiToast *toast() const { return _toast; }
    ToastController *toasts() const { return _toasts; }

    // A message row with the options the rules give for its message.
    ChatListRow messageRow(ChatBubbleInput input) const;
    // Hands the rows to the list (they keep their widgets, see ChatMessageList).
    // A selected message that left the rows still counts, but is not copied.
    void setRows(QList<ChatListRow> rows);

    void setAccent(QColor accent);
    // New rules (the screen swapped its controller); rows made from now on use them.
    void setRules(ChatRules rules) { _config.rules = std::move(rules); }

    // Selection.
    const ChatSelection &selection() const { return _selection; }
    bool isSelecting() const { return _selection.isActive(); }
    void startSelection(const QString &id);
    void toggleSelection(const QString &id);
    void clearSelection();
    // Copies the selected text messages (in list order) with the toast; the
    // selection ends either way.
    void copySelected();
    // Deletes the selected messages on this device only, without a question.
    void deleteSelected();
    // For the screen's back action: clears a selection and returns true
    // (stay on the page), false when nothing was selected.
    bool handleBack();

    // One message.
    void copyMessage(const ChatMessage &message);
    // Asks "for me / for everyone" when the rules allow deleting it for
    // everyone, else deletes it on this device at once.
    QCoro::Task<void> deleteMessage(ChatMessage message);

    // Pages in the message when needed, scrolls to it and highlights it.
    void jumpTo(const QString &id);

    // The report sheet for `displayName`; the rules' report sends, and its
    // result shows the report toast. Completes when the sheet is closed,
    // true once a report went through.
    QCoro::Task<bool> report(QString displayName);

    // Toasts.
    void showCopiedToast();
    void showReportToast(bool submitted);

private:
    void _selectionChanged();
    ChatMessageActions _listActions();

    ChatScreenConfig _config;
    QPointer<QWidget> _screen;
    ChatMessageList *_list;
    MessageSelectionHeader *_header;
    ZemiToast *_toast;
    ToastController *_toasts;
    ChatSelection _selection;
    LifetimeGuard _lifetime;
};

} // namespace cv::ui
