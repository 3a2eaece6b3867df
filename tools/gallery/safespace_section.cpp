// The Safespace list in its main states (loading, empty, likes only, likes
// with matches and conversations, a tile swiped towards removal), its two
// questions, and the reveal at moments of its timeline, with fixed data.

#include <QPainter>

#include "gallery.h"
#include "ui/kit/photo_source.h"
#include "ui/safespace/screen/reveal_screen.h"
#include "ui/safespace/screen/safespace_dialogs.h"
#include "ui/safespace/screen/safespace_match_tile.h"
#include "ui/safespace/screen/safespace_painters.h"
#include "ui/safespace/screen/safespace_view.h"

using namespace cv;
using namespace cv::gallery;
using namespace cv::safespace;

namespace {

const QColor kAccent = ui::argb(0xFF22C55E);

// Stands in for the network: every address gets a portrait of its own hue.
class SamplePortraits : public ui::PhotoSource {
public:
    // The remainder is taken before the cast, so the hue is within 0 to 359 and can't turn
    // negative. Equal addresses give equal portraits; two different ones may still land on the
    // same hue.
    QCoro::Task<QImage> loadUrl(QString url) override { co_return picture(static_cast<int>(qHash(url) % 360)); }

    // Draws a simple head and shoulders on a 400 x 400 canvas. The hue must be in the range 0 to
    // 359 that loadUrl() produces, since it goes straight into fromHsv().
    static QImage picture(int hue) {
        QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 400);
        sky.setColorAt(0, QColor::fromHsv(hue, 120, 235));
        // The remainder wraps the shifted hue round the colour circle: 340 becomes 20. The clothes
        // below do the same with half a turn, so 200 becomes 20 there.
        sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 190, 110));
        painter.fillRect(image.rect(), sky);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(250, 222, 196));
        painter.drawEllipse(QPointF(200, 170), 78, 90);
        painter.setBrush(QColor(60, 40, 30));
        // Qt counts angles in sixteenths of a degree, so this is the upper half of the ellipse. It
        // is drawn after the face to lie over it, and its straight edge runs at y 137, halfway
        // down the rectangle.
        painter.drawChord(QRectF(118, 72, 164, 130), 0, 180 * 16);
        painter.setBrush(QColor::fromHsv((hue + 180) % 360, 140, 160));
        // The shape reaches down to y 450 and is cut off by the lower edge at 400, which leaves
        // shoulders instead of a whole rounded box.
        painter.drawRoundedRect(QRectF(80, 270, 240, 180), 100, 100);
        return image;
    }
};

Identity sender(const QString &id, const QString &nickname, const QString &colour) {
    Identity identity;
    identity.id = id;
    identity.nickname = nickname;
    identity.gender = QStringLiteral("W");
    identity.customColor = colour;
    return identity;
}

QList<IdentityLike> sampleLikes() {
    return {IdentityLike{sender("l1", "Nova", "#f59e0b")}, IdentityLike{sender("l2", "Echo", "#38bdf8")},
            IdentityLike{sender("l3", "Lumen", "#ec4899")}};
}

// The time is counted back from now, so a message keeps its age whenever the gallery runs. The id
// comes from that age as well: four minutes gives m240000. Two messages of equal age would share
// an id, so keep the ages distinct.
SafeSpaceMessage message(const QString &content, qint64 agoMs, bool mine, bool read, const QString &type = "TEXT") {
    SafeSpaceMessage m;
    m.id = QStringLiteral("m") + QString::number(agoMs);
    m.content = content;
    m.isMine = mine;
    m.isRead = read;
    m.messageType = type;
    m.timestamp = DateTime::fromMs(nowMs() - agoMs, true);
    return m;
}

// A row without a last message stands for a match nobody has written to yet. The kind is passed
// apart from the message type, and the caller has to make the two agree.
SafespaceMatchRow row(const QString &uuid, const QString &nickname, std::optional<SafeSpaceMessage> last, qint64 unread,
                      bool online, PreviewKind kind = PreviewKind::text) {
    Match match;
    match.partnerUuid = uuid;
    match.partnerNickname = nickname;
    match.lastMessage = std::move(last);
    match.unreadCount = unread;
    SafespaceMatchRow r{match, online, kind, {}};
    // Reads match.lastMessage because last has been moved from by now. Voice and photo rows get a
    // fixed label, as their sample messages have empty content; a text row shows the content
    // itself, and a row without a message keeps an empty preview.
    if (match.lastMessage)
        r.previewText = kind == PreviewKind::voice   ? QStringLiteral("Voice message")
                        : kind == PreviewKind::photo ? QStringLiteral("Photo")
                                                     : match.lastMessage->content;
    return r;
}

