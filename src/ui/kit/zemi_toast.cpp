/*
 * Shows short messages as cards that replace one another, each for a set time. ToastController
 * holds the current message and its timer and emits changed(); an attached ZemiToast then builds a
 * ZemiToastCard and hands it to the switcher, which can hold a leaving and an entering card
 * together. The toast's height and shadows are therefore worked out over all cards in the
 * switcher. A tap runs the message's own action or, without one, dismisses it through the
 * controller.
 */
#include "ui/kit/zemi_toast.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <atomic>
#include <cmath>
#include <utility>

#include "ui/runtime/fonts.h"
#include "ui/runtime/overflow_layer.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {
std::uint64_t nextToastKey() {
    static std::atomic<std::uint64_t> counter{1};
    return counter++;
}
// Only the geometry counts here: it sets the shadow layer's reach, and ZemiToastCard::shadow()
// replaces the black with the accent.
const BoxShadow kCardShadowShape{Qt::black, 24, -4, QPointF(0, 6)};
// The icon disc with its padding sets the height of a one-line card.
constexpr int kPadding = 14;
constexpr int kDisc = 28;
// 28 + 2 * 14 = 56.
constexpr int kMinCardHeight = kDisc + 2 * kPadding;
constexpr int kTextFlags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap;

QFont messageFont() { return Fonts::text(13, QFont::DemiBold, 0.2); }
QFont badgeFont() { return Fonts::text(9, QFont::Black, 1.5); }
} // namespace

// Every message built here takes a fresh key, so two with the same text still give the switcher
// different keys.
ZemiToastData::ZemiToastData(QString message, ZemiToastType type, std::optional<QColor> colour,
                             std::optional<QString> icon, std::optional<QString> badgeText, std::function<void()> onTap)
    : message(std::move(message)), type(type), colour(colour), icon(std::move(icon)), badgeText(std::move(badgeText)),
      onTap(std::move(onTap)), key(nextToastKey()) {}

// An error keeps its red even when a colour was given, whereas iconGlyph() lets a given icon win
// over the error icon.
QColor ZemiToastData::accent() const {
    if (type == ZemiToastType::error) return argb(0xFFEF4444);
    return colour.value_or(argb(0xFF8B5CF6));
}

QString ZemiToastData::iconGlyph() const {
    if (icon) return *icon;
    return type == ZemiToastType::error ? icons::errorOutline : icons::checkCircleOutline;
}

