/*
 * Opens the application library and then resolves its entry function, keeping a readable reason
 * when either step fails.
 */
#include "runner/app_library.h"

#include <QCoreApplication>
#include <QDir>

namespace cv::runner {

QString defaultAppLibraryPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so"));
}

AppLibrary::AppLibrary(const QString &path) : _library(path) { _library.setLoadHints(QLibrary::ResolveAllSymbolsHint); }

bool AppLibrary::load() {
    if (!_library.load()) {
        _error = _library.errorString();
        return false;
    }
    _entry = reinterpret_cast<CorvantisAppMain>(_library.resolve(CORVANTIS_APP_ENTRY));
    // QLibrary gives null for a missing symbol, so a library that opens can still fail here, and
    // entry() stays null.
    if (!_entry) {
        _error = QStringLiteral("%1 does not export %2").arg(_library.fileName(), QLatin1String(CORVANTIS_APP_ENTRY));
        return false;
    }
    return true;
}

} // namespace cv::runner
