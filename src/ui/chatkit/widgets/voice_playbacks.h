#pragma once
// The voice players of one conversation, by the message's address. Playback
// belongs to the conversation, not to the bubble that shows it: a bubble that
// scrolls far out of view and is destroyed leaves its message playing, and
// the bubble built for it again shows the playback going on. A player that
// no bubble shows is let go once it stops; the decrypted copy a bubble
// leaves behind stays as long as the player that may be reading it.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "ui/chatkit/widgets/chat_media.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

class VoicePlaybacks {
public:
    using PlayerFactory = std::function<std::unique_ptr<ChatAudioPlayer>()>;

    explicit VoicePlaybacks(PlayerFactory newPlayer);
    ~VoicePlaybacks();
    VoicePlaybacks(const VoicePlaybacks &) = delete;
    VoicePlaybacks &operator=(const VoicePlaybacks &) = delete;

    // The player of the message at `url` for one more bubble, made at the
    // first call; null without a player factory.
    ChatAudioPlayer *attach(const QString &url);
    // A bubble of `url` is gone, leaving `decryptedFile` (empty for none).
    void detach(const QString &url, const QString &decryptedFile);
    // Players held now: shown by a bubble, or playing.
    int count() const { return int(_entries.size()); }

private:
    struct Entry {
        std::unique_ptr<ChatAudioPlayer> player;
        int bubbles = 0;
        QStringList files;
    };
    void _releaseIfIdle(const QString &url);
    static void _remove(const QStringList &files);

    PlayerFactory _newPlayer;
    std::map<QString, Entry> _entries;
    LifetimeGuard _lifetime;
};

} // namespace cv::ui
