/*
 * Draws one conversation row and turns mouse gestures on it into a tap or a deletion request. The
 * tile holds the state and handles input, while its Card reads that state to paint and slides
 * aside over a trash icon. Data arrives through the constructor and setData; the entrance, pulse
 * and orbit clocks belong to the caller and trigger repaints through signals. Both paths refresh
 * through _applyEntrance, which updates the photo and the orbit and ends in _applyOffset, where
 * entrance and swipe together place the card.
 */
#include "ui/chat/list_screen/chat_list_tile.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "domain/models/identity_ui.h"
#include "ui/chatkit/widgets/chat_icons.h"
#include "ui/kit/orbit_widgets.h"
#include "ui/kit/zemi_image.h"
#include "ui/runtime/ambient_animated_builder.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "util/format_utils.h"

namespace cv::chat {

using ui::whiteAt;
using ui::withOpacity;

namespace {
constexpr int kPulseSteps = 36;
constexpr int kPhoto = 40;
constexpr int kCardLeft = 12;
const QString kMicGlyph = QString(QChar(0xe029));
const QString kDoneGlyph = QString(QChar(0xe876));
const QString kDoneAllGlyph = QString(QChar(0xe877));
const QString kLockOutlineGlyph = QString(QChar(0xe899));
const QColor kRed = ui::argb(0xFFFF5252);

// The glyph gets an 18 px slot and the text starts at 22 px, leaving a gap of 4. Text that does
// not fit the remaining width ends in an ellipsis.
void drawIconText(QPainter &painter, QRectF area, const QString &glyph, const QString &text, const QColor &color,
                  QFont::Weight weight) {
    painter.setPen(color);
    painter.setFont(ui::Fonts::icons(15));
    painter.drawText(QRectF(area.left(), area.top(), 18, area.height()), Qt::AlignLeft | Qt::AlignVCenter, glyph);
    const QFont font = ui::Fonts::text(13, weight);
    painter.setFont(font);
    const QRectF rest = area.adjusted(22, 0, 0, 0);
    painter.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(text, Qt::ElideRight, rest.width()));
}
} // namespace

