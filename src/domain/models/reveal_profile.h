#pragma once
// The real person behind a match partner's identity, shown after the reveal.

#include <QString>
#include <optional>

#include "util/json.h"

namespace cv {

struct RevealProfile {
    std::optional<QString> name;
    std::optional<qint64> age;
    std::optional<QString> imageUrl;

    // "is_fallback" must be a truth value when present; it is not kept.
    static RevealProfile fromJson(const Json &json);

    friend bool operator==(const RevealProfile &, const RevealProfile &) = default;
};

} // namespace cv
