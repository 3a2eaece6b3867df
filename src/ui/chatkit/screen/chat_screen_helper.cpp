/*
 * Turns what the user does in the message list into calls on the chat's rules, and shows the
 * result in the list, the selection header and toasts. The constructor gives the list callbacks
 * that lead back into this class. Edits of the selection end in _selectionChanged, which updates
 * list, header and screen in that order. Deleting and reporting are coroutines that can still be
 * waiting when the helper is destroyed, so they carry a lifetime token and test it before they
 * touch the helper again.
 */
#include "ui/chatkit/screen/chat_screen_helper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <stdexcept>

#include "ui/chatkit/screen/chat_texts.h"
#include "ui/chatkit/widgets/message_selection_header.h"
#include "ui/chatkit/widgets/report_sheet.h"
#include "ui/kit/haptics.h"
#include "ui/kit/zemi_toast.h"
#include "util/async.h"

namespace cv::ui {

namespace {
const QString kCopyIcon = QString(QChar(0xe14d));  // content_copy
const QString kFlagIcon = QString(QChar(0xe153));  // flag
const QString kErrorIcon = QString(QChar(0xe000)); // error

// Sends through the chat's report action; a refusal throws so the sheet stays
// open with its error line and the report can be tried again.
QCoro::Task<void> submitReport(LifetimeToken alive, ChatScreenHelper *helper,
                               std::function<QCoro::Task<bool>(ReportReason, std::optional<QString>)> send,
                               ReportReason reason, std::optional<QString> details) {
    // The callback and details are parameters by value, so they live in the coroutine's frame
    // while it waits. The helper may be gone afterwards, hence the token test before the toast;
    // the result is still passed on to the sheet.
    const bool sent = co_await send(reason, std::move(details));
    if (alive.alive()) helper->showReportToast(sent);
    if (!sent) throw std::runtime_error("the report was not accepted");
}

// Takes the message by value because the list's callback only lends a reference, which need not
// outlast the wait for the dialog.
QCoro::Task<void> runDelete(LifetimeToken alive, ChatScreenHelper *helper, ChatMessage message) {
    if (!alive.alive()) co_return;
    co_await helper->deleteMessage(std::move(message));
}
} // namespace

// The argument is moved into _config first, and the later initialisers read _config instead. This
// depends on _config being declared before _list, _header and _toast, since members are
// initialised in declaration order.
ChatScreenHelper::ChatScreenHelper(ChatScreenConfig config, QWidget *screen)
    : QObject(screen), _config(std::move(config)), _screen(screen),
      _list(new ChatMessageList({.style = _config.style,
                                 .services = _config.services,
                                 .accent = _config.accent,
                                 .actions = {},
                                 .overscan = 300,
                                 .nearTopDistance = 200},
                                screen)),
      _header(new MessageSelectionHeader(0, false, _config.accent,
                                         {.onClear = [this] { clearSelection(); },
                                          .onCopy = [this] { copySelected(); },
                                          .onDelete = [this] { deleteSelected(); }},
                                         screen)),
      _toast(new ZemiToast(QMargins(20, 0, 20, 24), screen)), _toasts(new ToastController(this)) {
    // Set in the body, when the selection and the lifetime guard, declared last, exist too.
    _list->setActions(_listActions());
    _header->hide();
    _toasts->attach(_toast);
}

// Marks the tokens held by waiting coroutines as dead, so they stop before using this object.
ChatScreenHelper::~ChatScreenHelper() { _lifetime.expire(); }

// Whether react, reply and edit are offered is settled here, from the rules present at the call.
// The callbacks look the rule up again when they run, because setRules can replace or empty it in
// between; a copy taken here would keep calling the old controller.
ChatMessageActions ChatScreenHelper::_listActions() {
    const ChatRules &rules = _config.rules;
    ChatMessageActions actions;
    if (rules.react)
        actions.react = [this](const ChatMessage &message, const QString &emoji) {
            if (_config.rules.react) _config.rules.react(message, emoji);
        };
    if (rules.reply)
        actions.reply = [this](const ChatMessage &message) {
            if (_config.rules.reply) _config.rules.reply(message);
        };
    actions.copy = [this](const ChatMessage &message) { copyMessage(message); };
    if (rules.edit)
        actions.edit = [this](const ChatMessage &message) {
            if (_config.rules.edit) _config.rules.edit(message);
        };
    actions.remove = [this](const ChatMessage &message) {
        // The list expects a plain callback, so the coroutine is started on its own and the
        // callback returns while the dialog may still be open.
        startDetached(runDelete(_lifetime.token(), this, message), QStringLiteral("delete message"));
    };
    actions.startSelection = [this](const QString &id) { startSelection(id); };
    actions.toggleSelection = [this](const QString &id) { toggleSelection(id); };
    actions.quoteTap = [this](const QString &id) { jumpTo(id); };
    actions.oneTimeViewed = [this](const QString &id) {
        if (_config.rules.oneTimeViewed) _config.rules.oneTimeViewed(id);
    };
    actions.retry = [this](const QString &id) {
        if (_config.rules.retry) _config.rules.retry(id);
    };
    return actions;
}

ChatListRow ChatScreenHelper::messageRow(ChatBubbleInput input) const {
    const ChatRules &rules = _config.rules;
    const ChatMessage &message = input.message;
    // An empty callback means yes for reply and react but no for edit and retry, which is why the
    // first two tests are negated.
    ChatMessageRowOptions options{
        .canReply = !rules.canReply || rules.canReply(message),
        .canReact = !rules.canReact || rules.canReact(message),
        .canEdit = rules.canEdit && rules.canEdit(message),
        .canCopy = true,
        .canRetry = rules.canRetry && rules.canRetry(message),
    };
    // The input may be moved only now: `message` refers into it and the options above read it.
    return ChatListRow::message(std::move(input), options);
}

void ChatScreenHelper::setRows(QList<ChatListRow> rows) {
    // The rows go in first, because the header's text check below reads the messages back from the
    // list.
    _list->setRows(std::move(rows));
    // The header's copy button follows what the loaded rows hold.
    if (_selection.isActive()) _header->setSelection(_selection.count(), _selection.hasText(_list->messages()));
}

void ChatScreenHelper::setAccent(QColor accent) {
    _config.accent = accent;
    _list->setAccent(accent);
}

// ---- selection ----

void ChatScreenHelper::startSelection(const QString &id) {
    haptics::selectionClick();
    _selection.start(id);
    _selectionChanged();
}

void ChatScreenHelper::toggleSelection(const QString &id) {
    haptics::selectionClick();
    _selection.toggle(id);
    _selectionChanged();
}

void ChatScreenHelper::clearSelection() {
    // Without a selection nothing changes, so the screen's onSelectionChanged is not run for
    // nothing.
    if (!_selection.isActive()) return;
    _selection.clear();
    _selectionChanged();
}

void ChatScreenHelper::copySelected() {
    const QString text = _selection.copyText(_list->messages());
    // With no copyable text selected the clipboard keeps what it had and no toast appears.
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
        showCopiedToast();
    }
    clearSelection();
}

