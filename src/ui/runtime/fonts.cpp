/*
 * Registers the bundled font files once and builds QFont objects from the resulting family names.
 * The getters for the text and icon families call ensureLoaded() first, so the factories that use
 * them need no separate setup. Both names start as built-in defaults and are replaced by what the
 * font database reports, so files that fail to load leave the default in place.
 */
#include "ui/runtime/fonts.h"

#include <QFontDatabase>
#include <QResource>
#include <QStringList>

// Kept outside the namespace because the macro declares a function that must be found at global
// scope.
static void initFontResources() { Q_INIT_RESOURCE(fonts); }

namespace cv::ui {

namespace {
QString &loadedTextFamily() {
    static QString family = QStringLiteral("Inter");
    return family;
}
QString &loadedIconFamily() {
    static QString family = QStringLiteral("Material Icons");
    return family;
}

// The fonts are stored uncompressed (fonts.qrc), so the database reads them
// in place from the library instead of a heap copy of every weight.
QStringList addBundledFont(const QString &file) {
    const QResource resource(QStringLiteral(":/cv/fonts/") + file);
    if (!resource.isValid()) return {};
    // fromRawData does not copy, so the array relies on the resource's bytes staying in place;
    // compressed data is unpacked into an array that owns its memory.
    const QByteArray data =
        resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size())
            : resource.uncompressedData();
    // A font that cannot be added gets the id -1, which has no families, so callers only need to
    // test for an empty list.
    return QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFontFromData(data));
}
} // namespace

void Fonts::ensureLoaded() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    initFontResources();
    const QStringList textFiles = {"Inter-Regular.otf", "Inter-Medium.otf",    "Inter-SemiBold.otf",
                                   "Inter-Bold.otf",    "Inter-ExtraBold.otf", "Inter-Black.otf"};
    for (const auto &file : textFiles) {
        const auto families = addBundledFont(file);
        if (!families.isEmpty()) loadedTextFamily() = families.first();
    }
    const auto iconFamilies = addBundledFont(QStringLiteral("MaterialIcons-Regular.ttf"));
    if (!iconFamilies.isEmpty()) loadedIconFamily() = iconFamilies.first();
}

QString Fonts::textFamily() {
    ensureLoaded();
    return loadedTextFamily();
}

QString Fonts::iconFamily() {
    ensureLoaded();
    return loadedIconFamily();
}

QString Fonts::emojiFamily() { return QStringLiteral("Noto Color Emoji"); }

QFont Fonts::text(double pixelSize, QFont::Weight weight, double letterSpacing) {
    QFont font;
    // Without the explicit fallback Qt may take the monochrome emoji glyphs of
    // whatever system font it finds first.
    font.setFamilies({textFamily(), emojiFamily()});
    // QFont rejects pixel sizes of zero or less, so a size of 0.4, which rounds to 0, becomes 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QFont Fonts::emoji(double pixelSize) {
    QFont font;
    font.setFamilies({emojiFamily(), textFamily()});
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    return font;
}

QFont Fonts::icons(double pixelSize) {
    QFont font(iconFamily());
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    return font;
}

QString emojiForDrawing(const QString &text) {
    QString shown = text;
    shown.remove(QChar(0xFE0F));
    return shown;
}

} // namespace cv::ui
