/*
 * Shows the blocked users as painted tiles and keeps them in step with the controller. Each
 * controller notice runs _sync, which picks one of four bodies by key and sets the count badge. A
 * tap goes from the tile through its callback to the controller's unblock, and the result comes
 * back as a notice to _sync and a snackbar. One ring clock, owned by the screen, turns the avatar
 * rings of the tiles together.
 */
#include "ui/blocked/blocked_users_screen.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "ui/kit/app_snackbar.h"
#include "ui/kit/fade_switcher.h"
#include "ui/kit/haptics.h"
#include "ui/kit/orbit_widgets.h"
#include "ui/kit/pill_button.h"
#include "ui/kit/zemi_image.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "util/async.h"

namespace cv::ui {

namespace {

// The keys name the bodies for the switcher; _sync compares the current one to see whether the
// list is already up.
const QString kLoadingKey = QStringLiteral("loading");
const QString kFailedKey = QStringLiteral("failed");
const QString kEmptyKey = QStringLiteral("empty");
const QString kContentKey = QStringLiteral("content");
const QString kShieldGlyph = QString(QChar(0xe32a)); // security
const QString kLockOpenGlyph = QString(QChar(0xe898));
const QColor kRed = argb(0xFFFF5252);
constexpr int kAvatar = 56;
constexpr int kPhoto = 42;

// The avatar's turning ring: three arcs and a dot, in the accent.
void paintAvatarRing(QPainter &painter, const QRectF &box, double turn, const QColor &colour) {
    painter.save();
    painter.translate(box.center());
    painter.rotate(turn * 360);
    // For the 56 box this is 25.76, so the dot's outer radius of 2 ends at 27.76, just inside the
    // half width of 28.
    const double radius = box.width() / 2 * 0.92;
    const QRectF circle(-radius, -radius, 2 * radius, 2 * radius);
    const double alphas[3] = {0.16, 0.22, 0.28};
    for (int i = 0; i < 3; ++i) {
        painter.setPen(QPen(withOpacity(colour, alphas[i]), 0.9, Qt::SolidLine, Qt::RoundCap));
        // The arcs start at about 22.9, 142.9 and 262.9 degrees and span 56.25 each, which leaves
        // a gap around 0 for the dot. drawArc counts in sixteenths of a degree, so the span is
        // 900.
        const double start = i * 120 + qRadiansToDegrees(0.4);
        // Qt turns counter-clockwise for positive angles; the ring turns clockwise.
        painter.drawArc(circle, int(-start * 16), int(-56.25 * 16));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colour, 0.18));
    // A faint halo first, then the bright core on top of it.
    painter.drawEllipse(QPointF(radius, 0), 2, 2);
    painter.setBrush(withOpacity(colour, 0.75));
    painter.drawEllipse(QPointF(radius, 0), 0.9, 0.9);
    painter.restore();
}

// The count under the title: a small red pill.
class CountBadge : public QWidget {
public:
    explicit CountBadge(QWidget *parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("blockedCount")); }
    QString text() const { return _text; }
    void setText(const QString &text) {
        _text = text;
        // The badge takes its width from the text: 6.3 rounds up to 7 and gives 25. The font has
        // to be the one paintEvent uses, hence the shared _font().
        setFixedSize(int(std::ceil(QFontMetricsF(_font()).horizontalAdvance(text))) + 18, 16);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards, so the 1 wide outline is not cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(withOpacity(kRed, 0.1));
        painter.setPen(QPen(withOpacity(kRed, 0.22), 1));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setFont(_font());
        painter.setPen(withOpacity(kRed, 0.75));
        painter.drawText(box, Qt::AlignCenter, _text);
    }

private:
    static QFont _font() {
        QFont font = Fonts::text(9, QFont::Black);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        return font;
    }
    QString _text;
};

} // namespace

