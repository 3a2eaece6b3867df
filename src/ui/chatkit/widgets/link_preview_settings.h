#pragma once
// Where link previews come from: the domains that mark each platform, the
// GIF hosts, and the outside services asked for preview data. All of them are
// settings so that tests point the services at a local server; the defaults
// are the public services.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace cv::ui::chat {

struct LinkPreviewSettings {
    // Domain markers, matched against a URL's host (the domain or a subdomain of it).
    QStringList youtubeDomains{QStringLiteral("youtube.com"), QStringLiteral("youtu.be")};
    QString youtubeShortDomain = QStringLiteral("youtu.be");
    QStringList spotifyDomains{QStringLiteral("open.spotify.com"), QStringLiteral("spotify.com")};
    QStringList tiktokDomains{QStringLiteral("tiktok.com")};
    QStringList instagramDomains{QStringLiteral("instagram.com")};
    QStringList twitterDomains{QStringLiteral("twitter.com"), QStringLiteral("x.com")};
    QStringList redditDomains{QStringLiteral("reddit.com"), QStringLiteral("redd.it")};
    QStringList twitchDomains{QStringLiteral("twitch.tv")};
    QStringList soundcloudDomains{QStringLiteral("soundcloud.com")};
    QStringList tenorDomains{QStringLiteral("tenor.com")};

    QString giphyDomain = QStringLiteral("giphy.com");
    QString giphyMediaHost = QStringLiteral("media.giphy.com");
    QStringList tenorMediaHosts{QStringLiteral("media.tenor.com"), QStringLiteral("media1.tenor.com"),
                                QStringLiteral("media2.tenor.com"), QStringLiteral("media3.tenor.com")};

    // Outside services, as origins (scheme, host and port).
    QUrl youtubeOembed{QStringLiteral("https://www.youtube.com")};
    QUrl youtubeThumbnails{QStringLiteral("https://img.youtube.com")};
    QUrl spotifyOembed{QStringLiteral("https://open.spotify.com")};
    QUrl noembed{QStringLiteral("https://noembed.com")};
    QUrl tiktokOembed{QStringLiteral("https://www.tiktok.com")};
    QUrl soundcloudOembed{QStringLiteral("https://soundcloud.com")};
    QUrl microlink{QStringLiteral("https://api.microlink.io")};

    // The settings in force for the process.
    static const LinkPreviewSettings &current();
    static void setCurrent(LinkPreviewSettings settings);
};

} // namespace cv::ui::chat
