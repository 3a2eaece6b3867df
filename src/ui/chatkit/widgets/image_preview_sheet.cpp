/*
 * Previews a picture from a file before it is sent, with a caption field, a one-time switch, and
 * send and close controls that it paints and hit-tests itself. The control rectangles are computed
 * on demand from the widget's size and the caption's line count, and painting, mouse handling and
 * _place() share them. The picture is decoded in the background, while sending passes on the file
 * path and does not wait for it. A send keeps the sheet open until the action ends, then _finish()
 * closes it; showImagePreviewSheet() waits for that and rethrows a failure to its caller.
 */
#include "ui/chatkit/widgets/image_preview_sheet.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <algorithm>

#include "ui/chatkit/widgets/chat_icons.h"
#include "ui/chatkit/widgets/chat_input_pill_painter.h"
#include "ui/kit/painters/small_painters.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/painter_canvas.h"
#include "util/async.h"

namespace cv::ui {

namespace {

constexpr int kTopInset = 40;
constexpr int kSide = 16;
constexpr int kBottomInset = 16;
constexpr int kSendSize = 52;
constexpr int kToggleSize = 38;
constexpr int kMaxGroupWidth = 640;
const QString kEyeIcon = QString(QChar(0xe8f4)); // visibility

// Runs off the UI thread. Auto-transform turns the picture as its orientation data says and has to
// be set before read(). A file that cannot be read or would need more memory than the limit gives
// a null image.
QImage readImage(const QString &path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(ImagePreviewSheet::kMaxDecodeMegabytes);
    return reader.read();
}

// Used for the field and for measuring its lines; a different font in one place would make the
// pill and the text disagree in height.
QFont captionFont() { return Fonts::text(15); }

QFont badgeFont() {
    QFont font = Fonts::text(12, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

void paintCloseX(Canvas &canvas, QPointF center) {
    const Paint line = Paint::stroke(whiteAt(0.85), 1.5);
    canvas.drawLine(center + QPointF(-5, -5), center + QPointF(5, 5), line);
    canvas.drawLine(center + QPointF(5, -5), center + QPointF(-5, 5), line);
}

} // namespace

ImagePreviewSheet::ImagePreviewSheet(QString filePath, QColor accent, ImageSendAction send, QWidget *parent)
    : QWidget(parent), _filePath(std::move(filePath)), _accent(accent), _sendAction(std::move(send)),
      _caption(new QPlainTextEdit(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Not by click: a tap must see whether the caption still has the focus.
    setFocusPolicy(Qt::TabFocus);
    _caption->setObjectName(QStringLiteral("caption"));
    _caption->setPlaceholderText(QStringLiteral("Bildunterschrift…"));
    _caption->setFont(captionFont());
    _caption->setFrameShape(QFrame::NoFrame);
    _caption->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _caption->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _caption->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: white; }"));
    QPalette palette = _caption->palette();
    palette.setColor(QPalette::PlaceholderText, whiteAt(0.38));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Highlight, withOpacity(accent, 0.45));
    _caption->setPalette(palette);
    _caption->document()->setDocumentMargin(2);
    _caption->installEventFilter(this);
    connect(_caption, &QPlainTextEdit::textChanged, this, [this] {
        // Trimmed as in send(), so blanks alone do not count as a caption. _place() runs on each
        // edit, because the line count may have changed.
        const bool has = !_caption->toPlainText().trimmed().isEmpty();
        if (has != _hasCaption) {
            _hasCaption = has;
            update();
        }
        _place();
    });
    _orbit.setVisibleWith(this);
    connect(&_orbit, &AnimationController::valueChanged, this, [this] { update(); });
    connect(&_fade, &AnimationController::valueChanged, this, [this] { update(); });
    connect(&_badge, &AnimatedValue::valueChanged, this, [this] { update(); });
    connect(&_toggle, &AnimatedValue::valueChanged, this, [this] { update(); });
    startDetached(_loadImage(), QStringLiteral("image preview load"));
}

ImagePreviewSheet::~ImagePreviewSheet() { _lifetime.expire(); }

QCoro::Task<void> ImagePreviewSheet::_loadImage() {
    const LifetimeToken lifetime = _lifetime.token();
    // Decoding a large photo takes long enough to stall the window.
    QImage image = co_await runInBackground(readImage, _filePath);
    if (!lifetime.alive()) co_return;
    _image = std::move(image);
    _imageLoaded = true;
    update();
    emit imageLoaded(!_image.isNull());
}

void ImagePreviewSheet::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_fade.value() == 0) _fade.forward();
    if (!_orbit.isAnimating()) _orbit.repeat();
    _place();
}

