#pragma once
// What the data export gathers before it writes the archive: the readable
// conversations of this device and the downloaded images.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "util/date_time.h"

namespace cv::account_export {

// One message of a conversation as the export shows it.
struct ChatLine {
    QString id;
    DateTime timestamp;
    bool mine = false;
    // The history's message type ("TEXT", "IMAGE", "VOICE", ...).
    QString type;
    QString text;

    // The id without its first "safespace_" and then its first "roulette_":
    // the same message kept in the roulette and the Safespace history.
    QString normalizedId() const;
    // What the archive shows: "[Image]" and "[Voice message]" stand for media,
    // whose files stay encrypted on the server.
    QString displayText() const;
};

// The messages exchanged with one partner account, from every history that
// names it; each message once.
struct Conversation {
    QString partner;
    std::optional<QString> partnerUuid;
    QList<ChatLine> messages;
    QSet<QString> seenIds;

    // Adds the line unless a line with its normalised id is already there.
    void add(ChatLine line);
};

// A downloaded image: its address and its file name in the archive.
struct MediaKey {
    QString url;
    QString fileName;
    friend bool operator==(const MediaKey &, const MediaKey &) = default;
};

struct MediaFile {
    MediaKey key;
    QByteArray bytes;
};

// "<counter, at least three digits>_<last path segment>" with every character
// but ASCII letters, digits, '.', '_' and '-' replaced by '_'; "image" stands
// for a missing or empty segment.
QString mediaFileName(int counter, const QString &url);

} // namespace cv::account_export
