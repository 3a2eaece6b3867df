#pragma once
// The fonts the kit draws with, bundled as resources so every machine renders
// the same: Inter (text) and Material Icons (glyphs). Emoji come from the
// system's colour emoji font (Noto Color Emoji, installed by scripts/setup);
// text fonts fall back to it, so emoji inside text are drawn in colour.

#include <QChar>
#include <QFont>
#include <QString>

namespace cv::ui {

class Fonts {
public:
    // Registers the bundled fonts once; safe to call repeatedly.
    static void ensureLoaded();

    // Inter at `pointSize` with `weight`, and `letterSpacing` in pixels.
    static QFont text(double pixelSize, QFont::Weight weight = QFont::Normal, double letterSpacing = 0);
    static QFont icons(double pixelSize);
    // The colour emoji font first, the text font for anything it lacks.
    static QFont emoji(double pixelSize);
    static QString textFamily();
    static QString iconFamily();
    static QString emojiFamily();
};

// An emoji text as the emoji font should get it: without U+FE0F (emoji
// presentation), which the font does not map; Qt would hand that one code
// point to another font and so split a joined sequence such as the heart on
// fire into two pictures. Only for drawing: keep the text itself unchanged.
QString emojiForDrawing(const QString &text);

// Code points of the Material Icons glyphs the kit uses.
namespace icons {
inline const QString nightsStay = QString(QChar(0xea46));
inline const QString spa = QString(QChar(0xeb4c));
inline const QString systemUpdate = QString(QChar(0xe62a));
inline const QString downloading = QString(QChar(0xf001));
inline const QString settings = QString(QChar(0xe8b8));
inline const QString errorOutline = QString(QChar(0xe001));
inline const QString checkCircleOutline = QString(QChar(0xe92d));
inline const QString logout = QString(QChar(0xe9ba));
inline const QString restartAlt = QString(QChar(0xf053));
inline const QString close = QString(QChar(0xe5cd));
inline const QString remove = QString(QChar(0xe15b));
inline const QString cropSquare = QString(QChar(0xe3c6));
inline const QString trackChanges = QString(QChar(0xe8e1));
} // namespace icons

} // namespace cv::ui
