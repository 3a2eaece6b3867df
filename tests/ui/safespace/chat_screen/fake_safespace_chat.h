/*
 * Stands in for the chat controller behind SafespaceChatSource, so a screen can be driven without
 * a server. The getters hand back the public fields as they are, while the commands defined here
 * either append a line to the log or keep their argument for the test to look at. Changing a field
 * tells nobody by itself: a test sets all the state it wants and then calls notify() once.
 * Listeners stay in a map under their id until the screen removes them.
 */
#pragma once
// A Safespace conversation held in memory that records what the screen
// asks of it; a test sets its messages and flags and calls notify().

#include <QStringList>
#include <map>

#include "ui/safespace/chat_screen/safespace_chat_source.h"

namespace cv::safespace::test {

SafeSpaceMessage message(const QString &id, const QString &content, bool mine, qint64 atMs,
                         bool rouletteHistory = false, const QString &type = QStringLiteral("TEXT"));

class FakeSafespaceChat : public SafespaceChatSource {
public:
    explicit FakeSafespaceChat(Match match) : chatMatch(std::move(match)) {}

    Match chatMatch;
    bool loaded = true;
    bool typing = false;
    // Newest first, as the controller gives them.
    QList<SafeSpaceMessage> messages;
    std::optional<ReplyPreview> reply;
    QString error;
    // The outcome of the next sendMessage; the error text becomes lastError.
    chat::SendResult nextSend{chat::SendOutcome::Handed, QStringLiteral("1"), {}};
    // Ids that canEdit() says yes to. This set and the next start empty, so nothing may be edited
    // or deleted for everyone until a test allows it.
    QSet<QString> editable;
    QSet<QString> deletableForEveryone;
    // One entry for each recorded command in call order, for example "react s2 ❤️", so a
    // comparison covers both what was asked and in which order.
    QStringList log;
    // Filled by setCloseHandler(); a test calls it to play an unmatch.
    std::function<void()> close;
    bool disposed = false;

    void notify();

    const Match &match() const override { return chatMatch; }
    bool isLoaded() const override { return loaded; }
    bool isEmpty() const override { return messages.isEmpty(); }
    bool isPartnerTyping() const override { return typing; }
    QList<SafeSpaceMessage> visibleMessages() const override { return messages; }
    bool canLoadMore() const override { return false; }
    void loadMore() override { log << QStringLiteral("loadMore"); }
    std::optional<ReplyPreview> replyingTo() const override { return reply; }
    QString lastError() const override { return error; }
    bool canEdit(const SafeSpaceMessage &m) const override { return editable.contains(m.id); }
    bool canDeleteForEveryone(const SafeSpaceMessage &m) const override { return deletableForEveryone.contains(m.id); }
    QCoro::Task<chat::SendResult> sendMessage(QString text) override;
    QCoro::Task<chat::SendResult> sendImage(chat::PickedFile file, bool isOneTime) override;
    QCoro::Task<chat::SendResult> sendVoice(QString filePath) override;
    QCoro::Task<void> editMessage(QString messageId, QString text) override;
    void deleteForEveryone(const QString &id) override { log << QStringLiteral("deleteForEveryone ") + id; }
    void deleteMessageLocally(const QString &id) override;
    void setReply(const SafeSpaceMessage &m) override;
    void clearReply() override;
    void sendReaction(const QString &id, const QString &emoji) override {
        log << QStringLiteral("react %1 %2").arg(id, emoji);
    }
    // Typing leaves no log entry, so tests that compare the whole log are not disturbed by text
    // put into the field.
    void handleTyping(const QString &) override {}
    QCoro::Task<void> markOneTimeViewed(QString messageId) override;
    std::optional<QString> buildReportContext() const override { return QStringLiteral("context"); }
    void setCloseHandler(std::function<void()> handler) override { close = std::move(handler); }
    ListenerId addListener(std::function<void()> listener) override;
    void removeListener(ListenerId id) override { _listeners.erase(id); }
    void dispose() override { disposed = true; }
    // Must be back at 0 once the screen is gone.
    int listenerCount() const { return int(_listeners.size()); }

private:
    std::map<ListenerId, std::function<void()>> _listeners;
    ListenerId _next = 1;
};

} // namespace cv::safespace::test
