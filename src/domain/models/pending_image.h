#pragma once
// A photo the server is still checking or has rejected; read only.

#include <QList>
#include <QString>

#include "util/json.h"

namespace cv {

enum class PhotoReviewStatus { pendingDetection, approved, autoApproved, pendingReview, rejected, unknown };

namespace photo_review {
// Maps the server's status text exactly (case-sensitive); anything else is unknown.
PhotoReviewStatus fromText(const QString &text);
// "PhotoReviewStatus." followed by the member's name.
QString toString(PhotoReviewStatus status);
} // namespace photo_review

struct PendingImage {
    QString uuid;
    QString url;
    PhotoReviewStatus status = PhotoReviewStatus::unknown;

    static PendingImage fromJson(const Json &json);
    // Not a list gives an empty list; items that are not objects are skipped
    // and images without a url dropped.
    static QList<PendingImage> listFromJson(const Json &json);

    friend bool operator==(const PendingImage &, const PendingImage &) = default;
};

} // namespace cv