// The part that follows the finger: frame, avatar and the two lines.
class ChatListTile::Card : public QWidget {
public:
    // Mouse events pass through to the tile, whose coordinates stay still while the card slides,
    // so the card's own movement does not distort the measured drag.
    explicit Card(ChatListTile *tile) : QWidget(tile), _tile(tile) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(std::clamp(_tile->entranceProgress(), 0.0, 1.0));
        const bool unread = _tile->unread();
        const QColor color = _tile->identityColor();
        const double pulse = _tile->_pulse->value();
        // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the
        // widget.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (unread) {
            painter.setPen(Qt::NoPen);
            // An opaque base goes under the faint tint, so what lies behind the card does not show
            // through. The tint and border breathe with the pulse: at 0.5 their opacities are
            // 0.065 and 0.28.
            painter.setBrush(ui::argb(0xFF0E0E12));
            painter.drawRoundedRect(frame, 18, 18);
            painter.setBrush(withOpacity(color, 0.05 + 0.03 * pulse));
            painter.drawRoundedRect(frame, 18, 18);
            painter.setPen(QPen(withOpacity(color, 0.22 + 0.12 * pulse), 1));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::blackAt(0.35));
            painter.drawRoundedRect(frame, 18, 18);
            painter.setPen(QPen(whiteAt(0.06), 1));
        }
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, 18, 18);

        // The photo's ring (the photo itself is a child above).
        const QPointF centre(kCardLeft + kAvatarBox / 2.0, height() / 2.0);
        const double ringAlpha = unread ? 0.4 + 0.3 * pulse : 0.12;
        painter.setPen(QPen(unread ? withOpacity(color, ringAlpha) : whiteAt(ringAlpha), 1.5));
        // The radius is 20 + 1.5 = 21.5, so the 1.5 px stroke begins 0.75 px outside the 40 px
        // photo.
        painter.drawEllipse(centre, kPhoto / 2.0 + 1.5, kPhoto / 2.0 + 1.5);

        // The text begins at 12 + 56 + 12 = 80. In a card 74 px high the top is 37 - 21 = 16,
        // which puts the two lines at 16 to 36 and 40 to 60.
        const double left = kCardLeft + kAvatarBox + 12;
        const double right = width() - 18;
        const double top = height() / 2.0 - 21;
        // First line: nickname and time.
        const QFont timeFont = ui::Fonts::text(11, unread ? QFont::Bold : QFont::Normal);
        const QString time = _tile->shownTime();
        const double timeWidth = QFontMetricsF(timeFont).horizontalAdvance(time) + 2;
        painter.setFont(timeFont);
        painter.setPen(unread ? color : whiteAt(0.3));
        painter.drawText(QRectF(right - timeWidth, top, timeWidth, 20), Qt::AlignRight | Qt::AlignVCenter, time);
        QFont nameFont = ui::Fonts::text(13, QFont::Black);
        nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        painter.setFont(nameFont);
        painter.setPen(unread ? QColor(Qt::white) : whiteAt(0.75));
        // The name gets what the time leaves over: in a 520 px card with a 40 px time that is 502
        // - 40 - 10 - 80 = 372. The lower bound of 0 keeps a very narrow card from giving a
        // negative width.
        const double nameWidth = std::max(0.0, right - timeWidth - 10 - left);
        painter.drawText(QRectF(left, top, nameWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(nameFont).elidedText(_tile->shownNickname(), Qt::ElideRight, nameWidth));

        // Second line: ticks, preview, unread dot.
        QRectF line(left, top + 24, right - left, 20);
        // Only the user's own messages carry ticks: two in the partner's colour once read,
        // otherwise a single pale one. The preview then starts 22 px further right.
        if (_tile->mine()) {
            const bool read = _tile->data().chat.lastMessage.isRead;
            painter.setFont(ui::Fonts::icons(15));
            painter.setPen(read ? color : whiteAt(0.3));
            painter.drawText(QRectF(line.left(), line.top(), 18, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             read ? kDoneAllGlyph : kDoneGlyph);
            line.setLeft(line.left() + 22);
        }
        if (unread) {
            const QPointF dot(line.right() - 3, line.center().y());
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(color, 0.15 + 0.25 * pulse));
            // The halo grows from the dot's radius of 3 to 6 as the pulse goes from 0 to 1. The
            // line is then shortened by 16 px so the preview does not run under it.
            painter.drawEllipse(dot, 3 + 3 * pulse, 3 + 3 * pulse);
            painter.setBrush(color);
            painter.drawEllipse(dot, 3, 3);
            line.setRight(line.right() - 16);
        }
        _paintPreview(painter, line, unread, color);
    }

