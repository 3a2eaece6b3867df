#pragma once
// Display rules every screen applies to an identity: its colour (derived from
// nickname, zemis and gender unless the user chose one), its gender label and
// the colour texts of the identity forms.

#include <QColor>
#include <QString>
#include <optional>
#include <set>

#include "domain/models/identity.h"

namespace cv::IdentityUI {

// The identity's opaque colour: the custom colour when it reads, else the
// colour computed from its fields.
QColor uniqueColor(const Identity &identity);
// "MALE", "FEMALE", "DIVERSE", or the upper-cased gender itself.
QString genderLabel(const Identity &identity);

// "#rrggbb" or "rrggbb" (either letter case) as an opaque colour; anything
// else gives none.
std::optional<QColor> tryHexToColor(const QString &text);
// "#" and six lower-case hexadecimal digits; alpha is ignored.
QString colorToHex(const QColor &color);
// The colour an identity with these fields gets (no custom colour step).
QColor computeColorFromFields(const QString &nickname, const std::set<ZemiType> &zemis, const QString &gender);
// What an identity form shows while it is filled in: the custom colour when
// it reads, else the colour of the fields so far.
QColor formColor(const std::optional<QString> &customColor, const QString &nickname, const QList<ZemiType> &zemis,
                 const QString &gender);

} // namespace cv::IdentityUI
