#pragma once
// Shared pieces of the history tests: a database key source the test steers,
// and a view of the log lines written since a point.

#include <QByteArray>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "data/services/core/logger.h"
#include "data/services/history/database_key_source.h"
#include "util/deferred.h"

namespace cv::test {

inline QByteArray keyOf(char fill) { return QByteArray(32, fill); }

class FakeKeySource : public DatabaseKeySource {
public:
    QByteArray key = keyOf('k');
    bool failing = false;
    int calls = 0;
    // When set, the next call waits for it (and clears it).
    std::optional<Deferred<void>> gate;

    QCoro::Task<QByteArray> databaseKey() override {
        ++calls;
        if (gate) {
            Deferred<void> wait = *gate;
            gate.reset();
            co_await wait;
        }
        if (failing) throw std::runtime_error("No database key");
        co_return QByteArray(key);
    }
};

// Log lines written after its creation (the log's buffer is emptied).
class LogWatch {
public:
    LogWatch() { Logger::resetForTests(); }
    QStringList lines() const { return Logger::buffer(); }
    bool hasError() const { return !lines().filter(QStringLiteral(" ERROR] ")).isEmpty(); }
    bool contains(const QString &text) const { return !lines().filter(text).isEmpty(); }
};

} // namespace cv::test
