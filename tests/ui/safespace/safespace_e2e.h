#pragma once
// Two accounts that met in the roulette and liked each other, each with its
// Safespace inbox bound, against the in-process local backend.

#include <QList>
#include <memory>
#include <vector>

#include "data/services/safespace/safe_space_service.h"
#include "support/e2e/chat_e2e.h"
#include "ui/safespace/safe_space_chat_controller.h"
#include "ui/safespace/safespace_history.h"
#include "ui/safespace/safespace_inbox_controller.h"

namespace cv::chat::test {

// What one installation adds for the Safespace.
struct SafespaceSide {
    e2e::ChatInstallation *at = nullptr;
    std::shared_ptr<SafeSpaceService> safespace;
    std::shared_ptr<SafespaceInboxController> inbox;
    int inboxChanges = 0;

    SafespaceChatServices chatServices() const;
};

class SafespaceE2eTest : public e2e::ChatE2eTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Inbox and Safespace service for the installation, bound and listening.
    SafespaceSide &side(e2e::ChatInstallation &at);
    // Rebuilds the side after `restart()` of its installation.
    void rebuild(SafespaceSide &s);
    // Both like each other in the roulette chat; waits for the match on both.
    void likeEachOther();
    Match matchOf(SafespaceSide &s);
    // Opens the chat and waits until it shows its history and listens.
    std::shared_ptr<SafeSpaceChatController> open(SafespaceSide &s);
    QList<SafeSpaceMessage> stored(SafespaceSide &s, const QString &partnerUuid);

    static const SafeSpaceMessage *withContent(const SafeSpaceChatController &chat, const QString &content);
    static const SafeSpaceMessage *byId(const SafeSpaceChatController &chat, const QString &id);
    // Sends and waits until both sides show it under the server's id.
    QString exchange(SafeSpaceChatController &from, SafeSpaceChatController &to, const QString &text);

    e2e::ChatInstallation *ada = nullptr;
    e2e::ChatInstallation *bob = nullptr;
    Identity bobForAda;
    Identity adaForBob;
    SafespaceSide *adaSide = nullptr;
    SafespaceSide *bobSide = nullptr;
    std::vector<std::unique_ptr<SafespaceSide>> sides;
    std::vector<std::shared_ptr<SafeSpaceChatController>> chats;
};

} // namespace cv::chat::test
