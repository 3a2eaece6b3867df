#pragma once
// Readers and writers shared by the record files: required keys, times and
// the null-or-value forms that the stored and wire JSON use. Every failure is
// a JsonTypeError, so a caller sees one error type for any unreadable record.

#include <QString>
#include <optional>

#include "util/date_time.h"
#include "util/json.h"

namespace cv::records {

// Fails unless `value` is a JSON object; `record` names it in the error.
void requireObject(const Json &value, const char *record);

// A text that must be present (not null) and a text.
QString requiredString(const Json &object, const char *key);
// A JSON object that must be present (not null).
Json requiredObject(const Json &object, const char *key);

// An ISO-8601 text; missing or null fails, so does a text that does not parse.
DateTime requiredTime(const Json &object, const char *key);
// An ISO-8601 text or none; a text that does not parse fails.
std::optional<DateTime> optionalTime(const Json &object, const char *key);

// ISO-8601 text in the zone the value carries, or null.
Json timeOrNull(const std::optional<DateTime> &value);
Json textJson(const QString &value);

} // namespace cv::records
