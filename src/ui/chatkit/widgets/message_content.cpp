/*
 * Builds what a message bubble shows inside: text with links, an image for a GIF address, or a
 * link preview card. MessageContent picks one of the three from the text and rebuilds its child
 * when the text changes. GifView first asks the image cache, otherwise loads in a coroutine that
 * reports back with an image or a failure, and on failure turns into a plain link. The free
 * functions at the end stack this content with a reply quote, a preview card and a timestamp row.
 */
#include "ui/chatkit/widgets/message_content.h"

#include <QPainter>
#include <QVBoxLayout>

#include "data/services/media/image_source.h"
#include "ui/chatkit/widgets/link_confirm_dialog.h"
#include "ui/chatkit/widgets/message_content_type.h"
#include "ui/runtime/geometry.h"
#include "util/async.h"

namespace cv::ui::chat {

namespace {

void openWithConfirmation(QWidget *context, const QString &url, const QColor &accent) {
    startDetached(confirmAndLaunch(context, url, accent), QStringLiteral("link confirmation"));
}

// The view itself serves as the context for the confirmation, and its accent colour is copied into
// the handler.
LinkText *linkTextFor(const QString &text, const QColor &accent, QWidget *parent) {
    auto *view = new LinkText(text, accent, parent);
    view->setLinkHandler([view, accent](const QString &url) { openWithConfirmation(view, url, accent); });
    return view;
}

} // namespace

struct GifViewLoad {
    // A missing image source, an exception and an empty image all end in the same failure path,
    // because each leaves the image null.
    static QCoro::Task<void> run(GifView *view, LifetimeToken lifetime, QString url) {
        const std::shared_ptr<media::ImageSource> images = media::imageSource();
        QImage image;
        try {
            if (images) image = co_await images->loadPartnerImage(QUrl(url));
        } catch (...) {
            image = QImage();
        }
        // The view may have been destroyed during the wait, so its pointer must not be touched
        // before this check.
        if (!lifetime.alive()) co_return;
        if (image.isNull())
            view->_failedToLoad();
        else
            view->_arrived(image);
    }
};

GifView::GifView(QString gifUrl, QColor accent, QWidget *parent)
    : QWidget(parent), _url(std::move(gifUrl)), _accent(accent) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth, and the height would not follow the
    // image's proportions.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&_fade, &AnimationController::valueChanged, this, [this] { update(); });
    connect(&_spin, &AnimationController::valueChanged, this, [this] { update(); });
    _spin.repeat();
    const std::shared_ptr<media::ImageSource> images = media::imageSource();
    if (images) {
        // A cached image appears fully opaque in the first paint, with neither spinner nor fade.
        if (auto hit = images->cached(QUrl(_url))) {
            _image = *hit;
            _fade.setValue(1);
            _spin.stop();
            return;
        }
    }
    // The returned task is dropped on purpose of the design: the coroutine keeps running and uses
    // the token to notice the view's end.
    GifViewLoad::run(this, _lifetime.token(), _url);
}

GifView::~GifView() { _lifetime.expire(); }

QSize GifView::sizeHint() const { return QSize(240, heightForWidth(240)); }

// The height has three sources: the fallback link after a failure, a fixed height while loading,
// and then the image's proportions.
int GifView::heightForWidth(int width) const {
    if (_failed) {
        const QLayoutItem *item = layout() ? layout()->itemAt(0) : nullptr;
        const QWidget *link = item ? item->widget() : nullptr;
        return link ? link->heightForWidth(width) : 20;
    }
    if (_image.isNull() || _image.width() == 0) return kLoadingHeight;
    // Multiplies before dividing, as integer division would lose the ratio: 480 by 360 at a width
    // of 240 gives 180. The minimum of 1 keeps very flat images from vanishing.
    return std::max(1, width * _image.height() / _image.width());
}

void GifView::_arrived(const QImage &image) {
    _image = image;
    _spin.stop();
    _fade.forward(0.0);
    // The height changes from the loading height to that of the image, so the parent layout has to
    // ask again.
    updateGeometry();
    update();
}

void GifView::_failedToLoad() {
    _failed = true;
    _spin.stop();
    // The view has no layout until this point; heightForWidth finds the link as its first item.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(linkTextFor(_url, _accent, this));
    updateGeometry();
}

void GifView::paintEvent(QPaintEvent *) {
    if (_failed) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    // The placeholder stays beneath the image until the fade is complete, while the spinner goes
    // as soon as there is an image.
    if (_image.isNull() || _fade.value() < 1) {
        painter.fillRect(box, whiteAt(0.04));
        if (_image.isNull()) paintThinSpinner(painter, box.center(), 11, _accent, _spin.value());
    }
    if (!_image.isNull()) {
        painter.setOpacity(_fade.value());
        // Fills the whole box and crops the overhang evenly. An image of 480 by 360 in a box of
        // 240 by 200 is drawn about 267 wide, losing some 13 on each side.
        const QSizeF scaled = QSizeF(_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter.setClipRect(box);
        painter.drawImage(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), _image);
    }
}

