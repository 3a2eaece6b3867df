/*
 * Builds the dark palette role by role, with the same colours in each group except for dimmer
 * disabled text.
 */
#include "app/app_theme.h"

namespace cv {

QPalette appThemePalette() {
    const QColor seed = QColor::fromRgba(kAppThemeSeed);
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    // Dark surfaces a little above the black page, for buttons and fields.
    const QColor surface = QColor::fromRgb(0x1E, 0x1E, 0x24);

    // Roles not set below, such as Mid and Shadow, are left for Qt to resolve.
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        // Alpha 97 of 255 is about 38 % white, so disabled text looks grey over the black page.
        const QColor text = disabled ? QColor(255, 255, 255, 97) : white;
        palette.setColor(group, QPalette::Window, black);
        palette.setColor(group, QPalette::Base, black);
        palette.setColor(group, QPalette::AlternateBase, surface);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, white);
        palette.setColor(group, QPalette::Button, surface);
        palette.setColor(group, QPalette::Highlight, seed);
        palette.setColor(group, QPalette::HighlightedText, white);
        palette.setColor(group, QPalette::Link, seed);
        // The seed's HSV value is 243 of 255, so 130 % gives about 316 and Qt takes the excess off
        // the saturation: visited links turn paler.
        palette.setColor(group, QPalette::LinkVisited, seed.lighter(130));
        palette.setColor(group, QPalette::PlaceholderText, QColor(255, 255, 255, 128));
        palette.setColor(group, QPalette::ToolTipBase, surface);
        palette.setColor(group, QPalette::ToolTipText, white);
    }
    return palette;
}

} // namespace cv
