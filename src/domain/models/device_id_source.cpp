/*
 * Keeps one reader function for the whole process behind a mutex and calls it anew for each
 * request of the id.
 */
#include "domain/models/device_id_source.h"

#include <QMutex>

namespace cv {

namespace {
QMutex &readerMutex() {
    static QMutex mutex;
    return mutex;
}
DeviceIdSource::Reader &installedReader() {
    static DeviceIdSource::Reader reader;
    return reader;
}
} // namespace

void DeviceIdSource::install(Reader reader) {
    QMutexLocker lock(&readerMutex());
    installedReader() = std::move(reader);
}

std::optional<QString> DeviceIdSource::current() {
    Reader reader;
    {
        // Only the copy is made under the lock; the reader runs unlocked, so it may itself call
        // install without a deadlock.
        QMutexLocker lock(&readerMutex());
        reader = installedReader();
    }
    return reader ? reader() : std::nullopt;
}

} // namespace cv
