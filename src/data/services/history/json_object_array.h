#pragma once
// Reading a long JSON array of objects (a conversation of thousands of
// messages) fast enough to open a chat without a wait: the array's top level
// is scanned for element boundaries, and large arrays are parsed in slices on
// several threads. The result is the same as parsing the whole text.

#include <QByteArray>
#include <vector>

#include "util/json.h"

namespace cv::json_object_array {

// Texts below this size are parsed in one piece.
constexpr qsizetype kParallelThreshold = 256 * 1024;

// The elements of the UTF-8 JSON text `text`, which must be an array whose
// every element is an object. Raises JsonTypeError for malformed JSON
// (including malformed UTF-8) or another shape.
std::vector<Json> parse(const QByteArray &text);

// `elements` as one compact JSON array text.
QByteArray dump(const std::vector<Json> &elements);

} // namespace cv::json_object_array
