// The chat kit: the composer in its states, and every bubble kind in the
// roulette, Safespace and private styles.

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "gallery.h"
#include "ui/chatkit/widgets/chat_bubble.h"
#include "ui/chatkit/widgets/chat_composer_bar.h"
#include "ui/chatkit/widgets/chat_send_button.h"
#include "ui/chatkit/widgets/composer_banners.h"
#include "ui/chatkit/widgets/composer_text_field.h"
#include "ui/chatkit/widgets/image_message_bubble.h"
#include "ui/chatkit/widgets/reply_preview_widget.h"
#include "ui/chatkit/widgets/rich_bubble_body.h"
#include "ui/chatkit/widgets/typing_indicator.h"
#include "ui/runtime/geometry.h"
#include "util/chat_markers.h"

using namespace cv;
using namespace cv::ui;
using namespace cv::gallery;

namespace {

const QColor kAccent = argb(0xFF8B5CF6);

// Pictures from memory; encrypted files "decrypt" by dropping a prefix.
class GalleryMedia : public ChatMedia {
public:
    // Only the sunset is stored as a plain picture. The portrait one exists solely as PNG bytes
    // behind the "KEY" prefix, so it can be reached only through fetch and then decryptFileBytes.
    GalleryMedia() {
        images.insert(QStringLiteral("https://media.example/sunset.jpg"), picture(QSize(880, 600)));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture(QSize(400, 900)).save(&buffer, "PNG");
        encrypted = "KEY" + png;
    }
    static QImage picture(QSize size) {
        // A new QImage has uninitialised pixels, so the gradient has to cover the full rectangle
        // before anything else is drawn.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, size.height());
        sky.setColorAt(0, argb(0xFF2B1B5A));
        sky.setColorAt(0.6, argb(0xFFE0607E));
        sky.setColorAt(1, argb(0xFFF7B267));
        painter.fillRect(image.rect(), sky);
        painter.setBrush(argb(0xFFFFE29A));
        painter.setPen(Qt::NoPen);
        // All positions scale with the size. At 880x600 the sun is centred at (528, 372) with a
        // radius of 105.6, so it reaches down to about 478.
        painter.drawEllipse(QPointF(size.width() * 0.6, size.height() * 0.62), size.width() * 0.12,
                            size.width() * 0.12);
        // Drawn after the sun so that the ground hides its lower part: at a height of 600 the
        // ground starts at 432. The rectangle is a full image height tall and runs past the bottom
        // edge, where the painter clips it.
        painter.fillRect(QRectF(0, size.height() * 0.72, size.width(), size.height()), argb(0xFF1A1033));
        return image;
    }
    bool allowsUrl(const QString &) const override { return true; }
    // The answer depends on a substring of the URL: "secret" gives the prefixed PNG, "voice" gives
    // short prefixed audio bytes, and the rest fail with nullopt. The sample URLs must keep these
    // words to get their intended state.
    QCoro::Task<std::optional<QByteArray>> fetch(QString url, ChatMediaKind) override {
        if (url.contains(QStringLiteral("secret")))
            co_return QByteArray(encrypted); // a copy: QCoro moves from what co_return names
        if (url.contains(QStringLiteral("voice"))) co_return QByteArray("KEYaudio");
        co_return std::nullopt;
    }
    // Knows only the plain pictures in the map. The secret, voice and nokey URLs get nullopt here.
    QCoro::Task<std::optional<QImage>> loadImage(QString url) override {
        if (!images.contains(url)) co_return std::nullopt;
        co_return images.value(url);
    }
    std::optional<QImage> cachedImage(const QString &url) const override {
        if (!images.contains(url)) return std::nullopt;
        return images.value(url);
    }
    void cacheFileKey(const QString &url, const QString &key) override { keys.insert(url, key); }
    bool hasFileKey(const QString &url) const override { return keys.contains(url); }
    // Needs both a key cached for this URL and the "KEY" prefix. The key's value is not looked at,
    // only that one was stored. With a key present, "KEYaudio" becomes "audio"; without one the
    // result is nullopt, as for a file that can't be opened.
    std::optional<QByteArray> decryptFileBytes(const QByteArray &bytes, const QString &url) override {
        if (!keys.contains(url) || !bytes.startsWith("KEY")) return std::nullopt;
        return bytes.mid(3);
    }
    QMap<QString, QImage> images;
    // File keys by URL, filled through cacheFileKey. The map is never cleared, so a key stays
    // known for as long as this object lives.
    QMap<QString, QString> keys;
    QByteArray encrypted;
};

// Says that opening worked but never plays, stays at position 0 and knows no duration, so a voice
// bubble has no progress to show and its picture does not depend on timing.
class IdlePlayer : public ChatAudioPlayer {
public:
    QCoro::Task<bool> open(QString) override { co_return true; }
    void play() override {}
    void pause() override {}
    void seek(qint64) override {}
    bool isPlaying() const override { return false; }
    qint64 positionMs() const override { return 0; }
    std::optional<qint64> durationMs() const override { return std::nullopt; }
};

// The media object is static, so the bubbles of all columns and styles share one set of pictures
// and cached keys. A key stored for a URL by one bubble is therefore also there for later ones.
// Players are not shared: each call of newPlayer makes a fresh one.
ChatBubbleServices galleryServices() {
    static auto media = std::make_shared<GalleryMedia>();
    return ChatBubbleServices{.media = media,
                              .newPlayer = [] { return std::make_unique<IdlePlayer>(); },
                              .richBody = messageContentBody,
                              .voicePlaybacks = nullptr};
}

ChatMessage message(const QString &id, const QString &content, bool mine, int minute) {
    ChatMessage m;
    m.id = id;
    m.senderId = mine ? QStringLiteral("me") : QStringLiteral("kim");
    m.content = content;
    // Counts from a fixed moment, not from the clock, so the times are the same in each run.
    // Minute 3 adds 180,000 ms. The LL suffix makes the multiplication 64-bit.
    m.timestamp = DateTime::fromMs(1'765'990'800'000 + minute * 60'000LL, true);
    return m;
}

// One bubble to draw. The flag mine is handed to the bubble separately from the message, so it has
// to agree with the senderId that message() chose.
struct Sample {
    ChatMessage message;
    bool mine;
    std::optional<ReplyPreview> quote;
};

// The order is part of the contract, because the section below picks samples by index. Ids count
// from 1 and indexes from 0, so message "5" is samples[4]. Insert a sample in the middle and the
// later groups shift.
QList<Sample> bubbleSamples() {
    QList<Sample> samples;
    samples << Sample{
        message(QStringLiteral("1"), QStringLiteral("hey! did you see the sunset today?"), false, 1), false, {}};
    ChatMessage read =
        message(QStringLiteral("2"), QStringLiteral("I did 🌅 it was unreal, the whole sky went pink"), true, 2);
    read.isRead = true;
    read.reactions = {MessageReaction{QStringLiteral("❤️"), 1, false}};
    samples << Sample{read, true, {}};
    // The quote repeats the id, sender and text of sample "1", so the reply answers a message that
    // stands in the same column.
    ReplyPreview quoted;
    quoted.id = QStringLiteral("1");
    quoted.senderId = QStringLiteral("kim");
    quoted.content = QStringLiteral("hey! did you see the sunset today?");
    ChatMessage reply = message(QStringLiteral("3"),
                                QStringLiteral("Here's mine, from the bridge. Long message so the bubble wraps onto "
                                               "more than one line and shows how the text flows."),
                                true, 3);
    reply.editedAt = reply.timestamp;
    samples << Sample{reply, true, quoted};
    ChatMessage image = message(QStringLiteral("4"), QStringLiteral("https://media.example/sunset.jpg"), false, 4);
    image.messageType = QStringLiteral("IMAGE");
    image.reactions = {MessageReaction{QStringLiteral("🔥"), 2, true}, MessageReaction{QStringLiteral("😍"), 1, false}};
    samples << Sample{image, false, {}};
    ChatMessage secret = message(QStringLiteral("5"), QStringLiteral("https://media.example/secret.bin"), true, 5);
    secret.messageType = QStringLiteral("IMAGE");
    secret.encrypted = true;
    // This encrypted picture brings its own file key, and its URL contains "secret", so both
    // things that decryption needs can be had: the key and the prefixed bytes.
    secret.fileKey = QStringLiteral("a2V5");
    samples << Sample{secret, true, {}};
    ChatMessage oneTime = message(QStringLiteral("6"), QStringLiteral("https://media.example/secret2.bin"), false, 6);
    oneTime.messageType = QStringLiteral("IMAGE");
    oneTime.isOneTime = true;
    samples << Sample{oneTime, false, {}};
    // A copy of the one-time picture, seen from the sender's side. Only the id and sender change;
    // URL, time and the isOneTime flag carry over.
    ChatMessage sentOnce = oneTime;
    sentOnce.id = QStringLiteral("7");
    sentOnce.senderId = QStringLiteral("me");
    samples << Sample{sentOnce, true, {}};
    // Copied from oneTime and not from sentOnce, so the sender is still the partner, which matches
    // the false given for mine.
    ChatMessage opened = oneTime;
    opened.id = QStringLiteral("8");
    opened.isOneTimeViewed = true;
    samples << Sample{opened, false, {}};
    // Encrypted but without a fileKey, and "nokey" matches none of the words that fetch answers
    // to. This is the picture that can't be opened.
    ChatMessage locked = message(QStringLiteral("9"), QStringLiteral("https://media.example/nokey.bin"), false, 7);
    locked.messageType = QStringLiteral("IMAGE");
    locked.encrypted = true;
    samples << Sample{locked, false, {}};
    ChatMessage voice = message(QStringLiteral("10"), QStringLiteral("https://media.example/voice-1.m4a"), false, 8);
    voice.messageType = QStringLiteral("VOICE");
    samples << Sample{voice, false, {}};
    ChatMessage myVoice = message(QStringLiteral("11"), QStringLiteral("https://media.example/voice-2.m4a"), true, 9);
    myVoice.messageType = QStringLiteral("VOICE");
    samples << Sample{myVoice, true, {}};
    ChatMessage deleted = message(QStringLiteral("12"), QString(), true, 10);
    deleted.deletedForAll = true;
    samples << Sample{deleted, true, {}};
    // The content is a marker constant, not text someone typed. It stands for a message that could
    // not be decrypted, one sample for each side of the chat.
    samples << Sample{message(QStringLiteral("13"), ChatMarkers::kOwnUndecryptable, true, 11), true, {}};
    samples << Sample{message(QStringLiteral("14"), ChatMarkers::kPartnerUndecryptable, false, 12), false, {}};
    ChatMessage failed = message(QStringLiteral("15"), QStringLiteral("this one did not go through"), true, 13);
    failed.sendStatus = SendStatus::failed;
    samples << Sample{failed, true, {}};
    ChatMessage sending = message(QStringLiteral("16"), QStringLiteral("sending…"), true, 14);
    sending.sendStatus = SendStatus::sending;
    samples << Sample{sending, true, {}};
    samples << Sample{
        message(QStringLiteral("17"), QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"), false, 15),
        false,
        {}};
    // Joins three things in one bubble: words before the link, the link itself and a quoted
    // message above them.
    samples << Sample{
        message(QStringLiteral("18"),
                QStringLiteral("this one is for you https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC"), true, 16),
        true, quoted};
    samples << Sample{
        message(QStringLiteral("19"), QStringLiteral("read this https://www.example.org/a plain link"), false, 17),
        false,
        {}};
    return samples;
}

// One chat's bubbles in a column, as a conversation shows them.
QWidget *bubbleColumn(const BubbleStyle &style, int from, int to) {
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(0);
    const QList<Sample> samples = bubbleSamples();
    // The range is half open, so 4 to 9 draws indexes 4 up to 8, and an end past the list is cut
    // to its size. The explicit int is needed because size() returns a wider type than to, and
    // std::min could not deduce one common type.
    for (int i = from; i < std::min<int>(to, samples.size()); ++i) {
        auto *bubble = new ChatBubble(style, galleryServices());
        const Sample &s = samples[i];
        // The label can be fixed because the one quote used in the samples comes from "kim".
        // Without a quote it stays empty.
        bubble->setInput({.message = s.message,
                          .mine = s.mine,
                          .accent = kAccent,
                          .quote = s.quote,
                          .quoteLabel = s.quote ? QStringLiteral("Kim") : QString(),
                          .selected = false});
        layout->addWidget(bubble);
    }
    // The stretch takes the height left over, so the bubbles keep their own height and gather at
    // the top.
    layout->addStretch(1);
    return column;
}

// The composer sits at the foot of its screen, as small as its content.
QWidget *atBottom(QWidget *bar) {
    auto *host = new QWidget;
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(bar);
    return host;
}

// The send button goes into the bar's slot and is not returned. Callers that need it look it up
// with findChild and use the result unchecked, so a composer built without this button would crash
// them.
ChatComposerBar *composer(const QString &hint) {
    auto *bar = new ChatComposerBar(kAccent, hint, {});
    bar->setSendSlot(new ChatSendButton(kAccent, nullptr));
    return bar;
}

} // namespace

CV_GALLERY_SECTION(chat_kit) {
    const QSize composerSize(640, 150);
    {
        auto *bar = composer(QStringLiteral("Say something…"));
        shootFull(atBottom(bar), composerSize, QStringLiteral("chat_composer_idle"));
    }
    {
        auto *bar = composer(QStringLiteral("Say something…"));
        bar->textField()->setPlainText(QStringLiteral("see you at eight?"));
        // Field, bar and button are each set by hand, as no chat screen is attached here to carry
        // a text change from one to the others. A shot that sets only some of them would show a
        // mixed state.
        bar->setHasText(true);
        bar->findChild<ChatSendButton *>()->setHasText(true);
        shootFull(atBottom(bar), composerSize, QStringLiteral("chat_composer_text"));
    }
    {
        auto *bar = composer(QStringLiteral("Write a message..."));
        // This shot is 220 high instead of 150, which leaves room for the field to grow with its
        // lines.
        bar->textField()->setPlainText(QStringLiteral("line one\nline two\nline three\nline four\nline five"));
        bar->setHasText(true);
        bar->findChild<ChatSendButton *>()->setHasText(true);
        bar->setEmojiOpen(true);
        shootFull(atBottom(bar), QSize(640, 220), QStringLiteral("chat_composer_four_lines_emoji_open"));
    }
    {
        auto *bar = composer(QStringLiteral("Say something..."));
        ReplyPreview quote;
        // Far longer than one line at this width, to show what the reply banner does with text
        // that doesn't fit.
        quote.content = QStringLiteral("hey! did you see the sunset today? it was the best one this whole summer, "
                                       "I swear the sky was on fire for an hour");
        bar->setReply(quote);
        shootFull(atBottom(bar), QSize(640, 200), QStringLiteral("chat_composer_reply"));
    }
    {
        auto *bar = composer(QStringLiteral("Say something…"));
        bar->textField()->setPlainText(QStringLiteral("I did 🌅 it was unreal"));
        bar->setHasText(true);
        bar->findChild<ChatSendButton *>()->setHasText(true);
        bar->setEditing(true);
        shootFull(atBottom(bar), QSize(640, 200), QStringLiteral("chat_composer_editing"));
    }
    {
        auto *bar = composer(QStringLiteral("Say something…"));
        // 65 seconds is one minute and five seconds, so the elapsed time passes a full minute and
        // has a seconds part below ten.
        bar->setRecording(true, std::chrono::seconds(65));
        shootFull(atBottom(bar), composerSize, QStringLiteral("chat_composer_recording"));
    }
    shootFull(new DisconnectedBanner(true), QSize(640, 30), QStringLiteral("chat_disconnected_banner"));

    // Reply previews by kind.
    {
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(12);
        auto add = [&](QString content, QString type, bool deleted, QString label, bool cancel) {
            ReplyPreview p;
            p.content = std::move(content);
            p.messageType = std::move(type);
            p.deleted = deleted;
            // An empty std::function means that there is no cancel action. Both branches must end
            // up as the same type, so the lambda is converted to std::function too. Just the third
            // row below passes true.
            layout->addWidget(new ReplyPreviewWidget(p, kAccent, cancel ? [] {} : std::function<void()>(), label));
        };
        add(QStringLiteral("see you at eight?"), QStringLiteral("TEXT"), false, QStringLiteral("You"), false);
        // Voice and image previews get no content, so what they show has to come from the message
        // type.
        add(QString(), QStringLiteral("VOICE"), false, QStringLiteral("Kim"), false);
        add(QString(), QStringLiteral("IMAGE"), false, QString(), true);
        add(QString(), QStringLiteral("IMAGE"), true, QStringLiteral("Kim"), false);
        layout->addStretch(1);
        shootFull(column, QSize(420, 330), QStringLiteral("chat_reply_previews"));
    }
    {
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        // The stretch comes before the indicator and pushes it to the bottom of the shot.
        layout->addStretch(1);
        layout->addWidget(new TypingIndicator(kAccent, true));
        shootFull(column, QSize(200, 80), QStringLiteral("chat_typing_indicator"), 250);
    }

    // Every bubble kind in each chat's style.
    for (const BubbleStyle &style : {BubbleStyle::roulette(), BubbleStyle::safespace(), BubbleStyle::privateChat()}) {
        // The four ranges meet end to end, 0-4, 4-9, 9-16 and 16-19, and so draw each of the 19
        // samples once per style. A new sample needs its range widened here, and the ranges after
        // it moved. The style's name in the file name keeps the three sets of pictures apart.
        shootFull(bubbleColumn(style, 0, 4), QSize(720, 640), QStringLiteral("chat_bubbles_%1_text").arg(style.name));
        shootFull(bubbleColumn(style, 4, 9), QSize(720, 900), QStringLiteral("chat_bubbles_%1_images").arg(style.name));
        shootFull(bubbleColumn(style, 9, 16), QSize(720, 560),
                  QStringLiteral("chat_bubbles_%1_voice_and_states").arg(style.name));
        shootFull(bubbleColumn(style, 16, 19), QSize(720, 640), QStringLiteral("chat_bubbles_%1_links").arg(style.name),
                  1500);
    }
}
