/*
 * An in-memory chat source for screen tests: user actions are written to log, and those that
 * change messages, reply or error then call the listeners. Its coroutines never suspend, so each
 * has finished when the call returns. A test sets nextSend beforehand to choose how sendMessage()
 * ends, and reads the log and the public state afterwards.
 */
#include "fake_safespace_chat.h"

namespace cv::safespace::test {

SafeSpaceMessage message(const QString &id, const QString &content, bool mine, qint64 atMs, bool rouletteHistory,
                         const QString &type) {
    SafeSpaceMessage m;
    m.id = id;
    m.content = content;
    m.isMine = mine;
    m.timestamp = DateTime::fromMs(atMs, true);
    m.isRouletteHistory = rouletteHistory;
    m.messageType = type;
    return m;
}

void FakeSafespaceChat::notify() {
    // Iterates over a copy because a listener may add or remove listeners while it runs, which
    // could invalidate an iterator into the map. One removed during the round is still called in
    // that round.
    const auto listeners = _listeners;
    for (const auto &entry : listeners)
        entry.second();
}

QCoro::Task<chat::SendResult> FakeSafespaceChat::sendMessage(QString text) {
    log << QStringLiteral("send ") + text;
    const chat::SendResult result = nextSend;
    // A handed message goes to the front, as the list is newest first, and ends the reply. A
    // failed one sets the error and leaves the reply and the messages as they were. Listeners hear
    // of either before the caller gets the result.
    if (result.handed()) {
        messages.prepend(message(result.messageId, text, true, 1'700'000'000'000));
        reply.reset();
        error.clear();
    } else {
        error = result.error;
    }
    notify();
    co_return result;
}

QCoro::Task<chat::SendResult> FakeSafespaceChat::sendImage(chat::PickedFile file, bool isOneTime) {
    // The flag is logged as a number: a one-time picture named cat.png gives "image cat.png 1".
    log << QStringLiteral("image %1 %2").arg(file.name).arg(isOneTime);
    co_return chat::SendResult{chat::SendOutcome::Handed, QStringLiteral("2"), {}};
}

QCoro::Task<chat::SendResult> FakeSafespaceChat::sendVoice(QString filePath) {
    log << QStringLiteral("voice ") + filePath;
    co_return chat::SendResult{chat::SendOutcome::Handed, QStringLiteral("3"), {}};
}

QCoro::Task<void> FakeSafespaceChat::editMessage(QString messageId, QString text) {
    // Both values are filled in by one call, so a "%2" inside the id is not taken for a
    // placeholder.
    log << QStringLiteral("edit %1 %2").arg(messageId, text);
    co_return;
}

void FakeSafespaceChat::deleteMessageLocally(const QString &id) {
    log << QStringLiteral("deleteLocally ") + id;
    // An unknown id removes nothing, but the call is still logged and the listeners still run.
    messages.removeIf([&](const SafeSpaceMessage &m) { return m.id == id; });
    notify();
}

void FakeSafespaceChat::setReply(const SafeSpaceMessage &m) {
    log << QStringLiteral("reply ") + m.id;
    ReplyPreview preview;
    preview.id = m.id;
    preview.content = m.content;
    reply = preview;
    notify();
}

void FakeSafespaceChat::clearReply() {
    // With no reply set, nothing changes and no listener is called.
    if (!reply) return;
    reply.reset();
    notify();
}

QCoro::Task<void> FakeSafespaceChat::markOneTimeViewed(QString messageId) {
    log << QStringLiteral("viewed ") + messageId;
    co_return;
}

SafespaceChatSource::ListenerId FakeSafespaceChat::addListener(std::function<void()> listener) {
    // Ids only count up, so the id of a removed listener is not handed out again.
    const ListenerId id = _next++;
    _listeners.emplace(id, std::move(listener));
    return id;
}

} // namespace cv::safespace::test
