/*
 * Turns log lines into one JSON string and back, passing through UTF-8 both ways.
 */
#include "ui/console/screen/console_log_json.h"

#include "util/json.h"

namespace cv::console {

QString encodeLogLines(const QStringList &lines) {
    Json array = Json::array();
    for (const QString &line : lines)
        array.push_back(line.toStdString());
    return QString::fromStdString(array.dump());
}

QStringList decodeLogLines(const QString &json) {
    const Json array = parseJson(json.toUtf8());
    if (!array.is_array()) throw JsonTypeError("log lines: not an array");
    QStringList lines;
    for (const Json &item : array) {
        // One item of another type rejects the whole array, so the caller gets either the full
        // list or an error.
        if (!item.is_string()) throw JsonTypeError("log lines: not a string");
        lines << QString::fromStdString(item.get<std::string>());
    }
    return lines;
}

} // namespace cv::console
