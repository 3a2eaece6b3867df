#pragma once
// Log lines cross the window channel as a JSON array of strings, oldest first.

#include <QString>
#include <QStringList>

namespace cv::console {

QString encodeLogLines(const QStringList &lines);
// Raises JsonTypeError (or the parser's error) for anything but an array of strings.
QStringList decodeLogLines(const QString &json);

} // namespace cv::console
