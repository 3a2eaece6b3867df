/*
 * Builds the pieces of the console's header: a fixed-height row that starts with the title, and
 * faint labels to go with it. The widgets are created with a parent, which owns and deletes them.
 */
#include "ui/console/screen/console_header.h"

#include "ui/console/screen/console_look.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"

namespace cv::console {

QHBoxLayout *makeConsoleHeader(QWidget *header, int height) {
    header->setFixedHeight(height);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(14, 0, 8, 0);
    layout->setSpacing(6);
    auto *title = new ui::StyledText(QStringLiteral("CONSOLE"),
                                     ui::TextStyle{.font = ui::Fonts::text(10, QFont::Black, 0),
                                                   .color = ui::whiteAt(0.7),
                                                   .letterSpacing = 2.5,
                                                   .lineHeight = 0},
                                     header);
    title->setObjectName(QStringLiteral("ConsoleTitle"));
    layout->addWidget(title);
    // The title is already the first item, so what the caller adds follows it from left to right.
    return layout;
}

// Monospace text gets no extra letter spacing, while the proportional face is spaced by 1.
ui::StyledText *makeFaintText(const QString &text, double pixelSize, QWidget *parent, bool monospace) {
    return new ui::StyledText(
        text,
        ui::TextStyle{.font = monospace ? consoleMonospace(pixelSize) : ui::Fonts::text(pixelSize, QFont::Medium, 0),
                      .color = ui::whiteAt(0.3),
                      .letterSpacing = monospace ? 0.0 : 1.0,
                      .lineHeight = 0},
        parent);
}

} // namespace cv::console
