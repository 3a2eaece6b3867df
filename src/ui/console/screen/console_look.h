#pragma once
// The look both console views share: the dark panel, the monospace log with
// its colour rule, the faint feedback and ghost texts.

#include <QColor>
#include <QFont>
#include <QString>

class QPlainTextEdit;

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

// The console's text views (the log, the reply): read-only and selectable,
// monospace 11 px in whole lines, no frame, the kit's slim scroll bars,
// `text` on `ground` with the console's selection colours.
void setUpConsoleTextView(QPlainTextEdit &view, const QColor &text, const QColor &ground);

} // namespace cv::console
