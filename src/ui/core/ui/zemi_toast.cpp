/*
 * Keeps a screen's current toast, shows it as a card and takes it away after a delay or a tap.
 * ToastController::show stores the record, emits changed() and schedules dismiss() on the shared
 * clock. A ZemiToast bound through attach() answers each changed() by reading the current record
 * and giving its switcher a new card or the empty child. A tap runs the record's own action or,
 * without one, the dismiss callback, which leads back to the controller.
 */
#include "ui/core/ui/zemi_toast.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <atomic>
#include <cmath>

#include "ui/runtime/fonts.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {
std::uint64_t nextToastKey() {
    static std::atomic<std::uint64_t> counter{1};
    return counter++;
}
// Only the geometry counts here: the card's margin is derived from it, and paintEvent replaces the
// black with the accent.
const BoxShadow kCardShadowShape{Qt::black, 24, -4, QPointF(0, 6)};
constexpr int kCardHeight = 56;
} // namespace

// The key is drawn once here. Copies and moves of the record carry it along, so handing a toast on
// does not make it a new one.
ZemiToastData::ZemiToastData(QString message, ZemiToastType type, std::optional<QColor> colour,
                             std::optional<QString> icon, std::optional<QString> badgeText, std::function<void()> onTap)
    : message(std::move(message)), type(type), colour(colour), icon(std::move(icon)), badgeText(std::move(badgeText)),
      onTap(std::move(onTap)), key(nextToastKey()) {}

// An error is red even when a colour was given, whereas in iconGlyph() an explicit icon wins for
// errors too.
QColor ZemiToastData::accent() const {
    if (type == ZemiToastType::error) return argb(0xFFEF4444);
    return colour.value_or(argb(0xFF8B5CF6));
}

QString ZemiToastData::iconGlyph() const {
    if (icon) return *icon;
    return type == ZemiToastType::error ? icons::errorOutline : icons::checkCircleOutline;
}

