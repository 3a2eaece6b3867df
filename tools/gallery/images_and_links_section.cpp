// Authenticated images in their states, message texts with links, GIFs and
// the link preview cards of the chats.

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "data/services/media/image_source.h"
#include "data/services/media/media_fetcher.h"
#include "gallery.h"
#include "ui/chatkit/widgets/link_confirm_dialog.h"
#include "ui/chatkit/widgets/message_content.h"
#include "ui/kit/zemi_image.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"
#include "util/deferred.h"

using namespace cv;
using namespace cv::ui;
using namespace cv::ui::chat;
using namespace cv::gallery;

namespace {

QImage photo(QSize size, QColor a, QColor b) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, a);
    sky.setColorAt(1, b);
    painter.fillRect(image.rect(), sky);
    // The glow fades to full transparency at its radius, so filling the whole picture with it
    // leaves the sky beyond untouched. At 480 by 270 it is centred on 336, 94.5 with a radius of
    // 81.
    QRadialGradient sun(size.width() * 0.7, size.height() * 0.35, size.height() * 0.3);
    sun.setColorAt(0, QColor(255, 240, 200));
    sun.setColorAt(1, QColor(255, 240, 200, 0));
    painter.fillRect(image.rect(), sun);
    painter.setBrush(QColor(20, 20, 40, 200));
    painter.setPen(Qt::NoPen);
    // The centre lies below the lower edge, at 110% of the height, and the ellipse rises by 50%,
    // so only a hill from 60% downwards shows: from 162 in a picture 270 high.
    painter.drawEllipse(QPointF(size.width() * 0.3, size.height() * 1.1), size.width() * 0.6, size.height() * 0.5);
    return image;
}

// Pictures by address; "/slow" never arrives, anything unknown fails.
class GalleryImages : public media::ImageSource {
public:
    // Nothing is ever cached, so each picture has to go through load and its outcome decides the
    // state shown.
    std::optional<QImage> cached(const QUrl &) const override { return std::nullopt; }
    QCoro::Task<QImage> load(QUrl url) override {
        // The tests run in order and the first match wins, so "slow.gif" hangs here and does not
        // reach the GIF case further down.
        if (url.path().contains(QLatin1String("slow"))) {
            // Waits on a local copy, so a suspended load does not reach back into this object,
            // which may be gone once the section resets the image source.
            const Deferred<QImage> never = _never;
            co_return co_await never;
        }
        // A type of its own, apart from the fetch error at the end, so that a missing token can be
        // told from a failed download.
        if (url.path().contains(QLatin1String("no-token"))) throw media::NoAccessTokenError("no token");
        if (url.path().contains(QLatin1String("portrait")))
            co_return photo(QSize(300, 400), argb(0xFF5B2A86), argb(0xFFFF7E5F));
        if (url.path().contains(QLatin1String("thumb")))
            co_return photo(QSize(480, 270), argb(0xFF0F2027), argb(0xFFE1306C));
        // The comparison is case-sensitive: "dance.gif" gets a picture, while "x.GIF" falls
        // through to the error.
        if (url.path().endsWith(QLatin1String(".gif")))
            co_return photo(QSize(480, 300), argb(0xFF1D2B64), argb(0xFFF8CDDA));
        throw media::MediaFetchError("HTTP 404");
    }
    QCoro::Task<QImage> loadPartnerImage(QUrl url) override { co_return co_await load(url); }
    void precache(const QUrl &) override {}

private:
    Deferred<QImage> _never;
};

// A preview that arrives at once, or never (nothing given: the fetching look).
QCoro::Task<LinkPreview> answerWith(std::optional<LinkPreview> preview) {
    // Nothing given is not the same as an empty preview: the first waits for good, the second
    // arrives at once with no picture or text in it.
    if (!preview) {
        const Deferred<LinkPreview> never;
        co_return co_await never;
    }
    co_return *preview;
}

// Ignores the address and the platform, so a card shows the state it was given whatever link it
// carries. The preview is copied into the function, which can outlive the caller's variable.
PreviewSource fixedPreview(std::optional<LinkPreview> preview) {
    return [preview](const QString &, LinkPlatform) { return answerWith(preview); };
}

QWidget *labelled(QWidget *content, const QString &caption) {
    auto *box = new QWidget();
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Adding the content to the layout makes the box its parent, so callers can pass new widgets
    // without keeping track of them.
    layout->addWidget(content, 0, Qt::AlignHCenter);
    auto *text = new StyledText(caption, {.font = Fonts::text(11), .color = whiteAt(0.5)});
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    return box;
}

QWidget *row(std::initializer_list<QWidget *> items) {
    auto *box = new QWidget();
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(24);
    for (QWidget *item : items)
        layout->addWidget(item, 0, Qt::AlignTop);
    return box;
}

