// The roulette: searching, paired with an empty conversation, paired with a
// conversation holding every message kind (text, reply, image, voice,
// reactions, edited, deleted), the match celebration, and its two painters.

#include <QLinearGradient>
#include <QPainter>

#include "gallery.h"
#include "gallery_chat_media.h"
#include "ui/chatkit/screen/chat_message_list.h"
#include "ui/chatkit/screen/chat_screen_helper.h"
#include "ui/chatkit/widgets/rich_bubble_body.h"
#include "ui/roulette/roulette_controller.h"
#include "ui/roulette/screen/roulette_painters.h"
#include "ui/roulette/screen/roulette_screen.h"
#include "ui/runtime/geometry.h"

using namespace cv;
using namespace cv::gallery;
using namespace cv::roulette;

namespace {

// Message times count in minutes from this fixed instant instead of the current clock, so they are
// the same in every run. Minute 27 gives 1,765,990,800,000 + 27 * 60,000 = 1,765,992,420,000.
constexpr qint64 kBase = 1'765'990'800'000;

// A roulette that never asks the server: the section names the partner.
class GalleryRoulette : public chat::RouletteController {
public:
    GalleryRoulette(chat::RouletteServices services, Identity me)
        : chat::RouletteController(std::move(services), std::move(me)) {}
    // The base search is awaited to its end before pausing, so the controller has entered its
    // searching state by the time it is held there. Pausing first would leave the base call to
    // start the search again.
    QCoro::Task<void> startSearch() override {
        co_await chat::RouletteController::startSearch();
        pauseSearch();
    }
    // Takes the messages newest first. The flush delivers the change at once, so the screen
    // already shows the partner when the caller shoots, resizes or scrolls it.
    void present(const Identity &partner, QList<ChatMessage> messages, bool likedByMe, bool likedByPartner) {
        presentPartner(partner, std::move(messages), likedByMe, likedByPartner);
        flushNotifications();
    }
    // The partner's like arrives after the user's: the match signal rises.
    void partnerLikes() {
        // Both likes are set before the match check, which needs to find them mutual. Notifying
        // and flushing come last so listeners hear of the finished state.
        setLikeStatus(true, true);
        signalIfNewMatch(false);
        notifyListeners();
        flushNotifications();
    }
};

// Draws the photo in code, so no image file is needed. The size sets the proportions: at 900 by
// 620 the sky's middle stop lies at 372 and the dark water starts at 446.4.
QImage lake(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, ui::argb(0xFF1B2A6B));
    sky.setColorAt(0.6, ui::argb(0xFFE07A5F));
    sky.setColorAt(1, ui::argb(0xFFF2CC8F));
    painter.fillRect(image.rect(), sky);
    // The rectangle is a full image height tall from its lowered top, so it runs past the bottom
    // edge; the painter clips the excess.
    painter.fillRect(QRectF(0, size.height() * 0.72, size.width(), size.height()), ui::argb(0xFF10202C));
    return image;
}

// The uuid is derived from the id, so "kai" becomes "kai-uuid". Leaving out the colour leaves
// customColor empty, as for the user's own identity.
Identity person(const QString &id, const QString &nickname, const QString &gender, qint64 age, QList<ZemiType> zemis,
                std::optional<QString> colour = std::nullopt) {
    Identity identity;
    identity.id = id;
    identity.nickname = nickname;
    identity.gender = gender;
    identity.age = age;
    identity.zemis = std::move(zemis);
    identity.userUuid = id + QStringLiteral("-uuid");
    identity.customColor = std::move(colour);
    return identity;
}

// The id has to stay the same as the one msg() writes for own messages, since that is what ties
// them to this user.
Identity me() {
    return person(QStringLiteral("me"), QStringLiteral("Nova"), QStringLiteral("W"), 27, {ZemiType::talk});
}

// The id matches the sender that msg() uses for the other side. Several photo links give the
// partner more than one picture to page through.
Identity partner() {
    Identity identity = person(QStringLiteral("kai"), QStringLiteral("Kai"), QStringLiteral("M"), 29,
                               {ZemiType::talk, ZemiType::gaming}, QStringLiteral("#f59e0b"));
    identity.distance = 3.4;
    identity.imageUrls = {QStringLiteral("https://photos.example/kai-1.jpg"),
                          QStringLiteral("https://photos.example/kai-2.jpg"),
                          QStringLiteral("https://photos.example/kai-3.jpg")};
    return identity;
}