MessageContent::MessageContent(const QString &text, const QColor &accent, QWidget *parent)
    : QWidget(parent), _accent(accent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setText(text);
}

void MessageContent::setText(const QString &text) {
    // The check for a child matters on the first call: an empty text equals the initial _text, yet
    // a child still has to be built.
    if (text == _text && (_linkText || _gif || _card)) return;
    _text = text;
    _rebuild();
}

void MessageContent::_rebuild() {
    // At most one of the three is set, and deleting null does nothing. A deleted widget also drops
    // out of the layout, so only the new child remains in it.
    for (QWidget *old :
         {static_cast<QWidget *>(_linkText), static_cast<QWidget *>(_gif), static_cast<QWidget *>(_card)})
        delete old;
    _linkText = nullptr;
    _gif = nullptr;
    _card = nullptr;
    const QString trimmed = _text.trimmed();
    const QStringList urls = extractUrls(trimmed);
    QWidget *child = nullptr;
    // Only a text that is nothing but one address becomes an image or a card; with any other word
    // beside it, it stays text. The GIF test comes first and so wins over a platform card.
    if (urls.size() == 1 && urls.first() == trimmed) {
        if (const std::optional<QString> gifUrl = resolveGifUrl(trimmed)) {
            child = _gif = new GifView(*gifUrl, _accent, this);
        } else if (const std::optional<LinkPlatform> platform = detectPlatform(trimmed)) {
            child = _card = new LinkPreviewCard(trimmed, *platform, false, sharedPreviewSource(), this);
        }
    }
    if (!child) child = _linkText = linkTextFor(trimmed, _accent, this);
    layout()->addWidget(child);
}

namespace {

// The box has no parent yet, so the caller must place it in a widget tree or delete it.
QWidget *column(int minimumWidth) {
    auto *box = new QWidget();
    box->setAttribute(Qt::WA_TranslucentBackground);
    if (minimumWidth > 0) box->setMinimumWidth(minimumWidth);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return box;
}

// The cast holds only for boxes made by column(), which always get a QVBoxLayout.
QVBoxLayout *layoutOf(QWidget *box) { return static_cast<QVBoxLayout *>(box->layout()); }

} // namespace

// Adding the quote and the timestamp row to the layout makes them children of the box, which then
// deletes them. Either may be null.
QWidget *textBubbleContent(const QString &text, const QColor &accent, QWidget *timestampRow, QWidget *replyQuote) {
    QWidget *box = column(0);
    QVBoxLayout *layout = layoutOf(box);
    if (replyQuote) {
        layout->addWidget(replyQuote);
        layout->addSpacing(6);
    }
    layout->addWidget(new MessageContent(text, accent), 0, Qt::AlignLeft);
    layout->addSpacing(3);
    if (timestampRow) layout->addWidget(timestampRow, 0, Qt::AlignRight);
    return box;
}

QWidget *previewBubbleContent(const QString &text, const QColor &accent, QWidget *timestampRow) {
    QWidget *box = column(0);
    QVBoxLayout *layout = layoutOf(box);
    layout->addWidget(new MessageContent(text, accent));
    if (timestampRow) layout->addWidget(timestampRow, 0, Qt::AlignRight);
    return box;
}

// The card for the first previewable address goes above the text, which is still shown in full
// with the address in it. Without such an address, only the minimum width of 240 and the stretched
// text set this apart from textBubbleContent.
QWidget *textWithPreviewBubbleContent(const QString &text, const QColor &accent, QWidget *timestampRow,
                                      QWidget *replyQuote) {
    QWidget *box = column(240);
    QVBoxLayout *layout = layoutOf(box);
    if (replyQuote) {
        layout->addWidget(replyQuote);
        layout->addSpacing(6);
    }
    const QString trimmed = text.trimmed();
    if (const std::optional<QString> url = firstPreviewableUrl(extractUrls(trimmed))) {
        if (const std::optional<LinkPlatform> platform = detectPlatform(*url)) {
            layout->addWidget(new LinkPreviewCard(*url, *platform, true, sharedPreviewSource()));
            layout->addSpacing(8);
        }
    }
    layout->addWidget(new MessageContent(text, accent));
    layout->addSpacing(3);
    if (timestampRow) layout->addWidget(timestampRow, 0, Qt::AlignRight);
    return box;
}

} // namespace cv::ui::chat
