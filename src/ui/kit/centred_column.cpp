/*
 * Builds a parentless track whose layout widens the content up to maxWidth and then centres it:
 * with 400, a 1000-wide track leaves 300 on each side.
 */
#include "ui/kit/centred_column.h"

#include <QHBoxLayout>

namespace cv::ui {

CentredColumn makeCentredColumn(int maxWidth, QMargins margins) {
    CentredColumn result;
    result.track = new QWidget;
    auto *trackLayout = new QHBoxLayout(result.track);
    trackLayout->setContentsMargins(0, 0, 0, 0);
    result.content = new QWidget(result.track);
    result.content->setMaximumWidth(maxWidth);
    trackLayout->addWidget(result.content);
    result.column = new QVBoxLayout(result.content);
    result.column->setContentsMargins(margins);
    result.column->setSpacing(0);
    return result;
}

} // namespace cv::ui
