/*
 * Reads photos under review from JSON and translates their status through one table that serves
 * both lookups: server text to enum value, and enum value to printed name. A status without a row
 * ends as unknown either way.
 */
#include "domain/models/pending_image.h"

#include "domain/models/record_json.h"

namespace cv {

namespace photo_review {

namespace {
struct Entry {
    PhotoReviewStatus status;
    const char *text;
    const char *name;
};
// unknown has no row because both lookups fall back to it. A new status needs a row here, or its
// server text reads as unknown and it prints as unknown.
constexpr Entry kEntries[] = {
    {PhotoReviewStatus::pendingDetection, "PENDING_DETECTION", "pendingDetection"},
    {PhotoReviewStatus::approved, "APPROVED", "approved"},
    {PhotoReviewStatus::autoApproved, "AUTO_APPROVED", "autoApproved"},
    {PhotoReviewStatus::pendingReview, "PENDING_REVIEW", "pendingReview"},
    {PhotoReviewStatus::rejected, "REJECTED", "rejected"},
};
} // namespace

PhotoReviewStatus fromText(const QString &text) {
    for (const Entry &e : kEntries) {
        if (text == QLatin1String(e.text)) return e.status;
    }
    return PhotoReviewStatus::unknown;
}

QString toString(PhotoReviewStatus status) {
    for (const Entry &e : kEntries) {
        if (e.status == status) return QStringLiteral("PhotoReviewStatus.") + QLatin1String(e.name);
    }
    return QStringLiteral("PhotoReviewStatus.unknown");
}

} // namespace photo_review

PendingImage PendingImage::fromJson(const Json &json) {
    records::requireObject(json, "PendingImage");
    PendingImage image;
    image.uuid = json::string(json, "uuid");
    image.url = json::string(json, "url");
    // Without a status the member keeps its default, unknown.
    if (auto status = json::optionalString(json, "status")) image.status = photo_review::fromText(*status);
    return image;
}

QList<PendingImage> PendingImage::listFromJson(const Json &json) {
    QList<PendingImage> images;
    if (!json.is_array()) return images;
    for (const Json &item : json) {
        if (!item.is_object()) continue;
        PendingImage image = fromJson(item);
        // Tested after the item is read, so a wrongly typed field fails the whole list even when
        // the url is empty.
        if (!image.url.isEmpty()) images << image;
    }
    return images;
}

} // namespace cv
