/*
 * Draws one chat message and hosts a child widget when its body is an image, a voice message or
 * rich content. New input first syncs that child, then drops the cached layout and frame picture,
 * then places the child again. Sizing, painting and hit testing all read the same cached layout,
 * so a tap lands on what was drawn. The frame with its shadow is rendered once into a pixmap and
 * reused until the layout, the input or the pixel ratio changes.
 */
#include "ui/chatkit/widgets/chat_bubble.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/chatkit/widgets/bubble_shadow.h"
#include "ui/chatkit/widgets/full_screen_image_viewer.h"
#include "ui/chatkit/widgets/image_message_bubble.h"
#include "ui/chatkit/widgets/voice_message_bubble.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"
#include "util/async.h"

namespace cv::ui {

namespace {
constexpr double kShadowBlur = 10;
constexpr QPointF kShadowOffset{0, 2};
// Used twice: as the margin inside the frame picture and as the offset when it is drawn. Both must
// agree or the frame shifts away from its content.
constexpr double kFrameReach = 14; // shadow and selection glow around the frame

// Rounded corners, the bottom one on the sender's side nearly square.
QPainterPath framePath(const QRectF &box, double radius, double small, bool mine) {
    // The radius is capped at half the shorter side so that opposite arcs cannot overlap: a 100 by
    // 30 box with radius 20 gets 15. The small radius is capped by that result in turn.
    const double r = std::min(radius, std::min(box.width(), box.height()) / 2);
    const double s = std::min(small, r);
    const double bl = mine ? r : s;
    const double br = mine ? s : r;
    QPainterPath path;
    path.moveTo(box.left() + r, box.top());
    // Qt measures angles counter-clockwise from three o'clock, so each sweep of -90 goes
    // clockwise. arcTo also draws the straight edge from the previous point to the arc's start.
    path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    path.arcTo(QRectF(box.right() - 2 * br, box.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    path.closeSubpath();
    return path;
}
} // namespace

ChatBubble::ChatBubble(BubbleStyle style, ChatBubbleServices services, Actions actions, QWidget *parent)
    : QWidget(parent), _style(std::move(style)), _services(std::move(services)), _actions(std::move(actions)) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChatBubble::setInput(const ChatBubbleInput &input) {
    // Equal input returns early, which keeps the body widget and both caches. The flag lets the
    // first input through even if it equals the default one.
    if (_hasInput && sameBubbleInput(input, _input)) return;
    _input = input;
    _hasInput = true;
    // The body goes first, because the layout made during _invalidate depends on the size of the
    // child widget.
    _syncBody();
    _invalidate();
}

// layoutFor compares only the width and the body size, so a changed text or accent would go
// unnoticed without this reset. _placeBody then builds the new layout at once if there is a child
// widget.
void ChatBubble::_invalidate() {
    _layout.reset();
    _frame = {};
    updateGeometry();
    _placeBody();
    update();
}

void ChatBubble::_syncBody() {
    const BubbleBody body = bubbleBodyFor(_input.message, _style);
    const QString url = _input.message.content;
    const QColor accent = body == BubbleBody::image && _style.imageAccent ? *_style.imageAccent : _input.accent;
    // An image or voice widget survives as long as the kind and the URL stay the same, so a change
    // of accent or read state does not recreate it. The null tests further down need these members
    // to read as null after the delete.
    if (body != BubbleBody::image || url != _bodyUrl) delete _image;
    if (body != BubbleBody::voice || url != _bodyUrl) delete _voice;
    // A rich body is rebuilt with the message (its time row and quote are inside it).
    delete _rich;
    // Stored only after the comparisons above, which need the previous URL.
    _bodyUrl = url;
    if (body == BubbleBody::text && _services.richBody) {
        // The row has no parent yet. It is handed to the rich body builder, and deleted here if
        // that returns no widget.
        auto *timeRow = new TimeRowWidget(layoutTimeRow(_input.message, _input.mine, _style, _input.accent));
        const RichBubbleBody rich = _services.richBody(_input, timeRow);
        if (rich.widget) {
            _rich = rich.widget;
            _richFramed = rich.framed;
            _rich->setParent(this);
            _rich->show();
        } else {
            delete timeRow;
        }
    }
    if (body == BubbleBody::image) {
        const ImageMessageBubble::Input image{.url = url,
                                              .oneTime = _input.message.isOneTime,
                                              .viewed = _input.message.isOneTimeViewed,
                                              .mine = _input.mine,
                                              .accent = accent,
                                              .encrypted = _input.message.encrypted,
                                              .fileKey = _input.message.fileKey};
        if (!_image) {
            const QString id = _input.message.id;
            _image = new ImageMessageBubble(
                image, _services,
                [this, id] {
                    if (_actions.onOneTimeViewed) _actions.onOneTimeViewed(id);
                },
                this);
            _image->setOnOpen([this](const QImage &shown) { _openImage(shown); });
            // A changed look can change the image's size hint, so the bubble is laid out anew, not
            // just repainted.
            connect(_image, &ImageMessageBubble::lookChanged, this, &ChatBubble::_invalidate);
            _image->show();
        } else {
            _image->setInput(image);
        }
        // Uses the image accent chosen above, which may differ from the chat's accent.
        _image->setTimeRow(layoutTimeRow(_input.message, _input.mine, _style, accent));
    } else if (body == BubbleBody::voice) {
        if (!_voice) {
            _voice =
                new VoiceMessageBubble(url, accent, _input.message.encrypted, _input.message.fileKey, _services, this);
            _voice->show();
        } else {
            _voice->setAccent(accent);
        }
    }
}

void ChatBubble::_openImage(const QImage &shown) {
    // A handler given by the owner replaces the built-in viewer altogether.
    if (_actions.onOpenImage) {
        _actions.onOpenImage(shown);
        return;
    }
    if (!_image) return;
    // An encrypted image is decrypted again for the viewer; the URL alone would only give the cipher text.
    if (_image->isEncrypted()) {
        startDetached(showFullScreenEncryptedImage(this, _image->url(), _services.media),
                      QStringLiteral("image viewer"));
    } else {
        startDetached(showFullScreenImage(this, _image->url(), _services.media), QStringLiteral("image viewer"));
    }
}

QSize ChatBubble::_bodySize(int listWidth) const {
    if (_image) return _image->sizeHint();
    if (_voice) return _voice->sizeHint();
    if (_rich) {
        const int max = int(bubbleBodyMaxWidth(_style, listWidth, _richFramed));
        // The wish is the larger of hint and minimum width, but the style's maximum wins: with a
        // maximum of 300, a hint of 340 gives 300, while a hint of 80 with a minimum of 120 gives
        // 120.
        const int width = std::min(max, std::max(_rich->sizeHint().width(), _rich->minimumWidth()));
        const int height = _rich->hasHeightForWidth() ? _rich->heightForWidth(width)
                                                      : std::max(_rich->sizeHint().height(), _rich->minimumHeight());
        return QSize(width, height);
    }
    return {};
}

// Keeps only the latest layout, so asking for 320, 400 and 320 again computes three times. The
// returned reference points into that cache; a later call with another width replaces what it
// refers to.
const BubbleLayout &ChatBubble::layoutFor(int width) const {
    const QSize bodySize = _bodySize(width);
    if (!_layout || _layoutWidth != width || _layoutBodySize != bodySize) {
        _layout =
            layoutBubble(_input, _style, width, bodySize, _rich ? std::optional<bool>(_richFramed) : std::nullopt);
        _layoutWidth = width;
        _layoutBodySize = bodySize;
        // The picture was drawn for the old frame size, so it goes with the old layout.
        _frame = {};
        ++_layoutCount;
    }
    return *_layout;
}

int ChatBubble::heightForWidth(int width) const { return int(layoutFor(width).size.height()); }

QSize ChatBubble::sizeHint() const {
    // A widget without a width yet is measured at 400; _placeBody uses the same fallback so that
    // both agree.
    const int width = this->width() > 0 ? this->width() : 400;
    return QSize(width, heightForWidth(width));
}

void ChatBubble::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _placeBody();
}

void ChatBubble::_placeBody() {
    if (!_image && !_voice && !_rich) return;
    const BubbleLayout &layout = layoutFor(width() > 0 ? width() : 400);
    if (_image) _image->setGeometry(layout.bodyRect.toRect());
    if (_voice) _voice->setGeometry(layout.bodyRect.toRect());
    if (_rich) _rich->setGeometry(layout.bodyRect.toRect());
}

// Renders the frame with a margin of 14 on every side: a 200 by 40 frame needs 228 by 68 logical
// pixels, or 456 by 136 device pixels at ratio 2. The order matters, since each layer covers the
// last: shadow, selection glow, fill, rim, selection outline.
QPixmap ChatBubble::_framePicture(const BubbleLayout &layout, qreal dpr) const {
    const QSizeF size = layout.frame.size() + QSizeF(2 * kFrameReach, 2 * kFrameReach);
    QPixmap picture((size * dpr).toSize());
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(kFrameReach, kFrameReach), layout.frame.size());
    const QPainterPath path = framePath(box, _style.cornerRadius, _style.senderCornerRadius, _input.mine);
    const QColor accent = _input.accent;
    QPainterCanvas canvas(painter);
    if (layout.shadow) {
        // The shadow picture shares this pixmap's size, box and ratio, so drawing it at the origin
        // lines it up with the frame.
        const ShadowPicture shadow{.pictureSize = size,
                                   .box = box,
                                   .radius = _style.cornerRadius,
                                   .shadow = BoxShadow{.color = withOpacity(accent, 0.14),
                                                       .blurRadius = kShadowBlur,
                                                       .spread = 0,
                                                       .offset = kShadowOffset},
                                   .dpr = dpr};
        painter.drawImage(QPointF(0, 0), BubbleShadowCache::shared().picture(shadow));
    }
    if (_input.selected) {
        Paint glow = Paint::stroke(withOpacity(accent, 0.45), 4);
        glow.blurSigma = 4;
        canvas.drawPath(path, glow);
    }
    if (layout.filled) {
        if (_input.mine) {
            QLinearGradient gradient(box.topLeft(), box.bottomRight());
            gradient.setColorAt(0, withOpacity(accent, _style.ownFillFrom));
            gradient.setColorAt(1, withOpacity(accent, _style.ownFillTo));
            painter.fillPath(path, gradient);
        } else {
            painter.fillPath(path, _style.partnerFill);
        }
    }
    if (layout.rimmed) {
        const QColor rim = _input.mine
                               ? withOpacity(accent, _input.message.isRead ? _style.ownRimRead : _style.ownRimUnread)
                               : _style.partnerRim;
        painter.strokePath(path, QPen(rim, _style.rimWidth));
    }
    if (_input.selected) painter.strokePath(path, QPen(accent, 1.6));
    return picture;
}

void ChatBubble::_paintFrame(QPainter &painter, const BubbleLayout &layout) {
    if (!layout.filled && !layout.rimmed && !_input.selected) return;
    const qreal dpr = devicePixelRatioF();
    // The ratio is compared because moving the window to another screen can change it without
    // changing the layout.
    if (_frame.isNull() || _frame.devicePixelRatio() != dpr) _frame = _framePicture(layout, dpr);
    // Shifts the picture back by its margin: a frame at (100, 20) is drawn from (86, 6).
    painter.drawPixmap(layout.frame.topLeft() - QPointF(kFrameReach, kFrameReach), _frame);
}

void ChatBubble::paintEvent(QPaintEvent *) {
    if (!_hasInput) return;
    // Fetched before the frame is painted, since a new layout also clears the frame picture.
    const BubbleLayout &layout = layoutFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    _paintFrame(painter, layout);
    if (layout.quote)
        paintReplyQuote(painter, *layout.quote, layout.quoteRect.topLeft(), layout.quoteRect.width(), _input.accent);
    if (!layout.icon.isEmpty()) {
        QPainterCanvas canvas(painter);
        canvas.drawText(
            QPointF(layout.bodyRect.left() - 6 - 15 / 2.0, layout.bodyRect.top() + layout.text.lineHeight / 2),
            layout.icon, Fonts::icons(15), layout.iconColor);
    }
    const bool widgetBody =
        layout.body == BubbleBody::image || layout.body == BubbleBody::voice || layout.body == BubbleBody::rich;
    if (!widgetBody) paintTextBlock(painter, layout.text, layout.bodyRect.topLeft());
    // Voice has no time row; an image paints its own over the picture.
    if (!widgetBody) paintTimeRow(painter, layout.time, layout.timeAt);
    for (const BubbleReactionChip &chip : layout.reactions) {
        painter.setPen(QPen(chip.mine ? withOpacity(_input.accent, 0.45) : whiteAt(0.10), 0.8));
        painter.setBrush(argb(0xFF14141C));
        painter.drawRoundedRect(chip.rect, chip.rect.height() / 2, chip.rect.height() / 2);
        paintTextBlock(painter, chip.label,
                       chip.rect.topLeft() + QPointF(7, (chip.rect.height() - chip.label.size.height()) / 2));
    }
}

void ChatBubble::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_hasInput) return;
    const BubbleLayout &layout = layoutFor(width());
    const QPointF at = event->position();
    // The quote is tested first and returns, so one click cannot both open the quote and retry the
    // message.
    if (layout.quote && layout.quoteRect.contains(at) && _actions.onQuoteTap && _input.quote) {
        _actions.onQuoteTap(_input.quote->id);
        return;
    }
    const QRectF timeBox(layout.timeAt, layout.time.size);
    // Retrying works only while the status is failed. The small time row is widened by 4 on each
    // side to make it easier to hit: a 50 by 12 row accepts clicks over 58 by 20.
    if (layout.time.status == TimeRow::Status::failed && timeBox.adjusted(-4, -4, 4, 4).contains(at) &&
        _actions.onRetry)
        _actions.onRetry(_input.message.id);
}

} // namespace cv::ui
