#pragma once
// The destinations of the live connection's SEND frames, one file each,
// registered on the broker by BackendServer. A new destination family is one
// more file with a register function.

#include "core/stomp_broker.h"

namespace cv::backend {

void registerLiveChat(StompBroker &broker, BackendContext &context);      // /app/chat/{identity id}
void registerLiveSafespace(StompBroker &broker, BackendContext &context); // /app/safespace/{user uuid}
void registerSessionReset(StompBroker &broker, BackendContext &context);  // /app/crypto/session-reset

} // namespace cv::backend
