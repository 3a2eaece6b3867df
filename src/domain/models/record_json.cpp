/*
 * Reads required and optional values out of record JSON and writes times and texts back. Each
 * reader turns a missing or malformed value into a JsonTypeError whose text names the key, so
 * callers need no checks of their own.
 */
#include "domain/models/record_json.h"

namespace cv::records {

void requireObject(const Json &value, const char *record) {
    if (!value.is_object()) throw JsonTypeError(std::string(record) + " must be a JSON object");
}

QString requiredString(const Json &object, const char *key) {
    auto value = json::optionalString(object, key);
    if (!value) throw JsonTypeError(std::string("\"") + key + "\" is required");
    return *value;
}

Json requiredObject(const Json &object, const char *key) {
    auto value = json::object(object, key);
    if (!value) throw JsonTypeError(std::string("\"") + key + "\" is required");
    return *value;
}

namespace {
DateTime parseTime(const QString &text, const char *key) {
    auto parsed = DateTime::parse(text);
    if (!parsed) throw JsonTypeError(std::string("\"") + key + "\" is not an ISO-8601 date-time");
    return *parsed;
}
} // namespace

// With the key "timestamp", an absent value fails in requiredString as "timestamp" is required,
// and an unreadable one fails in parseTime as not an ISO-8601 date-time.
DateTime requiredTime(const Json &object, const char *key) { return parseTime(requiredString(object, key), key); }

std::optional<DateTime> optionalTime(const Json &object, const char *key) {
    auto text = json::optionalString(object, key);
    if (!text) return std::nullopt;
    return parseTime(*text, key);
}

Json timeOrNull(const std::optional<DateTime> &value) {
    // Converts to JSON null, so the key assigned from it stays in the output.
    if (!value) return nullptr;
    return value->toIso8601().toStdString();
}

Json textJson(const QString &value) { return value.toStdString(); }

} // namespace cv::records
