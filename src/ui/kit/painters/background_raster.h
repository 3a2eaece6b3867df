#pragma once
// The time-of-day background (fill, aurora bands and scrim) written straight
// into an image's pixels, for the animated background's cache. It shows what
// the fill, paintAurora and paintScrim show on a QPainter, within a few
// levels per channel, at a fraction of the cost: every pixel is written once
// from colours worked out per row, and only the pixels a wave edge crosses are
// blended one by one. The canvas painters stay the reference (and what tests
// record); this is the same picture, rasterised by hand.

#include <QImage>
#include <QRect>

#include "ui/kit/painters/background_painters.h"

namespace cv::ui {

// Redraws `area` (device pixels) of `image`, a 32-bit RGB image showing a
// `size` logical area at the image's device pixel ratio: the palette's
// background, the aurora of `aurora`, and the scrim in the background colour
// at the palette's scrim opacities × `dim`. The result is opaque.
void rasterAuroraScene(QImage &image, const QRect &area, QSizeF size, const AuroraPainter &aurora, double dim);

} // namespace cv::ui
