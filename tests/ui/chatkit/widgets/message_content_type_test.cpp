/*
 * Checks the pure functions that sort a message by the links in it and rework those links, with
 * strings in and values out. No widgets, shared state or call order are involved. The kind of a
 * message depends on whether a link stands alone, on its parsed host and, for GIFs, on its path.
 * The other tests cover link extraction, the choice of the link to preview, Giphy addresses and
 * the look of a platform.
 */
#include <gtest/gtest.h>

#include "ui/chatkit/widgets/message_content_type.h"

namespace cv::ui::chat {
namespace {

TEST(MessageContentTypeTest, ClassifiesByTheLinksAndTheirHosts) {
    struct Case {
        const char *text;
        MessageContentType type;
    };
    // A GIF link counts as a GIF only when it is the whole message; with a word in front the
    // message is text. Scheme, host and file ending match in any letter case. One company's hosts
    // can differ: media1.tenor.com gives a GIF, while a tenor.com/view page gives a preview.
    const Case cases[] = {
        {"hello there", MessageContentType::text},
        {"  https://www.youtube.com/watch?v=abc123 \n", MessageContentType::preview},
        {"HTTPS://YOUTU.BE/abc123", MessageContentType::preview},
        {"https://m.youtube.com/shorts/xyz", MessageContentType::preview},
        {"https://open.spotify.com/track/1", MessageContentType::preview},
        {"https://x.com/someone/status/1", MessageContentType::preview},
        {"https://example.com/page", MessageContentType::text},
        {"see https://example.com and https://www.reddit.com/r/a", MessageContentType::textWithPreview},
        {"look https://example.com/cat.gif", MessageContentType::text},
        {"https://example.com/CAT.GIF", MessageContentType::gif},
        {"https://media.tenor.com/abc/tenor.gif?x=1", MessageContentType::gif},
        {"https://media1.tenor.com/m/abc", MessageContentType::gif},
        {"https://tenor.com/view/dance-123", MessageContentType::preview},
        {"https://giphy.com/gifs/happy-dance-abc123", MessageContentType::gif},
        {"https://giphy.com/stickers/happy-abc123", MessageContentType::text},
        // The host decides, not a marker anywhere in the address.
        {"https://evil.example/?next=youtube.com", MessageContentType::text},
        {"https://youtube.com.evil.example/watch?v=abc", MessageContentType::text},
        {"https://notyoutube.com/watch?v=abc", MessageContentType::text},
        {"https://evil.example/x.com/status/1", MessageContentType::text},
        {"https://evil.example/media.tenor.com/a", MessageContentType::text},
        {"https://evil.example/giphy.com/gifs/a-b", MessageContentType::text},
        {"ftp://youtube.com/watch?v=abc", MessageContentType::text},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.text);
        EXPECT_EQ(getMessageContentType(QString::fromUtf8(each.text)), each.type);
    }
}

TEST(MessageContentTypeTest, LinksKeepTrailingPunctuationAndStopAtForbiddenCharacters) {
    // The full stop and the closing bracket stay part of their links, while the > ends the third
    // one.
    EXPECT_EQ(extractUrls(QStringLiteral("go to https://a.example/x. now (https://b.example/y) <https://c.example/z>")),
              (QStringList{"https://a.example/x.", "https://b.example/y)", "https://c.example/z"}));
}

TEST(MessageContentTypeTest, TheEmbeddedCardShowsTheFirstPlatformLink) {
    // The first address is a GIF and the second has no known platform, so both are passed over
    // although they come earlier.
    EXPECT_EQ(firstPreviewableUrl({QStringLiteral("https://example.com/a.gif"), QStringLiteral("https://example.com"),
                                   QStringLiteral("https://soundcloud.com/artist/song")}),
              QStringLiteral("https://soundcloud.com/artist/song"));
}

TEST(MessageContentTypeTest, GiphyShareLinksBecomeTheirMediaAddress) {
    // The id is what follows the last dash: cat-jump-xyZ12 gives xyZ12. Without a dash the whole
    // segment is the id.
    EXPECT_EQ(resolveGifUrl(QStringLiteral("https://giphy.com/gifs/cat-jump-xyZ12")),
              QStringLiteral("https://media.giphy.com/media/xyZ12/giphy.gif"));
    EXPECT_EQ(resolveGifUrl(QStringLiteral("https://giphy.com/gifs/xyZ12")),
              QStringLiteral("https://media.giphy.com/media/xyZ12/giphy.gif"));
    // Nothing follows the dash, so the id is empty and there is no result. In the next case the id
    // would be a.b, and the dot rules it out.
    EXPECT_FALSE(resolveGifUrl(QStringLiteral("https://giphy.com/gifs/cat-")));
    EXPECT_FALSE(resolveGifUrl(QStringLiteral("https://giphy.com/gifs/cat-a.b")));
}

TEST(MessageContentTypeTest, PlatformsCarryTheirLook) {
    EXPECT_EQ(detectPlatform(QStringLiteral("https://www.twitch.tv/a")), LinkPlatform::twitch);
    EXPECT_EQ(platformLook(LinkPlatform::twitter).label, QStringLiteral("X (Twitter)"));
    // QColor ignores the alpha byte of such a number and makes the colour opaque, here red 255,
    // green 85, blue 0.
    EXPECT_EQ(platformLook(LinkPlatform::soundcloud).accent, QColor(0xFFFF5500));
}

} // namespace
} // namespace cv::ui::chat
