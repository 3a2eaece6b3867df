#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <functional>

#include "support/fake_time.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/runtime/recording_canvas.h"

using namespace cv::ui;

TEST(Geometry, WithOpacityReplacesAlpha) {
    const QColor half = QColor(10, 20, 30, 128);
    EXPECT_EQ(withOpacity(half, 1.0).alpha(), 255);
    EXPECT_EQ(withOpacity(half, 0.16).alpha(), 41);
    EXPECT_EQ(withOpacity(half, 0.16).red(), 10);
    EXPECT_EQ(withOpacity(half, -1).alpha(), 0);
}

TEST(Geometry, BlurSigmaAndArcAngles) {
    EXPECT_DOUBLE_EQ(blurSigmaFromRadius(24), 24 * 0.57735 + 0.5);
    EXPECT_EQ(blurSigmaFromRadius(0), 0.0);
    // Clockwise on screen is negative in Qt's counter-clockwise angles.
    EXPECT_EQ(toQtArcAngle(kPi / 2), -90 * 16);
    EXPECT_EQ(boxPosition(QSizeF(200, 100), -1, -1), QPointF(0, 0));
    EXPECT_EQ(boxPosition(QSizeF(200, 100), 0.5, 0), QPointF(150, 50));
}

TEST(Geometry, ShadowExtentFollowsOffset) {
    const BoxShadow shadow{Qt::black, 24, -4, QPointF(0, 6)};
    const QMarginsF extent = shadowExtent(shadow);
    const double reach = -4 + 3 * blurSigmaFromRadius(24);
    EXPECT_DOUBLE_EQ(extent.top(), reach - 6);
    EXPECT_DOUBLE_EQ(extent.bottom(), reach + 6);
    EXPECT_DOUBLE_EQ(extent.left(), reach);
}

TEST(RecordingCanvas, TracksTransformAndBalance) {
    RecordingCanvas canvas;
    canvas.save();
    canvas.translate(10, 20);
    canvas.rotate(kPi / 2);
    canvas.drawCircle(QPointF(1, 0), 2, Paint::fill(Qt::red));
    canvas.restore();
    ASSERT_EQ(canvas.draws().size(), 1u);
    const auto op = canvas.draws().front();
    // A quarter turn clockwise maps +x onto +y (screen down).
    const QPointF mapped = op.transform.map(op.p1);
    EXPECT_NEAR(mapped.x(), 10, 1e-9);
    EXPECT_NEAR(mapped.y(), 21, 1e-9);
    EXPECT_EQ(canvas.depth(), 0);
}

// Clockwise arcs land where the kit expects them on screen.
TEST(PainterCanvas, ClockwiseArcFromZeroCoversTheLowerRightQuadrant) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        QPainterCanvas canvas(painter);
        canvas.drawCircleArc(QPointF(50, 50), 40, 0.1, kPi / 2 - 0.2, Paint::stroke(Qt::white, 4));
    }
    EXPECT_GT(qAlpha(image.pixel(50 + 28, 50 + 28)), 100); // lower right
    EXPECT_EQ(qAlpha(image.pixel(50 + 28, 50 - 28)), 0);   // upper right stays empty
}

TEST(PainterCanvas, SweepGradientRunsClockwise) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        QPainterCanvas canvas(painter);
        Paint paint = Paint::fill(Qt::white);
        paint.shader = Shader::sweepGradient(QPointF(50, 50), 0,
                                             {{0.0, withOpacity(Qt::white, 0)}, {1.0, withOpacity(Qt::white, 1)}});
        canvas.drawCircle(QPointF(50, 50), 45, paint);
    }
    // A quarter turn clockwise (down) is at stop 0.25, three quarters (up) at 0.75.
    EXPECT_LT(qAlpha(image.pixel(50, 85)), qAlpha(image.pixel(50, 15)));
    EXPECT_NEAR(qAlpha(image.pixel(50, 85)), 64, 20);
}

TEST(PainterCanvas, BlurredCircleIsSoftAndWiderThanItsRadius) {
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        QPainterCanvas canvas(painter);
        Paint glow = Paint::fill(Qt::white);
        glow.blurSigma = 6;
        canvas.drawCircle(QPointF(30, 30), 4, glow);
    }
    EXPECT_GT(qAlpha(image.pixel(30, 30)), 20);
    EXPECT_LT(qAlpha(image.pixel(30, 30)), 120);   // a small disc under a wide blur is faint
    EXPECT_GT(qAlpha(image.pixel(30 + 8, 30)), 0); // beyond the sharp radius
}

