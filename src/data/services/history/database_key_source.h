#pragma once
// Where the history services get the account's 32-byte database key. The
// encryption service answers it (creating the account's keys when they do not
// exist yet); tests hand in a fixed key. The key follows the active account.

#include <QByteArray>

#include <qcoro/qcorotask.h>

namespace cv {

class DatabaseKeySource {
public:
    virtual ~DatabaseKeySource() = default;
    // Raises when the keys cannot be had (key set-up failed).
    virtual QCoro::Task<QByteArray> databaseKey() = 0;
};

} // namespace cv