int ImagePreviewSheet::_captionLines() const {
    // Visual lines at the field's width, 1 to 4.
    int lines = 0;
    // Each block is one paragraph, counted as at least one line even before it has been laid out.
    // Two paragraphs of 1 and 5 visual lines make 6, which is held at 4.
    for (QTextBlock block = _caption->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    return std::clamp(lines, 1, 4);
}

QRect ImagePreviewSheet::pillRect() const {
    // The group is the pill, a gap of 10 and the send button. A width of 400 gives a group of 368
    // and a pill of 306 from x 16; a width of 1000 gives 640 and 578 from x 180.
    const int group = std::min(width() - 2 * kSide, kMaxGroupWidth);
    const int lineHeight = QFontMetrics(captionFont()).lineSpacing();
    // With a line height of 20 one line needs 44 and gets 52, three get 84. The bottom edge is
    // fixed, so the pill grows upwards.
    const int height = std::max(52, _captionLines() * lineHeight + 24);
    const int pillWidth = std::max(0, group - 10 - kSendSize);
    return {(width() - group) / 2, this->height() - kBottomInset - height, pillWidth, height};
}

QRect ImagePreviewSheet::sendRect() const {
    const QRect pill = pillRect();
    // QRect::right() and bottom() are one less than the real edge, hence the + 1. At a width of
    // 400 the button runs from x 332 to 384, which leaves the side margin of 16.
    return {pill.right() + 1 + 10, pill.bottom() + 1 - kSendSize, kSendSize, kSendSize};
}

QRect ImagePreviewSheet::toggleRect() const {
    const QRect pill = pillRect();
    // The margin of 7 centres the 38 pixel switch in a one-line pill of 52; in a taller one it
    // stays at the bottom.
    return {pill.right() + 1 - 7 - kToggleSize, pill.bottom() + 1 - 7 - kToggleSize, kToggleSize, kToggleSize};
}

QRect ImagePreviewSheet::closeRect() const { return {width() - kSide - 40, kTopInset, 40, 40}; }

QRectF ImagePreviewSheet::badgeRect() const {
    const QFontMetricsF metrics(badgeFont());
    // Padding, icon, gap and padding around the text; paintEvent() uses the same numbers and the
    // same text, so they have to change together.
    const double w = metrics.horizontalAdvance(QStringLiteral("Einmal ansehen")) + 16 + 18 + 6 + 16;
    return {(width() - w) / 2, static_cast<double>(kTopInset), w, 34};
}

QRectF ImagePreviewSheet::imageRect() const {
    if (_image.isNull()) return {};
    const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(kImageBox), Qt::KeepAspectRatio);
    return {(width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

void ImagePreviewSheet::_place() {
    const QRect pill = pillRect();
    const int lineHeight = QFontMetrics(captionFont()).lineSpacing();
    const int fieldHeight = _captionLines() * lineHeight + 12;
    // Centres the field in the pill: with a pill of 52 and a field of 30 it starts 41 above the
    // bottom edge, leaving 11 above and below. The width leaves room for the switch and its
    // margins.
    _caption->setGeometry(pill.left() + 18, pill.bottom() + 1 - (pill.height() + fieldHeight) / 2,
                          std::max(0, pill.width() - 18 - kToggleSize - 14), fieldHeight);
    update();
}

void ImagePreviewSheet::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _place();
}

void ImagePreviewSheet::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fades what is painted here; the caption is a child widget and paints itself.
    painter.setOpacity(_fade.value());
    painter.fillRect(rect(), Qt::black);
    if (!_image.isNull()) painter.drawImage(imageRect(), _image);

    // The shade keeps the controls readable over bright pictures.
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, blackAt(0.55));
    shade.setColorAt(0.2, blackAt(0));
    shade.setColorAt(0.55, blackAt(0));
    shade.setColorAt(1, blackAt(0.72));
    painter.fillRect(rect(), shade);

    QPainterCanvas canvas(painter);
    // Close: a frosted circle with a cross.
    const QRectF close = closeRect();
    canvas.drawCircle(close.center(), 20, Paint::fill(whiteAt(0.12)));
    canvas.drawCircle(close.center(), 19.75, Paint::stroke(whiteAt(0.16), 0.5));
    paintCloseX(canvas, close.center());

    // The one-time badge slides down from 0.6 of its height above while it fades in.
    if (const double shown = _badge.value(); shown > 0.001) {
        QRectF badge = badgeRect();
        badge.translate(0, -(1 - shown) * 0.6 * badge.height());
        painter.save();
        // Multiplied, not set, so the badge also follows the sheet's own fade-in.
        painter.setOpacity(painter.opacity() * shown);
        canvas.drawRoundedRect(badge, badge.height() / 2, Paint::fill(argb(0xB3121218)));
        canvas.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), badge.height() / 2,
                               Paint::stroke(withOpacity(_accent, 0.35), 1));
        canvas.drawText(QPointF(badge.left() + 16 + 9, badge.center().y()), kEyeIcon, Fonts::icons(18), _accent);
        painter.setFont(badgeFont());
        painter.setPen(whiteAt(0.9));
        painter.drawText(badge.adjusted(16 + 18 + 6, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("Einmal ansehen"));
        painter.restore();
    }

    // The caption pill.
    const QRect pill = pillRect();
    painter.save();
    painter.translate(pill.topLeft());
    paintChatInputPill(
        canvas, QSizeF(pill.size()),
        ChatInputPillPainter{
            .accent = _accent, .orbit = _orbit.value(), .active = _hasCaption, .radius = 26, .fill = argb(0xFF07070D)});
    painter.restore();

    // The one-time switch.
    const double on = _toggle.value();
    const QRectF toggle = toggleRect();
    canvas.drawCircle(toggle.center(), kToggleSize / 2.0, Paint::fill(withOpacity(_accent, 0.2 * on)));
    canvas.drawCircle(toggle.center(), kToggleSize / 2.0 - 0.75,
                      Paint::stroke(lerpColor(whiteAt(0.25), _accent, on), 1.5));
    // The bundled icon font has no outlined eye: off is the same eye in grey.
    canvas.drawText(toggle.center(), kEyeIcon, Fonts::icons(18), lerpColor(whiteAt(0.5), _accent, on));

    // Send: the orbit rings under an accent circle holding the icon or a spinner.
    const QRectF sendBox = sendRect();
    painter.save();
    painter.translate(sendBox.topLeft());
    paintSendButtonOrbit(canvas, sendBox.size(),
                         SendButtonOrbitPainter{.value = _orbit.value(), .color = _accent, .active = !_sending});
    painter.restore();
    canvas.drawCircle(sendBox.center(), 21, Paint::fill(withOpacity(_accent, _sending ? 0.35 : 0.88)));
    if (_sending) {
        // Eight turns for one pass of the orbit, reduced to a single turn: a value of 0.3 gives
        // 2.4 turns, drawn as 0.4. The spinner stands still once the orbit stops.
        const double turn = std::fmod(_orbit.value() * 8 * 2 * kPi, 2 * kPi);
        canvas.drawCircleArc(sendBox.center(), 8, turn, 1.4 * kPi, Paint::stroke(Qt::white, 2));
    } else {
        canvas.drawText(sendBox.center(), chat_icons::send, Fonts::icons(20), Qt::white);
    }
}