BlockedUserTile::BlockedUserTile(BlockedUser user, QColor accent, const AnimationController *ring,
                                 std::function<void()> onUnblock, QWidget *parent)
    : QWidget(parent), _user(std::move(user)), _accent(std::move(accent)), _ring(ring),
      _onUnblock(std::move(onUnblock)) {
    setObjectName(QStringLiteral("blockedUserTile"));
    // 76 in all: the avatar with 10 above and 10 below.
    setFixedHeight(kAvatar + 20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
    // value(0) gives a default string when the user has no images, where an index would read out
    // of range.
    auto *photo = new ZemiImage(_user.imageUrls.value(0), ZemiImage::Shape::circle, whiteAt(0.12), this);
    // Centres the photo in the ring's box: (56 - 42) / 2 = 7, so it sits at 21, 17.
    photo->setGeometry(14 + (kAvatar - kPhoto) / 2, 10 + (kAvatar - kPhoto) / 2, kPhoto, kPhoto);
    // Only the avatar's square is repainted on a ring tick, not the texts and the button.
    if (_ring)
        connect(_ring, &AnimationController::valueChanged, this, [this] { update(QRect(14, 10, kAvatar, kAvatar)); });
}

// Painting and hit tests both use this rect, so the button is tapped where it is drawn. The font
// and spacing must match the label's in paintEvent. The width is the text plus 12 left, 11 glyph,
// 5 gap and 12 right: a text of 58 gives 98, and in a tile 400 wide the button starts at 288.
QRect BlockedUserTile::unblockRect() const {
    QFont font = Fonts::text(10, QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.3);
    const int textWidth = int(std::ceil(QFontMetricsF(font).horizontalAdvance(QStringLiteral("UNBLOCK"))));
    const int w = textWidth + 11 + 5 + 24;
    return {width() - 14 - w, (height() - 30) / 2, w, 30};
}

void BlockedUserTile::setBusy(bool busy) {
    // _sync calls this for each tile at every notice, so an unchanged state costs no repaint.
    if (_busy == busy) return;
    _busy = busy;
    update();
}

void BlockedUserTile::clickUnblock() {
    if (!_busy && _onUnblock) _onUnblock();
}

void BlockedUserTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(whiteAt(0.035));
    painter.setPen(QPen(whiteAt(0.07), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    paintAvatarRing(painter, QRectF(14, 10, kAvatar, kAvatar), _ring ? _ring->value() : 0, _accent);

    const QRect button = unblockRect();
    const double textLeft = 14 + kAvatar + 12;
    // In a tile 400 wide with the button at 288 this is 288 - 10 - 82 = 196. A tile too narrow for
    // a name gives 0 rather than a negative width.
    const double textRoom = std::max(0.0, button.left() - 10 - textLeft);
    QFont nameFont = Fonts::text(12, QFont::Black);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    // Put in capitals before measuring, since the capitals are what is drawn.
    const QString name = QFontMetricsF(nameFont).elidedText(_user.nickname.toUpper(), Qt::ElideRight, textRoom);
    painter.setFont(nameFont);
    painter.setPen(whiteAt(0.7));
    const double centre = height() / 2.0;
    // With a gender the name sits on the line above the centre and the gender starts 2 below it;
    // without one the name is centred alone.
    if (_user.gender) {
        painter.drawText(QRectF(textLeft, centre - 18, textRoom, 18), Qt::AlignBottom | Qt::AlignLeft, name);
        painter.setFont(Fonts::text(11));
        painter.setPen(whiteAt(0.28));
        painter.drawText(QRectF(textLeft, centre + 2, textRoom, 16), Qt::AlignTop | Qt::AlignLeft, *_user.gender);
    } else {
        painter.drawText(QRectF(textLeft, centre - 10, textRoom, 20), Qt::AlignVCenter | Qt::AlignLeft, name);
    }

    // A busy button keeps the pressed look until the unblock ends, with a dimmer label.
    const bool pressed = _pressed || _busy;
    painter.setBrush(withOpacity(kRed, pressed ? 0.14 : 0.08));
    painter.setPen(QPen(withOpacity(kRed, pressed ? 0.35 : 0.2), 1));
    painter.drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    painter.setFont(Fonts::icons(11));
    painter.setPen(withOpacity(kRed, 0.75));
    painter.drawText(QRectF(button.left() + 12, button.top(), 11, button.height()), Qt::AlignCenter, kLockOpenGlyph);
    QFont label = Fonts::text(10, QFont::Black);
    label.setLetterSpacing(QFont::AbsoluteSpacing, 1.3);
    painter.setFont(label);
    painter.setPen(withOpacity(kRed, _busy ? 0.4 : 0.8));
    painter.drawText(QRectF(button.left() + 12 + 11 + 5, button.top(), button.width() - 28, button.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("UNBLOCK"));
}

void BlockedUserTile::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !unblockRect().contains(event->position().toPoint())) return;
    _pressed = true;
    haptics::selectionClick();
    update();
}

void BlockedUserTile::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    update();
    // A tap counts only when press and release are both over the button; sliding off before the
    // release cancels it.
    if (unblockRect().contains(event->position().toPoint())) clickUnblock();
}

