#pragma once
// One Safespace match as the Safespace list shows it; read only.

#include <QString>
#include <optional>

#include "domain/models/reveal_profile.h"
#include "domain/models/safe_space_message.h"
#include "util/date_time.h"
#include "util/json.h"

namespace cv {

struct Match {
    // Partner's account uuid: the Safespace channel and "safespace_" + uuid history.
    QString partnerUuid;
    QString partnerNickname;
    std::optional<QString> partnerImageUrl;
    bool isPartnerOnline = false;
    std::optional<SafeSpaceMessage> lastMessage;
    qint64 unreadCount = 0;
    DateTime matchedAt;
    std::optional<RevealProfile> profile;
    // The reveal has not been shown to the user yet.
    bool revealPending = false;
    // The partner's identity id.
    std::optional<QString> partnerIdentityUuid;

    // "matched_at" is required; "last_message" is read in the server form.
    static Match fromJson(const Json &json, const std::optional<QString> &ownDeviceId);
    static Match fromJson(const Json &json);

    // Given values replace the fields; left out (or none) keeps them.
    struct Changes {
        std::optional<SafeSpaceMessage> lastMessage{};
        std::optional<bool> revealPending{};
    };
    Match copyWith(const Changes &changes) const;

    // The revealed name once the reveal was shown, else the nickname.
    QString displayName() const;
};

} // namespace cv