void ImagePreviewSheet::toggleOneTime() {
    // The flag changes at once and is what send() reads; badge and switch merely animate towards
    // it.
    _oneTime = !_oneTime;
    _badge.setTarget(_oneTime ? 1 : 0);
    _toggle.setTarget(_oneTime ? 1 : 0);
}

void ImagePreviewSheet::send() {
    // _runSend() sets _sending before its first wait, so a second Enter or click is refused here
    // straight away.
    if (_sending || _closed) return;
    const QString trimmed = _caption->toPlainText().trimmed();
    startDetached(_runSend(_oneTime, trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed)),
                  QStringLiteral("image preview send"));
}

QCoro::Task<void> ImagePreviewSheet::_runSend(bool oneTime, std::optional<QString> caption) {
    const LifetimeToken lifetime = _lifetime.token();
    _sending = true;
    _caption->setReadOnly(true);
    update();
    std::exception_ptr failure;
    try {
        co_await _sendAction(_filePath, oneTime, caption);
    } catch (...) {
        // Kept rather than thrown: this task runs detached, so the error travels through failure()
        // to showImagePreviewSheet().
        failure = std::current_exception();
    }
    if (!lifetime.alive()) co_return;
    // The spinner shows until the sheet is gone.
    _failure = failure;
    // Success and failure both close the sheet; _sending is not reset, so no second attempt is
    // possible from it.
    _finish();
}

