#pragma once
// What session repair needs of the encryption service: the hook it reports
// undecryptable messages through, and the session state of one peer device.

#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace cv {

class SessionRepairCrypto {
public:
    // Told (peer user uuid, peer device id) for every message that arrives
    // without a session and is not the start of a new one.
    using ResetHook = std::function<void(const QString &userUuid, const QString &deviceId)>;

    virtual ~SessionRepairCrypto() = default;
    // Replaces an earlier hook.
    virtual void setSessionResetHook(ResetHook hook) = 0;
    virtual QCoro::Task<bool> hasSession(QString userUuid, QString deviceId) = 0;
    // Deletes the stored session with that device and forgets its plaintexts.
    virtual QCoro::Task<void> resetSession(QString userUuid, QString deviceId) = 0;
};

} // namespace cv
