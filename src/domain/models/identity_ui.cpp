/*
 * Computes an identity's colour by hashing the nickname to a hue, pulling it towards the mean hue
 * of the zemis, shifting it by gender and adding fixed saturation and lightness. uniqueColor and
 * formColor let a readable custom colour win and otherwise both end in colorFromFields, the form
 * after reducing its zemis to a set. The result depends on the fields alone, so changing the hash
 * or the weights recolours identities that have no custom colour.
 */
#include "domain/models/identity_ui.h"

#include <QList>
#include <algorithm>
#include <cmath>

namespace cv::IdentityUI {

namespace {

constexpr QRgb kNeutralColor = 0xFF6366F1;
constexpr double kSaturation = 0.65;
constexpr double kLightness = 0.55;

// Real modulo that always lands in [0, m).
double positiveMod(double value, double m) {
    double r = std::fmod(value, m);
    // fmod keeps the sign of `value`: -30 by 360 gives -30, which becomes 330 here.
    if (r < 0) r += m;
    return r;
}

double colorToHue(const QColor &color) {
    const double r = color.red() / 255.0;
    const double g = color.green() / 255.0;
    const double b = color.blue() / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    // A grey has no hue, and the divisions by d below would be by zero.
    if (max == min) return 0;
    const double d = max - min;
    double h;
    if (max == r) {
        // The 6 keeps hues just below 360 positive: (255, 0, 128) gives -0.502 + 6 = 5.498, about
        // 329.9 degrees.
        h = (g - b) / d + (g < b ? 6 : 0);
    } else if (max == g) {
        h = (b - r) / d + 2;
    } else {
        h = (r - g) / d + 4;
    }
    return positiveMod(h * 60, 360);
}

// Standard HSL to RGB conversion with alpha 1.
QColor fromHsl(double hue, double saturation, double lightness) {
    const double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
    const double secondary = chroma * (1 - std::abs(positiveMod(hue / 60, 2) - 1));
    // Added to each channel to reach the lightness. With saturation 0.65 and lightness 0.55,
    // chroma is 0.585 and match 0.2575, so hue 0 gives (215, 66, 66).
    const double match = lightness - chroma / 2;
    double r, g, b;
    if (hue < 60) {
        r = chroma, g = secondary, b = 0;
    } else if (hue < 120) {
        r = secondary, g = chroma, b = 0;
    } else if (hue < 180) {
        r = 0, g = chroma, b = secondary;
    } else if (hue < 240) {
        r = 0, g = secondary, b = chroma;
    } else if (hue < 300) {
        r = secondary, g = 0, b = chroma;
    } else {
        r = chroma, g = 0, b = secondary;
    }
    auto channel = [match](double value) { return static_cast<int>(std::lround((value + match) * 255)); };
    return QColor(channel(r), channel(g), channel(b), 255);
}

// The mask holds h to 31 bits, so the multiplication cannot overflow. "a" gives 177573 xor 97 =
// 177604, hence hue 124; "A" gives the same because of toLower.
double nicknameHue(const QString &nickname) {
    qint64 h = 5381;
    for (char32_t c : nickname.toLower().toUcs4())
        h = ((h * 33) ^ static_cast<qint64>(c)) & 0x7FFFFFFF;
    return static_cast<double>(h % 360);
}

QColor colorFromFields(const QString &nickname, const QList<ZemiType> &zemis, const QString &gender) {
    // Gender alone does not count: without nickname and zemis the neutral colour is used.
    if (nickname.isEmpty() && zemis.isEmpty()) return QColor::fromRgba(kNeutralColor);
    double hue = nicknameHue(nickname);
    if (!zemis.isEmpty()) {
        double sum = 0;
        for (ZemiType z : zemis)
            sum += colorToHue(zemi::color(z));
        // A nickname hue of 100 and a zemi mean of 200 give 60 + 80 = 140; gender "W" then makes
        // it 160.
        hue = 0.6 * hue + 0.4 * (sum / zemis.size());
    }
    if (gender == QLatin1String("W")) {
        hue = positiveMod(hue + 20, 360);
    } else if (gender == QLatin1String("D")) {
        hue = positiveMod(hue + 40, 360);
    }
    return fromHsl(positiveMod(hue, 360), kSaturation, kLightness);
}

} // namespace

QColor uniqueColor(const Identity &identity) {
    if (identity.customColor) {
        if (auto custom = tryHexToColor(*identity.customColor)) return *custom;
    }
    return colorFromFields(identity.nickname, identity.zemis, identity.gender);
}

QString genderLabel(const Identity &identity) {
    const QString upper = identity.gender.toUpper();
    if (upper == QLatin1String("M")) return QStringLiteral("MALE");
    if (upper == QLatin1String("W")) return QStringLiteral("FEMALE");
    if (upper == QLatin1String("D")) return QStringLiteral("DIVERSE");
    return upper;
}

std::optional<QColor> tryHexToColor(const QString &text) {
    QString digits = text;
    const qsizetype hash = digits.indexOf(QLatin1Char('#'));
    if (hash >= 0) digits.remove(hash, 1);
    if (digits.size() != 6) return std::nullopt;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        // toUInt in base 16 would also take a "0x" prefix or a sign, so the characters are checked
        // first.
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex) return std::nullopt;
    }
    bool ok = false;
    const uint rgb = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return QColor::fromRgba(0xFF000000u | rgb);
}

QString colorToHex(const QColor &color) {
    auto pair = [](double channel) {
        // Rounded and held to 0..255, so a channel fills exactly two digits: 0.02 gives 5, written
        // "05".
        const long value = std::clamp(std::lround(channel * 255), 0L, 255L);
        return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
    };
    return QStringLiteral("#") + pair(color.redF()) + pair(color.greenF()) + pair(color.blueF());
}

QColor computeColorFromFields(const QString &nickname, const std::set<ZemiType> &zemis, const QString &gender) {
    // The set makes each zemi count once in the mean hue.
    return colorFromFields(nickname, QList<ZemiType>(zemis.begin(), zemis.end()), gender);
}

QColor formColor(const std::optional<QString> &customColor, const QString &nickname, const QList<ZemiType> &zemis,
                 const QString &gender) {
    if (customColor) {
        if (auto color = tryHexToColor(*customColor)) return *color;
    }
    return computeColorFromFields(nickname, std::set<ZemiType>(zemis.begin(), zemis.end()), gender);
}

} // namespace cv::IdentityUI
