#pragma once
// The application library "data/app.so" beside the executable and its one
// exported entry point.

#include <QLibrary>
#include <QString>

#include "platform/engine_context.h"

namespace cv::runner {

// <folder of the executable>/data/app.so
QString defaultAppLibraryPath();

class AppLibrary {
public:
    explicit AppLibrary(const QString &path);

    // Loads the library (all symbols resolved now, so a broken library fails
    // here rather than later) and looks up the entry point. On failure,
    // errorString() says why.
    bool load();
    CorvantisAppMain entry() const { return _entry; }
    QString errorString() const { return _error; }

private:
    QLibrary _library;
    CorvantisAppMain _entry = nullptr;
    QString _error;
};

} // namespace cv::runner
