/*
 * Draws one conversation row and turns mouse input into tap and drag signals. The tile holds the
 * swipe tracker and the offset, while an inner card, which ignores the mouse, paints the content.
 * A drag only reports its distance: the card moves when setOffset is called, and that call also
 * updates the trash icon and the red layer. The motion object is shared and not owned; its ticks
 * repaint the card, and without one the pulse and orbit stay at zero.
 */
#include "ui/safespace/screen/safespace_match_tile.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/chatkit/widgets/chat_icons.h"
#include "ui/kit/orbit_widgets.h"
#include "ui/kit/themes/app_styles.h"
#include "ui/kit/zemi_image.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/safespace/screen/safespace_avatar.h"
#include "ui/safespace/screen/safespace_motion.h"
#include "ui/safespace/screen/safespace_painters.h"
#include "util/format_utils.h"

namespace cv::safespace {

using ui::whiteAt;
using ui::withOpacity;

namespace {
const QColor kRed = ui::argb(0xFFFF5252);
const QString kMicGlyph = QString(QChar(0xe029));        // mic
const QString kTickGlyph = QString(QChar(0xe5ca));       // done
const QString kDoubleTickGlyph = QString(QChar(0xe877)); // done_all
// Side of the orbit's box; the 40 px photo is centred in it, which leaves 8 px for the orbit on
// each side.
constexpr int kAvatar = 56;
constexpr int kPhoto = 40;
constexpr double kPadding = 14;

QFont textFont(double size, int weight, double spacing = 0) {
    return ui::Fonts::text(size, static_cast<QFont::Weight>(weight), spacing);
}

// Draws one line of text in `box`, elided at its right end; returns its width.
double drawLine(QPainter &painter, const QRectF &box, const QString &text, const QFont &font, const QColor &colour,
                Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    const QFontMetricsF metrics(font);
    // Elides against the box width, so a caller that needs the whole text must pass a box at least
    // as wide as the text.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, box.width());
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, static_cast<int>(alignment), shown);
    return metrics.horizontalAdvance(shown);
}
} // namespace

QString unreadBadgeText(qint64 count) { return count > 9 ? QStringLiteral("9+") : QString::number(count); }

// The card: drawn whole in its paint event except the photo.
class TileCard : public QWidget {
public:
    TileCard(const SafespaceMatchRow &row, QColor accent, const SafespaceMotion *motion, QWidget *parent)
        : QWidget(parent), _row(row), _accent(std::move(accent)), _motion(motion) {
        // Presses go through the card and its photo to the tile, which does all the swipe and tap
        // handling.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Reads the _accent member because the parameter has already been moved from.
        _image = new ui::ZemiImage(matchImageUrl(row.match), ui::ZemiImage::Shape::circle, _accent, this);
        if (row.online) _dot = new OnlineDot(8, this);
        // Both loops feed this one signal; Qt merges the update requests, so two ticks before a
        // paint still cost one repaint.
        if (_motion) connect(_motion, &SafespaceMotion::ticked, this, qOverload<>(&QWidget::update));
    }

    // The press feedback in the accent colour (a tap's ripple).
    void setPressed(bool pressed) {
        if (pressed == _pressed) return;
        _pressed = pressed;
        update();
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        // One pixel smaller on each side than the 40 px disc painted below it, so the ring at the
        // disc's edge stays visible around the photo.
        _image->setGeometry(_photoRect().adjusted(1, 1, -1, -1).toRect());
        if (_dot) {
            const QRectF box = _avatarBox();
            // Puts the 8 px dot 6 px in from the box's right and bottom edges. With the box ending
            // at x = 72, the dot spans 58 to 66.
            _dot->move(qRound(box.right() - 6 - 8), qRound(box.bottom() - 6 - 8));
        }
    }

    // Paints back to front: glow, card, border, press tint, orbit, photo disc, then the two text
    // lines. The canvas and the painter draw on the same device, so the order of calls decides
    // what covers what. Unread rows use the accent and follow the pulse; read rows use faint
    // white, and only their orbit keeps moving.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::QPainterCanvas canvas(painter);
        const double pulse = _motion ? _motion->pulse() : 0;
        const double orbit = _motion ? _motion->orbit() : 0;
        const bool unread = _row.match.unreadCount > 0;
        const QRectF card = _cardRect();