void ChatScreenHelper::deleteSelected() {
    // In the list's order; ids no longer loaded go last.
    QStringList ids = _selection.orderedIds(_list->messages());
    // The selection is a set without order, so loaded ids come first in list order. With a, b and
    // x selected and the list holding b, a, the result is b, a, x.
    for (const QString &id : _selection.ids())
        if (!ids.contains(id)) ids.append(id);
    // Ids are collected before this empties the selection, and the rule runs after it, so rows it
    // removes are no longer selected.
    clearSelection();
    if (!ids.isEmpty() && _config.rules.deleteForMe) _config.rules.deleteForMe(ids);
}

bool ChatScreenHelper::handleBack() {
    if (!_selection.isActive()) return false;
    clearSelection();
    return true;
}

// The screen's callback comes last, so it finds the list and header already showing the new state.
void ChatScreenHelper::_selectionChanged() {
    const bool active = _selection.isActive();
    _list->setSelection(active, _selection.ids());
    _header->setSelection(_selection.count(), _selection.hasText(_list->messages()));
    _header->setVisible(active);
    if (_config.onSelectionChanged) _config.onSelectionChanged();
}

// ---- one message ----

void ChatScreenHelper::copyMessage(const ChatMessage &message) {
    if (!isCopyableText(message)) return;
    QGuiApplication::clipboard()->setText(message.content);
    if (_config.toastOnSingleCopy) showCopiedToast();
}

