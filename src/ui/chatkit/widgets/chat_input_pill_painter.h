#pragma once
// The composer's input pill (also under the image preview's caption): a dark
// body, or an accent gradient while there is text, a faint rim and a
// highlight that orbits the rim once per orbit period.

#include <QRegion>

#include "ui/runtime/canvas.h"

namespace cv::ui {

struct ChatInputPillPainter {
    QColor accent = Qt::white;
    double orbit = 0; // 0..1
    bool active = false;
    double radius = 24;
    QColor fill = QColor::fromRgba(0xFF07070D);
    bool operator==(const ChatInputPillPainter &) const = default;
};

void paintChatInputPill(Canvas &canvas, QSizeF size, const ChatInputPillPainter &params);

// What an orbit step changes in a pill of `size`: the band along its rim (with
// its anti-aliased edge), not the body where the text field sits.
QRegion chatInputPillRim(QSize size, double radius);

} // namespace cv::ui
