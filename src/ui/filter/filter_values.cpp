/*
 * Converts the filter screen's choices to stored preferences and back, and compares two sets of
 * choices. Two string lists kept in the same order tie each label to its stored code, so both
 * directions look up a position in one list and read the other list there. Text found in neither
 * list falls back to position 0, Everyone.
 */
#include "ui/filter/filter_values.h"

#include <set>

namespace cv::ui {

namespace {
// Index for index the partner of showMeLabels(): code W sits at 1, as does Women. Reordering or
// extending one list alone would store the wrong code.
const QStringList kGenderCodes = {QStringLiteral("Everyone"), QStringLiteral("W"), QStringLiteral("M"),
                                  QStringLiteral("D")};
} // namespace

const QStringList &FilterValues::showMeLabels() {
    static const QStringList labels = {QStringLiteral("Everyone"), QStringLiteral("Women"), QStringLiteral("Men"),
                                       QStringLiteral("Diverse")};
    return labels;
}

FilterValues FilterValues::defaults() {
    FilterValues values;
    values.zemis = zemi::values();
    return values;
}

FilterValues FilterValues::fromPreferences(const UserPreferences &preferences) {
    FilterValues values;
    for (const QString &id : preferences.zemis) {
        const ZemiType type = zemi::fromId(id);
        // A repeated id keeps its first place, so no zemi is listed twice.
        if (!values.zemis.contains(type)) values.zemis.append(type);
    }
    if (values.zemis.isEmpty()) values.zemis = zemi::values();
    const qsizetype gender = kGenderCodes.indexOf(preferences.gender);
    values.showMe = showMeLabels().at(gender < 0 ? 0 : gender);
    values.maxDistance = preferences.maxDistance ? int(*preferences.maxDistance) : 50;
    values.showInactive = preferences.showInactive;
    return values;
}

UserPreferences FilterValues::toPreferences() const {
    UserPreferences preferences;
    for (const ZemiType type : zemis)
        preferences.zemis.append(zemi::id(type));
    const qsizetype label = showMeLabels().indexOf(showMe);
    preferences.gender = kGenderCodes.at(label < 0 ? 0 : label);
    preferences.maxDistance = maxDistance;
    preferences.showInactive = showInactive;
    return preferences;
}

bool FilterValues::sameAs(const FilterValues &other) const {
    const std::set<ZemiType> mine(zemis.begin(), zemis.end());
    const std::set<ZemiType> theirs(other.zemis.begin(), other.zemis.end());
    return mine == theirs && showMe == other.showMe && maxDistance == other.maxDistance &&
           showInactive == other.showInactive;
}

QString distanceLabel(int kilometres) {
    // 95 reads "95 km", 100 reads "No limit".
    if (kilometres >= FilterValues::kMaxDistance) return QStringLiteral("No limit");
    return QStringLiteral("%1 km").arg(kilometres);
}

} // namespace cv::ui
