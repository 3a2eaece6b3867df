#pragma once
// One ciphertext for one recipient device, as chat frames carry it in their
// "envelopes" list, and the picking of this device's envelope on receipt.

#include <QString>
#include <optional>

#include "util/json.h"

namespace cv {

struct MessageEnvelope {
    QString deviceId;
    QString ciphertext;
    QString ratchetHeader;

    // {"device_id", "ciphertext", "ratchet_header"} in that order.
    Json toJson() const;

    friend bool operator==(const MessageEnvelope &, const MessageEnvelope &) = default;
};

// What a received message keeps of the envelope addressed to this device.
struct OwnEnvelope {
    QString ciphertext;
    std::optional<QString> ratchetHeader;
};

// Walks the message's "envelopes" list in order and takes the first object
// whose "device_id" equals `ownDeviceId`; while no device id is known only an
// envelope without "device_id" matches. "envelopes" must be a list when set.
std::optional<OwnEnvelope> pickOwnEnvelope(const Json &message, const std::optional<QString> &ownDeviceId);

} // namespace cv
