#include "ui/console/screen/console_look.h"

#include "ui/runtime/geometry.h"

namespace cv::console {

ConsoleLineLook consoleLineLook(const QString &line) {
    if (line.contains(QLatin1String("ERROR"))) return {.color = ui::argb(kConsoleErrorColor), .semiBold = true};
    if (line.contains(QLatin1String("==="))) return {.color = ui::whiteAt(0.2), .semiBold = false};
    return {.color = ui::whiteAt(0.8), .semiBold = false};
}

QFont consoleMonospace(double pixelSize, QFont::Weight weight) {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(static_cast<int>(pixelSize));
    font.setWeight(weight);
    return font;
}

} // namespace cv::console