// onTap replaces dismiss rather than adding to it, so a toast with its own action closes on a tap
// only if that action closes it. The margin, two sigmas plus 2 px (spread -4, offset 6), is used
// on all four sides.
ZemiToastCard::ZemiToastCard(const ZemiToastData &data, std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent), _data(data), _tapAction(data.onTap ? data.onTap : std::move(dismiss)), _accent(data.accent()) {
    // Room for the shadow around the card: two sigmas hold nearly all of it.
    _margin = static_cast<int>(std::ceil(2 * blurSigmaFromRadius(kCardShadowShape.blurRadius) +
                                         kCardShadowShape.spread + kCardShadowShape.offset.y()));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ZemiToastCard::sizeHint() const { return QSize(360 + 2 * _margin, kCardHeight + 2 * _margin); }
int ZemiToastCard::heightForWidth(int) const { return kCardHeight + 2 * _margin; }

void ZemiToastCard::tap() {
    if (_tapAction) _tapAction();
}

void ZemiToastCard::mouseReleaseEvent(QMouseEvent *event) {
    // The widget is larger than the visible card, so releases over the shadow margin do not count
    // as taps.
    if (rect().adjusted(_margin, _margin, -_margin, -_margin).contains(event->position().toPoint())) tap();
}

void ZemiToastCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    const QRectF card = QRectF(rect()).adjusted(_margin, _margin, -_margin, -_margin);
    BoxShadow shadow = kCardShadowShape;
    shadow.color = withOpacity(_accent, 0.22);
    canvas.drawBoxShadow(card, 14, shadow);
    canvas.drawRoundedRect(card, 14, Paint::fill(withOpacity(argb(0xFF13101C), 0.96)));
    // Inset by half a pixel so the 1 px stroke, centred on its path, stays inside the card.
    canvas.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, Paint::stroke(withOpacity(_accent, 0.45), 1));

    const double padding = 14;
    const QPointF disc(card.left() + padding + 14, card.center().y());
    canvas.drawCircle(disc, 14, Paint::fill(withOpacity(_accent, 0.16)));
    canvas.drawText(disc, _data.iconGlyph(), Fonts::icons(16), _accent);

    // The right limit of the message, moved left by whatever is drawn there. For a 360 px card
    // starting at 0 it is 346; the close glyph brings it to 320, and with the text starting at 54
    // the message gets 266 px.
    double right = card.right() - padding;
    if (_data.badgeText) {
        const QFont badgeFont = Fonts::text(9, QFont::Black, 1.5);
        const double textWidth = QFontMetricsF(badgeFont).horizontalAdvance(*_data.badgeText);
        const QRectF badge(right - textWidth - 16, card.center().y() - 10, textWidth + 16, 20);
        canvas.drawRoundedRect(badge, 8, Paint::fill(withOpacity(_accent, 0.18)));
        canvas.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 8, Paint::stroke(withOpacity(_accent, 0.35), 1));
        canvas.drawText(badge.center(), *_data.badgeText, badgeFont, _accent);
        right = badge.left() - 10;
    } else {
        // Just a drawing: the whole card is the tap target, and a badge takes this glyph's place.
        canvas.drawText(QPointF(right - 8, card.center().y()), icons::close, Fonts::icons(16), whiteAt(0.35));
        right -= 26;
    }
    const double left = disc.x() + 14 + 12;
    const QFont font = Fonts::text(13, QFont::DemiBold, 0.2);
    const QString text = QFontMetricsF(font).elidedText(_data.message, Qt::ElideRight, right - left);
    painter.setFont(font);
    painter.setPen(whiteAt(0.88));
    painter.drawText(QRectF(left, card.top(), right - left, card.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

ZemiToast::ZemiToast(QMargins padding, QWidget *parent)
    : QWidget(parent), _padding(padding),
      _switcher(new AnimatedSwitcher(AnimatedSwitcher::Options{kSwitchMs, curves::easeOutCubic(), curves::easeInCubic(),
                                                               Qt::AlignCenter, false, 0.6},
                                     this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    _switcher->setChild(QStringLiteral("toast-empty"), nullptr);
}

void ZemiToast::setData(const std::optional<ZemiToastData> &data, std::function<void()> dismiss) {
    if (!data) {
        _switcher->setChild(QStringLiteral("toast-empty"), nullptr);
        return;
    }
    // Keys are plain digits, so they cannot collide with "toast-empty".
    _switcher->setChild(QString::number(data->key), new ZemiToastCard(*data, std::move(dismiss)));
}

ZemiToastCard *ZemiToast::card() const { return qobject_cast<ZemiToastCard *>(_switcher->currentChild()); }

void ZemiToast::resizeEvent(QResizeEvent *) { _switcher->setGeometry(rect().marginsRemoved(_padding)); }

ToastController::~ToastController() { cancelTimer(); }

void ToastController::cancelTimer() {
    // An id is valid only for the clock that issued it. If the instance has changed since, the id
    // is just forgotten, as it could belong to another timer there. The stored pointer is
    // compared, not followed.
    if (_timer && _timerClock == &Clock::instance()) Clock::instance().cancel(_timer);
    _timer = 0;
}

void ToastController::show(ZemiToastData data, qint64 displayMs) {
    // Otherwise the previous toast's timer would cut this one short: with the default 3,200 ms, a
    // toast shown 3,000 ms after another would vanish after 200.
    cancelTimer();
    _current = std::move(data);
    emit changed();
    _timerClock = &Clock::instance();
    _timer = Clock::instance().schedule(
        displayMs,
        [this] {
            // The timer is spent, so its id is cleared before a later cancelTimer() could use it.
            _timer = 0;
            dismiss();
        },
        this);
}

void ToastController::dismiss() {
    // A tap leaves the timer pending; when it fires, it finds no toast and emits no second
    // changed().
    if (!_current) return;
    _current.reset();
    emit changed();
}

// The binding takes effect from the next changed(); a toast already current is not pushed. The
// connection ends with the ZemiToast, but the dismiss callback holds this controller by plain
// pointer, so the controller must outlive the cards it supplied.
void ToastController::attach(ZemiToast *toast) {
    QPointer<ZemiToast> target = toast;
    connect(this, &ToastController::changed, toast, [this, target] {
        if (target) target->setData(_current, [this] { dismiss(); });
    });
}

FadeSwitcher::FadeSwitcher(qint64 durationMs, Qt::Alignment alignment, QWidget *parent)
    : AnimatedSwitcher(AnimatedSwitcher::Options{durationMs, curves::easeOut(), curves::easeIn(), alignment, true, 0.0},
                       parent) {}

} // namespace cv::ui
