#pragma once
// The command-line arguments handed to the application library: everything
// after the program name, each read as UTF-8. Taken from argv before Qt sees
// it, so nothing is consumed or rewritten on the way.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace cv::runner {

// One argument as text; bytes that are not valid UTF-8 give an empty string
// (the argument keeps its position in the list).
QString argumentFromUtf8(QByteArrayView bytes);

// argv[1..argc-1] converted with argumentFromUtf8; the program name is never
// included.
QStringList collectEntrypointArguments(int argc, const char *const *argv);

} // namespace cv::runner
