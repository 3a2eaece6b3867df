/*
 * Turns an identity into a short list of icon and text pairs and paints them in one centred row.
 * setIdentity() rebuilds the list, then asks for a new layout and a repaint. sizeHint() and
 * paintEvent() walk the same list with the same font and gaps, so a change to one measure has to
 * reach both.
 */
#include "ui/roulette/screen/roulette_meta_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "domain/models/identity_ui.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"

namespace cv::roulette {

namespace {
constexpr double kTextPx = 12;
constexpr double kIconPx = 14;
constexpr double kIconGap = 4;
constexpr double kSeparatorGap = 8;
const QString kSeparator = QStringLiteral("·");

// Other values than "M" and "W" share the third glyph; an empty gender never gets here, because
// setIdentity() leaves the item out.
QString genderGlyph(const QString &gender) {
    if (gender == QStringLiteral("M")) return QString(QChar(0xe58e)); // male
    if (gender == QStringLiteral("W")) return QString(QChar(0xe590)); // female
    return QString(QChar(0xe58d));                                    // transgender
}
const QString kLocationGlyph = QString(QChar(0xe569)); // near_me

QFont textFont() { return ui::Fonts::text(kTextPx, QFont::DemiBold, 1); }

// Has to match how far paintEvent() moves x for an item: 14 + 4 pixels for an icon, then the
// text's advance.
double itemWidth(const QString &icon, const QString &text) {
    const double iconWidth = icon.isEmpty() ? 0 : kIconPx + kIconGap;
    return iconWidth + QFontMetricsF(textFont()).horizontalAdvance(text);
}
} // namespace

RouletteMetaLine::RouletteMetaLine(const Identity &identity, QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setIdentity(identity);
}

void RouletteMetaLine::setIdentity(const Identity &identity) {
    QList<Item> items;
    if (!identity.gender.isEmpty()) items.append({genderGlyph(identity.gender), IdentityUI::genderLabel(identity)});
    if (identity.age) items.append({QString(), QString::number(*identity.age)});
    if (identity.distance)
        items.append({kLocationGlyph, QString::number(*identity.distance, 'f', 1) + QStringLiteral(" km")});
    _items = items;
    setVisible(!_items.isEmpty());
    updateGeometry();
    update();
}

QStringList RouletteMetaLine::items() const {
    QStringList texts;
    for (const Item &item : _items)
        texts.append(item.text);
    return texts;
}

QStringList RouletteMetaLine::icons() const {
    QStringList glyphs;
    for (const Item &item : _items)
        glyphs.append(item.icon);
    return glyphs;
}

// For gender and age this gives 18 + label + 8 + dot + 8 + age, rounded up, plus 2 spare pixels.
// The separator counts from the second item on.
QSize RouletteMetaLine::sizeHint() const {
    if (_items.isEmpty()) return {0, 0};
    double width = 0;
    const double separator = QFontMetricsF(textFont()).horizontalAdvance(kSeparator) + 2 * kSeparatorGap;
    for (int i = 0; i < _items.size(); ++i)
        width += itemWidth(_items[i].icon, _items[i].text) + (i > 0 ? separator : 0);
    return {int(std::ceil(width)) + 2, kHeight};
}

void RouletteMetaLine::paintEvent(QPaintEvent *) {
    if (_items.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = textFont();
    const double separator = QFontMetricsF(font).horizontalAdvance(kSeparator);
    // Adding the hint's 2 spare pixels back centres the content itself: at exactly the hinted
    // width, x starts at 1.
    double x = (width() - sizeHint().width() + 2) / 2.0;
    const QRectF row(0, 0, width(), height());
    for (int i = 0; i < _items.size(); ++i) {
        if (i > 0) {
            x += kSeparatorGap;
            painter.setFont(font);
            painter.setPen(ui::whiteAt(0.3));
            painter.drawText(QRectF(x, row.top(), separator, row.height()), Qt::AlignCenter, kSeparator);
            x += separator + kSeparatorGap;
        }
        const Item &item = _items[i];
        if (!item.icon.isEmpty()) {
            painter.setFont(ui::Fonts::icons(kIconPx));
            painter.setPen(ui::whiteAt(0.6));
            painter.drawText(QRectF(x, row.top(), kIconPx, row.height()), Qt::AlignCenter, item.icon);
            x += kIconPx + kIconGap;
        }
        const double w = QFontMetricsF(font).horizontalAdvance(item.text);
        painter.setFont(font);
        painter.setPen(ui::whiteAt(0.7));
        // The rectangle gets one pixel of slack for the fractional text width, while x advances by
        // w alone, as in sizeHint().
        painter.drawText(QRectF(x, row.top(), w + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, item.text);
        x += w;
    }
}

} // namespace cv::roulette
