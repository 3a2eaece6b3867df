/*
 * Loads and paints the card of one link. The constructor starts the preview load; its arrival may
 * start a second load for the picture, whose arrival starts the fade from placeholder to picture.
 * Both loads are detached coroutines that report back through _previewArrived and
 * _thumbnailArrived, and they touch the card only while its lifetime token is alive. Painting
 * reads nothing but the state those two methods leave behind, in the order background, badge,
 * strip, border.
 */
#include "ui/chatkit/widgets/link_preview_card.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <numbers>

#include "data/services/media/image_source.h"
#include "ui/chatkit/widgets/link_confirm_dialog.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "util/async.h"

namespace cv::ui::chat {

namespace {

QCoro::Task<LinkPreview> fetchShared(QString url, LinkPlatform platform) {
    co_return co_await LinkPreviewFetcher::shared()->fetch(url, platform);
}

// Scales until both sides cover the target and cuts the overhang evenly from the middle. A 400x300
// picture for a 220x130 box becomes 220x165, and the copy starts 17 rows down.
QImage cover(const QImage &image, QSize size) {
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(),
                       size.height());
}

// A cheap wide blur: down to a few pixels and smoothly back up.
QImage blurred(const QImage &image, double sigma) {
    // For a sigma of 24 the factor is 12, so a strip 220 pixels wide shrinks to 18. The lower
    // bounds keep the factor at 2 or more and the small image at least one pixel each way, since
    // an empty size would give a null image.
    const int factor = std::max(2, static_cast<int>(sigma / 2));
    const QImage small = image.scaled(std::max(1, image.width() / factor), std::max(1, image.height() / factor),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return small.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The one slot that sharedPreviewSource reads and setSharedPreviewSource writes. Being a
// function-local static, it exists as soon as either is first called, whatever the order of static
// initialisation.
PreviewSource &installedSource() {
    static PreviewSource source;
    return source;
}

} // namespace

PreviewSource sharedPreviewSource() { return installedSource() ? installedSource() : PreviewSource(fetchShared); }

// A card receives its source when it is constructed, so installing another one affects later cards
// and leaves existing ones alone.
void setSharedPreviewSource(PreviewSource source) { installedSource() = std::move(source); }

void paintThinSpinner(QPainter &painter, QPointF centre, double radius, const QColor &colour, double phase) {
    painter.save();
    QPen pen(colour, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock, so the
    // minus sign makes the arc turn clockwise. A phase of 0.25 gives -1440, a quarter turn. The
    // 270 degree sweep leaves a gap that makes the turning visible.
    const int start = static_cast<int>(-phase * 360 * 16);
    painter.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), start, 270 * 16);
    painter.restore();
}

void paintThumbArcs(QPainter &painter, const QRectF &box, const QColor &colour) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // Both radii follow the shorter side: a 220x130 box gives 49.4 for the inner arc and about
    // 66.7 for the outer one.
    const double r = 0.38 * std::min(box.width(), box.height());
    const QPointF c = box.center();
    // Qt counts degrees counter-clockwise: clockwise angles are negated.
    auto arc = [&](double radius, double startDeg, double sweepDeg, double width, double opacity) {
        QPen pen(withOpacity(colour, opacity), width);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawArc(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius),
                        static_cast<int>(-startDeg * 16), static_cast<int>(-sweepDeg * 16));
    };
    arc(r, -36, 99, 0.8, 0.12);
    arc(1.35 * r, 108, 72, 0.6, 0.08);
    painter.restore();
}

// The card's two loads, kept as static coroutines so that they can outlive the card. The raw card
// pointer may dangle after an await; the token, held by value, must be asked before the pointer is
// used.
struct LinkPreviewCardLoad {
    static QCoro::Task<void> preview(LinkPreviewCard *card, LifetimeToken lifetime, PreviewSource source, QString url,
                                     LinkPlatform platform) {
        LinkPreview preview;
        try {
            preview = co_await source(url, platform);
        } catch (...) {
            // Any failure becomes an empty preview, so the card still leaves its fetching state
            // and shows the plain placeholder.
            preview = LinkPreview{};
        }
        if (lifetime.alive()) card->_previewArrived(preview);
    }

