// The chat list page with fixed conversations: empty, and several partners
// with each kind of preview, read and unread, own and received.

#include <QScrollArea>

#include "gallery.h"
#include "ui/chat/list_screen/chat_list_painters.h"
#include "ui/chat/list_screen/chat_list_screen.h"
#include "ui/chat/list_screen/delete_chat_dialog.h"
#include "ui/kit/slim_scroll_bar.h"
#include "util/clock.h"

using namespace cv;
using namespace cv::gallery;

namespace {

// A list that holds what it is given and never talks to a server.
class FixedChatList final : public chat::ChatListSource {
public:
    FixedChatList(QList<ChatPartner> chats, QMap<QString, QString> previews, Identity me)
        : _chats(std::move(chats)), _previews(std::move(previews)), _me(std::move(me)) {}
    // The getters return references to the members, so what they hand out is valid only while this
    // source lives. Nothing changes the members after construction.
    const QList<ChatPartner> &chats() const override { return _chats; }
    // Never loading, so a list without chats is shown as truly empty and not as one still on its
    // way.
    bool isLoading() const override { return false; }
    const QMap<QString, QString> &previews() const override { return _previews; }
    const std::optional<Identity> &identity() const override { return _me; }
    // The identity passed in is ignored; the one given to the constructor stays in force. Deleting
    // likewise finishes at once and leaves the chats as they are.
    QCoro::Task<void> bind(Identity) override { co_return; }
    QCoro::Task<void> deleteChat(QString) override { co_return; }

private:
    QList<ChatPartner> _chats;
    QMap<QString, QString> _previews;
    std::optional<Identity> _me;
};

Identity person(const QString &id, const QString &nickname, const QString &colour = {}) {
    Identity identity;
    identity.id = id;
    identity.nickname = nickname;
    identity.gender = QStringLiteral("W");
    // Without a colour customColor is left unset, which is a different case from holding an empty
    // string.
    if (!colour.isEmpty()) identity.customColor = colour;
    return identity;
}

// Builds a partner with one last message. fromMe decides both ends: the sender is "me" and the
// recipient the partner, or the reverse. The partner's id must be set, since it is dereferenced
// without a check; person() does so.
ChatPartner conversation(const Identity &partner, const QString &type, const QString &content, bool fromMe, bool read,
                         qint64 minutesAgo, bool deleted = false, bool encrypted = false) {
    ChatPartner entry;
    entry.partner = partner;
    ChatMessage &m = entry.lastMessage;
    m.id = QStringLiteral("m-") + *partner.id;
    m.senderId = fromMe ? QStringLiteral("me") : *partner.id;
    m.recipientId = fromMe ? *partner.id : QStringLiteral("me");
    m.messageType = type;
    m.content = content;
    m.isRead = read;
    m.deletedForAll = deleted;
    m.encrypted = encrypted;
    // Counted back from the current time, so a row keeps its age whenever the gallery runs. 60 *
    // 30 minutes, for example, is 30 hours ago.
    m.timestamp = DateTime::fromMs(Clock::instance().nowMs() - minutesAgo * 60'000, true);
    return entry;
}

chat::ChatListScreen *screenOver(QList<ChatPartner> chats, QMap<QString, QString> previews) {
    chat::ChatListScreenPorts ports;
    ports.list = std::make_shared<FixedChatList>(std::move(chats), std::move(previews),
                                                 person(QStringLiteral("me"), QStringLiteral("Nova"), "#7C4DFF"));
    return new chat::ChatListScreen(std::move(ports));
}

} // namespace

CV_GALLERY_SECTION(chat_list_screen) {
    shootScreen(screenOver({}, {}), "chat_list_empty", 1200);

    const Identity mika = person(QStringLiteral("p1"), QStringLiteral("Mika"));
    const Identity juno = person(QStringLiteral("p2"), QStringLiteral("Juno"), "#FF6E40");
    const Identity orion = person(QStringLiteral("p3"), QStringLiteral("Orion"));
    const Identity lumen = person(QStringLiteral("p4"), QStringLiteral("Lumen"), "#26C6DA");
    const Identity vega = person(QStringLiteral("p5"), QStringLiteral("Vega"));
    const Identity sol = person(QStringLiteral("p6"), QStringLiteral("Sol with a rather long nickname"));
    const Identity rho = person(QStringLiteral("p7"), QStringLiteral("Rho"));
    // Listed from newest to oldest, 2 minutes up to 50 hours, because FixedChatList hands the
    // chats out in the order given and does not sort them.
    QList<ChatPartner> chats = {
        conversation(mika, QStringLiteral("TEXT"), QStringLiteral("cipher"), false, false, 2, false, true),
        conversation(juno, QStringLiteral("IMAGE"), {}, false, false, 14),
        conversation(orion, QStringLiteral("TEXT"), QStringLiteral("see you at the lake tomorrow?"), true, true, 55),
        conversation(lumen, QStringLiteral("VOICE"), {}, true, false, 90),
        conversation(vega, QStringLiteral("TEXT"), {}, false, true, 60 * 5, true),
        conversation(sol, QStringLiteral("TEXT"), QStringLiteral("cipher"), false, true, 60 * 30, false, true),
        conversation(rho, QStringLiteral("TEXT"), QStringLiteral("ok"), false, true, 60 * 50),
    };
    // Keyed by partner id. Mika and Sol both have an encrypted last message, but only Mika ("p1")
    // has a readable preview here, so the shot shows an encrypted row with one and one without.
    const QMap<QString, QString> previews = {
        {QStringLiteral("p1"), QStringLiteral("haha that's exactly what I thought when the roulette landed on you")}};
    shootScreen(screenOver(chats, previews), "chat_list_several_partners", 1200);

    // While the list scrolls, the kit's slim bar shows along its edge.
    {
        // A second screen with its own source, so revealing the bar has no effect on the shot
        // before.
        chat::ChatListScreen *scrolling = screenOver(chats, previews);
        // The area is found by its object name and the bar by its class. If either doesn't match,
        // the shot is still taken, only without the bar being revealed.
        if (auto *list = scrolling->findChild<QScrollArea *>(QStringLiteral("chatList")))
            if (auto *bar = qobject_cast<ui::SlimScrollBar *>(list->verticalScrollBar())) bar->reveal();
        shootScreen(scrolling, "chat_list_scrolling", 400);
    }

    // The generic lambda accepts whatever the dialog reports and does nothing with it, as nobody
    // answers the question here.
    shoot(chat::buildDeleteChatDialog(QStringLiteral("Juno"), [](auto) {}), QSize(420, 380), "chat_list_delete_dialog");
}
