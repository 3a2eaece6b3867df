#pragma once
// The match filters the roulette pairing applies on the server.

#include <QString>
#include <QStringList>
#include <optional>

#include "util/json.h"

namespace cv {

struct UserPreferences {
    static constexpr const char *kEveryone = "Everyone";

    // Zemi ids.
    QStringList zemis;
    // "Everyone", "W", "M" or "D".
    QString gender = QString::fromLatin1(kEveryone);
    // Kilometres; none means no distance limit.
    std::optional<qint64> maxDistance;
    bool showInactive = false;

    static UserPreferences fromJson(const Json &json);
    // All four keys in order, an absent distance as null.
    Json toJson() const;

    bool operator==(const UserPreferences &) const = default;
};

} // namespace cv