SafespaceViewState fullState() {
    SafespaceViewState state;
    // A default state is what the loading shot uses, so every other state has to clear this flag.
    state.isLoading = false;
    state.likes = sampleLikes();
    // The ages go from 4 minutes over 50 minutes, 3 hours and 30 hours to 3 days, and the unread
    // counts include one and two digits. The swipe shot picks entries 2 and 3 by index, so new
    // rows belong at the end.
    state.matches = {
        row("u1", "Orion", std::nullopt, 0, true),
        row("u2", "Vega", std::nullopt, 0, false),
        row("u3", "Selene", message("are you still up? I found the song from earlier", 4 * 60'000, false, false), 3,
            true),
        row("u4", "Atlas", message("see you at the usual place", 50 * 60'000, true, true), 0, false),
        row("u5", "Iris", message("", 3 * 3'600'000, false, false, "VOICE"), 12, false, PreviewKind::voice),
        row("u6", "Kai", message("", 30 * 3'600'000, true, false, "IMAGE"), 0, false, PreviewKind::photo),
        row("u7", "Mira", message(QString::fromUtf8("🔒 Message"), 3 * 86'400'000, false, false), 0, false),
    };
    return state;
}

SafespaceView *viewWith(SafespaceViewState state) {
    auto *view = new SafespaceView(kAccent, nullptr);
    view->setState(std::move(state));
    return view;
}

// Without a profile the match has only the nickname to show, and without an image no picture
// address either. The profile photo and the partner image have separate addresses, so each gets
// its portrait from its own hash.
Match revealedMatch(bool withProfile, bool withImage) {
    Match match;
    match.partnerUuid = QStringLiteral("u-mia");
    match.partnerNickname = QStringLiteral("Nightowl");
    match.revealPending = true;
    if (withImage) match.partnerImageUrl = QStringLiteral("https://cdn.example/nightowl.jpg");
    if (withProfile)
        match.profile = RevealProfile{QStringLiteral("Mia"), 24, QStringLiteral("https://cdn.example/mia.jpg")};
    return match;
}

// Each call builds a new screen with its own photo source, so a shot at a given moment doesn't
// inherit the progress of an earlier one.
RevealScreen *reveal(const Match &match) {
    RevealScreenPorts ports;
    ports.accent = kAccent;
    ports.photos = std::make_shared<SamplePortraits>();
    return new RevealScreen(match, ports);
}

} // namespace

CV_GALLERY_SECTION(safespace) {
    shootScreen(viewWith({}), "safespace_loading");
    SafespaceViewState empty;
    empty.isLoading = false;
    // The last argument is a time in milliseconds, here long enough to get past the start of the
    // view's animations.
    shootScreen(viewWith(empty), "safespace_empty", 1000);
    SafespaceViewState likesOnly;
    likesOnly.isLoading = false;
    likesOnly.likes = sampleLikes();
    shootScreen(viewWith(likesOnly), "safespace_likes_only", 1000);
    shootScreenInWindow(viewWith(fullState()), "safespace_likes_matches_messages", 1000);

    // A tile half way into a swipe to the left and one fully to the right.
    auto *swiping = new QWidget;
    // Index 2 is Selene, online with three unread messages; index 3 is Atlas, offline and read. A
    // negative offset moves a tile to the left and a positive one to the right. The 8 pixels
    // between the tiles are counted again in the height of the shot.
    auto *left = new SafespaceMatchTile(fullState().matches[2], kAccent, nullptr, swiping);
    left->setGeometry(0, 0, 560, SafespaceMatchTile::kHeight);
    left->setOffset(-60);
    auto *right = new SafespaceMatchTile(fullState().matches[3], kAccent, nullptr, swiping);
    right->setGeometry(0, SafespaceMatchTile::kHeight + 8, 560, SafespaceMatchTile::kHeight);
    right->setOffset(110);
    shoot(swiping, QSize(560, 2 * SafespaceMatchTile::kHeight + 8), "safespace_tile_swipes");

    // The dialog is only pictured, so the answer callback does nothing.
    shoot(ui::buildConfirmDialog(likeBackQuestion(QStringLiteral("Nova"), kAccent), [](bool) {}), QSize(380, 240),
          "safespace_dialog_like_back");
    shoot(ui::buildConfirmDialog(removeMatchQuestion(QStringLiteral("Selene")), [](bool) {}), QSize(380, 240),
          "safespace_dialog_remove_match");

    // The reveal's 3200 ms: photo appearing, typing, caption fading, revealed.
    for (const qint64 at : {300, 1400, 2400, 3400}) {
        shootScreen(reveal(revealedMatch(true, true)), QStringLiteral("safespace_reveal_%1ms").arg(at), at);
    }
    shootScreen(reveal(revealedMatch(false, false)), "safespace_reveal_placeholder_1800ms", 1800);
    shootScreen(reveal(revealedMatch(false, true)), "safespace_reveal_nickname_done", 3400);

    paint(QSize(72, 72), "safespace_connection_orbit", [](ui::Canvas &canvas, QSizeF size) {
        // The braces fill the painter's fields by position, so their order here has to follow its
        // declaration.
        paintSafespaceConnectionOrbit(canvas, size, {0.15, kAccent});
    });
    paint(QSize(72, 72), "safespace_avatar_orbital_lit", [](ui::Canvas &canvas, QSizeF size) {
        paintSafespaceAvatarOrbital(canvas, size, {0.3, 0.7, kAccent, true});
    });
}