private:
    void _paintPreview(QPainter &painter, const QRectF &line, bool unread, const QColor &color) const {
        const TilePreview preview = _tile->preview();
        const QColor textColor = unread ? whiteAt(0.85) : whiteAt(0.4);
        const QFont::Weight weight = unread ? QFont::Medium : QFont::Normal;
        switch (preview.kind) {
        case TilePreview::Kind::deleted:
            drawIconText(painter, line, ui::chat_icons::block, preview.text, textColor, weight);
            return;
        case TilePreview::Kind::voice:
            drawIconText(painter, line, kMicGlyph, preview.text, textColor, weight);
            return;
        case TilePreview::Kind::photo:
            drawIconText(painter, line, ui::chat_icons::image, preview.text, textColor, weight);
            return;
        case TilePreview::Kind::text: {
            const QFont font = ui::Fonts::text(13, weight);
            painter.setFont(font);
            painter.setPen(textColor);
            QString single = preview.text;
            // A line break in the message would split the text over several lines, and there is
            // room for just one.
            single.replace(QLatin1Char('\n'), QLatin1Char(' '));
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(font).elidedText(single, Qt::ElideRight, line.width()));
            return;
        }
        case TilePreview::Kind::encrypted: {
            const QFont font = ui::Fonts::text(11, unread ? QFont::Bold : QFont::DemiBold);
            const double labelWidth = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Encrypted"));
            // The extra 36 px are 8 before the lock, 14 for it, 4 between it and the label, and 10
            // after the label. The text offset of 26 below is the sum of the first three.
            const QRectF chip(line.left(), line.center().y() - 10, labelWidth + 36, 20);
            painter.setPen(QPen(withOpacity(color, unread ? 0.4 : 0.25), 1));
            painter.setBrush(withOpacity(color, unread ? 0.18 : 0.1));
            painter.drawRoundedRect(chip, 10, 10);
            painter.setPen(withOpacity(color, unread ? 1.0 : 0.8));
            painter.setFont(ui::Fonts::icons(12));
            painter.drawText(QRectF(chip.left() + 8, chip.top(), 14, chip.height()), Qt::AlignCenter,
                             kLockOutlineGlyph);
            painter.setFont(font);
            painter.drawText(chip.adjusted(26, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Encrypted"));
            return;
        }
        }
    }

    ChatListTile *_tile;
};

ChatListTile::ChatListTile(ChatListTileData data, ChatListAnimations animations, std::function<void()> onTap,
                           std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent), _data(std::move(data)), _animations(animations), _onTap(std::move(onTap)),
      _onDelete(std::move(onDelete)), _color(IdentityUI::uniqueColor(_data.chat.partner)) {
    setObjectName(QStringLiteral("chatListTile"));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    // Created before the card, so the card is stacked above it and hides it until it slides away.
    _trash = new ui::OrbitTrashIcon(0, kRed, 30, this);
    _trash->hide();
    _card = new Card(this);
    // The orbit and the photo are children of the card and move with it; the photo is created
    // later and so lies on top.
    _orbit = new ui::PainterView<AvatarOrbitalPainter>(paintAvatarOrbital, {}, _card);
    _orbit->setGeometry(kCardLeft, (kCardHeight - kAvatarBox) / 2, kAvatarBox, kAvatarBox);
    // A partner without pictures gives an empty address here, since value(0) does not fail on an
    // empty list.
    _photo = new ui::ZemiImage(_data.chat.partner.imageUrls.value(0), ui::ZemiImage::Shape::circle, _color, _card);
    _photo->setAttribute(Qt::WA_TransparentForMouseEvents);
    _photo->setGeometry(kCardLeft + (kAvatarBox - kPhoto) / 2, (kCardHeight - kPhoto) / 2, kPhoto, kPhoto);
    _pulse = new ui::AmbientAnimatedBuilder(animations.pulse, kPulseSteps, this);
    connect(_pulse, &ui::AmbientAnimatedBuilder::stepped, this, [this] {
        // A read card is painted without the pulse, so repainting it on each step would be wasted
        // work.
        if (unread()) _card->update();
    });
    if (animations.orbit)
        connect(animations.orbit, &ui::AnimationController::valueChanged, this, [this] { _updateOrbit(); });
    connect(_pulse, &ui::AmbientAnimatedBuilder::stepped, this, [this] { _updateOrbit(); });
    if (animations.entrance)
        connect(animations.entrance, &ui::AnimationController::valueChanged, this, [this] { _applyEntrance(); });
    // Has to come last: it uses the photo, orbit, pulse, card and trash icon, which are all set by
    // now.
    _applyEntrance();
}

// The swipe is left alone, so a change that arrives during a drag does not make the card jump. The
// colour is worked out first because the photo and the orbit take it from _color.
void ChatListTile::setData(ChatListTileData data) {
    _data = std::move(data);
    _color = IdentityUI::uniqueColor(_data.chat.partner);
    _photo->setUrl(_data.chat.partner.imageUrls.value(0));
    _photo->setColour(_color);
    _applyEntrance();
    _card->update();
}