// An onTap action replaces dismissal rather than adding to it: such a card stays after a tap until
// the action or the timer removes it.
ZemiToastCard::ZemiToastCard(const ZemiToastData &data, std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent), _data(data), _tapAction(data.onTap ? data.onTap : std::move(dismiss)), _accent(data.accent()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ZemiToastCard::sizeHint() const {
    const int width = parentWidget() ? parentWidget()->width() : 360;
    return QSize(width, heightForWidth(width));
}

BoxShadow ZemiToastCard::shadow() const {
    BoxShadow shadow = kCardShadowShape;
    shadow.color = withOpacity(_accent, 0.22);
    return shadow;
}

// The room left between the disc and the right-hand item. The 16 is the badge's padding as painted
// in paintEvent(), the 10 a gap, and the 26 a 16-pixel close icon with the same gap; these must
// change together with the painting. A 360-wide card without a badge has text from x = 54 to 320.
QRectF ZemiToastCard::_textRect(const QRectF &card) const {
    double right = card.right() - kPadding;
    if (_data.badgeText)
        right -= QFontMetricsF(badgeFont()).horizontalAdvance(*_data.badgeText) + 16 + 10;
    else
        right -= 26;
    const double left = card.left() + kPadding + kDisc + 12;
    return QRectF(left, card.top() + kPadding, std::max(1.0, right - left),
                  std::max(0.0, card.height() - 2 * kPadding));
}

// Only the width of the text rectangle matters here; the message is then wrapped in a practically
// endless height. Text 40 high gives a card of 40 + 28 = 68, while a single short line stays at
// 56.
int ZemiToastCard::heightForWidth(int cardWidth) const {
    const QRectF text = _textRect(QRectF(0, 0, cardWidth, kMinCardHeight));
    const QRectF needed =
        QFontMetricsF(messageFont()).boundingRect(QRectF(0, 0, text.width(), 1e6), kTextFlags, _data.message);
    return std::max(kMinCardHeight, static_cast<int>(std::ceil(needed.height())) + 2 * kPadding);
}

void ZemiToastCard::tap() {
    if (_tapAction) _tapAction();
}

// Letting go outside the card cancels the tap.
void ZemiToastCard::mouseReleaseEvent(QMouseEvent *event) {
    if (rect().contains(event->position().toPoint())) tap();
}

void ZemiToastCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    const QRectF card = QRectF(rect());
    canvas.drawRoundedRect(card, 14, Paint::fill(withOpacity(argb(0xFF13101C), 0.96)));
    canvas.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, Paint::stroke(withOpacity(_accent, 0.45), 1));

    const QPointF disc(card.left() + kPadding + kDisc / 2.0, card.center().y());
    canvas.drawCircle(disc, kDisc / 2.0, Paint::fill(withOpacity(_accent, 0.16)));
    canvas.drawText(disc, _data.iconGlyph(), Fonts::icons(16), _accent);

    const double right = card.right() - kPadding;
    if (_data.badgeText) {
        const QFont font = badgeFont();
        const double textWidth = QFontMetricsF(font).horizontalAdvance(*_data.badgeText);
        const QRectF badge(right - textWidth - 16, card.center().y() - 10, textWidth + 16, 20);
        canvas.drawRoundedRect(badge, 8, Paint::fill(withOpacity(_accent, 0.18)));
        canvas.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 8, Paint::stroke(withOpacity(_accent, 0.35), 1));
        canvas.drawText(badge.center(), *_data.badgeText, font, _accent);
    } else {
        canvas.drawText(QPointF(right - 8, card.center().y()), icons::close, Fonts::icons(16), whiteAt(0.35));
    }
    painter.setFont(messageFont());
    painter.setPen(whiteAt(0.88));
    painter.drawText(_textRect(card), kTextFlags, _data.message);
}

ZemiToast::ZemiToast(QMargins padding, QWidget *parent)
    : QWidget(parent), _padding(padding),
      _switcher(new AnimatedSwitcher(AnimatedSwitcher::Options{kSwitchMs, curves::easeOutCubic(), curves::easeInCubic(),
                                                               Qt::AlignCenter, false, 0.6},
                                     this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _switcher->setChild(QStringLiteral("toast-empty"), nullptr);
    _shadows = new OverflowLayer(this, shadowReach(kCardShadowShape),
                                 [this](QPainter &painter, const QRectF &box) { _paintShadows(painter, box); });
}

QWidget *ZemiToast::shadowLayer() const { return _shadows; }

// Shadows lie outside the cards, where the switcher would cut them, so the layer paints them for
// every visible card. Card positions are relative to the toast, and box.topLeft() moves them into
// the layer's coordinates.
void ZemiToast::_paintShadows(QPainter &painter, const QRectF &box) const {
    if (!_switcher) return;
    QPainterCanvas canvas(painter);
    for (auto *card : _switcher->findChildren<ZemiToastCard *>(Qt::FindDirectChildrenOnly)) {
        if (!card->isVisibleTo(this)) continue;
        // A card fading in or out takes its shadow with it.
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(card->graphicsEffect());
        painter.setOpacity(effect ? effect->opacity() : 1.0);
        const QRectF cardBox(QPointF(card->mapTo(this, QPoint(0, 0))) + box.topLeft(), QSizeF(card->size()));
        canvas.drawBoxShadow(cardBox, 14, card->shadow());
    }
    painter.setOpacity(1.0);
}

// Installed on each card, so its shadow follows while the switcher moves, shows or hides it. The
// event is passed on, not consumed.
bool ZemiToast::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (_shadows) _shadows->refresh();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The pointer is null before the delete begins, so the handlers run by dying cards find no
// switcher in _layoutCards() and _cardHeight() and stop there.
ZemiToast::~ZemiToast() {
    // Cards report their end to layoutCards(): let them go while the toast is whole.
    delete std::exchange(_switcher, nullptr);
}

void ZemiToast::setData(const std::optional<ZemiToastData> &data, std::function<void()> dismiss) {
    if (!data) {
        _switcher->setChild(QStringLiteral("toast-empty"), nullptr);
        return;
    }
    auto *card = new ZemiToastCard(*data, std::move(dismiss));
    // A leaving card that was taller keeps the band until it is gone.
    connect(card, &QObject::destroyed, this, [this] {
        _layoutCards();
        updateGeometry();
    });
    _switcher->setChild(QString::number(data->key), card);
    card->installEventFilter(this);
    // Looked up only after setChild(), because the card sets no effect of its own. Following its
    // opacity keeps the shadow in step with the fade.
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(card->graphicsEffect()))
        connect(effect, &QGraphicsOpacityEffect::opacityChanged, _shadows.data(), &OverflowLayer::refresh);
    _layoutCards();
    updateGeometry();
}