    static QCoro::Task<void> thumbnail(LinkPreviewCard *card, LifetimeToken lifetime, QString url) {
        const std::shared_ptr<media::ImageSource> images = media::imageSource();
        QImage image;
        // Starts as failed so that having no image source ends like a load error; only a completed
        // load clears it.
        bool failed = true;
        try {
            if (images) {
                image = co_await images->loadPartnerImage(QUrl(url));
                failed = false;
            }
        } catch (...) {
            failed = true;
        }
        if (lifetime.alive()) card->_thumbnailArrived(image, failed);
    }
};

LinkPreviewCard::LinkPreviewCard(QString url, LinkPlatform platform, bool embedded, PreviewSource source,
                                 QWidget *parent)
    : QWidget(parent), _url(std::move(url)), _platform(platform), _embedded(embedded) {
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    if (!embedded) setFixedWidth(kStandaloneWidth);
    setSizePolicy(embedded ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&_fade, &AnimationController::valueChanged, this, [this] { update(); });
    connect(&_spin, &AnimationController::valueChanged, this, [this] { update(); });
    _spin.repeat();
    // Must stay last: a QCoro task runs at once up to its first suspension, so a source that
    // answers immediately calls _previewArrived before the constructor returns. The dropped task
    // keeps running detached.
    LinkPreviewCardLoad::preview(this, _lifetime.token(), std::move(source), _url, _platform);
}

// Expires the token while the members still exist, so a load that resumes later finds the card
// gone.
LinkPreviewCard::~LinkPreviewCard() { _lifetime.expire(); }

QSize LinkPreviewCard::sizeHint() const { return QSize(_embedded ? 240 : kStandaloneWidth, kHeight); }

void LinkPreviewCard::_previewArrived(const LinkPreview &preview) {
    _preview = preview;
    if (preview.image && !preview.image->isEmpty()) {
        // Set before the load starts, because the load can finish within the call and clear the
        // flag again. Setting it afterwards would leave the spinner turning for good. The check
        // below then sees the final state.
        _thumbnailLoading = true;
        LinkPreviewCardLoad::thumbnail(this, _lifetime.token(), *preview.image);
    }
    if (!_thumbnailLoading) _spin.stop();
    update();
}

void LinkPreviewCard::_thumbnailArrived(const QImage &image, bool failed) {
    _thumbnailLoading = false;
    _spin.stop();
    // A failed picture leaves _thumbnail null, which makes the placeholder stay with the
    // platform's icon in place of the spinner.
    if (!failed) {
        _thumbnail = image;
        _fade.forward(0.0);
    }
    update();
}

void LinkPreviewCard::_paintBackground(QPainter &painter, const QRectF &box) {
    const QColor accent = platformLook(_platform).accent;
    const double shown = _thumbnail.isNull() ? 0.0 : _fade.value();
    // The placeholder is painted until the fade is complete, since the half-transparent picture
    // lies over it; at 1 the picture covers it and it is skipped.
    if (shown < 1.0) {
        painter.fillRect(box, withOpacity(accent, 0.05));
        paintThumbArcs(painter, box, accent);
        if (isFetching() || _thumbnailLoading) {
            paintThinSpinner(painter, box.center(), 11, withOpacity(accent, 0.45), _spin.value());
        } else {
            painter.setPen(withOpacity(accent, 0.22));
            painter.setFont(Fonts::icons(42));
            painter.drawText(box, Qt::AlignCenter, platformLook(_platform).icon);
        }
    }
    if (shown > 0.0) {
        painter.save();
        painter.setOpacity(shown);
        painter.drawImage(box, cover(_thumbnail, box.size().toSize()));
        painter.restore();
    }
}

