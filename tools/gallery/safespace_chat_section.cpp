// The Safespace chat: an empty conversation, one with every message kind
// (roulette history under the "YOU MATCHED" divider), a selection, a reply
// being written with the partner typing, and the two painters.

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <map>

#include "gallery.h"
#include "gallery_chat_media.h"
#include "ui/chatkit/screen/chat_message_list.h"
#include "ui/chatkit/screen/chat_screen_helper.h"
#include "ui/chatkit/widgets/chat_composer_bar.h"
#include "ui/chatkit/widgets/chat_composer_state.h"
#include "ui/chatkit/widgets/rich_bubble_body.h"
#include "ui/kit/painters/background_painters.h"
#include "ui/runtime/geometry.h"
#include "ui/safespace/chat_screen/safe_space_chat_screen.h"
#include "ui/safespace/chat_screen/safespace_chat_painters.h"

using namespace cv;
using namespace cv::gallery;
using namespace cv::safespace;

namespace {

const QColor kAccent = ui::argb(0xFF22C55E);
// Milliseconds since the epoch, and exactly 490,553 whole hours of them. msg() adds its minute to
// this, so minute 42 lies 42 minutes past a full hour, and the message times stay the same from
// run to run.
constexpr qint64 kBase = 1'765'990'800'000;

// A conversation from memory; sends appear at once.
class GalleryChat : public SafespaceChatSource {
public:
    explicit GalleryChat(Match m) : _match(std::move(m)) {}
    // Newest message first. Fill this, typing and reply before the screen is built: addListener()
    // lets its callback go, so a later change is announced to nobody.
    QList<SafeSpaceMessage> messages;
    bool typing = false;
    std::optional<ReplyPreview> reply;

    const Match &match() const override { return _match; }
    bool isLoaded() const override { return true; }
    bool isEmpty() const override { return messages.isEmpty(); }
    bool isPartnerTyping() const override { return typing; }
    QList<SafeSpaceMessage> visibleMessages() const override { return messages; }
    bool canLoadMore() const override { return false; }
    void loadMore() override {}
    std::optional<ReplyPreview> replyingTo() const override { return reply; }
    QString lastError() const override { return {}; }
    // The partner's messages and the roulette history can't be edited. roulette_3 is mine and
    // still refused here, while canDeleteForEveryone() accepts it because that one only looks at
    // isMine.
    bool canEdit(const SafeSpaceMessage &m) const override { return m.isMine && !m.isRouletteHistory; }
    bool canDeleteForEveryone(const SafeSpaceMessage &m) const override { return m.isMine; }
    // The three send calls finish without suspending and hand back a default SendResult. None of
    // them touches messages, so the conversation stays as the scene set it.
    QCoro::Task<chat::SendResult> sendMessage(QString) override { co_return chat::SendResult{}; }
    QCoro::Task<chat::SendResult> sendImage(chat::PickedFile, bool) override { co_return chat::SendResult{}; }
    QCoro::Task<chat::SendResult> sendVoice(QString) override { co_return chat::SendResult{}; }
    QCoro::Task<void> editMessage(QString, QString) override { co_return; }
    void deleteForEveryone(const QString &) override {}
    void deleteMessageLocally(const QString &) override {}
    void setReply(const SafeSpaceMessage &) override {}
    void clearReply() override {}
    void sendReaction(const QString &, const QString &) override {}
    void handleTyping(const QString &) override {}
    QCoro::Task<void> markOneTimeViewed(QString) override { co_return; }
    std::optional<QString> buildReportContext() const override { return std::nullopt; }
    void setCloseHandler(std::function<void()>) override {}
    // Every caller gets the same id 1 and nothing is stored, which is why removeListener() has
    // nothing to look up and can ignore the id it is given.
    ListenerId addListener(std::function<void()>) override { return 1; }
    void removeListener(ListenerId) override {}
    void dispose() override {}

private:
    Match _match;
};

// Works in fractions of the size, so another size keeps the composition; the sun takes both radii
// from the width to stay a circle. At 900 x 620 it sits at (315, 341) with radius 90, and the dark
// band starts near y 459, clear of the sun's lower edge at 431.
QImage sunset(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, ui::argb(0xFF12315A));
    sky.setColorAt(0.6, ui::argb(0xFF3FB58A));
    sky.setColorAt(1, ui::argb(0xFFF7D267));
    // QImage leaves its pixels uninitialised, so this fill has to cover the whole picture before
    // the rest is drawn.
    painter.fillRect(image.rect(), sky);
    painter.setBrush(ui::argb(0xFFFFF0B0));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(size.width() * 0.35, size.height() * 0.55), size.width() * 0.1, size.width() * 0.1);
    // The full image height is passed although the band starts at 74 percent of it; what runs past
    // the lower edge is clipped.
    painter.fillRect(QRectF(0, size.height() * 0.74, size.width(), size.height()), ui::argb(0xFF0B1A22));
    return image;
}