ZemiToastCard *ZemiToast::card() const { return qobject_cast<ZemiToastCard *>(_switcher->currentChild()); }

// The tallest card counts, including one that is leaving. With no card the result is 0 and the
// toast shrinks to its padding.
int ZemiToast::_cardHeight(int width) const {
    if (!_switcher) return 0;
    const int cardWidth = width - _padding.left() - _padding.right();
    int height = 0;
    for (auto *card : _switcher->findChildren<ZemiToastCard *>(Qt::FindDirectChildrenOnly))
        height = std::max(height, card->heightForWidth(cardWidth));
    return height;
}

int ZemiToast::heightForWidth(int width) const { return _padding.top() + _padding.bottom() + _cardHeight(width); }

QSize ZemiToast::sizeHint() const {
    const int width = std::max(this->width(), 360 + _padding.left() + _padding.right());
    return QSize(width, heightForWidth(width));
}

void ZemiToast::_layoutCards() {
    if (!_switcher) return;
    // The card lies exactly inside the padding, against its bottom. The
    // switcher reaches into the bottom padding (and as far up, keeping the
    // band centred) so a card sliding in is cut at the toast's edge only.
    const int card = std::max(_cardHeight(width()), kMinCardHeight);
    // With padding 24 above and 20 below, a 56-high card and a toast height of 100, the band runs
    // from 24 to 80 and the switcher from 4 to 100, both centred on 52.
    const QRect band(_padding.left(), height() - _padding.bottom() - card, width() - _padding.left() - _padding.right(),
                     card);
    _switcher->setGeometry(band.marginsAdded(QMargins(0, _padding.bottom(), 0, _padding.bottom())));
    if (_shadows) _shadows->refresh();
}

void ZemiToast::resizeEvent(QResizeEvent *) { _layoutCards(); }

ToastController::~ToastController() { _cancelTimer(); }

// A timer handle means something only to the clock that issued it, so after a change of clock it
// is merely forgotten.
void ToastController::_cancelTimer() {
    if (_timer && _timerClock == &Clock::instance()) Clock::instance().cancel(_timer);
    _timer = 0;
}

// The earlier timer must go first: with a message shown at 0 for 3000 ms and another at 2000, the
// old timer would remove the second after only 1000 ms.
void ToastController::show(ZemiToastData data, qint64 displayMs) {
    _cancelTimer();
    _current = std::move(data);
    emit changed();
    _timerClock = &Clock::instance();
    _timer = Clock::instance().schedule(
        displayMs,
        [this] {
            // Cleared before dismiss(), because a listener to changed() may call show() and store
            // a new handle that must not be wiped.
            _timer = 0;
            dismiss();
        },
        this);
}

// With nothing shown no signal is sent. A timer still pending after a tap ends here without
// effect.
void ToastController::dismiss() {
    if (!_current) return;
    _current.reset();
    emit changed();
}

// The toast receives changes from now on, not a message already showing. Its cards call back into
// this controller, which must therefore outlive them; the connection itself ends with the toast.
void ToastController::attach(ZemiToast *toast) {
    QPointer<ZemiToast> target = toast;
    connect(this, &ToastController::changed, toast, [this, target] {
        if (target) target->setData(_current, [this] { dismiss(); });
    });
}

} // namespace cv::ui
