#pragma once
// The backend's key endpoints that the protocol core uploads to. Answers are
// not examined (a rejected upload goes unnoticed); network failures and time
// limits are raised.

#include <optional>

#include <qcoro/qcorotask.h>

#include "util/json.h"

namespace cv::crypto {

class KeyServer {
public:
    virtual ~KeyServer() = default;
    // PUT "/keys/signed-prekey".
    virtual QCoro::Task<void> putSignedPreKey(Json body) = 0;
    // GET "/keys/prekeys/count": the count on status 200 with an integer
    // "count", otherwise nothing.
    virtual QCoro::Task<std::optional<qint64>> preKeyCount() = 0;
    // POST "/keys/prekeys".
    virtual QCoro::Task<void> postPreKeys(Json body) = 0;
};

} // namespace cv::crypto