// The partner is the same in all scenes and only the online flag differs, so two shots can be
// compared without other changes in the header data.
Match galleryMatch(bool online) {
    Match match;
    match.partnerUuid = QStringLiteral("nova-uuid");
    match.partnerNickname = QStringLiteral("Nova");
    match.partnerIdentityUuid = QStringLiteral("nova-identity");
    match.isPartnerOnline = online;
    return match;
}

// Builds a read message of the default type; everyKind() then changes single fields to get the
// other kinds. The minute counts from kBase and decides the time alone, not the place in the list,
// which the caller has to keep in step.
SafeSpaceMessage msg(const QString &id, const QString &content, bool mine, int minute, bool roulette = false) {
    SafeSpaceMessage m;
    m.id = id;
    m.content = content;
    m.isMine = mine;
    m.isRead = true;
    // The LL suffix makes the product 64 bits wide before it is added to kBase.
    m.timestamp = DateTime::fromMs(kBase + minute * 60'000LL, true);
    m.isRouletteHistory = roulette;
    return m;
}

// Newest first, as the controller holds them.
QList<SafeSpaceMessage> everyKind() {
    QList<SafeSpaceMessage> list;
    // A message deleted for everyone has no content left, so the flag is what tells it from an
    // empty text.
    SafeSpaceMessage deleted = msg(QStringLiteral("s9"), QString(), true, 40);
    deleted.deletedForAll = true;
    SafeSpaceMessage reacted =
        msg(QStringLiteral("s8"), QStringLiteral("That lake is unreal. Next time together?"), false, 38);
    reacted.reactions = {MessageReaction{QStringLiteral("❤️"), 1, true},
                         MessageReaction{QStringLiteral("😂"), 1, false}};
    // For voice and image messages the content holds the media address instead of text, and
    // messageType says how to read it.
    SafeSpaceMessage voice = msg(QStringLiteral("s7"), QStringLiteral("https://media.example/voice-7.m4a"), true, 36);
    voice.messageType = QStringLiteral("VOICE");
    SafeSpaceMessage image = msg(QStringLiteral("s6"), QStringLiteral("https://media.example/lake.jpg"), false, 34);
    image.messageType = QStringLiteral("IMAGE");
    SafeSpaceMessage reply = msg(QStringLiteral("s5"), QStringLiteral("Yes! The one with the tiny boat"), true, 31);
    // The quote carries its own copy of the text next to the id. Both match message s3 further
    // down the list, and replyToId has to name the same message as the preview.
    ReplyPreview quoted;
    quoted.id = QStringLiteral("s3");
    quoted.content = QStringLiteral("Do you still remember the lake you told me about?");
    reply.replyTo = quoted;
    reply.replyToId = quoted.id;
    SafeSpaceMessage edited = msg(QStringLiteral("s4"), QStringLiteral("Still can't believe we matched 😄"), true, 30);
    // Reusing the message's own timestamp keeps the edit time fixed too, with no call to the
    // clock.
    edited.editedAt = edited.timestamp;
    SafeSpaceMessage unread = msg(QStringLiteral("s10"), QStringLiteral("I'll send a picture tonight"), true, 42);
    unread.isRead = false;
    // Minutes fall from 42 to 10 along this list. The scenes cut it by position: mid(8) leaves
    // just the three roulette messages, mid(3) drops s10, s9 and s8 so that the voice message is
    // the newest. Inserting or moving an entry changes what those scenes show.
    list << unread << deleted << reacted << voice << image << reply << edited
         << msg(QStringLiteral("s3"), QStringLiteral("Do you still remember the lake you told me about?"), false, 29)
         << msg(QStringLiteral("roulette_3"), QStringLiteral("Liked you 🔥 see you on the other side"), true, 12, true)
         << msg(QStringLiteral("roulette_2"), QStringLiteral("Haha same. Swimming in a mountain lake"), false, 11, true)
         << msg(QStringLiteral("roulette_1"), QStringLiteral("Hey! What's the best thing you did this summer?"), true,
                10, true);
    return list;
}

SafeSpaceChatScreen *screenWith(std::shared_ptr<GalleryChat> chat) {
    SafespaceChatScreenPorts ports;
    // The callback ignores the match it is asked for and returns the one prepared chat. Its
    // captured shared pointer also keeps that chat alive for as long as the screen holds the
    // ports.
    ports.openChat = [chat](const Match &) -> std::shared_ptr<SafespaceChatSource> { return chat; };
    ports.accent = kAccent;
    ports.bubbles = gallery::galleryBubbleServices(QStringLiteral("lake"), sunset(QSize(900, 620)), 14'000);
    return new SafeSpaceChatScreen(chat->match(), std::move(ports));
}

} // namespace

CV_GALLERY_SECTION(safespace_chat) {
    {
        auto chat = std::make_shared<GalleryChat>(galleryMatch(false));
        shootScreen(screenWith(chat), QStringLiteral("safespace_chat_empty"));
    }
    {
        auto chat = std::make_shared<GalleryChat>(galleryMatch(true));
        chat->messages = everyKind();
        shootScreen(screenWith(chat), QStringLiteral("safespace_chat_conversation"));
    }
    {
        // Scrolled up: the roulette history under the divider.
        auto chat = std::make_shared<GalleryChat>(galleryMatch(true));
        chat->messages = everyKind();
        SafeSpaceChatScreen *screen = screenWith(chat);
        // Size first, then scroll, so the offset is applied to a list that already has the
        // dimensions of the shot.
        screen->resize(kScreenSize);
        screen->messageList()->setScrollOffset(0);
        shootScreen(screen, QStringLiteral("safespace_chat_history"));
    }
    {
        auto chat = std::make_shared<GalleryChat>(galleryMatch(false));
        // From index 8 on there is only roulette history, with no message from the chat proper.
        chat->messages = everyKind().mid(8);
        SafeSpaceChatScreen *screen = screenWith(chat);
        screen->helper()->showReportToast(false);
        shootScreenInWindow(screen, QStringLiteral("safespace_chat_toast"));
    }
    {
        auto chat = std::make_shared<GalleryChat>(galleryMatch(true));
        chat->messages = everyKind();
        SafeSpaceChatScreen *screen = screenWith(chat);
        // Selection mode has to be started with one message before a second can be toggled in. s8
        // is the partner's and s10 is mine, so the selection mixes a message that can be deleted
        // for everyone with one that can't.
        screen->helper()->startSelection(QStringLiteral("s8"));
        screen->helper()->toggleSelection(QStringLiteral("s10"));
        shootScreen(screen, QStringLiteral("safespace_chat_selection"));
    }
    {
        auto chat = std::make_shared<GalleryChat>(galleryMatch(true));
        chat->messages = everyKind().mid(3);
        chat->typing = true;
        ReplyPreview quoted;
        quoted.id = QStringLiteral("s6");
        quoted.content = QStringLiteral("That lake is unreal. Next time together?");
        // The reply belongs to the chat and must be in place before screenWith(), whereas the
        // draft text below belongs to the composer, which exists only once the screen does.
        chat->reply = quoted;
        SafeSpaceChatScreen *screen = screenWith(chat);
        screen->composer()->textField()->setPlainText(QStringLiteral("Deal. Bring the tiny boat"));
        shootScreen(screen, QStringLiteral("safespace_chat_reply_typing"));
    }
    {
        auto chat = std::make_shared<GalleryChat>(galleryMatch(true));
        chat->messages = everyKind().mid(8);
        SafeSpaceChatScreen *screen = screenWith(chat);
        // This flips the panel's state, so a single call on a fresh screen opens it and a second
        // would close it again.
        screen->composerState()->toggleEmojiPicker();
        shootScreen(screen, QStringLiteral("safespace_chat_emoji_panel"));
    }
    paint(QSize(420, 300), QStringLiteral("safespace_chat_bg_painter"), [](ui::Canvas &canvas, QSizeF size) {
        canvas.drawRect(QRectF(QPointF(0, 0), size), ui::Paint::fill(Qt::black));
        // Brighter than on screen so the rings show.
        ui::paintDriftingRings(canvas, size, ui::DriftingRingsPainter{.progress = 0.3, .color = Qt::white});
        // The same progress puts these rings exactly over the white ones, so the two passes add
        // up.
        ui::paintDriftingRings(canvas, size, ui::DriftingRingsPainter{.progress = 0.3, .color = kAccent});
    });
    paint(QSize(96, 96), QStringLiteral("safespace_chat_mini_orbital"), [](ui::Canvas &canvas, QSizeF size) {
        canvas.drawRect(QRectF(QPointF(0, 0), size), ui::Paint::fill(Qt::black));
        // The backdrop is drawn before scaling, in real pixels. After it, the 48 x 48 drawing
        // covers the full 96 x 96 canvas at twice its size.
        canvas.scale(2, 2);
        paintSafespaceMiniOrbital(canvas, QSizeF(48, 48),
                                  SafespaceMiniOrbitalPainter{.progress = 0.15, .color = kAccent});
    });
}
