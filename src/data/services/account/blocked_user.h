#pragma once
// An identity the user has blocked, as the blocked-users list reads it.

#include <QString>
#include <QStringList>
#include <optional>

#include "util/json.h"

namespace cv {

struct BlockedUser {
    // The blocked identity's id, used to unblock.
    QString identityUuid;
    QString nickname;
    std::optional<QString> gender;
    QStringList imageUrls;

    // "identity_uuid" and "nickname" are required texts.
    static BlockedUser fromJson(const Json &json);
};

} // namespace cv
