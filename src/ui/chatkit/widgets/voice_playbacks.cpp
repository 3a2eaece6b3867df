/*
 * Keeps one player per message URL and counts the bubbles attached to it. A bubble calls attach
 * once and detach once; detach and a player that stops both lead to _releaseIfIdle, which drops
 * the entry when no bubble is left and nothing plays. Decrypted files gather in the entry and are
 * deleted after its player.
 */
#include "ui/chatkit/widgets/voice_playbacks.h"

#include <QFile>

namespace cv::ui {

VoicePlaybacks::VoicePlaybacks(PlayerFactory newPlayer) : _newPlayer(std::move(newPlayer)) {}

VoicePlaybacks::~VoicePlaybacks() {
    // Expired first, so that a state change sent while a player is torn down no longer reaches
    // _entries.
    _lifetime.expire();
    for (auto &[url, entry] : _entries) {
        entry.player.reset();
        _remove(entry.files);
    }
}

ChatAudioPlayer *VoicePlaybacks::attach(const QString &url) {
    auto found = _entries.find(url);
    if (found == _entries.end()) {
        std::unique_ptr<ChatAudioPlayer> player = _newPlayer ? _newPlayer() : nullptr;
        // No entry is made here, so a later detach deletes its file at once.
        if (!player) return nullptr;
        ChatAudioPlayer *raw = player.get();
        // Stopped with no bubble left: let go on the next turn, not inside the player's own signal.
        QObject::connect(raw, &ChatAudioPlayer::stateChanged, raw, _lifetime.guard([this, raw, url] {
            if (raw->isPlaying()) return;
            QMetaObject::invokeMethod(raw, _lifetime.guard([this, url] { _releaseIfIdle(url); }), Qt::QueuedConnection);
        }));
        found = _entries.emplace(url, Entry{std::move(player), 0, {}}).first;
    }
    ++found->second.bubbles;
    return found->second.player.get();
}

void VoicePlaybacks::detach(const QString &url, const QString &decryptedFile) {
    const auto found = _entries.find(url);
    if (found == _entries.end()) {
        if (!decryptedFile.isEmpty()) QFile::remove(decryptedFile);
        return;
    }
    found->second.bubbles = std::max(0, found->second.bubbles - 1);
    if (!decryptedFile.isEmpty()) found->second.files << decryptedFile;
    _releaseIfIdle(url);
}

void VoicePlaybacks::_releaseIfIdle(const QString &url) {
    const auto found = _entries.find(url);
    // The queued call may come after a detach already released the entry, or after a new bubble
    // attached.
    if (found == _entries.end()) return;
    Entry &entry = found->second;
    if (entry.bubbles > 0 || (entry.player && entry.player->isPlaying())) return;
    // Copied because erase destroys the entry, and the player must go before its files.
    const QStringList files = entry.files;
    _entries.erase(found);
    _remove(files);
}

void VoicePlaybacks::_remove(const QStringList &files) {
    for (const QString &file : files)
        QFile::remove(file);
}

} // namespace cv::ui