void LinkPreviewCard::_paintBadge(QPainter &painter) {
    const LinkPlatformLook look = platformLook(_platform);
    QFont label = Fonts::text(10, QFont::Bold, 0.5);
    const QFontMetricsF metrics(label);
    // Left padding 8, icon 11, gap 4, the label, right padding 8. The first three add up to the 23
    // at which the label starts below.
    const double width = 8 + 11 + 4 + metrics.horizontalAdvance(look.label) + 8;
    const QRectF badge(10, 10, width, 20);
    painter.save();
    painter.setPen(QPen(withOpacity(look.accent, 0.35), 0.8));
    painter.setBrush(blackAt(0.55));
    painter.drawRoundedRect(badge, 10, 10);
    painter.setPen(look.accent);
    painter.setFont(Fonts::icons(11));
    painter.drawText(QRectF(badge.left() + 8, badge.top(), 11, badge.height()), Qt::AlignCenter, look.icon);
    painter.setFont(label);
    painter.drawText(QRectF(badge.left() + 23, badge.top(), width - 23, badge.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, look.label);
    painter.restore();
}

void LinkPreviewCard::_paintStrip(QPainter &painter, const QRectF &box) {
    const bool hasTitle = _preview && _preview->title && !_preview->title->isEmpty();
    const bool hasDescription = _preview && _preview->description && !_preview->description->isEmpty();
    // While fetching there is no title yet, so a grey bar takes its row. Once the preview is there
    // without title and description, no strip is drawn at all.
    const bool skeleton = isFetching() && !hasTitle;
    if (!hasTitle && !hasDescription && !skeleton) return;
    // Title and description together give 50 pixels, a title or the grey bar alone 35, a
    // description alone 33.
    const double height = 10 + (hasTitle || skeleton ? 17 : 0) + (hasDescription ? 15 : 0) + 8;
    const QRectF strip(box.left(), box.bottom() - height, box.width(), height);
    painter.save();
    if (!_thumbnail.isNull() && _fade.value() > 0) {
        // Uses the same crop as the background, so the blurred part lines up with the picture
        // around the strip. It follows the same fade, so strip and picture appear together.
        const QImage background = cover(_thumbnail, box.size().toSize());
        const QRect source = strip.toRect().translated(-box.topLeft().toPoint());
        painter.setOpacity(_fade.value());
        painter.drawImage(strip, blurred(background.copy(source), 24));
        painter.setOpacity(1);
    }
    painter.fillRect(strip, blackAt(0.55));
    double y = strip.top() + 9;
    // Only the left edge and the width of this rectangle are used; each row sets its own top and
    // height.
    const QRectF textBox(strip.left() + 12, 0, strip.width() - 24, 0);
    if (skeleton) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(whiteAt(0.12));
        painter.drawRoundedRect(QRectF(textBox.left(), y + 2, 100, 12), 4, 4);
        y += 17;
    } else if (hasTitle) {
        const QFont font = Fonts::text(13, QFont::Bold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QString text = QFontMetricsF(font).elidedText(*_preview->title, Qt::ElideRight, textBox.width());
        painter.drawText(QRectF(textBox.left(), y, textBox.width(), 17), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += 17;
    }
    if (hasDescription) {
        const QFont font = Fonts::text(11);
        painter.setFont(font);
        painter.setPen(whiteAt(0.7));
        const QString text = QFontMetricsF(font).elidedText(*_preview->description, Qt::ElideRight, textBox.width());
        painter.drawText(QRectF(textBox.left(), y, textBox.width(), 15), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter.restore();
}

void LinkPreviewCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect());
    const double radius = _embedded ? 12 : 16;
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    painter.save();
    painter.setClipPath(clip);
    _paintBackground(painter, box);
    _paintBadge(painter);
    _paintStrip(painter, box);
    painter.restore();
    // Drawn after the clip is lifted, so that the clip does not trim the line. The inset of 0.4 is
    // half the pen width and keeps the whole stroke inside the widget.
    painter.setPen(QPen(withOpacity(platformLook(_platform).accent, 0.25), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.4, 0.4, -0.4, -0.4), radius, radius);
}

void LinkPreviewCard::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the card does nothing, so a press can be called off by dragging away.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (_onTap) {
        _onTap(_url);
        return;
    }
    startDetached(confirmAndLaunch(this, _url, platformLook(_platform).accent), QStringLiteral("link confirmation"));
}

} // namespace cv::ui::chat
