#pragma once
// A quick reader for the plain JSON that stored histories hold: objects,
// arrays, strings with the short escapes, integers, true, false and null,
// built straight into the JSON tree without nlohmann's lexer, which spends
// most of the time of opening a long conversation.
//
// It never accepts what nlohmann's parser rejects and builds what that parser
// builds. Anything it does not read itself (a \u escape, a fraction or an
// exponent, a repeated key, deep nesting, any error) answers nothing, so the
// caller parses that text with the full parser, which also gives the error.

#include <optional>

#include "util/json.h"

namespace cv::json_quick_reader {

// The value in [begin, end), which may be surrounded by whitespace.
std::optional<Json> read(const char *begin, const char *end);

} // namespace cv::json_quick_reader
