/*
 * Holds the styling shared by the console's text views: how a log line is coloured, which font is
 * used and how a view is set up.
 */
#include "ui/console/screen/console_look.h"

#include <QPlainTextEdit>

#include "ui/kit/slim_scroll_bar.h"
#include "ui/runtime/geometry.h"

namespace cv::console {

// The first match wins, so a line with both marks counts as an error. Case matters: "error" in
// small letters keeps the normal look.
ConsoleLineLook consoleLineLook(const QString &line) {
    if (line.contains(QLatin1String("ERROR"))) return {.color = ui::argb(kConsoleErrorColor), .semiBold = true};
    if (line.contains(QLatin1String("==="))) return {.color = ui::whiteAt(0.2), .semiBold = false};
    return {.color = ui::whiteAt(0.8), .semiBold = false};
}

QFont consoleMonospace(double pixelSize, QFont::Weight weight) {
    QFont font(QStringLiteral("Courier New"));
    // The hint and the fixed pitch steer Qt to another monospace font where Courier New is
    // missing.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // The fraction is cut off: 11.9 gives 11.
    font.setPixelSize(static_cast<int>(pixelSize));
    font.setWeight(weight);
    return font;
}

void setUpConsoleTextView(QPlainTextEdit &view, const QColor &text, const QColor &ground) {
    view.setReadOnly(true);
    // Must follow setReadOnly, which resets these flags and would drop selection by keyboard.
    view.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view.setLineWrapMode(QPlainTextEdit::NoWrap);
    view.setFrameShape(QFrame::NoFrame);
    view.setFocusPolicy(Qt::ClickFocus);
    view.setFont(consoleMonospace(11));
    view.setVerticalScrollBar(new ui::SlimScrollBar(Qt::Vertical));
    view.setHorizontalScrollBar(new ui::SlimScrollBar(Qt::Horizontal));
    QPalette colours = view.palette();
    colours.setColor(QPalette::Base, ground);
    colours.setColor(QPalette::Text, text);
    colours.setColor(QPalette::Highlight, ui::withOpacity(QColor(0x21, 0x96, 0xF3), 0.45));
    colours.setColor(QPalette::HighlightedText, Qt::white);
    view.setPalette(colours);
}

} // namespace cv::console
