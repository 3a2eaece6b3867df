#pragma once
// The partner's orbit: while a partner is shown, a row of dots (one per
// photo) above a 200 × 200 box holding the scanner rings and the round
// avatar (the partner's photo, or a dim fingerprint while searching). The
// box draws a 250 × 250 scene scaled to fit, so the outer ring of radius 104
// lies at about 83 on screen. The area takes no input itself: the screen's
// stage decides on taps, long presses and drags (see hitsOrbit()).

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "ui/roulette/screen/roulette_painters.h"

namespace cv::ui {
class AnimationController;
class ZemiImage;
} // namespace cv::ui

namespace cv::roulette {

class RouletteOrbitArea : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBox = 200;
    static constexpr int kScene = 250;
    static constexpr int kAvatar = 115;
    static constexpr int kDotsHeight = 16;
    // The outer ring's radius as drawn (104 in the scene).
    static constexpr double kOrbitRadius = 83;

    // Builds the view of a photo (index → widget); unset, the photo is loaded.
    using PhotoBuilder = std::function<QWidget *(int index, QWidget *parent)>;

    RouletteOrbitArea(ui::AnimationController *rotation, ui::AnimationController *ripple,
                      ui::AnimationController *photoBump, QWidget *parent = nullptr);

    struct Look {
        double spin = 0; // extra turns
        double tilt = 0; // radians, while the orbit is dragged
        QColor color = Qt::white;
        bool found = false;
        bool mutual = false;
        QStringList imageUrls;
        int imageIndex = 0;
        bool operator==(const Look &) const = default;
    };
    void setLook(const Look &look);
    const Look &look() const { return _look; }
    // Tutorial mode: the fake partner's picture and the searching picture.
    void setPhotoBuilder(PhotoBuilder builder);
    void setSearchingContent(QWidget *content);
    // What the photo builder made for the shown photo (null without a builder).
    QWidget *builtPhoto() const { return _built; }

    // The 200 × 200 box (the celebration's and the debug preview's target).
    QWidget *orbitBox() const;
    // Whether `point` (in this widget's coordinates) lies on the orbit box.
    bool hitsOrbit(QPoint point) const;
    // Number of photo dots: the photos when there are two or more, else 1.
    int dotCount() const;
    int shownImageIndex() const;
    RouletteOrbitalPainter painterParams() const;
    ui::ZemiImage *photo() const { return _photo; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Box;
    void _syncAvatar();
    void _placeAvatar();

    QPointer<ui::AnimationController> _rotation, _ripple, _bump;
    Look _look;
    Box *_box;
    ui::ZemiImage *_photo;
    QPointer<QWidget> _built;
    int _builtIndex = -1;
    PhotoBuilder _builder;
    QPointer<QWidget> _searching;
};

} // namespace cv::roulette
