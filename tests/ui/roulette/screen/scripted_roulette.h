/*
 * Stands in for the live roulette in UI tests. Sends, edits and likes are answered on the spot and
 * recorded or applied, while the test plays the partner by presenting one, liking back or showing
 * messages. State changes go through the parent's own setters and end in a flush, so listeners
 * have heard of them when the call returns. A search still runs the parent's code and is paused
 * right after.
 */
#pragma once
// A roulette controller that never asks the server: the test names the
// partner, the like of the partner and what a send reports.

#include <QStringList>

#include "ui/roulette/roulette_controller.h"

namespace cv::roulette::test {

inline Identity identity(const QString &id, const QString &nickname, QStringList photos = {}) {
    Identity person;
    person.id = id;
    person.nickname = nickname;
    person.gender = QStringLiteral("W");
    person.age = 27;
    person.zemis = {ZemiType::talk, ZemiType::flirt};
    person.imageUrls = std::move(photos);
    person.userUuid = id + QStringLiteral("-uuid");
    return person;
}

class ScriptedRoulette : public chat::RouletteController {
public:
    ScriptedRoulette(chat::RouletteServices services, Identity me)
        : chat::RouletteController(std::move(services), std::move(me)) {}

    QCoro::Task<void> startSearch() override {
        // Counted before the await, so the search shows up even while the parent's part is still
        // pending.
        ++searches;
        co_await chat::RouletteController::startSearch();
        pauseSearch();
    }
    void present(const Identity &partner) {
        presentPartner(partner, {}, false, false);
        flushNotifications();
    }
    QCoro::Task<chat::SendResult> sendMessage(QString text) override {
        sent.append(text);
        // Only a Handed outcome carries a message id, and it is "1" for each such send; other
        // outcomes leave it empty.
        co_return chat::SendResult{.outcome = outcome,
                                   .messageId = outcome == chat::SendOutcome::Handed ? QStringLiteral("1") : QString(),
                                   .error = {}};
    }
    QCoro::Task<bool> editMessage(QString messageId, QString newText) override {
        edits.append(messageId + QStringLiteral(":") + newText);
        co_return outcome == chat::SendOutcome::Handed;
    }
    void toggleLike() override {
        // Has to be read before setLikeStatus() changes the likes, since a match is new only if
        // they were not mutual before.
        const bool wasMutual = likedByMe() && likedByPartner();
        setLikeStatus(!likedByMe(), likedByPartner());
        signalIfNewMatch(wasMutual);
        notifyListeners();
        flushNotifications();
    }
    void partnerLikes() {
        const bool wasMutual = likedByMe() && likedByPartner();
        setLikeStatus(likedByMe(), true);
        signalIfNewMatch(wasMutual);
        notifyListeners();
        flushNotifications();
    }
    void showMessages(QList<ChatMessage> list) {
        setMessages(std::move(list));
        notifyListeners();
        flushNotifications();
    }

    int searches = 0;
    QStringList sent;
    QStringList edits;
    chat::SendOutcome outcome = chat::SendOutcome::Handed;
};

} // namespace cv::roulette::test
