/*
 * Reads the sender as a full Identity and runs the other two readers only for their errors,
 * dropping the results.
 */
#include "domain/models/identity_like.h"

#include "domain/models/record_json.h"

namespace cv {

IdentityLike IdentityLike::fromJson(const Json &json) {
    records::requireObject(json, "IdentityLike");
    IdentityLike like;
    like.sender = Identity::fromJson(records::requiredObject(json, "sender"));
    records::requiredTime(json, "timestamp");
    json::boolean(json, "is_viewed");
    return like;
}

} // namespace cv
