/*
 * Converts the per-conversation state to and from the one-object list kept in the message store.
 * Reading falls back to a default state when the list has no usable object.
 */
#include "ui/safespace/safespace_local_state.h"

#include <QStringList>

#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv::chat {

QString SafespaceLocalState::keyFor(const QString &partnerUuid) {
    return QStringLiteral("safespace_state_") + partnerUuid;
}

std::vector<Json> SafespaceLocalState::toStoreList() const {
    Json object = Json::object();
    object["received_up_to"] = receivedUpTo ? Json(toStd(receivedUpTo->toUtc().toIso8601())) : Json(nullptr);
    Json ids = Json::array();
    // A QSet has no stable order, so sorting makes equal sets produce the same stored list.
    QStringList sorted(removedIds.cbegin(), removedIds.cend());
    sorted.sort();
    for (const QString &id : std::as_const(sorted))
        ids.push_back(toStd(id));
    object["removed_ids"] = std::move(ids);
    return {std::move(object)};
}

SafespaceLocalState SafespaceLocalState::fromStoreList(const std::optional<std::vector<Json>> &list) {
    SafespaceLocalState state;
    if (!list || list->empty() || !list->front().is_object()) return state;
    const Json &object = list->front();
    try {
        if (object.contains("received_up_to")) {
            // The key's presence alone sets the flag: a stored null means a mark exists but no
            // instant was reached, while a missing key leaves it false.
            state.hasMark = true;
            if (const auto text = json::optionalString(object, "received_up_to")) {
                state.receivedUpTo = DateTime::parse(*text);
                // A mark that does not read fetches everything again rather than too little.
                if (!state.receivedUpTo) state.hasMark = false;
            }
        }
        for (const QString &id : json::stringList(object, "removed_ids"))
            state.removedIds.insert(id);
    } catch (...) {
        Logger::error(QStringLiteral("SafespaceLocalState: unreadable state ignored"), currentExceptionText());
        // A fresh state is returned so that a mark read before the exception is not kept without
        // its removed ids.
        return SafespaceLocalState{};
    }
    return state;
}

} // namespace cv::chat
