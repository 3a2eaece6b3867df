#pragma once
// The face a user shows to strangers: read from the backend's JSON and
// written back to it. Two identities are the same when their ids are.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "domain/models/pending_image.h"
#include "domain/models/zemi_type.h"
#include "util/date_time.h"
#include "util/json.h"

namespace cv {

struct Identity {
    std::optional<QString> id;
    QString nickname;
    // "M", "W" or "D"; empty while unset.
    QString gender;
    std::optional<qint64> age;
    // In the order received, duplicates kept.
    QList<ZemiType> zemis;
    bool shareLocation = false;
    bool ghostMode = false;
    // "LIFETIME" for a permanent identity, any other text for a temporary one.
    QString duration;
    // Photo addresses in display order; the first is the main photo.
    QStringList imageUrls;
    QList<PendingImage> pendingImages;
    std::optional<DateTime> expiresAt;
    // Kilometres.
    std::optional<double> distance;
    // Uuid of the account behind the identity.
    std::optional<QString> userUuid;
    // "#" and six hexadecimal digits.
    std::optional<QString> customColor;

    static constexpr const char *kLifetime = "LIFETIME";

    // Raises JsonTypeError when a key holds a value of another JSON type.
    static Identity fromJson(const Json &json);
    // Keys in the backend's order; "pending_images" and "user_uuid" are read only.
    Json toJson() const;

    // "Identity(id: <id>, nickname: <nickname>)".
    QString toString() const;

    friend bool operator==(const Identity &a, const Identity &b) { return a.id == b.id; }
};

size_t qHash(const Identity &identity, size_t seed = 0);

} // namespace cv

template <> struct std::hash<cv::Identity> {
    size_t operator()(const cv::Identity &identity) const { return cv::qHash(identity); }
};