// Fading radial fills are drawn from cached sprites; they must look like the gradient.
TEST(PainterCanvas, FadingRadialFillMatchesItsGradient) {
    for (bool asRect : {false, true}) {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            QPainterCanvas canvas(painter);
            Paint paint = Paint::fill(Qt::white);
            paint.shader = Shader::radialGradient(
                QPointF(100, 100), 80, {{0.0, withOpacity(Qt::white, 0.8)}, {1.0, withOpacity(Qt::white, 0)}});
            if (asRect)
                canvas.drawRect(QRectF(0, 0, 200, 200), paint);
            else
                canvas.drawCircle(QPointF(100, 100), 80, paint);
        }
        EXPECT_NEAR(qAlpha(image.pixel(100, 100)), 204, 4) << asRect;
        EXPECT_NEAR(qAlpha(image.pixel(140, 100)), 102, 6) << asRect;
        EXPECT_EQ(qAlpha(image.pixel(195, 100)), 0) << asRect;
    }
}

// On a high-density screen the sprite is made at the size it covers on the
// device and drawn pixel for pixel: one made at logical size would be
// enlarged (and blended smoothly) on every draw.
TEST(PainterCanvas, FadingRadialFillOnAHighDensityScreenIsDrawnFromADeviceSizedSprite) {
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    const std::size_t before = QPainterCanvas::radialSpriteBytes();
    {
        QPainter painter(&image);
        QPainterCanvas canvas(painter);
        Paint paint = Paint::fill(Qt::white);
        paint.shader = Shader::radialGradient(QPointF(100, 100), 80,
                                              {{0.0, withOpacity(Qt::white, 0.8)},
                                               {0.999, withOpacity(Qt::white, 0.001)},
                                               {1.0, withOpacity(Qt::white, 0)}});
        canvas.drawCircle(QPointF(100, 100), 80, paint);
    }
    EXPECT_GE(QPainterCanvas::radialSpriteBytes() - before, std::size_t{320 * 320 * 4}) << "made at device size";
    EXPECT_NEAR(qAlpha(image.pixel(200, 200)), 204, 4);
    EXPECT_NEAR(qAlpha(image.pixel(280, 200)), 102, 6);
    EXPECT_EQ(qAlpha(image.pixel(390, 200)), 0);
}

// A widget is painted inside its window with the painter moved to the
// widget's place: under a scale, the sprite must land where the fill is,
// moved once, not twice (a glow drawn in a scaled scene vanished).
TEST(PainterCanvas, FadingRadialFillOfAScaledWidgetInsideItsWindowLandsOnItsPlace) {
    class ScaledGlow final : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent *) override {
            QPainter painter(this);
            painter.scale(1.5, 1.5);
            QPainterCanvas canvas(painter);
            Paint paint = Paint::fill(Qt::white);
            paint.shader = Shader::radialGradient(
                QPointF(40, 40), 30, {{0.0, withOpacity(Qt::white, 0.8)}, {1.0, withOpacity(Qt::white, 0)}});
            canvas.drawCircle(QPointF(40, 40), 30, paint);
        }
    };
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(320, 320);
    QPalette black = window.palette();
    black.setColor(QPalette::Window, Qt::black);
    window.setPalette(black);
    window.setAutoFillBackground(true);
    auto *glow = new ScaledGlow(&window);
    glow->setGeometry(100, 100, 120, 120);
    const QImage shot = window.grab().toImage();
    EXPECT_NEAR(qRed(shot.pixel(160, 160)), 204, 6) << "the glow's centre";
    EXPECT_EQ(qRed(shot.pixel(260, 260)), 0) << "nothing where a second move would put it";
}

// Sprites are cached by radius and stops: fills that differ only in colour or
// in a stop's place must not share one.
TEST(PainterCanvas, FadingRadialFillsOfOtherColoursOrStopsGetTheirOwnSprite) {
    const struct {
        QColor color;
        double middle;
    } fills[] = {{Qt::red, 0.5}, {Qt::blue, 0.5}, {Qt::blue, 0.2}};
    for (const auto &fill : fills) {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            QPainterCanvas canvas(painter);
            Paint paint = Paint::fill(fill.color);
            paint.shader = Shader::radialGradient(QPointF(50, 50), 40,
                                                  {{0.0, withOpacity(fill.color, 1)},
                                                   {fill.middle, withOpacity(fill.color, 0.5)},
                                                   {1.0, withOpacity(fill.color, 0)}});
            canvas.drawCircle(QPointF(50, 50), 40, paint);
        }
        const QColor centre = image.pixelColor(50, 50);
        EXPECT_EQ(centre.red() > 200, fill.color == QColor(Qt::red));
        EXPECT_EQ(centre.blue() > 200, fill.color == QColor(Qt::blue));
        // At 0.35 of the radius: past the middle stop at 0.2, before the one at 0.5.
        const int alpha = qAlpha(image.pixel(50 + 14, 50));
        if (fill.middle < 0.3)
            EXPECT_LT(alpha, 128);
        else
            EXPECT_GT(alpha, 128);
    }
}