        // Card.
        if (unread)
            canvas.drawBoxShadow(
                card, ui::AppRadius::lg,
                {.color = withOpacity(_accent, 0.07 + 0.06 * pulse), .blurRadius = 16, .spread = 1, .offset = {}});
        canvas.drawRoundedRect(card, ui::AppRadius::lg, ui::Paint::fill(ui::argb(0xF00D0D15)));
        // The half-pixel inset keeps the 1 px stroke inside the card instead of straddling its
        // edge.
        canvas.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), ui::AppRadius::lg,
                               unread ? ui::Paint::stroke(withOpacity(_accent, 0.22 + 0.12 * pulse), 1)
                                      : ui::Paint::stroke(whiteAt(0.07), 0.8));
        if (_pressed) canvas.drawRoundedRect(card, ui::AppRadius::lg, ui::Paint::fill(withOpacity(_accent, 0.10)));

        // Avatar.
        const QRectF box = _avatarBox();
        canvas.save();
        // The orbit painter centres itself in the size it is given, starting from the origin, so
        // the origin moves to the box first. In an 88 px tile the box starts at (16, 16) and its
        // centre lands on (44, 44), the photo's centre. The restore brings back tile coordinates
        // for everything after.
        canvas.translate(box.left(), box.top());
        paintSafespaceAvatarOrbital(canvas, box.size(), {orbit, pulse, _accent, unread});
        canvas.restore();
        const QRectF photo = _photoRect();
        if (unread)
            canvas.drawBoxShadow(photo, kPhoto / 2.0,
                                 {.color = withOpacity(_accent, 0.08 + 0.12 * pulse),
                                  .blurRadius = 8 + 6 * pulse,
                                  .spread = 0,
                                  .offset = {}});
        canvas.drawCircle(photo.center(), kPhoto / 2.0, ui::Paint::fill(ui::argb(0xFF0B0B12)));
        // Pulled in by half the unread stroke: 1.2 px centred on radius 19.4 ends exactly at the
        // disc's radius of 20.
        canvas.drawCircle(photo.center(), kPhoto / 2.0 - 0.6,
                          unread ? ui::Paint::stroke(withOpacity(_accent, 0.4 + 0.3 * pulse), 1.2)
                                 : ui::Paint::stroke(whiteAt(0.1), 0.8));

        // First line: name and time.
        const double left = box.right() + 12;
        const double right = card.right() - 16;
        const double mid = card.center().y();
        // Stays empty for a match without messages; its width is then 0 and the name may use the
        // room.
        QString time;
        if (_row.match.lastMessage) time = FormatUtils::formatTime(_row.match.lastMessage->timestamp.toLocal());
        const QFont timeFont = textFont(9, unread ? QFont::Bold : QFont::Normal);
        // Measured before the name is laid out, because the name gets what the time leaves. In a
        // 360 px tile right is 338, so a 28 px time gives the name 338 - 28 - 10 - 84 = 216 px.
        const double timeWidth = QFontMetricsF(timeFont).horizontalAdvance(time);
        // The 2 spare pixels keep rounding in the text measurement from eliding the time.
        drawLine(painter, QRectF(right - timeWidth - 2, mid - 22, timeWidth + 2, 18), time, timeFont,
                 unread ? withOpacity(_accent, 0.85) : whiteAt(0.2), Qt::AlignRight | Qt::AlignVCenter);
        drawLine(painter, QRectF(left, mid - 22, std::max(0.0, right - timeWidth - 10 - left), 18),
                 _row.match.displayName().toUpper(), textFont(12, QFont::Black, 1.5),
                 unread ? QColor(Qt::white) : whiteAt(0.7));

        // Second line: tick, kind icon, preview, badge.
        double x = left;
        const QRectF lineBox(left, mid + 2, right - left, 18);
        if (_row.match.lastMessage && _row.match.lastMessage->isMine) {
            const bool read = _row.match.lastMessage->isRead;
            painter.setFont(ui::Fonts::icons(13));
            painter.setPen(read ? withOpacity(_accent, 0.65) : whiteAt(0.24));
            painter.drawText(QRectF(x, lineBox.top(), 16, lineBox.height()), Qt::AlignCenter,
                             read ? kDoubleTickGlyph : kTickGlyph);
            x += 20;
        }
        // Worked out before the preview, which must end short of the badge; 0 means no badge.
        double badgeWidth = 0;
        if (unread) {
            const QString count = unreadBadgeText(_row.match.unreadCount);
            const QFont badgeFont = textFont(9, QFont::Black);
            // At least 20 px wide, so a single digit still gets a pill. A count 14 px wide gives
            // 14 + 12 = 26.
            badgeWidth = std::max(20.0, QFontMetricsF(badgeFont).horizontalAdvance(count) + 12);
            const QRectF badge(right - badgeWidth, lineBox.center().y() - 9, badgeWidth, 18);
            canvas.drawBoxShadow(badge, 10,
                                 {.color = withOpacity(_accent, 0.4 + 0.4 * pulse),
                                  .blurRadius = 5 + 5 * pulse,
                                  .spread = 0,
                                  .offset = {}});
            canvas.drawRoundedRect(badge, 10, ui::Paint::fill(_accent));
            drawLine(painter, badge, count, badgeFont, Qt::white, Qt::AlignCenter);
        }
        const QColor lineColour = unread ? whiteAt(0.55) : whiteAt(0.22);
        if (_row.previewKind != PreviewKind::text) {
            painter.setFont(ui::Fonts::icons(13));
            painter.setPen(lineColour);
            painter.drawText(QRectF(x, lineBox.top(), 16, lineBox.height()), Qt::AlignCenter,
                             _row.previewKind == PreviewKind::voice ? kMicGlyph : ui::chat_icons::image);
            x += 20;
        }
        // Leaves 8 px before a badge: one of 26 px ends the preview 34 px short of right.
        const double textRight = right - (badgeWidth > 0 ? badgeWidth + 8 : 0);
        // The width is held at zero when icons and badge use up a narrow line. simplified() turns
        // line breaks and runs of spaces into single spaces, so a multi-line message fits on one
        // line.
        drawLine(painter, QRectF(x, lineBox.top(), std::max(0.0, textRight - x), lineBox.height()),
                 _row.previewText.simplified(), textFont(12, unread ? QFont::Medium : QFont::Normal), lineColour);
    }

