/*
 * Draws the Safespace page from a SafespaceViewState and turns taps and swipes back into signals.
 * setState stores the state, then _showBody picks the spinner, the empty state or the sections.
 * The sections build a text key from the state and replace their rows only when it differs from
 * the last one. Swipe offsets are kept in the page by partner uuid, not in the rows: _wire
 * connects a new tile's drag signals, and _setOffset updates the stored value and the tile
 * together.
 */
#include "ui/safespace/screen/safespace_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "domain/models/identity_ui.h"
#include "tutorial/tutorial.h"
#include "ui/kit/app_title_bar.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/kit/centred_column.h"
#include "ui/kit/control_widgets.h"
#include "ui/kit/fade_switcher.h"
#include "ui/kit/orbit_widgets.h"
#include "ui/kit/sideways_scroll_area.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/runtime/styled_text.h"
#include "ui/safespace/screen/safespace_avatar.h"
#include "ui/safespace/screen/safespace_header.h"
#include "ui/safespace/screen/safespace_match_tile.h"
#include "ui/safespace/screen/safespace_motion.h"
#include "ui/safespace/screen/safespace_painters.h"

namespace cv::safespace {

using ui::whiteAt;
using ui::withOpacity;

namespace {
const QString kHeartOutline = QString(QChar(0xe87e)); // favorite_border
const QString kHeart = QString(QChar(0xe87d));        // favorite
// Keys of the three bodies in the FadeSwitcher. kContent is also compared with currentKey() to
// tell whether the sections are the body being shown.
const QString kLoading = QStringLiteral("loading");
const QString kEmpty = QStringLiteral("empty");
const QString kContent = QStringLiteral("content");

ui::StyledText *sectionLabel(const QString &text, QWidget *parent) {
    auto *label =
        new ui::StyledText(text, {.font = ui::Fonts::text(10, QFont::Black, 3), .color = whiteAt(0.5)}, parent);
    label->setObjectName(QStringLiteral("safespaceSection"));
    return label;
}

// What the sections show; equal keys need no rebuild (photos stay loaded).
QString rowsKey(const SafespaceViewState &state) {
    // Whatever a row draws has to go into the key, or a change to it would leave the old row
    // standing. A field newly drawn by an avatar or a tile therefore needs adding here too.
    QStringList parts;
    for (const IdentityLike &like : state.likes)
        parts << QStringLiteral("L") + like.sender.id.value_or(QString()) + like.sender.nickname + likeImageUrl(like) +
                     IdentityUI::colorToHex(IdentityUI::uniqueColor(like.sender));
    for (const SafespaceMatchRow &row : state.matches) {
        const Match &m = row.match;
        QString last;
        if (m.lastMessage)
            last = m.lastMessage->id + QString::number(m.lastMessage->timestamp.ms()) +
                   (m.lastMessage->isMine ? QLatin1Char('m') : QLatin1Char('p')) +
                   (m.lastMessage->isRead ? QLatin1Char('r') : QLatin1Char('u'));
        // A revealed, online match with 2 unread messages, whose last message has id "a1",
        // timestamp 5, is the partner's, unread and plain text, ends in "a15pu", "2", "o", "0",
        // "s" and the preview text. Reading that message turns "u" into "r", and the changed key
        // brings a rebuild.
        parts << QStringLiteral("M") + m.partnerUuid + m.displayName() + matchImageUrl(m) + last +
                     QString::number(m.unreadCount) + (row.online ? QLatin1Char('o') : QLatin1Char('x')) +
                     QString::number(int(row.previewKind)) + (m.revealPending ? QLatin1Char('p') : QLatin1Char('s')) +
                     row.previewText;
    }
    return parts.join(QChar(0x1f));
}

// The card under MATCHES while there are likes but no match yet.
class NoMatchHint : public QWidget {
public:
    NoMatchHint(QColor accent, const SafespaceMotion *motion, QWidget *parent)
        : QWidget(parent), _accent(std::move(accent)), _motion(motion) {
        setObjectName(QStringLiteral("safespaceNoMatchHint"));
        setFixedHeight(92);
        auto *row = new QHBoxLayout(this);
        // The left margin is the card's inset, the emblem's width and a gap: 18 + 56 + 16 = 90.
        // paintEvent draws the emblem by hand at x 18 and 56 wide, so the layout does not know of
        // it; change both places together.
        row->setContentsMargins(18 + 56 + 16, 16, 18, 16);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(4);
        texts->addStretch(1);
        texts->addWidget(new ui::StyledText(QStringLiteral("NO MATCHES YET"),
                                            {.font = ui::Fonts::text(11, QFont::Black, 2), .color = whiteAt(0.8)},
                                            this));
        auto *hint = new ui::StyledText(QStringLiteral("Tap a like above to zemi back, or keep spinning the roulette."),
                                        {.font = ui::Fonts::text(12), .color = whiteAt(0.4)}, this);
        hint->setWordWrap(true);
        texts->addWidget(hint);
        texts->addStretch(1);
        row->addLayout(texts, 1);
        // The emblem is painted from the motion's orbit and pulse, so each tick has to repaint the
        // card. Without a motion both count as 0 and the emblem stands still.
        if (_motion) connect(_motion, &SafespaceMotion::ticked, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::QPainterCanvas canvas(painter);
        // Half a pixel inside the widget's edge, so that the outline, which is centred on this
        // rectangle, is not cut off at the border.
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        canvas.drawRoundedRect(card, 18, ui::Paint::fill(whiteAt(0.03)));
        canvas.drawRoundedRect(card, 18, ui::Paint::stroke(whiteAt(0.07), 0.8));
        // At the fixed height of 92 the top is (92 - 56) / 2 = 18, the same distance as from the
        // left edge.
        const QRectF emblem(18, (height() - 56) / 2.0, 56, 56);
        // The orbital painter is given a size but no position, so the origin moves to the emblem's
        // corner for it. The circle and the heart after restore() use the card's own coordinates
        // again.
        canvas.save();
        canvas.translate(emblem.left(), emblem.top());
        paintSafespaceAvatarOrbital(canvas, emblem.size(),
                                    {_motion ? _motion->orbit() : 0, _motion ? _motion->pulse() : 0, _accent, false});
        canvas.restore();
        canvas.drawCircle(emblem.center(), 19.5, ui::Paint::stroke(withOpacity(_accent, 0.3), 1));
        canvas.drawText(emblem.center(), kHeart, ui::Fonts::icons(18), withOpacity(_accent, 0.7));
    }

private:
    QColor _accent;
    const SafespaceMotion *_motion;
};

// Fills the body and centres what is inserted between its two stretches.
QWidget *centredHolder() {
    // Has no parent yet; the switcher receives it from _showBody. Callers insert at index 1, which
    // is the place between the stretches, and cast the layout to QVBoxLayout.
    auto *holder = new QWidget;
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *box = new QVBoxLayout(holder);
    box->addStretch(1);
    box->addStretch(1);
    return holder;
}

// A row that scrolls sideways with its bars hidden. Callers fill it through
// area->widget()->layout(), which they cast to QHBoxLayout without a check, so the strip must keep
// that type of layout.
QScrollArea *sidewaysRow(int height, QWidget *parent) {
    auto *area = new ui::SidewaysScrollArea(parent);
    area->setFixedHeight(height);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("background: transparent;"));
    area->viewport()->setAutoFillBackground(false);
    auto *strip = new QWidget;
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(14, 2, 14, 2);
    layout->setSpacing(4);
    area->setWidget(strip);
    // Lets the strip grow with the avatars that callers add after setWidget, and fill the row when
    // there are few of them.
    area->setWidgetResizable(true);
    // setWidget fills the strip's background; the page shows through instead.
    strip->setAutoFillBackground(false);
    return area;
}
} // namespace

// Both swipe rules come from the tile's kSwipe, so the offset the page stores and the decision on
// release rest on the same range.
double clampSwipe(double offset) { return SafespaceMatchTile::kSwipe.clamp(offset); }

bool swipeAsksRemoval(double offset, double velocity) { return SafespaceMatchTile::kSwipe.decides(offset, velocity); }

// The scrolling body: the sections of likes, matches and conversations.
class SafespaceSections : public QScrollArea {
public:
    // The view is not passed on as the parent. It supplies the accent and the motion and is the
    // object whose signals the avatars emit.
    SafespaceSections(SafespaceView *view) : _view(view) {
        setObjectName(QStringLiteral("safespaceSections"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Scrolled by wheel and keyboard; a bar would cut into the page's glow.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
    }

    // Returns whether the rows were built anew.
    bool show(const SafespaceViewState &state) {
        const QString key = rowsKey(state);
        // widget() is null before the first build, so a key that happens to equal the initial
        // empty one cannot pass for rows already shown.
        if (key == _key && widget()) return false;
        _key = key;
        // setWidget below deletes the old column together with its avatars and tiles. The lists
        // hold plain pointers to them, so they are emptied first and refilled as the new rows are
        // made.
        _titles.clear();
        _likes.clear();
        _connections.clear();
        _tiles.clear();
        // Read before the column is replaced and set again afterwards, so that a new message does
        // not throw the user back to the top. The scroll bar limits the value to its range if the
        // list has become shorter.
        const int scrolled = verticalScrollBar()->value();
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        // The wide bottom margin leaves space after the last row, since the roulette button floats
        // over the lower corner of the page.
        layout->setContentsMargins(0, 12, 0, 96);
        layout->setSpacing(0);
        const QColor accent = _view->accent();
        const SafespaceMotion *motion = _view->motion();
        auto addLabel = [&](const QString &title) {
            layout->addSpacing(10);
            auto *holder = new QWidget(column);
            auto *h = new QHBoxLayout(holder);
            h->setContentsMargins(24, 0, 24, 0);
            h->addWidget(sectionLabel(title, holder));
            layout->addWidget(holder);
            layout->addSpacing(6);
            // Recorded in the order of drawing; sectionTitles() returns this list.
            _titles << title;
        };
        if (!state.likes.isEmpty()) {
            addLabel(QStringLiteral("LIKES"));
            QScrollArea *area = sidewaysRow(96, column);
            auto *row = static_cast<QHBoxLayout *>(area->widget()->layout());
            for (int i = 0; i < state.likes.size(); ++i) {
                const IdentityLike like = state.likes[i];
                auto *avatar = new SafespaceAvatar(
                    {IdentityUI::uniqueColor(like.sender), likeImageUrl(like), like.sender.nickname, i, false}, motion);
                avatar->setObjectName(QStringLiteral("safespaceLike"));
                // The view is the context object, so the connection ends with it. The like is
                // captured by value because the loop's copy is gone by the time of a tap.
                QObject::connect(avatar, &SafespaceAvatar::tapped, _view,
                                 [v = _view, like] { emit v->likeTapped(like); });
                row->addWidget(avatar);
                _likes << avatar;
            }
            // Takes up the spare width, which keeps a few avatars together at the left.
            row->addStretch(1);
            layout->addWidget(area);
        }
        // Splits the matches by whether they have a last message and keeps their order within each
        // group. With A and C having messages and B none, the order A, B, C gives B under MATCHES
        // and A, C under MESSAGES.
        QList<SafespaceMatchRow> fresh, talking;
        for (const SafespaceMatchRow &r : state.matches)
            (r.match.lastMessage ? talking : fresh).append(r);
        // Only when there is no match at all. If every match already has a message, neither this
        // hint nor a MATCHES label appears.
        if (state.matches.isEmpty() && !state.likes.isEmpty()) {
            addLabel(QStringLiteral("MATCHES"));
            auto *holder = new QWidget(column);
            auto *h = new QHBoxLayout(holder);
            h->setContentsMargins(18, 0, 18, 0);
            h->addWidget(new NoMatchHint(accent, motion, holder));
            layout->addWidget(holder);
        }
        if (!fresh.isEmpty()) {
            addLabel(QStringLiteral("MATCHES"));
            QScrollArea *area = sidewaysRow(90, column);
            auto *row = static_cast<QHBoxLayout *>(area->widget()->layout());
            for (int i = 0; i < fresh.size(); ++i) {
                const SafespaceMatchRow r = fresh[i];
                auto *avatar =
                    new SafespaceAvatar({accent, matchImageUrl(r.match), r.match.displayName(), i, r.online}, motion);
                avatar->setObjectName(QStringLiteral("safespaceConnection"));
                const Match match = r.match;
                QObject::connect(avatar, &SafespaceAvatar::tapped, _view,
                                 [v = _view, match] { emit v->matchTapped(match); });
                // In this row a long press asks for the removal; under MESSAGES the swipe does.
                QObject::connect(avatar, &SafespaceAvatar::longPressed, _view,
                                 [v = _view, match] { emit v->removeRequested(match); });
                row->addWidget(avatar);
                _connections << avatar;
            }
            row->addStretch(1);
            layout->addWidget(area);
        }
        if (!talking.isEmpty()) {
            addLabel(QStringLiteral("MESSAGES"));
            for (const SafespaceMatchRow &r : talking) {
                auto *tile = new SafespaceMatchTile(r, accent, motion, column);
                tile->setObjectName(QStringLiteral("safespaceTile"));
                tile->setContentsMargins(0, 0, 0, 0);
                auto *holder = new QWidget(column);
                auto *h = new QHBoxLayout(holder);
                h->setContentsMargins(12, 0, 12, 0);
                h->addWidget(tile);
                layout->addWidget(holder);
                _tiles << tile;
            }
        }
        // The column is stretched to the viewport's height, and this takes the surplus so that a
        // short list stays at the top instead of spreading out.
        layout->addStretch(1);
        setWidget(column);
        column->setAutoFillBackground(false);
        verticalScrollBar()->setValue(scrolled);
        return true;
    }

    QStringList titles() const { return _titles; }
    QList<SafespaceAvatar *> likes() const { return _likes; }
    QList<SafespaceAvatar *> connections() const { return _connections; }
    QList<SafespaceMatchTile *> tiles() const { return _tiles; }

private:
    SafespaceView *_view;
    QString _key;
    QStringList _titles;
    QList<SafespaceAvatar *> _likes;
    QList<SafespaceAvatar *> _connections;
    QList<SafespaceMatchTile *> _tiles;
};

SafespaceView::SafespaceView(QColor accent, tutorial::TutorialScope::OverlayBuilder director, QWidget *parent)
    : QWidget(parent), _accent(std::move(accent)) {
    setObjectName(QStringLiteral("SafespaceView"));
    // Made before any body, because the sections and their rows take the motion from the view
    // while they are being built.
    _motion = new SafespaceMotion(this);
    _background = new ui::AtmosphereBackground(_accent, false, 0.4, this);

    // On a wide window the list keeps the width of a phone-sized column. The
    // background runs under the title bar; the header starts below it, clear
    // of the window buttons.
    const ui::CentredColumn page = ui::makeCentredColumn(kColumnMaxWidth, QMargins(0, ui::AppTitleBar::kHeight, 0, 0));
    QWidget *track = page.track;
    QWidget *content = page.content;
    QVBoxLayout *column = page.column;
    _header = new SafespaceHeader(content);
    column->addWidget(_header);
    _body = new ui::FadeSwitcher(280, Qt::AlignTop | Qt::AlignHCenter, content);
    column->addWidget(_body, 1);
    connect(_header, &SafespaceHeader::profileRequested, this, &SafespaceView::profileRequested);

    _scope = new tutorial::TutorialScope(QString::fromLatin1(tutorial::kSafespace), std::move(director), track,
                                         std::nullopt, this);
    _fab = new ui::RouletteFab(
        _accent, [this] { emit rouletteRequested(); }, this);
    _fab->setObjectName(QStringLiteral("safespaceRouletteButton"));
    // Comes last because it needs the body switcher, the accent and the motion. The default state
    // is loading, so a new page starts with the spinner.
    _showBody();
}

SafespaceView::~SafespaceView() = default;

void SafespaceView::setState(SafespaceViewState state) {
    _state = std::move(state);
    _showBody();
}

void SafespaceView::_showBody() {
    // Loading goes before the contents: a state that already holds likes or matches still shows
    // the spinner until isLoading is false.
    if (_state.isLoading) {
        auto *holder = centredHolder();
        auto *box = static_cast<QVBoxLayout *>(holder->layout());
        box->insertWidget(1, new ui::OrbitSpinner(_accent, 72), 0, Qt::AlignCenter);
        _body->setChild(kLoading, holder);
        return;
    }
    if (_state.matches.isEmpty() && _state.likes.isEmpty()) {
        auto *holder = centredHolder();
        auto *box = static_cast<QVBoxLayout *>(holder->layout());
        auto *empty = new ui::OrbitEmptyState(_accent, kHeartOutline, QStringLiteral("NO MATCHES YET"),
                                              QStringLiteral("like each other in roulette to match"));
        empty->setObjectName(QStringLiteral("safespaceEmptyState"));
        box->insertWidget(1, empty, 0, Qt::AlignCenter);
        _body->setChild(kEmpty, holder);
        return;
    }
    // New sections are needed when another body is showing, and also when the old ones have been
    // destroyed, which the QPointer shows as null. Otherwise the same object stays, with its key
    // and scroll position.
    if (_body->currentKey() != kContent || !_sections) {
        _sections = new SafespaceSections(this);
        _body->setChild(kContent, _sections);
    }
    // New tiles never see the end of a swipe the old ones had begun.
    if (_sections->show(_state)) _dragOffsets.clear();
    // Runs for every state, whether or not the rows were rebuilt. Tiles that stayed just get their
    // stored offset again, because _wire connects a tile once.
    for (SafespaceMatchTile *tile : _sections->tiles())
        _wire(tile);
}

void SafespaceView::_wire(SafespaceMatchTile *tile) {
    const Match match = tile->row().match;
    const QString partner = match.partnerUuid;
    // A tile that survived the update keeps its place in the middle of a drag. After a rebuild the
    // offsets have been cleared, so this gives 0.
    tile->setOffset(_dragOffsets.value(partner, 0));
    // Wired once per tile: a rebuilt list makes new tiles.
    if (tile->property("wired").toBool()) return;
    tile->setProperty("wired", true);
    connect(tile, &SafespaceMatchTile::tapped, this, [this, match] { emit matchTapped(match); });
    // dx is the step since the last update, not the whole distance, so it is added to the stored
    // offset. The sum is clamped at every step, so movement past the limit is not saved up and
    // dragging back takes effect at once.
    connect(tile, &SafespaceMatchTile::dragUpdated, this,
            [this, partner](double dx) { _setOffset(partner, clampSwipe(_dragOffsets.value(partner, 0) + dx)); });
    connect(tile, &SafespaceMatchTile::dragEnded, this, [this, match](double velocity) {
        // Decided before the reset, since _setOffset with 0 removes the stored offset the decision
        // depends on. The tile returns to rest either way, so it is already in place if the
        // removal is then declined. The signal goes out last, when offset and tile agree.
        const bool remove = swipeAsksRemoval(_dragOffsets.value(match.partnerUuid, 0), velocity);
        _setOffset(match.partnerUuid, 0);
        if (remove) emit removeRequested(match);
    });
    connect(tile, &SafespaceMatchTile::dragCancelled, this, [this, partner] { _setOffset(partner, 0); });
}

void SafespaceView::_setOffset(const QString &partnerUuid, double offset) {
    // Rest is stored as no entry at all; readers use 0 as the default, so the hash holds just the
    // tiles that are displaced.
    if (offset == 0)
        _dragOffsets.remove(partnerUuid);
    else
        _dragOffsets.insert(partnerUuid, offset);
    // Looks the tile up by uuid among those shown now instead of holding a pointer, which a
    // rebuild would leave dangling. While another body is up tiles() is empty and the stored
    // offset alone changes.
    for (SafespaceMatchTile *tile : tiles())
        if (tile->row().match.partnerUuid == partnerUuid) tile->setOffset(offset);
}

QStringList SafespaceView::sectionTitles() const {
    // Both tests are needed: the pointer is null before the first content, and the sections may
    // still exist after the switcher has moved on to another key. The three getters below follow
    // the same rule.
    return _sections && _body->currentKey() == kContent ? _sections->titles() : QStringList();
}

QList<SafespaceAvatar *> SafespaceView::likeAvatars() const {
    return _sections && _body->currentKey() == kContent ? _sections->likes() : QList<SafespaceAvatar *>();
}

QList<SafespaceAvatar *> SafespaceView::connectionAvatars() const {
    return _sections && _body->currentKey() == kContent ? _sections->connections() : QList<SafespaceAvatar *>();
}

QList<SafespaceMatchTile *> SafespaceView::tiles() const {
    // These pointers hold until the next rebuild, so fetch them again after setState.
    return _sections && _body->currentKey() == kContent ? _sections->tiles() : QList<SafespaceMatchTile *>();
}

void SafespaceView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The view has no layout of its own, so the background, the tour's scope and the button are
    // placed by hand at every resize.
    _background->setGeometry(rect());
    _scope->setGeometry(rect());
    const int area = ui::RouletteFab::kArea;
    // Keeps the button's square 28 pixels from the right and bottom edges of the whole page, not
    // of the centred column.
    _fab->setGeometry(width() - area - 28, height() - area - 28, area, area);
    // The scope covers the whole page, so the button is put back on top of it to stay visible and
    // take clicks.
    _fab->raise();
}

} // namespace cv::safespace
