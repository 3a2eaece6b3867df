#pragma once
// The page body of a wide window: a full-width track holding a column at
// most `maxWidth` wide in its middle, so a page keeps the width of a
// phone-sized column however wide the window grows.

#include <QMargins>
#include <QVBoxLayout>
#include <QWidget>

namespace cv::ui {

struct CentredColumn {
    QWidget *track = nullptr;   // full width; hand it to the page's background
    QWidget *content = nullptr; // the column itself, parent of its widgets
    QVBoxLayout *column = nullptr;
};

CentredColumn makeCentredColumn(int maxWidth, QMargins margins);

} // namespace cv::ui
