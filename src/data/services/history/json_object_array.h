#pragma once
// Reading a long JSON array of objects (a conversation of thousands of
// messages) fast enough to open a chat without a wait: the array's top level
// is scanned for element boundaries, each element is read by the quick reader
// (the full parser takes what it leaves), and large arrays are read in slices
// on several threads. The result is the same as parsing the whole text.

#include <QByteArray>
#include <cstddef>
#include <functional>
#include <vector>

#include "util/json.h"

namespace cv::json_object_array {

// Texts below this size are read on the calling thread alone.
constexpr qsizetype kParallelThreshold = 256 * 1024;

// The elements of the UTF-8 JSON text `text`, which must be an array whose
// every element is an object. Raises JsonTypeError for malformed JSON
// (including malformed UTF-8) or another shape.
std::vector<Json> parse(const QByteArray &text);

// The same reading, with each element handed to `take` on the thread that
// parsed it, so callers can turn elements into records (and free them) in
// parallel. `sized` gets the element count once, before any `take`; `take`
// is then called once per index, from several threads at once for large
// arrays. Raises as parse does (some elements may have been taken by then).
void parseEach(const QByteArray &text, const std::function<void(std::size_t count)> &sized,
               const std::function<void(std::size_t index, Json &&element)> &take);

// `elements` as one compact JSON array text.
QByteArray dump(const std::vector<Json> &elements);

} // namespace cv::json_object_array
