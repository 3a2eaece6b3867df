#pragma once
// The operations of crypto-harness. Byte strings are standard base64 with
// padding; states, bundles and headers are the stored and wire JSON forms.

#include "util/json.h"

namespace cv::harness {

// Runs one request {"op": ...}; throws with the failure's message.
Json run(const Json &request);

} // namespace cv::harness
