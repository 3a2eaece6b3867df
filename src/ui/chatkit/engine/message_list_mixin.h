#pragma once
// The message list of one conversation, newest first (index 0 is the newest
// message), with an index from message id to position so every incoming
// frame finds its message at constant cost. Every change goes through these
// operations (or the `setMessages` setter) so the index stays in step.
//
// The list never notifies: the controller that changes it calls
// notifyListeners() once per logical change. `onMessagesChanged` runs after
// every change, for derived caches.

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace cv::chat {

// Message: a record with a text `id`.
template <typename Message> class MessageListMixin {
public:
    virtual ~MessageListMixin() = default;

    const QList<Message> &messages() const { return _messages; }
    // Takes the list as given (the owner sorts it newest first).
    void setMessages(QList<Message> messages) {
        _messages = std::move(messages);
        _rebuildIndex();
        onMessagesChanged();
    }

    // -1 when the id is not in the list.
    int messageIndexById(const QString &id) const { return _indexById.value(id, -1); }
    const Message *messageById(const QString &id) const {
        const int index = messageIndexById(id);
        return index < 0 ? nullptr : &_messages[index];
    }

    void prependMessage(Message message) {
        for (auto it = _indexById.begin(); it != _indexById.end(); ++it)
            ++it.value();
        _indexById.insert(message.id, 0);
        _messages.prepend(std::move(message));
        onMessagesChanged();
    }

    // Puts the message in its place by time, in front of those as old as it
    // (at the front, as prependMessage, when it is the newest): a message that
    // arrives late (its decryption took longer, it was caught up after a
    // reconnect) never shows above newer ones. Answers its index.
    int insertByTime(Message message) {
        int index = 0;
        while (index < _messages.size() && message.timestamp < _messages[index].timestamp)
            ++index;
        if (index == 0) {
            prependMessage(std::move(message));
            return 0;
        }
        _messages.insert(index, std::move(message));
        _rebuildIndex();
        onMessagesChanged();
        return index;
    }

    // Moves the message at `index` to its place by time when it no longer
    // fits between its neighbours.
    void keepInTimeOrder(int index) {
        const auto &at = _messages[index].timestamp;
        const bool fits = (index == 0 || !(_messages[index - 1].timestamp < at)) &&
                          (index + 1 >= _messages.size() || !(at < _messages[index + 1].timestamp));
        if (fits) return;
        Message moved = _messages.takeAt(index);
        _rebuildIndex();
        insertByTime(std::move(moved));
    }

    // The caller guarantees a valid index (looked up just before).
    void replaceMessage(int index, Message message) {
        const QString oldId = _messages[index].id;
        if (oldId != message.id) _indexById.remove(oldId);
        _indexById.insert(message.id, index);
        _messages[index] = std::move(message);
        onMessagesChanged();
    }

    // False (and no change) when the id is not in the list.
    bool removeMessageById(const QString &id) {
        const int index = messageIndexById(id);
        if (index < 0) return false;
        _messages.removeAt(index);
        _rebuildIndex();
        onMessagesChanged();
        return true;
    }

    // Replaces the pending message that `isEcho` accepts by merge(pending,
    // incoming). When several pass, the oldest one (furthest from the front)
    // is taken: own sends are echoed in the order they were handed over.
    // None when nothing passes.
    std::optional<Message> replaceTemporaryEcho(const Message &incoming,
                                                const std::function<Message(const Message &, const Message &)> &merge,
                                                const std::function<bool(const Message &)> &isEcho) {
        for (int index = int(_messages.size()) - 1; index >= 0; --index) {
            if (!isEcho(_messages[index])) continue;
            Message merged = merge(_messages[index], incoming);
            replaceMessage(index, merged);
            // The echo carries the server's time, which may be later than
            // messages that arrived while it was pending.
            if constexpr (requires(const Message &m) { m.timestamp < m.timestamp; }) keepInTimeOrder(index);
            return merged;
        }
        return std::nullopt;
    }

    // Replaces every message that passes `test` by update(message); true when
    // at least one was replaced.
    bool markReadWhere(const std::function<Message(const Message &)> &update,
                       const std::function<bool(const Message &)> &test) {
        bool changed = false;
        for (int index = 0; index < _messages.size(); ++index) {
            if (!test(_messages[index])) continue;
            replaceMessage(index, update(_messages[index]));
            changed = true;
        }
        return changed;
    }

protected:
    // After every change of the list; empty by default.
    virtual void onMessagesChanged() {}

    // For checks of the index (tests).
    const QHash<QString, int> &indexById() const { return _indexById; }

private:
    void _rebuildIndex() {
        _indexById.clear();
        _indexById.reserve(_messages.size());
        for (int index = 0; index < _messages.size(); ++index)
            _indexById.insert(_messages[index].id, index);
    }

    QList<Message> _messages;
    QHash<QString, int> _indexById;
};

} // namespace cv::chat
