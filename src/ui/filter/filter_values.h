#pragma once
// The match filters as the filter screen edits them, and their mapping to
// and from the stored preferences.

#include <QList>
#include <QString>

#include "data/services/profile/user_preferences.h"
#include "domain/models/zemi_type.h"

namespace cv::ui {

struct FilterValues {
    // The show-me labels, in the selector's order.
    static const QStringList &showMeLabels();
    static constexpr int kMinDistance = 5;
    static constexpr int kMaxDistance = 100;
    static constexpr int kDistanceStep = 5;

    // In the order chosen; never two of one zemi.
    QList<ZemiType> zemis;
    // "Everyone", "Women", "Men" or "Diverse".
    QString showMe = QStringLiteral("Everyone");
    // Kilometres; kMaxDistance and above reads "No limit".
    int maxDistance = 50;
    bool showInactive = false;

    // All three zemis, everyone, 50 km, no inactive profiles.
    static FilterValues defaults();
    // An empty or missing zemi list means all three; an unknown id is talk.
    static FilterValues fromPreferences(const UserPreferences &preferences);
    UserPreferences toPreferences() const;

    // The zemis compare as a set: the order they were chosen in is no change.
    bool sameAs(const FilterValues &other) const;
};

// "No limit" from kMaxDistance on, else "<n> km".
QString distanceLabel(int kilometres);

} // namespace cv::ui