// One flag sets both ends: mine sends from "me" to "kai", otherwise the reverse. Messages start as
// read plain text, and callers change the fields that make up another kind.
ChatMessage msg(const QString &id, const QString &content, bool mine, int minute) {
    ChatMessage m;
    m.id = id;
    m.senderId = mine ? QStringLiteral("me") : QStringLiteral("kai");
    m.recipientId = mine ? QStringLiteral("kai") : QStringLiteral("me");
    m.content = content;
    m.isRead = true;
    m.timestamp = DateTime::fromMs(kBase + minute * 60'000LL, true);
    return m;
}

// Newest first, as the controller holds them.
QList<ChatMessage> everyKind() {
    // The text is empty as well as the flag being set, so there is no content behind the deleted
    // message.
    ChatMessage deleted = msg(QStringLiteral("m9"), QString(), false, 40);
    deleted.deletedForAll = true;
    ChatMessage reacted = msg(QStringLiteral("m8"), QStringLiteral("Okay that sunset wins 🔥"), false, 38);
    reacted.reactions = {MessageReaction{QStringLiteral("🔥"), 1, true}, MessageReaction{QStringLiteral("😂"), 1, false}};
    // For voice and image messages the content holds the media link, and messageType alone tells
    // it from ordinary text.
    ChatMessage voice = msg(QStringLiteral("m7"), QStringLiteral("https://media.example/voice-7.m4a"), true, 36);
    voice.messageType = QStringLiteral("VOICE");
    ChatMessage image = msg(QStringLiteral("m6"), QStringLiteral("https://media.example/lake.jpg"), true, 34);
    image.messageType = QStringLiteral("IMAGE");
    ChatMessage reply = msg(QStringLiteral("m5"), QStringLiteral("Mountains, always. Proof incoming"), true, 31);
    // The preview repeats the id, sender and text of message m3 at the end of the list. Change
    // them together, or the quote no longer matches the message it points to.
    ReplyPreview quoted;
    quoted.id = QStringLiteral("m3");
    quoted.senderId = QStringLiteral("kai");
    quoted.content = QStringLiteral("Mountains or sea?");
    reply.replyTo = quoted;
    reply.replyToId = quoted.id;
    ChatMessage edited = msg(QStringLiteral("m4"), QStringLiteral("Hard one. Let me think 🤔"), true, 30);
    // The edit time equals the send time, so the field being set is all that marks this message as
    // edited.
    edited.editedAt = edited.timestamp;
    ChatMessage unread = msg(QStringLiteral("m10"), QStringLiteral("Tell me yours"), true, 42);
    unread.isRead = false;
    // The order runs from minute 42 down to 27. It must stay descending, because the controller
    // expects it and the celebration shot cuts the list by position.
    return {unread,
            deleted,
            reacted,
            voice,
            image,
            reply,
            edited,
            msg(QStringLiteral("m3"), QStringLiteral("Mountains or sea?"), false, 29),
            msg(QStringLiteral("m2"), QStringLiteral("Hey Nova 👋"), false, 28),
            msg(QStringLiteral("m1"), QStringLiteral("Hi Kai!"), true, 27)};
}

// Pairs the screen with its controller under the gallery's own type, which is needed to call
// present() and partnerLikes().
struct Shot {
    RouletteScreen *screen;
    std::shared_ptr<GalleryRoulette> controller;
};

// The screen builds its controller through the port, so the factory also stores it in a shared
// holder that this function can read. The inner pointer is empty until the factory has run, so the
// holder is read only after the screen is constructed.
Shot rouletteScreen() {
    auto holder = std::make_shared<std::shared_ptr<GalleryRoulette>>();
    RouletteScreenPorts ports;
    ports.makeController = [holder](const chat::RouletteServices &services, const Identity &identity) {
        *holder = chat::makeController<GalleryRoulette>(services, identity);
        return std::static_pointer_cast<chat::RouletteController>(*holder);
    };
    // The bubbles get the drawn lake as their image, so the media links in the messages need no
    // download.
    ports.bubbles = gallery::galleryBubbleServices(QStringLiteral("lake"), lake(QSize(900, 620)), 9'000);
    auto *screen = new RouletteScreen(me(), std::move(ports));
    return {screen, *holder};
}

} // namespace

CV_GALLERY_SECTION(roulette) {
    {
        // Nobody is presented here, so the controller stays in the paused search.
        Shot shot = rouletteScreen();
        shootScreenInWindow(shot.screen, QStringLiteral("roulette_searching"));
    }
    {
        Shot shot = rouletteScreen();
        shot.controller->present(partner(), {}, false, false);
        shootScreen(shot.screen, QStringLiteral("roulette_paired_empty"));
    }
    {
        Shot shot = rouletteScreen();
        shot.controller->present(partner(), everyKind(), true, false);
        shootScreenInWindow(shot.screen, QStringLiteral("roulette_paired_conversation"));
    }
    {
        // The older half of the same conversation (the list scrolled up).
        Shot shot = rouletteScreen();
        shot.controller->present(partner(), everyKind(), true, false);
        // The list must have its final size before it is scrolled, since the offset applies to the
        // layout it has at that moment.
        shot.screen->resize(kScreenSize);
        shot.screen->chat()->list()->setScrollOffset(0);
        shootScreen(shot.screen, QStringLiteral("roulette_paired_conversation_older"));
    }
    {
        Shot shot = rouletteScreen();
        // mid(4) drops the four newest, m10 to m7, and keeps the six from m6 down to m1. The
        // partner's like starts as false so that the next call makes a new match.
        shot.controller->present(partner(), everyKind().mid(4), true, false);
        shot.controller->partnerLikes();
        shootScreenInWindow(shot.screen, QStringLiteral("roulette_celebration"), 1500);
    }
    paint(QSize(260, 260), QStringLiteral("roulette_orbit_painter"), [](ui::Canvas &canvas, QSizeF size) {
        canvas.drawRect(QRectF(QPointF(0, 0), size), ui::Paint::fill(Qt::black));
        // Rotation and ripple are fixed values, which freezes the animation at one frame and makes
        // the picture repeatable.
        paintRouletteOrbit(canvas, size,
                           RouletteOrbitalPainter{.rotation = 0.1,
                                                  .photoBump = 0,
                                                  .color = ui::argb(0xFFF59E0B),
                                                  .found = false,
                                                  .ripple = 0.3,
                                                  .mutual = false});
    });
    paint(QSize(60, 60), QStringLiteral("roulette_loader_painter"), [](ui::Canvas &canvas, QSizeF size) {
        // The loader is drawn in white, so it needs the dark ground laid down first to be visible.
        canvas.drawRect(QRectF(QPointF(0, 0), size), ui::Paint::fill(Qt::black));
        paintRouletteSearchLoader(canvas, size, RouletteSearchLoaderPainter{.rotation = 0.2, .color = Qt::white});
    });
}
