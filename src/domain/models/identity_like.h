#pragma once
// A like that another identity gave the user; read only.

#include "domain/models/identity.h"
#include "util/json.h"

namespace cv {

struct IdentityLike {
    Identity sender;

    // "sender" must be an object and "timestamp" an ISO-8601 text; "is_viewed"
    // a truth value when present. Both are checked and not kept.
    static IdentityLike fromJson(const Json &json);
};

} // namespace cv
