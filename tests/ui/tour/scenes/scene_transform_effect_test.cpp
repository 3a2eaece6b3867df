// The effect that turns, scales and fades a live widget: what lands on screen.

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>
#include <numbers>

#include "ui/tour/scenes/scene_transform_effect.h"

namespace cv::ui {
namespace {

class Block : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::red); }
};

// A 40x40 red block at (80, 80) of a 200x200 black host, shot with the effect.
QImage shoot(double scale, double rotation, double opacity) {
    // The host paints itself black through its palette and autoFillBackground, so a pixel that the
    // effect leaves free reads as black and not as some style colour.
    QWidget host;
    host.resize(200, 200);
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, Qt::black);
    host.setPalette(palette);
    auto *block = new Block(&host);
    block->setGeometry(80, 80, 40, 40);
    auto *effect = new SceneTransformEffect(block);
    block->setGraphicsEffect(effect);
    // The pivot is in the block's own coordinates: (20, 20) is the centre of the 40x40 box and
    // lands at (100, 100) in the host.
    effect->setTransform(scale, rotation, QPointF(20, 20), opacity);
    host.show();
    return host.grab().toImage();
}

bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 40; }
bool isBlack(QRgb pixel) { return qRed(pixel) < 40 && qGreen(pixel) < 40; }

TEST(SceneTransformEffect, TurnsScalesAndFadesAboutThePivot) {
    struct Case {
        const char *what;
        double scale, rotation, opacity;
        QPoint point;
        bool red;
    };
    // An eighth of a full turn, 45 degrees. The half diagonal is then 20 * 1.414 = 28.3, so the
    // upper tip reaches y = 71.7 and (100, 74) is red, while (82, 82) falls outside. Halved, the
    // block spans 90 to 110; doubled, 60 to 140.
    const double quarter = std::numbers::pi / 4;
    const Case cases[] = {
        {"untouched corner", 1, 0, 1, {82, 82}, true},
        {"turned: the corner is left out", 1, quarter, 1, {82, 82}, false},
        {"turned: a tip reaches past the box", 1, quarter, 1, {100, 74}, true},
        {"turned: the centre stays", 1, quarter, 1, {100, 100}, true},
        {"halved: the corner is left out", 0.5, 0, 1, {84, 84}, false},
        {"halved: the centre stays", 0.5, 0, 1, {100, 100}, true},
        {"doubled: reaches past the box", 2, 0, 1, {70, 70}, true},
    };
    for (const Case &c : cases) {
        const QImage image = shoot(c.scale, c.rotation, c.opacity);
        // Cases use logical coordinates but the image holds device pixels, so the point is scaled
        // first.
        const QRgb pixel = image.pixel(c.point * image.devicePixelRatio());
        if (c.red)
            EXPECT_TRUE(isRed(pixel)) << c.what << ": " << std::hex << pixel;
        else
            EXPECT_TRUE(isBlack(pixel)) << c.what << ": " << std::hex << pixel;
    }
    const QImage faded = shoot(1, 0, 0.5);
    const QRgb half = faded.pixel(QPoint(100, 100) * faded.devicePixelRatio());
    // Red 255 at half opacity over black gives about 128; the tolerance takes up rounding in the
    // blend.
    EXPECT_NEAR(qRed(half), 128, 10);
    EXPECT_TRUE(isBlack(shoot(1, 0, 0).pixel(100, 100)));
}

} // namespace
} // namespace cv::ui
