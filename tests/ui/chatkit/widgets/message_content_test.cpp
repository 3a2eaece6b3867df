#include <gtest/gtest.h>

#include <QTest>

#include "data/services/media/image_source.h"
#include "data/services/media/media_fetcher.h"
#include "ui/chatkit/widgets/link_confirm_dialog.h"
#include "ui/chatkit/widgets/message_content.h"
#include "util/deferred.h"

namespace cv::ui::chat {
namespace {

// The deferred value lives in the coroutine's own frame and nothing there resolves it, so the
// await stays suspended and a card built on this source remains in its fetching state.
QCoro::Task<LinkPreview> neverArrives() {
    const Deferred<LinkPreview> never;
    co_return co_await never;
}

// Every card waits; no request leaves the test.
class MessageContentTest : public ::testing::Test {
protected:
    MessageContentTest() {
        setSharedPreviewSource([](const QString &, LinkPlatform) { return neverArrives(); });
    }
    // Passing an empty source drops the lambda again, so tests that run later in the same process
    // do not inherit it.
    ~MessageContentTest() override { setSharedPreviewSource({}); }
};

TEST_F(MessageContentTest, ShowsTextGifOrCardByTheMessage) {
    const QColor accent(Qt::magenta);
    MessageContent plain(QStringLiteral("see https://example.com/a"), accent);
    EXPECT_NE(plain.linkText(), nullptr);
    // The spaces around the link do not turn the message into text, and the card's address comes
    // out without them.
    MessageContent card(QStringLiteral("  https://www.youtube.com/watch?v=abc  "), accent);
    ASSERT_NE(card.card(), nullptr);
    EXPECT_EQ(card.card()->url(), QStringLiteral("https://www.youtube.com/watch?v=abc"));
    EXPECT_TRUE(card.card()->isFetching());
    MessageContent gif(QStringLiteral("https://giphy.com/gifs/fun-abc1"), accent);
    EXPECT_NE(gif.gif(), nullptr);
    // The same object changes kind in place: after the new text the GIF widget is gone and the
    // accessor returns null, so a pointer taken earlier must not be kept.
    gif.setText(QStringLiteral("just words"));
    EXPECT_EQ(gif.gif(), nullptr);
    EXPECT_NE(gif.linkText(), nullptr);
}

TEST_F(MessageContentTest, TheEmbeddedCardShowsTheFirstPlatformLink) {
    std::unique_ptr<QWidget> body(textWithPreviewBubbleContent(
        QStringLiteral("https://example.com then https://soundcloud.com/a/b"), Qt::cyan, nullptr));
    // The card has no meta-object of its own: find it by its C++ type.
    QList<LinkPreviewCard *> cards;
    for (QWidget *child : body->findChildren<QWidget *>())
        if (auto *card = dynamic_cast<LinkPreviewCard *>(child)) cards << card;
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->url(), QStringLiteral("https://soundcloud.com/a/b"));
    EXPECT_GE(body->minimumWidth(), 240);
}

TEST_F(MessageContentTest, ATapOnALinkReportsItsAddress) {
    LinkText text(QStringLiteral("https://example.com/x"), Qt::cyan);
    // The height is asked for at the width used, so that half of it, at 10 pixels from the left,
    // falls on the link.
    text.resize(300, text.heightForWidth(300));
    QString tapped;
    text.setLinkHandler([&tapped](const QString &url) { tapped = url; });
    QTest::mouseClick(&text, Qt::LeftButton, {}, QPoint(10, text.height() / 2));
    EXPECT_EQ(tapped, QStringLiteral("https://example.com/x"));
}

TEST(LinkConfirmDialogTest, LongAddressesAreCutAt64) {
    const QString exact = QString(64, QLatin1Char('a'));
    EXPECT_EQ(shownUrl(exact), exact);
    // At 65 characters the last one gives way to the ellipsis; the 64 before it are unchanged.
    EXPECT_EQ(shownUrl(exact + QLatin1Char('b')), exact + QChar(0x2026));
}

TEST(LinkConfirmDialogTest, TheHostIsShownWholeAndADisguisedOneIsMarked) {
    struct Case {
        const char *url;
        const char *shown;
        bool warned;
    };
    // Text before an @ is user info, so the second address really leads to evil.example; that part
    // is left out and a warning is due. The fourth address has 73 characters up to the end of its
    // host, so the cut moves behind the host instead of falling at 64. The fifth has a short host
    // and is cut at 64 as usual.
    const Case cases[] = {
        {"https://example.com/pay", "https://example.com/pay", false},
        {"https://accounts.mybank.example.com-secure-login-session-verification-step@evil.example/pay",
         "https://evil.example/pay", true},
        {"http://user:pw@10.0.0.1:8080/a?b=c", "http://10.0.0.1:8080/a?b=c", true},
        {"https://a-very-long-subdomain-name-that-goes-on.and-on-and-on.example.org/some/long/path/here",
         "https://a-very-long-subdomain-name-that-goes-on.and-on-and-on.example.org\u2026", false},
        {"https://example.com/a/very/long/path/that/goes/on/and/on/and/on/and/on/for/ever",
         "https://example.com/a/very/long/path/that/goes/on/and/on/and/on/\u2026", false},
        {"https://b\u00FCcher.example/", "https://xn--bcher-kva.example/", false},
    };
    for (const Case &each : cases) {
        const QString url = QString::fromUtf8(each.url);
        SCOPED_TRACE(each.url);
        EXPECT_EQ(shownUrl(url), QString::fromUtf8(each.shown));
        EXPECT_EQ(hiddenHostWarning(url).has_value(), each.warned);
        std::unique_ptr<QWidget> dialog(buildLinkConfirmDialog(url, Qt::cyan, [](bool) {}));
        EXPECT_EQ(dialog->findChild<QWidget *>(QStringLiteral("warning")) != nullptr, each.warned);
        // The optional is read only when a warning is expected, since it is empty otherwise. The
        // warning must name the host as QUrl parses it.
        if (each.warned) EXPECT_TRUE(hiddenHostWarning(url)->contains(QUrl(url).host()));
    }
}

// What a partner's picture address loads through: the image source's partner
// path (no credentials, public hosts only, every redirect checked).
class RecordingImages : public media::ImageSource {
public:
    // With nothing cached, a widget has to ask one of the load methods, which is what gets
    // recorded.
    std::optional<QImage> cached(const QUrl &) const override { return std::nullopt; }
    QCoro::Task<QImage> load(QUrl url) override {
        calls << QStringLiteral("load ") + url.toString();
        throw media::MediaFetchError("not here");
    }
    // Without co_await or co_return this is an ordinary function, not a coroutine: it records the
    // call and throws at once, before a task exists.
    QCoro::Task<QImage> loadPartnerImage(QUrl url) override {
        calls << QStringLiteral("partner ") + url.toString();
        throw media::MediaFetchError("not here");
    }
    void precache(const QUrl &) override {}
    QStringList calls;
};

TEST_F(MessageContentTest, PartnerPicturesLoadThroughThePartnerPath) {
    auto images = std::make_shared<RecordingImages>();
    media::setImageSource(images);
    const QString picture = QStringLiteral("https://img.example/p.jpg");
    setSharedPreviewSource([picture](const QString &, LinkPlatform) -> QCoro::Task<LinkPreview> {
        // The picture is passed as a parameter because a coroutine copies its parameters into its
        // frame. Captures would stay in the closure, which is a temporary here.
        return [](QString image) -> QCoro::Task<LinkPreview> {
            co_return LinkPreview{image, QStringLiteral("t"), std::nullopt};
        }(picture);
    });
    {
        MessageContent gif(QStringLiteral("https://media.giphy.com/media/abc/giphy.gif"), Qt::cyan);
        MessageContent card(QStringLiteral("https://soundcloud.com/a/b"), Qt::cyan);
        ASSERT_TRUE(QTest::qWaitFor([&images] { return images->calls.size() == 2; }));
    }
    media::setImageSource(nullptr);
    // The two widgets may ask in either order, so the list is sorted before it is compared.
    images->calls.sort();
    EXPECT_EQ(images->calls, (QStringList{QStringLiteral("partner https://img.example/p.jpg"),
                                          QStringLiteral("partner https://media.giphy.com/media/abc/giphy.gif")}));
}

} // namespace
} // namespace cv::ui::chat
