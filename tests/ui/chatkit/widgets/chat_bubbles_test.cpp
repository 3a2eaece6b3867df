/*
 * Tests the parts of a chat bubble: image and voice bodies, quotes, layout, retry, the time row
 * and the typing indicator. Media and players are fakes passed in through ChatBubbleServices, so a
 * test decides what a download yields and can look at what was fetched, opened or sought. Images
 * and recordings load asynchronously, so tests pump events or run the task to its end before they
 * look. Layout is checked through the numbers the layout functions return, not through painted
 * pixels.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QTest>

#include "chat_fakes.h"
#include "support/fake_time.h"
#include "support/task_runner.h"
#include "ui/chatkit/widgets/chat_bubble.h"
#include "ui/chatkit/widgets/image_message_bubble.h"
#include "ui/chatkit/widgets/reply_preview_widget.h"
#include "ui/chatkit/widgets/time_row.h"
#include "ui/chatkit/widgets/typing_indicator.h"
#include "ui/chatkit/widgets/voice_message_bubble.h"
#include "util/chat_markers.h"

using namespace cv;
using namespace cv::ui;
using cv::test::FakeMedia;
using cv::test::FakePlayer;

namespace {

const QString kUrl = QStringLiteral("https://media.example/f1");

// The sender is "me" and the id is "42", which the retry test expects to get back. The message
// type is left at its default.
ChatMessage textMessage(const QString &content, bool read = false) {
    ChatMessage m;
    m.id = QStringLiteral("42");
    m.senderId = QStringLiteral("me");
    m.content = content;
    m.timestamp = DateTime::fromMs(1'700'000'000'000, true);
    m.isRead = read;
    return m;
}

// `lastPlayer` gets a plain pointer to the player made last, while the bubble's side owns it. The
// pointer may be used only as long as that player lives, and the variable it points to has to
// outlive the services, because the factory writes to it later.
ChatBubbleServices servicesWith(std::shared_ptr<FakeMedia> media, FakePlayer **lastPlayer = nullptr) {
    ChatBubbleServices services;
    services.media = std::move(media);
    services.newPlayer = [lastPlayer]() {
        auto player = std::make_unique<FakePlayer>();
        if (lastPlayer) *lastPlayer = player.get();
        return std::unique_ptr<ChatAudioPlayer>(std::move(player));
    };
    return services;
}

} // namespace

TEST(ImageMessageBubbleTest, LookFollowsOneTimeStateAndDecryption) {
    struct Case {
        const char *name;
        bool oneTime, mine, viewed, encrypted;
        bool keyGiven;   // the message carries the file key
        bool fileServed; // the download succeeds (and decrypts)
        ImageMessageBubble::Look look;
    };
    using L = ImageMessageBubble::Look;
    // The one-time states are decided before the file matters: those three cases have a key and a
    // file and still show an overlay. A key alone is enough to decrypt, even when the message is
    // not flagged as encrypted.
    const Case cases[] = {
        {"own one-time shows the sender overlay", true, true, false, true, true, true, L::senderOverlay},
        {"viewed one-time shows opened", true, false, true, true, true, true, L::openedOverlay},
        {"unviewed one-time asks to open", true, false, false, true, true, true, L::unopenedOverlay},
        {"encrypted without a key shows the lock", false, false, false, true, false, true, L::locked},
        {"encrypted download failure shows the lock", false, false, false, true, true, false, L::locked},
        {"encrypted and decrypted shows the image", false, false, false, true, true, true, L::image},
        {"not flagged but a key is known decrypts", false, false, false, false, true, true, L::image},
        {"plain image that fails is broken", false, false, false, false, false, false, L::broken},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        auto media = std::make_shared<FakeMedia>();
        // In the fake store an encrypted file is its key followed by the content, so "K" in front
        // of the PNG bytes is what the key "K" opens.
        if (tc.fileServed) media->files.insert(kUrl, "K" + cv::test::pngBytes(QSize(40, 20)));
        ImageMessageBubble bubble({.url = kUrl,
                                   .oneTime = tc.oneTime,
                                   .viewed = tc.viewed,
                                   .mine = tc.mine,
                                   .accent = Qt::cyan,
                                   .encrypted = tc.encrypted,
                                   .fileKey = tc.keyGiven ? std::optional<QString>(QStringLiteral("K")) : std::nullopt},
                                  servicesWith(media), nullptr);
        // An encrypted picture decodes on the background worker.
        EXPECT_TRUE(QTest::qWaitFor([&bubble] { return bubble.look() != L::loading; }));
        EXPECT_EQ(bubble.look(), tc.look);
    }
}

// The decrypted file is a partner's: it gets the network loader's bound, and
// the bubble keeps the picture only at the size it shows.
TEST(ImageMessageBubbleTest, AnEncryptedPictureIsDecodedWithinTheLoadersBound) {
    struct Case {
        const char *name;
        QSize size;
        ImageMessageBubble::Look look;
    };
    // A picture of 8193 by 1 has very few pixels, so it is refused for the length of its side and
    // not for its area. Being too large ends like a failed decryption, with the lock.
    const Case cases[] = {
        {"within the bound", QSize(1000, 500), ImageMessageBubble::Look::image},
        {"one pixel too wide", QSize(8193, 1), ImageMessageBubble::Look::locked},
        {"one pixel too tall", QSize(1, 8193), ImageMessageBubble::Look::locked},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        auto media = std::make_shared<FakeMedia>();
        media->files.insert(kUrl, "K" + cv::test::pngBytes(tc.size));
        ImageMessageBubble bubble({.url = kUrl,
                                   .oneTime = false,
                                   .viewed = false,
                                   .mine = false,
                                   .accent = Qt::cyan,
                                   .encrypted = true,
                                   .fileKey = QStringLiteral("K")},
                                  servicesWith(media), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&bubble] { return bubble.look() != ImageMessageBubble::Look::loading; }));
        EXPECT_EQ(bubble.look(), tc.look);
    }
}

TEST(ImageMessageBubbleTest, TapToOpenRevealsOnceAndReportsTheView) {
    auto media = std::make_shared<FakeMedia>();
    // Put among the plain images and not the files, since this bubble has no key and fetches its
    // picture directly.
    media->images.insert(kUrl, QImage(QSize(440, 220), QImage::Format_ARGB32));
    int viewed = 0;
    int opened = 0;
    ImageMessageBubble bubble({.url = kUrl, .oneTime = true, .accent = Qt::cyan}, servicesWith(media),
                              [&viewed] { ++viewed; });
    bubble.setOnOpen([&opened](const QImage &) { ++opened; });
    EXPECT_TRUE(media->fetched.isEmpty()); // a hidden plain image is not fetched
    bubble.tap();
    QCoreApplication::processEvents();
    EXPECT_EQ(viewed, 1);
    EXPECT_EQ(bubble.look(), ImageMessageBubble::Look::image);
    // The picture of 440 by 220 is shown at half its size, with its proportions kept.
    EXPECT_EQ(bubble.size(), QSize(220, 110));
    // The host marks it viewed: the revealed image stays.
    bubble.setInput({.url = kUrl, .oneTime = true, .viewed = true, .accent = Qt::cyan});
    EXPECT_EQ(bubble.look(), ImageMessageBubble::Look::image);
    bubble.tap();
    EXPECT_EQ(viewed, 1);
    // The first tap only reveals the picture and reports the view; the second, on the visible
    // picture, opens it. Each callback has therefore run once.
    EXPECT_EQ(opened, 1);
}

TEST(VoiceMessageBubbleTest, BarsAreStableAndTimesReadMinutesModuloAnHour) {
    // The bars are computed from the address alone, so a recording looks the same each time it is
    // shown and another address gives another pattern.
    const QList<double> bars = VoiceMessageBubble::generateBars(kUrl);
    EXPECT_EQ(bars.size(), 38);
    EXPECT_EQ(bars, VoiceMessageBubble::generateBars(kUrl));
    EXPECT_NE(bars, VoiceMessageBubble::generateBars(kUrl + QStringLiteral("2")));
    for (double bar : bars)
        EXPECT_TRUE(bar >= 0.12 && bar <= 1.0);
    EXPECT_EQ(VoiceMessageBubble::formatPosition(65'000), QStringLiteral("1:05"));
    // 65 minutes leave 5 after the full hour is dropped, so an hour never appears in the label.
    EXPECT_EQ(VoiceMessageBubble::formatPosition(65 * 60'000), QStringLiteral("5:00"));
    EXPECT_EQ(VoiceMessageBubble::formatPosition(std::nullopt), QStringLiteral("0:00"));
}

TEST(VoiceMessageBubbleTest, PlayOpensTheDecryptedFileAndSeeksByTap) {
    auto media = std::make_shared<FakeMedia>();
    media->files.insert(kUrl, QByteArray("Kaudio"));
    FakePlayer *player = nullptr;
    QString path;
    {
        // The inner scope ends the bubble's life before the last check, which looks for the file
        // it wrote.
        VoiceMessageBubble bubble(kUrl, Qt::cyan, true, QStringLiteral("K"), servicesWith(media, &player));
        // Fetching and decrypting start with the bubble and finish through the event loop, so the
        // path is empty until events have run.
        QCoreApplication::processEvents();
        ASSERT_FALSE(bubble.decryptedPath().isEmpty());
        path = bubble.decryptedPath();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("audio"));
        // Neither the group nor others may read the decrypted audio.
        EXPECT_EQ(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        bubble.seekFromTap(bubble.waveformRect().center().x());
        EXPECT_TRUE(player->seeks.isEmpty()); // no duration before the first play
        cv::test::runTask(bubble.togglePlay());
        // The first play opens the decrypted file and not the address, and from then on the
        // duration is known.
        EXPECT_EQ(player->opened, QStringList{path});
        EXPECT_TRUE(player->isPlaying());
        EXPECT_EQ(bubble.rightLabel(), QStringLiteral("0:10"));
        bubble.seekFromTap(bubble.waveformRect().center().x());
        // The middle of the waveform is half of the ten seconds shown by the label, hence 5000 ms
        // and a progress of 0.5.
        EXPECT_EQ(player->seeks, QList<qint64>{5000});
        EXPECT_DOUBLE_EQ(bubble.progress(), 0.5);
        // A second toggle pauses, as the player is already playing.
        cv::test::runTask(bubble.togglePlay());
        EXPECT_FALSE(player->isPlaying());
    }
    EXPECT_FALSE(QFile::exists(path)); // decrypted audio does not outlive its bubble
}

TEST(VoiceMessageBubbleTest, FailuresDisableTheButton) {
    auto media = std::make_shared<FakeMedia>(); // serves nothing
    FakePlayer *player = nullptr;
    VoiceMessageBubble encrypted(kUrl, Qt::cyan, true, QStringLiteral("K"), servicesWith(media, &player));
    QCoreApplication::processEvents();
    EXPECT_TRUE(encrypted.isFailed());
    // A bubble that failed to load ignores the toggle, so its player is never asked to open
    // anything.
    cv::test::runTask(encrypted.togglePlay());
    EXPECT_TRUE(player->opened.isEmpty());

    // Another store: the first bubble left its key for the URL in `media`.
    VoiceMessageBubble plain(kUrl, Qt::cyan, false, std::nullopt, servicesWith(std::make_shared<FakeMedia>(), &player));
    // `player` now points to the second bubble's player, because making that one overwrote it. It
    // is told to fail before the first play.
    player->opens = false;
    cv::test::runTask(plain.togglePlay());
    EXPECT_EQ(player->opened, QStringList{kUrl}); // a plain recording streams from its URL
    EXPECT_TRUE(plain.isFailed());
    cv::test::runTask(plain.togglePlay());
    // The failure is remembered: the second toggle does not try the address again.
    EXPECT_EQ(player->opened.size(), 1);
}

TEST(ChatMediaPolicyTest, RefusedPlainAddressesAreNeitherFetchedNorStreamed) {
    auto media = std::make_shared<FakeMedia>();
    media->refused << kUrl;
    // The picture is there to be served, so only the refusal can keep it from showing.
    media->images.insert(kUrl, QImage(QSize(40, 40), QImage::Format_ARGB32));
    ImageMessageBubble image({.url = kUrl, .accent = Qt::cyan}, servicesWith(media), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(image.look(), ImageMessageBubble::Look::broken);
    FakePlayer *player = nullptr;
    VoiceMessageBubble voice(kUrl, Qt::cyan, false, std::nullopt, servicesWith(media, &player));
    cv::test::runTask(voice.togglePlay());
    EXPECT_TRUE(voice.isFailed());
    // The refusal is checked before the player is used, so the bubble fails without the player
    // having seen the address.
    EXPECT_TRUE(player->opened.isEmpty());
    EXPECT_TRUE(media->fetched.isEmpty());
}

TEST(ChatMediaPolicyTest, DefaultPolicyTakesHttpsOnly) {
    // The policy every ChatMedia has unless it brings its own.
    FakeMedia media;
    media.realPolicy = true;
    // Just one scheme is accepted. Unencrypted http is refused like the local file and the inline
    // data, and so is a relative address, which has no scheme at all.
    const std::pair<const char *, bool> cases[] = {
        {"https://cdn.example/a.jpg", true}, {"file:///etc/passwd", false},      {"data:image/png;base64,AAAA", false},
        {"http://cdn.example/a.jpg", false}, {"ftp://cdn.example/a.jpg", false}, {"relative/a.jpg", false},
    };
    for (const auto &[url, allowed] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(media.allowsUrl(QString::fromLatin1(url)), allowed);
    }
}

TEST(ReplyPreviewTest, QuoteTextByKindAndLength) {
    auto preview = [](QString content, QString type, bool deleted) {
        ReplyPreview p;
        p.content = std::move(content);
        p.messageType = std::move(type);
        p.deleted = deleted;
        return p;
    };
    const QString eighty(80, QLatin1Char('x'));
    struct Case {
        const char *name;
        ReplyPreview quote;
        QString shown;
    };
    // The limit counts whole characters, not UTF-16 units. In the emoji case 79 letters and two
    // emoji make 81 characters, so the first emoji is kept as the 80th, although that takes 81
    // units, and the second gives way to the ellipsis.
    const Case cases[] = {
        {"deleted image says deleted", preview(QStringLiteral("u"), QStringLiteral("IMAGE"), true),
         QStringLiteral("Message deleted")},
        {"voice", preview(QStringLiteral("u"), QStringLiteral("VOICE"), false), QStringLiteral("Voice message")},
        {"image", preview(QStringLiteral("u"), QStringLiteral("IMAGE"), false), QStringLiteral("Photo")},
        {"a link shows its content", preview(QStringLiteral("https://x.example"), QStringLiteral("TEXT"), false),
         QStringLiteral("https://x.example")},
        {"80 characters whole", preview(eighty, QStringLiteral("TEXT"), false), eighty},
        {"81 characters cut", preview(eighty + QStringLiteral("y"), QStringLiteral("TEXT"), false),
         eighty + QStringLiteral("…")},
        {"an emoji at the cut is not split",
         preview(QString(79, QLatin1Char('x')) + QStringLiteral("😀😀"), QStringLiteral("TEXT"), false),
         QString(79, QLatin1Char('x')) + QStringLiteral("😀…")},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(replyQuoteText(tc.quote), tc.shown);
    }
}

TEST(ChatBubbleTest, QuoteLabelNamesTheQuotedSender) {
    ReplyPreview quote;
    quote.senderId = QStringLiteral("me");
    ChatMessage mine = textMessage(QStringLiteral("a"));
    ChatMessage theirs = textMessage(QStringLiteral("a"));
    theirs.senderId = QStringLiteral("them");
    EXPECT_EQ(quoteLabelFor(quote, mine, true, QStringLiteral("Kim")), QStringLiteral("You"));
    // The quoted sender is compared with the sender of the message around it. In the partner's
    // message a quote from somebody other than its sender is the user's own, so it reads "You"; a
    // quote from the same sender gets the partner's name.
    EXPECT_EQ(quoteLabelFor(quote, theirs, false, QStringLiteral("Kim")), QStringLiteral("You"));
    quote.senderId = QStringLiteral("them");
    EXPECT_EQ(quoteLabelFor(quote, theirs, false, QStringLiteral("Kim")), QStringLiteral("Kim"));
    // Without a name for the partner the label stays empty instead of showing an id.
    EXPECT_EQ(quoteLabelFor(quote, theirs, false, QString()), QString());
}

TEST(ChatBubbleTest, BodyByMessageAndStyle) {
    struct Case {
        const char *name;
        BubbleStyle style;
        QString content;
        QString type;
        bool deleted;
        BubbleBody body;
    };
    // The deleted case also has an image type and a lock as its content, so it shows that deletion
    // is decided first. The undecryptable markers have a meaning only in the private style;
    // safespace shows them like other text.
    const Case cases[] = {
        {"deleted wins", BubbleStyle::privateChat(), QStringLiteral("🔒"), QStringLiteral("IMAGE"), true,
         BubbleBody::deleted},
        {"private lock placeholder", BubbleStyle::privateChat(), ChatMarkers::kOwnUndecryptable, QStringLiteral("TEXT"),
         false, BubbleBody::encryptedSent},
        {"private undecryptable", BubbleStyle::privateChat(), ChatMarkers::kPartnerUndecryptable,
         QStringLiteral("TEXT"), false, BubbleBody::encryptedFailed},
        {"safespace shows the text", BubbleStyle::safespace(), ChatMarkers::kOwnUndecryptable, QStringLiteral("TEXT"),
         false, BubbleBody::text},
        {"an image whose content is a link", BubbleStyle::roulette(), QStringLiteral("https://x.example/a.png"),
         QStringLiteral("IMAGE"), false, BubbleBody::image},
        {"voice", BubbleStyle::roulette(), kUrl, QStringLiteral("VOICE"), false, BubbleBody::voice},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        ChatMessage m = textMessage(tc.content);
        m.messageType = tc.type;
        m.deletedForAll = tc.deleted;
        EXPECT_EQ(bubbleBodyFor(m, tc.style), tc.body);
    }
}

TEST(ChatBubbleTest, LayoutIsReusedUntilMessageOrWidthChanges) {
    ChatBubble bubble(BubbleStyle::safespace(), servicesWith(std::make_shared<FakeMedia>()));
    ChatBubbleInput input{.message = textMessage(QStringLiteral("hello there")), .mine = true, .accent = Qt::cyan};
    bubble.setInput(input);
    bubble.resize(600, bubble.heightForWidth(600));
    // The baseline is taken after the first layout, so what follows measures only additional ones.
    const int afterFirst = bubble.layoutCount();
    bubble.heightForWidth(600);
    // An equal input must not discard the layout; the bubble has to compare the content, since
    // setInput is called even when nothing changed.
    bubble.setInput(input); // the same message again
    bubble.repaint();
    EXPECT_EQ(bubble.layoutCount(), afterFirst);

    struct Change {
        const char *name;
        std::function<void(ChatBubbleInput &)> apply;
    };
    const Change changes[] = {
        {"read receipt", [](ChatBubbleInput &in) { in.message.isRead = true; }},
        {"edited text", [](ChatBubbleInput &in) { in.message.content = QStringLiteral("hello there, edited"); }},
        {"reaction",
         [](ChatBubbleInput &in) {
             in.message.reactions = {MessageReaction{QStringLiteral("🔥"), 2, true}};
         }},
        {"selection", [](ChatBubbleInput &in) { in.selected = true; }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        const int before = bubble.layoutCount();
        // The changes add up in one input, so each round differs from the one before by a single
        // change and may cost exactly one layout.
        change.apply(input);
        bubble.setInput(input);
        // Asks for the height at the old width, so the new layout is due to the message alone.
        bubble.heightForWidth(600);
        EXPECT_EQ(bubble.layoutCount(), before + 1);
    }
    const int before = bubble.layoutCount();
    bubble.heightForWidth(300);
    EXPECT_EQ(bubble.layoutCount(), before + 1);
    const BubbleLayout narrow = bubble.layoutFor(300);
    // The frame may take 76 % of the width, here 228 of 300, with half a pixel allowed for
    // rounding. Its right edge keeps 12 pixels from the side, at 288.
    EXPECT_LE(narrow.frame.width(), 300 * 0.76 + 0.5);
    EXPECT_NEAR(narrow.frame.right(), 300 - 12, 0.5); // own bubbles sit right
}

TEST(ChatBubbleTest, LayoutFollowsTheStyle) {
    // One word of 400 letters offers no place to break, so it has to be split within the word to
    // stay inside the frame's limit.
    ChatMessage m = textMessage(QString(400, QLatin1Char('w')));
    m.reactions = {MessageReaction{QStringLiteral("❤"), 1, false}};
    const ChatBubbleInput input{.message = m, .mine = false, .accent = Qt::cyan};
    const BubbleLayout roulette = layoutBubble(input, BubbleStyle::roulette(), 1000, {});
    const BubbleLayout safespace = layoutBubble(input, BubbleStyle::safespace(), 1000, {});
    // At a width of 1000 the share of 74 % would allow 740, so it is the fixed limit of 500 that
    // holds here. In the list of 400 further down the share is the smaller one, with 296.
    EXPECT_LE(roulette.frame.width(), 500);
    EXPECT_NEAR(roulette.frame.left(), 12, 0.5);
    // Reactions hang below the frame and the row keeps room for them.
    ASSERT_EQ(roulette.reactions.size(), 1);
    EXPECT_NEAR(roulette.reactions[0].rect.bottom(), roulette.frame.bottom() + 14, 0.5);
    EXPECT_NEAR(safespace.reactions[0].rect.bottom(), safespace.frame.bottom() + 16, 0.5);
    // The reactions end 16 pixels below the frame and the row 22 below it, which leaves 6 pixels
    // under them.
    EXPECT_NEAR(safespace.size.height(), safespace.frame.bottom() + 22, 1);
    const BubbleLayout narrowList = layoutBubble(input, BubbleStyle::roulette(), 400, {});
    EXPECT_LE(narrowList.frame.width(), 400 * 0.74 + 0.5);
}

TEST(ChatBubbleTest, RichBodiesComeFromTheHookWithTheTimeRowInside) {
    ChatBubbleServices services;
    QPointer<TimeRowWidget> givenRow;
    services.richBody = [&givenRow](const ChatBubbleInput &input, TimeRowWidget *timeRow) -> RichBubbleBody {
        // An empty result declines the message, and the bubble falls back to its ordinary body.
        if (!input.message.content.startsWith(QStringLiteral("gif:"))) return {};
        givenRow = timeRow;
        auto *body = new QWidget;
        body->setFixedSize(200, 120);
        // Becoming a child of the body ties the time row's life and position to it. The false
        // returned below says that the body wants no filled frame.
        timeRow->setParent(body);
        return {body, false};
    };
    ChatBubble bubble(BubbleStyle::roulette(), services);
    bubble.setInput({.message = textMessage(QStringLiteral("plain words")), .mine = false, .accent = Qt::cyan});
    bubble.resize(800, bubble.heightForWidth(800));
    EXPECT_EQ(bubble.layoutFor(800).body, BubbleBody::text);
    EXPECT_TRUE(givenRow.isNull()); // a plain text's row was not kept

    bubble.setInput(
        {.message = textMessage(QStringLiteral("gif:https://x.example/a.gif")), .mine = false, .accent = Qt::cyan});
    bubble.resize(800, bubble.heightForWidth(800));
    const BubbleLayout &layout = bubble.layoutFor(800);
    EXPECT_EQ(layout.body, BubbleBody::rich);
    EXPECT_FALSE(layout.filled); // a GIF alone has no frame
    EXPECT_EQ(layout.frame.size(), QSizeF(200, 120));
    ASSERT_FALSE(givenRow.isNull());
    // The row's parent is the body made by the hook, so this checks that the bubble put that
    // widget where its layout says.
    EXPECT_EQ(givenRow->parentWidget()->geometry(), layout.bodyRect.toRect());
}

TEST(ChatBubbleTest, RetryOnlyForFailedOwnMessagesWhereTheStyleOffersIt) {
    QStringList retried;
    ChatMessage failed = textMessage(QStringLiteral("oops"));
    failed.sendStatus = SendStatus::failed;
    for (const BubbleStyle &style : {BubbleStyle::privateChat(), BubbleStyle::roulette()}) {
        SCOPED_TRACE(style.name.toStdString());
        ChatBubble bubble(style, {}, ChatBubble::Actions{.onRetry = [&retried](const QString &id) { retried << id; }});
        bubble.setInput({.message = failed, .mine = true, .accent = Qt::cyan});
        bubble.resize(600, bubble.heightForWidth(600));
        const BubbleLayout &layout = bubble.layoutFor(600);
        // The click goes to the middle of the time row, whose place is taken from the layout at
        // the bubble's present width.
        QTest::mouseClick(&bubble, Qt::LeftButton, Qt::NoModifier,
                          QRectF(layout.timeAt, layout.time.size).center().toPoint());
    }
    // Both bubbles get the same failed message and the same click, yet one id is recorded, so only
    // one of the two styles offers a retry.
    EXPECT_EQ(retried, QStringList{QStringLiteral("42")});
}

TEST(TypingIndicatorTest, HidingClosesTheSpaceAndStopsTheDots) {
    cv::test::FakeTime time;
    TypingIndicator indicator(Qt::cyan, true);
    indicator.show();
    EXPECT_TRUE(indicator.isCycling());
    // 300 ms are enough for the opening to finish at full height.
    time.advance(300);
    EXPECT_EQ(indicator.height(), TypingIndicator::kBubble.height());
    indicator.setShown(false);
    EXPECT_FALSE(indicator.isCycling());
    // Read after hiding, so it is the value the dots stopped at and not one from a moment earlier.
    const double stoppedAt = indicator.cycleValue();
    // 110 ms into closing the height lies strictly between full and zero; after 150 more, 260 in
    // total, the space is gone.
    time.advance(110);
    EXPECT_GT(indicator.height(), 0);
    EXPECT_LT(indicator.height(), TypingIndicator::kBubble.height());
    time.advance(150);
    EXPECT_EQ(indicator.height(), 0);
    indicator.setShown(true);
    EXPECT_TRUE(indicator.isCycling());
    EXPECT_DOUBLE_EQ(indicator.cycleValue(), stoppedAt); // resumes where it stopped
}

TEST(TypingIndicatorTest, EachDotHopsOnceAThirdOfACycleApart) {
    EXPECT_DOUBLE_EQ(TypingIndicator::dotLift(0, 0.2), 1.0);
    // The second dot reaches its peak a third of a cycle after the first, at about 0.533. A third
    // has no exact binary form, hence the tolerance.
    EXPECT_NEAR(TypingIndicator::dotLift(1, 0.2 + 1.0 / 3), 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(TypingIndicator::dotLift(0, 0.5), 0.0); // rests for the remaining 60 %
}

// Every chat shows the time of a message in the local zone, whatever zone
// the stored timestamp carries (west of UTC the hour differs).
TEST(ChatBubbleTest, EveryChatShowsLocalTime) {
    // The old value is kept because the zone belongs to the whole process; it is put back before
    // the comparisons, so later tests run in their own zone.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/Los_Angeles");
    // The C library keeps the zone it has read, so it must be told to read TZ again after each
    // change.
    tzset();
    ChatMessage message;
    message.id = QStringLiteral("m");
    message.timestamp = *DateTime::parse(QStringLiteral("2026-01-10T20:30:00Z"));
    // In January this zone is eight hours behind UTC, so 20:30 becomes 12:30. The literal is
    // checked as well below, since the comparison with `local` alone would also hold if the change
    // of zone had no effect.
    const QString local = message.timestamp.toLocal().toQDateTime().toString(QStringLiteral("HH:mm"));
    QStringList shown;
    for (const BubbleStyle &style : {BubbleStyle::roulette(), BubbleStyle::safespace(), BubbleStyle::privateChat()})
        shown << layoutTimeRow(message, false, style, Qt::white).time.lines.value(0);
    // A null value means that TZ was not set. It is then removed again, because an empty TZ is not
    // the same as none.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    EXPECT_EQ(local, QStringLiteral("12:30"));
    EXPECT_EQ(shown, QStringList({local, local, local}));
}
