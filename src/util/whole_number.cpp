/*
 * Parses a signed whole number by matching the entire text against one pattern, then converting
 * the captured digits.
 */
#include "util/whole_number.h"

#include <QRegularExpression>

namespace cv {

std::optional<qint64> parseWholeNumber(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)(?:0[xX]([0-9a-fA-F]+)|([0-9]+))$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    bool ok = false;
    // Group 2 holds hexadecimal digits without their prefix, so "-0x1F" converts "1F" to 31 and
    // returns -31.
    const qint64 magnitude =
        match.captured(2).isEmpty() ? match.captured(3).toLongLong(&ok, 10) : match.captured(2).toLongLong(&ok, 16);
    if (!ok) return std::nullopt;
    return match.captured(1) == QLatin1String("-") ? -magnitude : magnitude;
}

} // namespace cv
