#pragma once
// The header row both consoles share: "CONSOLE", then what the caller adds.

#include <QHBoxLayout>
#include <QWidget>

namespace cv::ui {
class StyledText;
}

namespace cv::console {

// A header row of `height` with the "CONSOLE" label at its left; the caller
// adds the rest to the returned layout.
QHBoxLayout *makeConsoleHeader(QWidget *header, int height);
// Small monospace or faint texts of the header and the feedback line.
ui::StyledText *makeFaintText(const QString &text, double pixelSize, QWidget *parent, bool monospace);

} // namespace cv::console
