/*
 * Keeps the id, label, colour and icon of each zemi in one table. The accessors find a row by the
 * enum value, while fromId searches the rows by id text.
 */
#include "domain/models/zemi_type.h"

namespace cv::zemi {

namespace {
struct Member {
    ZemiType type;
    const char *id;
    const char *label;
    QRgb argb;
    char32_t icon;
};

// Rows must stay in the enum's declaration order, because member() uses the value as an unchecked
// index: flirt is 1 and takes the second row.
constexpr Member kMembers[] = {
    {ZemiType::talk, "talk", "TALK", 0xFF536DFE, 0xF0B0},
    {ZemiType::flirt, "flirt", "FLIRT", 0xFFFF4081, 0xE25B},
    {ZemiType::gaming, "gaming", "GAMING", 0xFF8E2DE2, 0xE5E8},
};

const Member &member(ZemiType type) { return kMembers[static_cast<int>(type)]; }
} // namespace

const QList<ZemiType> &values() {
    static const QList<ZemiType> all{ZemiType::talk, ZemiType::flirt, ZemiType::gaming};
    return all;
}

QString id(ZemiType type) { return QString::fromLatin1(member(type).id); }
QString label(ZemiType type) { return QString::fromLatin1(member(type).label); }
QColor color(ZemiType type) { return QColor::fromRgba(member(type).argb); }
char32_t iconCodePoint(ZemiType type) { return member(type).icon; }
QString toString(ZemiType type) { return QStringLiteral("ZemiType.") + id(type); }

ZemiType fromId(const QString &text) {
    for (const Member &m : kMembers) {
        if (text == QLatin1String(m.id)) return m.type;
    }
    // The comparison is case-sensitive, so "Flirt" also ends here.
    return ZemiType::talk;
}

} // namespace cv::zemi
