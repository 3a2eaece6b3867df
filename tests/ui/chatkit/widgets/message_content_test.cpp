#include <gtest/gtest.h>

#include <QTest>

#include "data/services/media/image_source.h"
#include "data/services/media/media_fetcher.h"
#include "ui/chatkit/widgets/link_confirm_dialog.h"
#include "ui/chatkit/widgets/message_content.h"
#include "util/deferred.h"

namespace cv::ui::chat {
namespace {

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
    ~MessageContentTest() override { setSharedPreviewSource({}); }
};

TEST_F(MessageContentTest, ShowsTextGifOrCardByTheMessage) {
    const QColor accent(Qt::magenta);
    MessageContent plain(QStringLiteral("see https://example.com/a"), accent);
    EXPECT_NE(plain.linkText(), nullptr);
    MessageContent card(QStringLiteral("  https://www.youtube.com/watch?v=abc  "), accent);
    ASSERT_NE(card.card(), nullptr);
    EXPECT_EQ(card.card()->url(), QStringLiteral("https://www.youtube.com/watch?v=abc"));
    EXPECT_TRUE(card.card()->isFetching());
    MessageContent gif(QStringLiteral("https://giphy.com/gifs/fun-abc1"), accent);
    EXPECT_NE(gif.gif(), nullptr);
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
    text.resize(300, text.heightForWidth(300));
    QString tapped;
    text.setLinkHandler([&tapped](const QString &url) { tapped = url; });
    QTest::mouseClick(&text, Qt::LeftButton, {}, QPoint(10, text.height() / 2));
    EXPECT_EQ(tapped, QStringLiteral("https://example.com/x"));
}

TEST(LinkConfirmDialogTest, LongAddressesAreCutAt64) {
    const QString exact = QString(64, QLatin1Char('a'));
    EXPECT_EQ(shownUrl(exact), exact);
    EXPECT_EQ(shownUrl(exact + QLatin1Char('b')), exact + QChar(0x2026));
}

} // namespace
} // namespace cv::ui::chat
