#pragma once
// Whole numbers typed in a command line: an optional sign, then decimal
// digits or 0x and hexadecimal digits.

#include <QString>
#include <optional>

namespace cv {

// None for anything else, and for a number beyond 64 bits.
std::optional<qint64> parseWholeNumber(const QString &text);

} // namespace cv