private:
    QRectF _cardRect() const {
        return QRectF(rect()).adjusted(SafespaceMatchTile::kInset, SafespaceMatchTile::kInset,
                                       -SafespaceMatchTile::kInset, -SafespaceMatchTile::kInset);
    }
    QRectF _avatarBox() const {
        const QRectF card = _cardRect();
        // The box starts 4 px left of the padding, at 6 + 14 - 4 = 16.
        return {card.left() + kPadding - 4, card.center().y() - kAvatar / 2.0, double(kAvatar), double(kAvatar)};
    }
    QRectF _photoRect() const {
        const QPointF c = _avatarBox().center();
        return {c.x() - kPhoto / 2.0, c.y() - kPhoto / 2.0, double(kPhoto), double(kPhoto)};
    }

    SafespaceMatchRow _row;
    QColor _accent;
    const SafespaceMotion *_motion;
    ui::ZemiImage *_image;
    QWidget *_dot = nullptr;
    bool _pressed = false;
};

SafespaceMatchTile::SafespaceMatchTile(SafespaceMatchRow row, QColor accent, const SafespaceMotion *motion,
                                       QWidget *parent)
    : QWidget(parent), _row(std::move(row)), _accent(std::move(accent)) {
    setFixedHeight(kHeight);
    setMinimumWidth(240);
    setCursor(Qt::PointingHandCursor);
    // Created before the card, so the card is stacked above it and hides it until it slides away.
    _trash = new ui::OrbitTrashIcon(0, kRed, 30, this);
    _trash->hide();
    _card = new TileCard(_row, _accent, motion, this);
    // Needs both children, so it comes after they are created.
    _place();
}

QWidget *SafespaceMatchTile::card() const { return _card; }

void SafespaceMatchTile::setOffset(double offset) {
    if (offset == _offset) return;
    _offset = offset;
    // Moves the children; the update after it repaints the red layer, which belongs to the tile
    // itself.
    _place();
    update();
}

// Brings card and trash icon in line with the offset and the current size, so it runs after either
// changes. The icon's progress grows with the distance in both directions and is full from 80 px
// on: an offset of -40 gives 0.5.
void SafespaceMatchTile::_place() {
    _card->setGeometry(qRound(_offset), 0, width(), height());
    const double p = std::clamp(std::abs(_offset) / 80.0, 0.0, 1.0);
    _trash->setProgress(p);
    _trash->setVisible(_offset != 0);
    const int y = (height() - 30) / 2;
    // In from the side the card uncovers.
    _trash->move(_offset >= 0 ? kInset + 20 : width() - kInset - 20 - 30, y);
}

void SafespaceMatchTile::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _place();
}

void SafespaceMatchTile::paintEvent(QPaintEvent *) {
    // At rest the layer is left out, so no red shows through the slightly translucent card.
    if (_offset == 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Uses the same 80 px scale as the icon's progress, so both deepen together; at 40 px the red
    // has an opacity of 0.125.
    const double p = std::clamp(std::abs(_offset) / 80.0, 0.0, 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(kRed, 0.25 * p));
    painter.drawRoundedRect(QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset), ui::AppRadius::lg,
                            ui::AppRadius::lg);
}

void SafespaceMatchTile::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _swipe.press(event->position());
    _card->setPressed(true);
}

void SafespaceMatchTile::mouseMoveEvent(QMouseEvent *event) {
    const double dx = _swipe.move(event->position());
    // Asked after the move is fed in, since this very move may turn the press into a swipe. From
    // then on the press tint goes, as the gesture can no longer be a tap.
    if (!_swipe.swiping()) return;
    _card->setPressed(false);
    if (dx != 0) emit dragUpdated(dx);
}

// Ends a press in one of three ways: a swipe reports its velocity, a release inside the tile is a
// tap, and a release outside it does nothing. With no press under way the tracker returns nothing
// and the event is dropped.
void SafespaceMatchTile::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const std::optional<ui::SwipeEnd> end = _swipe.release();
    if (!end) return;
    _card->setPressed(false);
    if (end->swiped) {
        emit dragEnded(end->velocity);
        return;
    }
    if (rect().contains(event->position().toPoint())) emit tapped();
}

// A tile hidden in mid-press may not get its release, so the tint and the tracker are reset here.
// Listeners hear of it only if the tracker reports a cancelled swipe.
void SafespaceMatchTile::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    _card->setPressed(false);
    if (_swipe.cancel()) emit dragCancelled();
}

} // namespace cv::safespace
