#include <gtest/gtest.h>

#include <QPainter>

#include "support/fake_time.h"
#include "support/paint_counter.h"
#include "ui/dashboard/dashboard_orbit_painter.h"
#include "ui/dashboard/dashboard_parts.h"
#include "ui/kit/painters/orbit_painting.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/runtime/painter_view.h"

using namespace cv;
using namespace cv::dashboard;

namespace {
QImage drawnOrbit(double progress, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ui::QPainterCanvas canvas(painter);
    paintDashboardOrbit(canvas, QSizeF(size), {.progress = progress, .color = QColor(0xFF, 0x6F, 0xB5)});
    return image;
}
} // namespace

// The orbit around the avatar repaints only where it moves: every pixel a
// step changes lies in its change region, and the avatar's middle is left be.
TEST(DashboardIdentityModuleTest, TheOrbitRepaintsOnlyAroundTheAvatar) {
    test::FakeTime time;
    DashboardIdentityModule module;
    // The view has no meta-object of its own: found by its type.
    ui::PainterView<DashboardOrbitPainter> *ring = nullptr;
    for (QWidget *child : module.findChildren<QWidget *>())
        if (auto *view = dynamic_cast<ui::PainterView<DashboardOrbitPainter> *>(child)) ring = view;
    ASSERT_NE(ring, nullptr);
    const QRegion motion = ui::orbitMotionRegion(ring->size(), 64);
    const QRect middle(ring->rect().center() - QPoint(40, 40), QSize(80, 80));
    EXPECT_FALSE(motion.intersects(middle));
    for (const double progress : {0.0, 0.37, 0.81}) {
        SCOPED_TRACE(progress);
        QRegion changed;
        const QImage before = drawnOrbit(progress, ring->size());
        const QImage after = drawnOrbit(progress + 1.0 / DashboardIdentityModule::kOrbitSteps, ring->size());
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y)) changed += QRect(x, y, 1, 1);
        EXPECT_FALSE(changed.isEmpty());
        EXPECT_TRUE((changed - motion).isEmpty()) << "changed outside the change region";
    }

    // A widget in the middle, above the ring, is not repainted by the turn.
    module.resize(400, 400);
    auto *middleWidget = new QWidget(ring->parentWidget());
    middleWidget->setGeometry(middle);
    module.show();
    test::runFrames(time, 200);
    test::PaintCounter paints;
    paints.watch(ring);
    paints.watch(middleWidget);
    test::runFrames(time, 1000);
    EXPECT_GT(paints.count(ring), 5);
    EXPECT_EQ(paints.count(middleWidget), 0);
}

// A tap area keeps its drawing; a new paint replaces it.
TEST(TapAreaTest, ANewPaintReplacesTheKeptDrawing) {
    auto fill = [](QColor color) {
        return [color](QPainter &painter, const QRectF &r) { painter.fillRect(r, color); };
    };
    TapArea area(fill(Qt::red));
    area.setAttribute(Qt::WA_TranslucentBackground);
    area.resize(20, 10);
    EXPECT_EQ(area.grab().toImage().pixelColor(5, 5), QColor(Qt::red));
    area.setPaint(fill(Qt::blue));
    EXPECT_EQ(area.grab().toImage().pixelColor(5, 5), QColor(Qt::blue));
    area.resize(40, 30);
    EXPECT_EQ(area.grab().toImage().pixelColor(35, 25), QColor(Qt::blue));
}