ZemiImage *avatar(const QString &url, ZemiImage::Shape shape, QColor colour, QSize size) {
    auto *image = new ZemiImage(url, shape, colour);
    // A fixed size keeps the layout from stretching or squeezing the image, so the shape is
    // pictured at exactly the size asked for.
    image->setFixedSize(size);
    return image;
}

// A plain bubble frame around a body (the chats draw their own).
class BubbleFrame : public QWidget {
public:
    BubbleFrame(QWidget *body, QColor accent) : _accent(accent) {
        // With side margins of 12 each, the body gets at most 276 of these 300, and longer text
        // has to wrap.
        setMaximumWidth(300);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 8);
        layout->addWidget(body);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(_accent, 0.3), 1));
        painter.setBrush(withOpacity(_accent, 0.14));
        // The half-pixel inset puts the middle of the one-pixel outline on pixel centres: a frame
        // 300 wide is drawn from 0.5 to 299.5, which keeps the straight edges sharp and inside the
        // widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }

private:
    QColor _accent;
};

QWidget *bubble(QWidget *body, QColor accent) { return new BubbleFrame(body, accent); }

// Makes a new label on each call, because a widget can sit in only one bubble at a time.
StyledText *timeRow() {
    auto *text = new StyledText(QStringLiteral("21:04"), {.font = Fonts::text(10), .color = whiteAt(0.45)});
    text->setAlignment(Qt::AlignRight);
    return text;
}

} // namespace