QString ChatListTile::shownNickname() const { return _data.chat.partner.nickname.toUpper(); }

QString ChatListTile::shownTime() const {
    // Stored times keep their zone; tiles show local time.
    return FormatUtils::formatTime(_data.chat.lastMessage.timestamp.toLocal());
}

// Without an entrance clock the tile counts as fully arrived. The index gives each position in the
// list its own progress for the same clock value.
double ChatListTile::entranceProgress() const {
    return _animations.entrance ? tileEntranceProgress(_animations.entrance->value(), _data.index) : 1.0;
}

QRect ChatListTile::cardRect() const { return QRect(0, 0, width(), kCardHeight); }

void ChatListTile::_updateOrbit() {
    _orbit->setParams({_animations.orbit ? _animations.orbit->value() : 0, _pulse->value(), _color, unread(),
                       std::clamp(entranceProgress(), 0.0, 1.0)});
}

// The card fades in by painting; the photo (a picture widget) joins once the
// card is half visible.
void ChatListTile::_applyEntrance() {
    _photo->setVisible(entranceProgress() >= 0.5);
    _updateOrbit();
    _card->update();
    _applyOffset();
}

// Combines the vertical entrance with the horizontal swipe. At progress 0.25 and offset -50 the
// card sits 24 * 0.75 = 18 px low and 50 px to the left, and the trash icon is at 0.5.
void ChatListTile::_applyOffset() {
    const double shift = 24 * (1 - entranceProgress());
    const double offset = _swipe.offset();
    _card->setGeometry(static_cast<int>(std::lround(offset)), static_cast<int>(std::lround(shift)), width(),
                       kCardHeight);
    // Full strength is reached at 100 px, beyond the 80 px that ask for the deletion, so at that
    // threshold the icon stands at 0.8. paintEvent repeats this formula for the red backdrop, and
    // the two should stay alike.
    const double p = std::min(std::abs(offset) / 100, 1.0);
    _trash->setVisible(offset != 0);
    _trash->setProgress(p);
    // The icon sits on the side the card uncovers: left for a swipe to the right, right for one to
    // the left.
    const int x = offset >= 0 ? 22 : width() - 22 - _trash->width();
    _trash->move(x, (kCardHeight - _trash->height()) / 2);
    update();
}

void ChatListTile::paintEvent(QPaintEvent *) {
    if (_swipe.offset() == 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double p = std::min(std::abs(_swipe.offset()) / 100, 1.0);
    painter.setPen(Qt::NoPen);
    // The red goes from 0.06 to 0.22 opacity; a 50 px swipe gives 0.14.
    painter.setBrush(withOpacity(kRed, 0.06 + 0.16 * p));
    painter.drawRoundedRect(QRectF(cardRect()), 18, 18);
}

// The card's width and the position of a right-hand trash icon depend on the tile's width.
void ChatListTile::resizeEvent(QResizeEvent *) { _applyOffset(); }

void ChatListTile::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _swipe.press(event->position());
}

void ChatListTile::mouseMoveEvent(QMouseEvent *event) {
    _swipe.move(event->position());
    if (_swipe.swiping()) _applyOffset();
}

void ChatListTile::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const std::optional<ui::SwipeEnd> end = _swipe.release();
    if (!end) return;
    if (!end->swiped) {
        // Qt keeps sending events to the pressed widget when the pointer leaves it, so letting go
        // outside the tile has to be ruled out as a tap.
        if (rect().contains(event->position().toPoint()) && _onTap) _onTap();
        return;
    }
    // The tile always springs back: the dialog decides.
    _applyOffset();
    // Called last, so nothing here touches the tile after a callback that may lead to its removal.
    if (end->decided && _onDelete) _onDelete();
}

} // namespace cv::chat
