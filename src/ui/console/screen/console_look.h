#pragma once
// The look both console views share: the dark panel, the monospace log with
// its colour rule, the faint feedback and ghost texts.

#include <QColor>
#include <QFont>
#include <QString>

namespace cv::console {

inline constexpr QRgb kConsoleBackground = 0xFF0D0D14;
inline constexpr QRgb kConsoleLogBackground = 0xFF08080F;
inline constexpr QRgb kConsoleErrorColor = 0xFFFF6B6B;
// The log keeps at most this many lines; the oldest go first.
inline constexpr int kConsoleLineLimit = 1000;

// The colour and weight of one log line: errors red and semi-bold, the
// session banner very faint, everything else white at 80 %.
struct ConsoleLineLook {
    QColor color;
    bool semiBold = false;
};
ConsoleLineLook consoleLineLook(const QString &line);

QFont consoleMonospace(double pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace cv::console