CV_GALLERY_SECTION(images_and_links) {
    // Set before any image widget is built, since the source is shared by the whole program and
    // widgets are given only an address.
    media::setImageSource(std::make_shared<GalleryImages>());
    const QColor violet = argb(0xFF7C4DFF);
    const QColor coral = argb(0xFFFF6B6B);

    // Each address picks its state through the rules in GalleryImages; "missing" matches none of
    // them and so fails. Five avatars of 96, four gaps of 24 and two margins of 16 take 608 of the
    // 640 width.
    shoot(row({labelled(avatar({}, ZemiImage::Shape::circle, violet, QSize(96, 96)), QStringLiteral("no address")),
               labelled(avatar(QStringLiteral("https://cdn.example/slow.jpg"), ZemiImage::Shape::circle, coral,
                               QSize(96, 96)),
                        QStringLiteral("loading")),
               labelled(avatar(QStringLiteral("https://cdn.example/portrait.jpg"), ZemiImage::Shape::circle, violet,
                               QSize(96, 96)),
                        QStringLiteral("loaded")),
               labelled(avatar(QStringLiteral("https://cdn.example/missing.jpg"), ZemiImage::Shape::circle,
                               argb(0xFF26C6DA), QSize(96, 96)),
                        QStringLiteral("failed")),
               labelled(avatar(QStringLiteral("http://backend.example/no-token.jpg"), ZemiImage::Shape::circle,
                               argb(0xFFFFC107), QSize(96, 96)),
                        QStringLiteral("no token"))}),
          QSize(640, 170), QStringLiteral("zemi_image_circle_states"));
    // Only two states are needed to compare the shapes. Two images of 160 with a gap of 24 and
    // margins of 16 take 376 of the 420 width. The 300 by 400 portrait does not have the
    // proportions of the 160 by 200 frame, so the fit is visible.
    shoot(
        row({labelled(avatar({}, ZemiImage::Shape::rectangle, violet, QSize(160, 200)), QStringLiteral("placeholder")),
             labelled(avatar(QStringLiteral("https://cdn.example/portrait.jpg"), ZemiImage::Shape::rectangle, violet,
                             QSize(160, 200)),
                      QStringLiteral("loaded (cover)"))}),
        QSize(420, 270), QStringLiteral("zemi_image_rectangle_states"));

    const QString youtube = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    // The fields are picture, title and description in that order; the picture address contains
    // "thumb", which GalleryImages answers with a wide image.
    const LinkPreview full{QStringLiteral("https://cdn.example/thumb.jpg"), QStringLiteral("Night drive — full album"),
                           QStringLiteral("Synthwave Records")};
    const LinkPreview titleOnly{{}, QStringLiteral("A thread about orbits"), QStringLiteral("r/space")};
    // The same kind of card in four states: no answer yet, everything present, no picture, and an
    // answer with nothing in it.
    shoot(row({labelled(new LinkPreviewCard(youtube, LinkPlatform::youtube, false, fixedPreview(std::nullopt)),
                        QStringLiteral("fetching")),
               labelled(new LinkPreviewCard(youtube, LinkPlatform::youtube, false, fixedPreview(full)),
                        QStringLiteral("picture, title, description")),
               labelled(new LinkPreviewCard(QStringLiteral("https://www.reddit.com/r/space/1"), LinkPlatform::reddit,
                                            false, fixedPreview(titleOnly)),
                        QStringLiteral("no picture")),
               labelled(new LinkPreviewCard(QStringLiteral("https://open.spotify.com/track/1"), LinkPlatform::spotify,
                                            false, fixedPreview(LinkPreview{})),
                        QStringLiteral("empty preview (idle)"))}),
          QSize(1000, 200), QStringLiteral("link_preview_cards"));
    // Mostly empty previews here, so what sets the cards apart is the platform passed in, not the
    // content of the page behind the link.
    shoot(row({labelled(new LinkPreviewCard(QStringLiteral("https://www.tiktok.com/@a/video/1"), LinkPlatform::tiktok,
                                            false, fixedPreview(LinkPreview{{}, QStringLiteral("Dance"), {}})),
                        QStringLiteral("TikTok")),
               labelled(new LinkPreviewCard(QStringLiteral("https://x.com/a/status/1"), LinkPlatform::twitter, false,
                                            fixedPreview(LinkPreview{})),
                        QStringLiteral("X")),
               labelled(new LinkPreviewCard(QStringLiteral("https://www.twitch.tv/a"), LinkPlatform::twitch, false,
                                            fixedPreview(LinkPreview{})),
                        QStringLiteral("Twitch")),
               labelled(new LinkPreviewCard(QStringLiteral("https://soundcloud.com/a/b"), LinkPlatform::soundcloud,
                                            false, fixedPreview(LinkPreview{})),
                        QStringLiteral("SoundCloud"))}),
          QSize(1000, 200), QStringLiteral("link_preview_card_platforms"));

    // The cards inside message bodies get their previews from here, never from the network.
    const LinkPreview pier{QStringLiteral("https://cdn.example/thumb.jpg"), QStringLiteral("Sunset at the pier"),
                           QStringLiteral("@someone")};
    // Cards inside message bodies are not handed a source, so the shared one has to be in place
    // before the bodies below are built. It tells them apart by address: the Instagram link gets
    // the pier, others get the full preview.
    setSharedPreviewSource([full, pier](const QString &url, LinkPlatform) {
        return answerWith(url.contains(QLatin1String("instagram")) ? pier : full);
    });
    auto *texts = new QWidget();
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(18);
    column->addWidget(bubble(
        textBubbleContent(QStringLiteral("Plain words, no links at all. Just a message."), violet, timeRow()), violet));
    // Both addresses have punctuation right behind them, a full stop after the first and a closing
    // bracket after the second, so the picture shows where each link is taken to end.
    column->addWidget(
        bubble(textBubbleContent(QStringLiteral("Have a look at https://example.com/article?id=3. "
                                                "It explains the orbit (https://en.example.org/wiki/Orbit)."),
                                 violet, timeRow()),
               violet));
    column->addWidget(
        bubble(textWithPreviewBubbleContent(QStringLiteral("This one is great: https://www.instagram.com/p/xyz"), coral,
                                            timeRow()),
               coral));
    // A message that is nothing but a link: the card stands alone, without text above it.
    column->addWidget(bubble(previewBubbleContent(youtube, violet, timeRow()), violet));
    // Takes up the height left over, so the bubbles stay together at the top and are not spread
    // over the 720.
    column->addStretch(1);
    shoot(texts, QSize(420, 720), QStringLiteral("message_content_bodies"));

    // The loaded one is a single still picture, as the image source returns plain images; nothing
    // here depends on an animation frame.
    shoot(row({labelled(new GifView(QStringLiteral("https://media.example/slow.gif"), violet),
                        QStringLiteral("GIF loading")),
               labelled(new GifView(QStringLiteral("https://media.example/dance.gif"), violet), QStringLiteral("GIF")),
               labelled(new GifView(QStringLiteral("https://media.example/broken/x.GIF"), coral),
                        QStringLiteral("GIF failed: the link"))}),
          QSize(860, 280), QStringLiteral("message_content_gif"));

    // The address is made long on purpose, far wider than the 420 of the picture, to show how the
    // dialog copes with it. The answer goes to a callback that does nothing.
    shoot(buildLinkConfirmDialog(QStringLiteral("https://www.example.com/a/very/long/path/that/goes/on/and/on/and/on"
                                                "?with=query&and=more"),
                                 violet, [](bool) {}),
          QSize(420, 360), QStringLiteral("link_confirm_dialog"));
    // Both sources are shared state, so they are cleared at the end; otherwise sections that run
    // later would get these canned previews and pictures.
    setSharedPreviewSource({});
    media::setImageSource(nullptr);
}