QCoro::Task<void> ChatScreenHelper::deleteMessage(ChatMessage message) {
    // Taken before the first wait, while the helper is certain to exist.
    const LifetimeToken alive = _lifetime.token();
    const QStringList ids{message.id};
    const bool forEveryone = _config.rules.canDeleteForEveryone && _config.rules.canDeleteForEveryone(message);
    // Without permission to delete for everyone there is nothing to ask, so the message goes from
    // this device at once.
    if (!forEveryone) {
        if (_config.rules.deleteForMe) _config.rules.deleteForMe(ids);
        co_return;
    }
    const DeleteChoice choice = co_await showDeleteMessageDialog(_screen, _config.accent, true);
    if (!alive.alive()) co_return;
    // Any choice other than these two deletes nothing.
    if (choice == DeleteChoice::forMe && _config.rules.deleteForMe) _config.rules.deleteForMe(ids);
    if (choice == DeleteChoice::forEveryone && _config.rules.deleteForEveryone) _config.rules.deleteForEveryone(ids);
}

// ---- jumps ----

void ChatScreenHelper::jumpTo(const QString &id) {
    const ChatRules &rules = _config.rules;
    // The rules may know of a loaded message before the list has its row; without that callback
    // the list itself is asked.
    const auto loaded = [&] { return rules.isLoaded ? rules.isLoaded(id) : _list->contains(id); };
    // Runs without waiting, so a page counts only if it shows up as loaded by the time loadMore
    // returns. A message two such pages back takes two calls; the limit ends the search even when
    // more could be loaded.
    for (int page = 0; page < kMaxJumpPages && !loaded(); ++page) {
        if (!rules.canLoadMore || !rules.loadMore || !rules.canLoadMore()) break;
        rules.loadMore();
    }
    // The rows may arrive with the controller's next notification: the list
    // takes the jump then.
    if (loaded()) _list->scrollToKey(id, true);
}

// ---- report ----

QCoro::Task<bool> ChatScreenHelper::report(QString displayName) {
    if (!_config.rules.report || !_screen) co_return false;
    haptics::selectionClick();
    // The token, the pointer and a copy of the rule are handed on as arguments, so the coroutine
    // does not depend on this lambda staying alive. The copy also keeps an open sheet on the rule
    // it started with if setRules is called.
    ReportSubmitAction submit = [alive = _lifetime.token(), helper = this,
                                 send = _config.rules.report](ReportReason reason, std::optional<QString> details) {
        return submitReport(alive, helper, send, reason, std::move(details));
    };
    co_return co_await showReportSheet(_screen, std::move(displayName), std::move(submit));
}

// ---- toasts ----

void ChatScreenHelper::showCopiedToast() {
    _toasts->show(ZemiToastData(chat_texts::copied(), ZemiToastType::success, _config.accent, kCopyIcon),
                  kCopiedToastMs);
}

void ChatScreenHelper::showReportToast(bool submitted) {
    if (submitted)
        _toasts->show(ZemiToastData(chat_texts::reportSent(), ZemiToastType::success, _config.accent, kFlagIcon),
                      kReportToastMs);
    else
        _toasts->show(ZemiToastData(chat_texts::reportFailed(), ZemiToastType::error, std::nullopt, kErrorIcon),
                      kReportToastMs);
}

} // namespace cv::ui
