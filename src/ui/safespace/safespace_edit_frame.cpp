/*
 * Reads an edit frame in two steps, the edit time and then the envelope addressed to this device,
 * and lets the encryption service decrypt that envelope as a message of the old one's type and
 * side.
 */
#include "ui/safespace/safespace_edit_frame.h"

#include "data/services/crypto/encryption_service.h"

namespace cv::chat {

QCoro::Task<std::optional<SafespaceEdit>> readSafespaceEdit(Json frame, SafeSpaceMessage old,
                                                            std::optional<QString> deviceId,
                                                            std::optional<QString> sender,
                                                            std::shared_ptr<EncryptionService> encryption) {
    // Starts as the old text edited now; the steps below overwrite only what the frame really
    // supplies.
    SafespaceEdit edit{old.content, DateTime::now()};
    if (const auto text = json::optionalString(frame, "edited_at"))
        if (const auto parsed = DateTime::parse(*text)) edit.editedAt = *parsed;
    std::optional<Json> envelope;
    if (const auto envelopes = json::array(frame, "envelopes"))
        for (const Json &candidate : *envelopes)
            if (candidate.is_object() && json::optionalString(candidate, "device_id") == deviceId) {
                envelope = candidate;
                break;
            }
    if (!envelope) co_return edit;
    const crypto::IncomingResult result = co_await encryption->envelopes().decryptIncoming(
        json::string(*envelope, "ciphertext"), true, old.isMine, old.messageType,
        json::optionalString(*envelope, "ratchet_header"), sender, json::optionalString(frame, "sender_device_id"));
    // An empty result and an unchanged text differ: the first drops the whole edit, the second
    // still carries a new edit time.
    if (!result.decrypted) co_return std::nullopt;
    edit.content = result.content;
    co_return edit;
}

} // namespace cv::chat