// Blurred masks are cached; shadows that share a box and blur but differ in
// corner radius (or shape) must not share a mask.
TEST(PainterCanvas, BlurredShadowsDifferingOnlyInCornerRadiusGetTheirOwnMask) {
    auto cornerAlpha = [](double radius) {
        QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            QPainterCanvas canvas(painter);
            canvas.drawBoxShadow(QRectF(31, 29, 97, 93), radius, BoxShadow{Qt::black, 4, 0, {}});
        }
        return qAlpha(image.pixel(37, 35));
    };
    // Both radii give paths of the same element count and bounding box.
    const int square = cornerAlpha(1);
    const int round = cornerAlpha(40);
    EXPECT_GT(square, 180);
    EXPECT_LT(round, 30);
    EXPECT_EQ(cornerAlpha(1), square); // and the cache still serves both
}

// A blurred stroke is a soft ring or line: its inside stays clear, and the
// blur spreads past the pen on both sides.
TEST(PainterCanvas, BlurredStrokesStaySoftOutlinesOfEveryShape) {
    const struct {
        const char *shape;
        std::function<void(Canvas &, const Paint &)> draw;
    } cases[] = {
        {"circle", [](Canvas &c, const Paint &p) { c.drawCircle(QPointF(50, 50), 30, p); }},
        {"rect", [](Canvas &c, const Paint &p) { c.drawRect(QRectF(20, 20, 60, 60), p); }},
        {"rounded rect", [](Canvas &c, const Paint &p) { c.drawRoundedRect(QRectF(20, 20, 60, 60), 12, p); }},
        {"path",
         [](Canvas &c, const Paint &p) {
             QPainterPath path;
             path.addEllipse(QPointF(50, 50), 30, 30);
             c.drawPath(path, p);
         }},
        {"arc", [](Canvas &c, const Paint &p) { c.drawArc(QRectF(20, 20, 60, 60), 0, 2 * kPi, false, p); }},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.shape);
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            QPainterCanvas canvas(painter);
            Paint ring = Paint::stroke(Qt::white, 4);
            ring.blurSigma = 2;
            testCase.draw(canvas, ring);
        }
        EXPECT_EQ(qAlpha(image.pixel(50, 50)), 0) << "the inside is filled";
        EXPECT_GT(qAlpha(image.pixel(50, 20)), 60) << "no outline where the pen runs";
        EXPECT_GT(qAlpha(image.pixel(50, 16)), 0) << "the blur does not reach past the pen";
    }
}

TEST(PainterCanvas, BlurredLineIsSoftAroundItsPen) {
    QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        QPainterCanvas canvas(painter);
        Paint line = Paint::stroke(Qt::white, 2);
        line.blurSigma = 3;
        canvas.drawLine(QPointF(10, 20), QPointF(90, 20), line);
    }
    EXPECT_GT(qAlpha(image.pixel(50, 20)), 0);
    EXPECT_LT(qAlpha(image.pixel(50, 20)), 255); // blurred, not sharp
    EXPECT_GT(qAlpha(image.pixel(50, 25)), 0);   // spread beyond the 2 px pen
}

// A background fading from one accent to another makes a sprite for every
// colour it passes through; the canvas keeps only those still drawn, and
// none once the page that drew them has gone.
TEST(PainterCanvas, SpritesNothingDrawsAnyMoreAreLetGo) {
    cv::test::FakeTime time;
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    auto drawBlob = [&image](const QColor &color) {
        QPainter painter(&image);
        QPainterCanvas canvas(painter);
        Paint paint = Paint::fill(color);
        paint.shader = Shader::radialGradient(QPointF(100, 100), 80,
                                              {{0.0, withOpacity(color, 0.8)}, {1.0, withOpacity(color, 0)}});
        canvas.drawCircle(QPointF(100, 100), 80, paint);
    };
    const std::size_t oneSprite = std::size_t{160} * 160 * 4;
    for (int step = 0; step <= 20; ++step) {
        drawBlob(lerpColor(Qt::red, Qt::blue, step / 20.0));
        time.advance(16);
    }
    ASSERT_GE(QPainterCanvas::radialSpriteBytes(), 21 * oneSprite) << "one sprite per colour of the fade";
    // The faded-to colour goes on being drawn (a step of the background's motion).
    for (int step = 0; step < 32; ++step) {
        drawBlob(Qt::blue);
        time.advance(250);
    }
    EXPECT_EQ(QPainterCanvas::radialSpriteBytes(), oneSprite);
    // The page goes.
    time.advance(10'000);
    EXPECT_EQ(QPainterCanvas::radialSpriteBytes(), 0U);
}
