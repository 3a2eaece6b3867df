#include "domain/models/message_envelope.h"

#include "domain/models/record_json.h"

namespace cv {

Json MessageEnvelope::toJson() const {
    Json out = Json::object();
    out["device_id"] = records::textJson(deviceId);
    out["ciphertext"] = records::textJson(ciphertext);
    out["ratchet_header"] = records::textJson(ratchetHeader);
    return out;
}

namespace {
// The envelope's addressee, or none when it names no device; a device id of
// another JSON type addresses no device of ours.
bool addressedTo(const Json &envelope, const std::optional<QString> &ownDeviceId) {
    const auto it = envelope.find("device_id");
    if (it == envelope.end() || it->is_null()) return !ownDeviceId.has_value();
    if (!it->is_string() || !ownDeviceId) return false;
    return QString::fromStdString(it->get<std::string>()) == *ownDeviceId;
}
} // namespace

std::optional<OwnEnvelope> pickOwnEnvelope(const Json &message, const std::optional<QString> &ownDeviceId) {
    const auto envelopes = json::array(message, "envelopes");
    if (!envelopes) return std::nullopt;
    for (const Json &item : *envelopes) {
        if (!item.is_object() || !addressedTo(item, ownDeviceId)) continue;
        return OwnEnvelope{json::string(item, "ciphertext"), json::optionalString(item, "ratchet_header")};
    }
    return std::nullopt;
}

} // namespace cv
