#pragma once
// Pieces the live routes share: reading a frame body, checking envelopes,
// and the stored message form with its per-reader view (reactions are kept
// by reactor and shown to each reader with "is_mine").

#include <QList>
#include <QString>

#include "core/backend_state.h"
#include "core/stomp_broker.h"

namespace cv::backend {

// The body as a JSON object; StompRejection otherwise.
Json parseFrameBody(const QByteArray &body);
// A text member, or the empty text when it is missing or of another type.
QString frameText(const Json &frame, const char *key);
// The "envelopes" of a frame: objects with a text "device_id" and
// "ciphertext" and a text or null "ratchet_header". None when malformed.
std::optional<Json> frameEnvelopes(const Json &frame);

MessageRecord *findMessage(QList<MessageRecord> &messages, const QString &id);
// Adds `reactor`'s reaction with `emoji`, or takes it back when it is there.
void toggleReaction(Json &storedForm, const QString &emoji, const QString &reactor);
// The reactions as `reader` sees them: [{"emoji", "count", "is_mine"}].
Json reactionsFor(const Json &storedForm, const QString &reader);
// The stored form as `reader` (an identity id, or an account uuid in the
// Safespace) receives it.
Json messageFor(const Json &storedForm, const QString &reader);
// A stored Safespace message (sender and recipient are account uuids) as
// the account `reader` receives it, with its own "is_mine" and "partner_uuid".
Json safespaceMessageFor(const MessageRecord &message, const QString &reader);
// Turns a stored message into its deleted-for-everyone form.
void markDeleted(Json &storedForm);

} // namespace cv::backend