void BlockedUserTile::mouseMoveEvent(QMouseEvent *event) {
    // The pointing hand over the button only: the rest of the tile takes no tap.
    setCursor(unblockRect().contains(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

BlockedUsersScreen::BlockedUsersScreen(QColor accentColor, BlockedUsersPorts ports, QWidget *parent)
    : QWidget(parent), _accent(std::move(accentColor)),
      _controller(chat::makeController<BlockedUsersController>(std::move(ports))) {
    setObjectName(QStringLiteral("blockedUsersScreen"));
    _frame = buildSettingsPageFrame(
        this, {.title = QStringLiteral("BLOCKED"), .onBack = nullptr, .trailing = nullptr, .maxWidth = 560});
    auto *badge = new CountBadge;
    badge->hide();
    // The header knows the badge only as a QWidget, since CountBadge is local to this file. The
    // casts in _sync and badgeText rely on this assignment.
    _badge = badge;
    _frame.titleColumn->addWidget(_badge, 0, Qt::AlignHCenter);
    _frame.body->addSpacing(20);
    _body = new FadeSwitcher(280, Qt::AlignTop | Qt::AlignHCenter, _frame.content);
    _body->setObjectName(QStringLiteral("blockedBody"));
    _frame.body->addWidget(_body, 1);
    _ring.repeat();
    _ring.setVisibleWith(this);
    _controller->setNoticeHandler(
        _lifetime.guard([this](QString message, bool error) { AppSnackbar::show(this, message, error); }));
    _controller->addListener(_lifetime.guard([this] { _sync(); }));
    // The listener hears only of later changes, so the present state is drawn here.
    _sync();
}

BlockedUsersScreen::~BlockedUsersScreen() {
    // The guard expires before the controller is disposed, so the guarded handlers no longer reach
    // a screen being destroyed.
    _lifetime.expire();
    _controller->dispose();
}

QString BlockedUsersScreen::bodyKey() const { return _body->currentKey(); }

QList<BlockedUserTile *> BlockedUsersScreen::tiles() const {
    QList<BlockedUserTile *> shown;
    // A QPointer turns null when its tile is deleted, so dead tiles are left out.
    for (const QPointer<BlockedUserTile> &tile : _tiles)
        if (tile) shown.append(tile);
    return shown;
}

QString BlockedUsersScreen::badgeText() const { return static_cast<CountBadge *>(_badge)->text(); }

// isHidden() tells the badge's own flag; isVisible() would also be false while the screen itself
// is not shown.
bool BlockedUsersScreen::showsBadge() const { return !_badge->isHidden(); }

// Brings badge and body in line with the controller and may run at any notice. Loading, failed and
// empty each replace the body and forget the tiles; a ready list reuses the column and tiles that
// are already there.
void BlockedUsersScreen::_sync() {
    const BlockedUsersController &state = *_controller;
    const bool listed = state.load() == BlockedUsersController::Load::ready && !state.users().isEmpty();
    static_cast<CountBadge *>(_badge)->setText(listed ? QString::number(state.users().size()) : QString());
    _badge->setVisible(listed);
    switch (state.load()) {
    case BlockedUsersController::Load::loading:
        _tiles.clear();
        _body->setChild(kLoadingKey, new OrbitSpinner(_accent, 72));
        return;
    case BlockedUsersController::Load::failed: {
        _tiles.clear();
        BlockedUsersController *controller = _controller.get();
        _body->setChild(kFailedKey, buildLoadFailedView(_accent, QStringLiteral("COULD NOT LOAD BLOCKED USERS"),
                                                        QStringLiteral("No one was unblocked."),
                                                        [controller] { controller->retry(); }));
        return;
    }
    case BlockedUsersController::Load::ready:
        break;
    }
    if (state.users().isEmpty()) {
        _tiles.clear();
        _body->setChild(kEmptyKey, new OrbitEmptyState(_accent, kShieldGlyph, QStringLiteral("NO ONE BLOCKED"),
                                                       QStringLiteral("blocked users appear here")));
        return;
    }
    // The scroll area is built only when the list is not up yet or its column is gone, so a
    // removal keeps the scrolled place.
    if (_body->currentKey() != kContentKey || !_tilesColumn) {
        auto *inner = new QWidget;
        _tilesColumn = new QVBoxLayout(inner);
        _tilesColumn->setContentsMargins(20, 0, 20, 40);
        _tilesColumn->setSpacing(8);
        _tiles.clear();
        _body->setChild(kContentKey, makeSettingsScrollArea(inner, QStringLiteral("blockedList")));
    }
    // Tiles of entries still listed stay; the others go.
    QList<QPointer<BlockedUserTile>> kept;
    // With tiles A, B, C and users A, C, B is dropped and A and C are kept in order.
    for (const QPointer<BlockedUserTile> &tile : _tiles) {
        if (!tile) continue;
        const QString id = tile->user().identityUuid;
        const bool stillListed = std::any_of(state.users().begin(), state.users().end(),
                                             [&id](const BlockedUser &user) { return user.identityUuid == id; });
        if (stillListed)
            kept.append(tile);
        else
            tile->deleteLater();
    }
    // New tiles are made only when none is kept, as after a load. That is enough because a list
    // once ready only shrinks: the controller reads it again only from the failed state, where the
    // tiles were cleared.
    if (kept.isEmpty()) {
        QWidget *inner = _tilesColumn->parentWidget();
        // Deleting an item takes it out of the layout but leaves its widget alone. The old stretch
        // goes too, so the new one ends up last.
        while (QLayoutItem *item = _tilesColumn->takeAt(0))
            delete item;
        for (const BlockedUser &user : state.users()) {
            // The handler holds its own copy of the user, as the loop's reference points into a
            // list that may shrink before the tap.
            auto *tile = new BlockedUserTile(user, _accent, &_ring, _lifetime.guard([this, user] {
                startDetached(_controller->unblock(user), QStringLiteral("Unblock"));
            }),
                                             inner);
            _tilesColumn->addWidget(tile);
            kept.append(tile);
        }
        // Takes up the spare height, so a short list stays at the top.
        _tilesColumn->addStretch(1);
    }
    _tiles = kept;
    // Null tiles were skipped above, so each pointer is live. This also frees a tile whose unblock
    // failed.
    for (const QPointer<BlockedUserTile> &tile : _tiles)
        tile->setBusy(state.isUnblocking(tile->user().identityUuid));
}

} // namespace cv::ui