void ImagePreviewSheet::closeSheet() {
    if (_sending) return;
    _finish();
}

void ImagePreviewSheet::_finish() {
    if (_closed) return;
    // Set first, so that a second call returns early and send() refuses from now on.
    _closed = true;
    _orbit.stop();
    if (ModalHost *host = ModalHost::of(this); host && host->isAncestorOf(this))
        host->close(this);
    else
        hide();
}

void ImagePreviewSheet::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    // The order matters: the switch lies inside the pill and has to be tested before it. Clicks on
    // the caption itself go to the child widget, so the pill branch catches the rim around it.
    if (sendRect().contains(at)) {
        send();
    } else if (toggleRect().contains(at)) {
        if (!_sending) toggleOneTime();
    } else if (pillRect().contains(at)) {
        _caption->setFocus(Qt::MouseFocusReason);
    } else if (_caption->hasFocus() && !closeRect().contains(at)) {
        // The first tap elsewhere only leaves the caption.
        setFocus(Qt::MouseFocusReason);
    } else {
        // The close button, or a tap outside the controls.
        closeSheet();
    }
}

void ImagePreviewSheet::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        send();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ImagePreviewSheet::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _caption && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter sends; Shift+Enter starts a new line.
        if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
            send();
            // True keeps the key from the caption, which would otherwise insert a line break.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            // Escape leaves the caption first, a second one closes.
            setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> showImagePreviewSheet(QWidget *context, QColor accent, QString filePath, ImageSendAction send) {
    ModalHost *host = ModalHost::of(context);
    // Without a modal host the task completes at once: no sheet, no send and no error.
    if (!host) co_return;
    auto *sheet = new ImagePreviewSheet(std::move(filePath), accent, std::move(send));
    // The host deletes the sheet later: it can still be asked after closing.
    QPointer<ImagePreviewSheet> guard(sheet);
    co_await host->show(sheet, ModalOptions{blackAt(0), true, context});
    // The pointer is null if the sheet has already been deleted; otherwise a failed send is thrown
    // to the caller's co_await.
    if (guard && guard->failure()) std::rethrow_exception(guard->failure());
}

} // namespace cv::ui
