/*
 * Keeps a record of what each device sent, edited, deleted and removed, and combines it with the
 * server's messages into the list one installation must show. A send is recorded without a message
 * id, so it is matched to the server by device and position, while the other actions are looked up
 * by id. Disagreements become lines in `problems`, and the rows that can be built still are.
 */
#include "chaos_ledger.h"

#include <algorithm>

#include "core/live_frames.h"
#include "domain/models/message_reaction.h"

namespace cv::chaos {

// The position in this list is the only link to the server's message, so a send must be recorded
// once, in order, and only if it was handed over.
void Ledger::sent(const QString &deviceId, const QString &type, const QString &body) {
    _sends[deviceId].append({type, body});
    ++_sendCount;
}

Expected Ledger::expectedFor(const QList<ServerMessage> &server, const Reader &reader, QStringList *problems) const {
    Expected expected;
    expected.removedHere = _removed.value(reader.installation);
    for (const QString &sibling : reader.siblings)
        expected.optional.unite(_removed.value(sibling));
    // An id removed both here and on a sibling stays only in the stricter set.
    expected.optional.subtract(expected.removedHere);

    // A device's frames reach the server in the order it handed them over,
    // so its n-th message there is its n-th send.
    QHash<QString, int> nth;
    for (const ServerMessage &message : server) {
        // A new device starts at 0: senders A, B, A get indexes 0, 0, 1.
        const int index = nth[message.senderDevice]++;
        const QList<Send> sends = _sends.value(message.senderDevice);
        if (index >= sends.size()) {
            if (problems) *problems << QStringLiteral("the server holds a message %1 no one sent").arg(message.id);
            continue;
        }
        const Send &send = sends[index];
        if (send.type != message.type && problems)
            *problems << QStringLiteral("message %1 is %2 on the server, sent as %3")
                             .arg(message.id, message.type, send.type);
        const bool deleted = _deleted.contains(message.id);
        if (deleted != message.deleted && problems)
            *problems << QStringLiteral("message %1: deleted for everyone %2 on the server, %3 as done")
                             .arg(message.id)
                             .arg(message.deleted)
                             .arg(deleted);
        const bool edited = _lastEdit.contains(message.id);
        if (!deleted && edited != message.edited && problems)
            *problems << QStringLiteral("message %1: edited %2 on the server, %3 as done")
                             .arg(message.id)
                             .arg(message.edited)
                             .arg(edited);
        // Skipped only after the checks above, so a removed message still has its server record
        // verified.
        if (expected.removedHere.contains(message.id)) continue;
        // A tombstone may stay in the list or leave it; its text may not stay.
        if (deleted) expected.optional.insert(message.id);
        const bool mine = message.sender == reader.senderKey;
        Row row{.id = message.id,
                .mine = mine,
                .type = message.type,
                .content = deleted ? QString() : _lastEdit.value(message.id, send.body),
                .deleted = deleted,
                .edited = !deleted && edited,
                .reactions = deleted ? QString()
                                     : reactionsText(MessageReaction::listFromJson(
                                           backend::reactionsFor(message.form, reader.senderKey))),
                .timestampMs = message.timestampMs,
                .status = mine && reader.ownStatus ? QStringLiteral("sent") : QString()};
        // Prepending reverses arrival order, so the stable sort below leaves the later arrival
        // first among equal timestamps.
        expected.rows.prepend(row);
    }
    // Finds sends that never arrived, such as five handed over and four held.
    for (auto it = _sends.cbegin(); it != _sends.cend(); ++it)
        if (nth.value(it.key()) < it.value().size() && problems)
            *problems << QStringLiteral("device %1 handed over %2 messages, the server holds %3")
                             .arg(it.key().left(8))
                             .arg(it.value().size())
                             .arg(nth.value(it.key()));
    // The server keeps them in arrival order; a screen shows them newest first.
    std::stable_sort(expected.rows.begin(), expected.rows.end(),
                     [](const Row &a, const Row &b) { return a.timestampMs > b.timestampMs; });
    return expected;
}

} // namespace cv::chaos
