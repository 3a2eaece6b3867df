#pragma once
// The three zemis (mood tags) an identity carries, with the id the server
// uses, the label and colour the chips show, and the Material Icons glyph.

#include <QColor>
#include <QList>
#include <QString>

namespace cv {

enum class ZemiType { talk, flirt, gaming };

namespace zemi {

inline constexpr const char *kIconFontFamily = "MaterialIcons";

// The members in declaration order.
const QList<ZemiType> &values();

QString id(ZemiType type);
QString label(ZemiType type);
QColor color(ZemiType type);
// Code point of the glyph in the Material Icons font; not mirrored for
// right-to-left text.
char32_t iconCodePoint(ZemiType type);
// "ZemiType." followed by the member's name.
QString toString(ZemiType type);

// The member whose id equals `id` exactly; any other text gives talk.
ZemiType fromId(const QString &id);

} // namespace zemi
} // namespace cv
