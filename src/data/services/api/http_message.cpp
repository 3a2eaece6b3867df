/*
 * Looks up and replaces entries in a header list, ignoring the case of names.
 */
#include "data/services/api/http_message.h"

namespace cv {

std::optional<QByteArray> findHeader(const HttpHeaders &headers, const QByteArray &name) {
    for (const auto &[key, value] : headers) {
        // With repeated names the first entry wins.
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return std::nullopt;
}

void setHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value) {
    // The replacement moves to the end of the list.
    headers.removeIf([&](const auto &entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

} // namespace cv
