#pragma once
// What this device keeps of one Safespace conversation besides its messages,
// stored beside them in the message store (so it belongs to the account whose
// folder holds it): how far the server's messages have reached this device,
// and the ids taken out here (deleted on this device or on another of the
// account's devices) that no later load may bring back.
//
// Stored form: a list of one object,
//   [{"received_up_to": "<ISO-8601>" | null, "removed_ids": ["<id>", ...]}]
// "received_up_to" missing: a conversation stored before the mark was kept.

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "util/date_time.h"
#include "util/json.h"

namespace cv::chat {

struct SafespaceLocalState {
    // False until a mark was written for the conversation.
    bool hasMark = false;
    // Every message the server held up to this instant reached this device;
    // none: nothing has reached it yet.
    std::optional<DateTime> receivedUpTo;
    QSet<QString> removedIds;

    // The store key beside "safespace_<partner user uuid>".
    static QString keyFor(const QString &partnerUuid);
    std::vector<Json> toStoreList() const;
    // Lenient: what cannot be read counts as not kept.
    static SafespaceLocalState fromStoreList(const std::optional<std::vector<Json>> &list);
};

} // namespace cv::chat
