#pragma once
// The partner's profile above the private conversation: photo indicators,
// the photo in its orbit, the meta line and the zemis. It takes no space
// while the emoji panel (or an on-screen keyboard) is open.

#include <QColor>
#include <QWidget>
#include <functional>

#include "domain/models/identity.h"
#include "ui/chat/screen/private_chat_painters.h"
#include "ui/kit/cached_layer.h"
#include "ui/runtime/animation_controller.h"

namespace cv::ui {
class AnimationController;
class ZemiImage;
} // namespace cv::ui

namespace cv::chat {

// The photo area (160 × 160): the orbit, the accent ring and glow, and the
// photo circle, which swells a little with the reaction pulse. A tap shows the
// next photo (with two or more), otherwise acts as a long press; a long press
// (or a right click) opens the partner's sheet.
class PrivateChatPhoto : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArea = 160;
    static constexpr int kPhoto = 90;
    static constexpr qint64 kLongPressMs = 500;

    PrivateChatPhoto(QColor accent, ui::AnimationController *orbit, ui::AnimationController *reaction,
                     QWidget *parent = nullptr);
    void setPhoto(const QString &url, bool canSwitch);
    void setActions(std::function<void()> onTap, std::function<void()> onLongPress);
    PrivateLargeOrbitalPainter orbitParams() const;
    double photoScale() const;
    ui::ZemiImage *image() const { return _image; }
    // The orbit's radius (the match celebration and the debug preview aim at it).
    static constexpr double orbitRadius() { return PrivateLargeOrbitalPainter::kOuterRadius; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _placeImage();
    void _paintHalo(ui::Canvas &canvas) const;

    QColor _accent;
    ui::AnimationController *_orbit;
    ui::AnimationController *_reaction;
    ui::ZemiImage *_image;
    // The glow and ring around the photo: still while the orbit turns, so
    // drawn once and redrawn only with the reaction pulse.
    ui::CachedLayer _halo{[this](ui::Canvas &canvas, QSizeF) { _paintHalo(canvas); }};
    bool _canSwitch = false;
    std::function<void()> _onTap;
    std::function<void()> _onLongPress;
    qint64 _pressedAtMs = -1;
};

class PrivateChatProfile : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onTap{};       // next photo
        std::function<void()> onLongPress{}; // the partner's sheet
    };

    PrivateChatProfile(Identity partner, QColor accent, ui::AnimationController *orbit,
                       ui::AnimationController *reaction, Actions actions, QWidget *parent = nullptr);

    void setImageIndex(int index);
    int imageIndex() const { return _imageIndex; }
    static constexpr qint64 kCollapseMs = 250;
    // Collapsed while the keyboard or the emoji panel is open; the height
    // change animates, anchored at the top.
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return _collapsed; }
    PrivateChatPhoto *photo() const { return _photo; }
    // The indicator bars (one per photo when there are two or more).
    int indicatorCount() const;
    QWidget *metaLine() const { return _meta; }
    int zemiCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    class Indicators;
    void _applyCollapse(double value);

    Identity _partner;
    QColor _accent;
    int _imageIndex = 0;
    bool _collapsed = false;
    Indicators *_indicators = nullptr;
    PrivateChatPhoto *_photo;
    QWidget *_meta;
    QWidget *_zemis = nullptr;
    ui::AnimationController _collapse{kCollapseMs, this};
};

} // namespace cv::chat
