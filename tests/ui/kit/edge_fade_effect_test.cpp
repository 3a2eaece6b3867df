#include <QWidget>
#include <gtest/gtest.h>

#include "ui/kit/edge_fade_effect.h"

namespace cv::ui {
namespace {

QWidget *filled(QColor colour, QWidget *parent) {
    auto *widget = new QWidget(parent);
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    return widget;
}

// A white list over a black ground: the ground shows through at its edges,
// across a band of a tenth of its height at the top and at the bottom.
TEST(EdgeFadeEffect, FadesTheWidgetAndWhatItHoldsOutTowardsItsTopAndBottom) {
    QWidget *ground = filled(Qt::black, nullptr);
    ground->resize(100, 200);
    QWidget *list = new QWidget(ground);
    list->setGeometry(ground->rect());
    filled(Qt::white, list)->setGeometry(list->rect());
    list->setGraphicsEffect(new EdgeFadeEffect(0.1, list));

    const QImage shot = ground->grab().toImage();
    struct Case {
        int y;
        int low, high;
    };
    for (const Case &c : {Case{0, 0, 20}, Case{10, 100, 155}, Case{20, 240, 255}, Case{100, 255, 255},
                          Case{189, 100, 155}, Case{199, 0, 20}}) {
        const int grey = qGray(shot.pixel(50, c.y));
        EXPECT_GE(grey, c.low) << "row " << c.y;
        EXPECT_LE(grey, c.high) << "row " << c.y;
    }
    delete ground;
}

} // namespace
} // namespace cv::ui
