#pragma once
// The real person behind the identities, revealed to a match; read only.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "domain/models/pending_image.h"
#include "util/json.h"

namespace cv {

struct Profile {
    QString name;
    std::optional<qint64> age;
    QStringList imageUrls;
    QList<PendingImage> pendingImages;

    // "image_urls" elements are taken as text; without that key a lone
    // "image_url" gives the list. "uuid" must be a text or null and is not kept.
    static Profile fromJson(const Json &json);
};

} // namespace cv
