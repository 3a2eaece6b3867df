#pragma once
// How a chat message text is shown: plain text (links underlined), one GIF,
// one link preview card, or text under a card. The bubbles classify every
// text at every layout, so all of this is pure and cheap.

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

#include "ui/chatkit/widgets/link_preview_settings.h"

namespace cv::ui::chat {

enum class MessageContentType { text, gif, preview, textWithPreview };

enum class LinkPlatform { youtube, spotify, tiktok, instagram, twitter, reddit, twitch, soundcloud, tenor };

struct LinkPlatformLook {
    QString label;
    // A Material Icons glyph.
    QString icon;
    QColor accent;
};

LinkPlatformLook platformLook(LinkPlatform platform);

// Every http(s) link of the text, in order, as written (a full stop, comma or
// closing parenthesis directly after a link belongs to it).
QStringList extractUrls(const QString &text);

// True when `host` is `domain` or one of its subdomains (any case).
bool hostMatches(const QString &host, const QString &domain);

// The platform of a link by its host; nothing for other hosts and for
// anything but http(s).
std::optional<LinkPlatform> detectPlatform(const QString &url,
                                           const LinkPreviewSettings &settings = LinkPreviewSettings::current());

bool isDirectGifUrl(const QString &url, const LinkPreviewSettings &settings = LinkPreviewSettings::current());
// A GIPHY share page ("/gifs/words-<id>") as its direct media address.
std::optional<QString> giphyShareToDirectUrl(const QString &url,
                                             const LinkPreviewSettings &settings = LinkPreviewSettings::current());
std::optional<QString> resolveGifUrl(const QString &url,
                                     const LinkPreviewSettings &settings = LinkPreviewSettings::current());

// The first link that is no GIF and belongs to a platform.
std::optional<QString> firstPreviewableUrl(const QStringList &urls,
                                           const LinkPreviewSettings &settings = LinkPreviewSettings::current());

MessageContentType getMessageContentType(const QString &text,
                                         const LinkPreviewSettings &settings = LinkPreviewSettings::current());

} // namespace cv::ui::chat
