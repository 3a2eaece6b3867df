/*
 * Builds the header row and keeps its changing parts up to date. The header hands the report
 * callback to the avatar, which runs it on a tap, and the back callback to the back button. Orbit
 * ticks go from the animation controller straight to the avatar, while presence changes come in
 * through setOnline, which rewrites the status text and its colour.
 */
#include "ui/safespace/chat_screen/safespace_chat_header.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/kit/app_back_button.h"
#include "ui/kit/zemi_image.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"

namespace cv::safespace {

using ui::whiteAt;
using ui::withOpacity;

SafespaceHeaderAvatar::SafespaceHeaderAvatar(const QString &photoUrl, QColor accent, std::function<void()> onTap,
                                             QWidget *parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("safespaceHeaderAvatar"));
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    // (48 - 36) / 2 leaves a margin of 6 on each side, the room in which the orbit turns.
    const int inset = (kSize - kPhoto) / 2;
    // The photo is created before the orbit view because later siblings stack above earlier ones;
    // in the other order it would cover the inner half of the ring. It takes no mouse events
    // itself, as taps are handled by the avatar's mouseReleaseEvent.
    _photo = new ui::ZemiImage(photoUrl, ui::ZemiImage::Shape::circle, accent, this);
    _photo->setGeometry(inset, inset, kPhoto, kPhoto);
    _photo->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The ring and the orbit lie over the photo's edge.
    _orbit = new ui::PainterView<SafespaceMiniOrbitalPainter>(
        [](ui::Canvas &canvas, QSizeF size, const SafespaceMiniOrbitalPainter &params) {
            canvas.drawCircle(QPointF(size.width() / 2, size.height() / 2), kPhoto / 2.0,
                              ui::Paint::stroke(withOpacity(params.color, 0.5), 1.0));
            paintSafespaceMiniOrbital(canvas, size, params);
        },
        SafespaceMiniOrbitalPainter{.progress = 0, .color = accent}, this);
    _orbit->setGeometry(0, 0, kSize, kSize);
}

void SafespaceHeaderAvatar::setOrbitProgress(double progress) {
    // Starts from the current parameters so that only the progress changes and the accent colour
    // is kept.
    SafespaceMiniOrbitalPainter params = _orbit->params();
    params.progress = progress;
    _orbit->setParams(params);
}

void SafespaceHeaderAvatar::setPhotoUrl(const QString &url) { _photo->setUrl(url); }

QString SafespaceHeaderAvatar::photoUrl() const { return _photo->url(); }

void SafespaceHeaderAvatar::mouseReleaseEvent(QMouseEvent *event) {
    // The tap counts on release and only while the pointer is still inside the avatar, so dragging
    // off before letting go cancels it. An empty callback makes the tap do nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

SafespaceChatHeader::SafespaceChatHeader(const QString &displayName, const QString &photoUrl, bool online,
                                         QColor accent, std::function<void()> onReport, std::function<void()> onBack,
                                         QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("safespaceChatHeader"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    // The margins take 17 of the 68 in height, which leaves 51 for the 48 high avatar. The extra
    // pixel at the bottom is the row where paintEvent draws the separator.
    row->setContentsMargins(12, 8, 16, 9);
    row->setSpacing(8);
    _back = new ui::AppBackButton(std::move(onBack), this);
    row->addWidget(_back, 0, Qt::AlignVCenter);

    auto *middle = new QWidget(this);
    auto *column = new QVBoxLayout(middle);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    _name = new ui::StyledText(displayName.toUpper(), {ui::Fonts::text(15, QFont::Black), Qt::white, 2.4}, middle);
    _name->setAlignment(Qt::AlignHCenter);
    _name->setElideMode(Qt::ElideRight);
    _status = new ui::StyledText(QString(), {ui::Fonts::text(11, QFont::Medium), whiteAt(0.4), 0.6}, middle);
    _status->setAlignment(Qt::AlignHCenter);
    // Equal stretches above and below keep the name and status together in the vertical middle.
    column->addStretch(1);
    column->addWidget(_name);
    column->addWidget(_status);
    column->addStretch(1);
    row->addWidget(middle, 1);

    _avatar = new SafespaceHeaderAvatar(photoUrl, accent, std::move(onReport), this);
    row->addWidget(_avatar, 0, Qt::AlignVCenter);
    // setOnline returns early when the state is unchanged, so the field is first set to the
    // opposite value. Without this the first call could be skipped and the status would stay an
    // empty text. It has to come after _status is created.
    _online = !online;
    setOnline(online);
}

void SafespaceChatHeader::setOrbit(ui::AnimationController *orbit) {
    connect(orbit, &ui::AnimationController::valueChanged, _avatar, &SafespaceHeaderAvatar::setOrbitProgress);
    // The signal only reports later changes, so the current value is passed on once by hand;
    // otherwise the orbit would stand at 0 until the next tick.
    _avatar->setOrbitProgress(orbit->value());
}

void SafespaceChatHeader::setOnline(bool online) {
    if (online == _online) return;
    _online = online;
    _status->setText(online ? QStringLiteral("online") : QStringLiteral("offline"));
    _status->setColor(online ? kOnline : whiteAt(0.4));
}

QString SafespaceChatHeader::title() const { return _name->text(); }

QString SafespaceChatHeader::statusText() const { return _status->text(); }

void SafespaceChatHeader::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(QPen(whiteAt(0.06), 1));
    // The half pixel puts the line in the middle of the last pixel row (y 67.5 at height 68), so
    // its full width stays inside the widget.
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

} // namespace cv::safespace
