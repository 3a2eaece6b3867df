#pragma once
// JSON whose objects may hold very many keys (tens of thousands), read and
// written in time linear in their number. nlohmann's ordered objects find
// every key by a linear search, so its own parser and operator[] are
// quadratic in the size of one object.

#include <QByteArray>

#include "util/json.h"

namespace cv {

// Parses like parseJson (same strictness, same JsonTypeError on malformed
// input, a repeated key keeps its first place and takes its last value).
Json parseJsonWithLargeObjects(const QByteArray &text);

// Appends `key` to `object` without looking for it first: the caller
// guarantees that the key is not there yet.
void appendNewKey(Json &object, std::string key, Json value);

} // namespace cv
