#pragma once
// The painters of the identity screens: the orbit ring around the avatar,
// the submit loader, the implosion into the dashboard and the add-a-photo
// mark. Pure functions of their params; the dashed outline of empty photo
// boxes is the kit's (ui/core/ui/painters/form_painters.h).

#include <QColor>

#include "ui/runtime/canvas.h"

namespace cv::identity {

struct IdentityAvatarRingPainter {
    double progress = 0;
    QColor color = Qt::white;
    bool operator==(const IdentityAvatarRingPainter &) const = default;
};
void paintIdentityAvatarRing(ui::Canvas &canvas, QSizeF size, const IdentityAvatarRingPainter &params);

struct IdentitySubmitLoaderPainter {
    double progress = 0;
    QColor color = Qt::white;
    bool operator==(const IdentitySubmitLoaderPainter &) const = default;
};
void paintIdentitySubmitLoader(ui::Canvas &canvas, QSizeF size, const IdentitySubmitLoaderPainter &params);

// `progress` runs over the 900 ms transition; `orbitPhase` is the orbit loop's value.
struct IdentityOrbitImplosionPainter {
    double progress = 0;
    QColor color = Qt::white;
    double orbitPhase = 0;
    bool operator==(const IdentityOrbitImplosionPainter &) const = default;
};
void paintIdentityOrbitImplosion(ui::Canvas &canvas, QSizeF size, const IdentityOrbitImplosionPainter &params);

struct IdentityAddPhotoPainter {
    QColor color = Qt::white;
    bool operator==(const IdentityAddPhotoPainter &) const = default;
};
void paintIdentityAddPhoto(ui::Canvas &canvas, QSizeF size, const IdentityAddPhotoPainter &params);

} // namespace cv::identity
