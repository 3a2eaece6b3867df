#include "ui/roulette/screen/roulette_orbit_area.h"

#include <QPainter>
#include <cmath>

#include "ui/kit/zemi_image.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::roulette {

namespace {
const QString kFingerprint = QString(QChar(0xe90d));
constexpr double kSceneScale = double(RouletteOrbitArea::kBox) / RouletteOrbitArea::kScene;
// The outer ring of the scene (radius and stroke) and how far a dot's glow
// reaches from the dot (its radius and three blur sigmas), in scene units.
constexpr double kRingRadius = 104;
constexpr double kRingStroke = 1.2;
constexpr double kDotGlowReach = 4 + 3 * 6;
// The avatar's round mask and the box's hole over it: one pixel wider than
// the circle, so the circle's soft edge is inside both.
QRect avatarRound(QRect avatar) { return avatar.adjusted(-1, -1, 1, 1); }
} // namespace

// The rings, the rim and (while searching without other content) the
// fingerprint; the avatar is a child placed over the centre.
class RouletteOrbitArea::Box : public QWidget {
public:
    explicit Box(RouletteOrbitArea *area) : QWidget(area), _area(area) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kBox, kBox);
    }
    void setParams(const RouletteOrbitalPainter &params) {
        if (params == _params) return;
        RouletteOrbitalPainter turned = _params;
        turned.rotation = params.rotation;
        const bool turnOnly = turned == params && params.ripple <= 0 && _area->look().tilt == 0;
        const RouletteOrbitalPainter was = _params;
        _params = params;
        // A turn moves the rings and the dots alone: the avatar in the middle
        // and what lies beyond the rings (the details under the orbit) stay.
        if (turnOnly)
            update(_turnRegion(was) + _turnRegion(params));
        else
            update();
    }
    // The part of the box over the avatar that no turn repaints.
    void setAvatarHole(const QRegion &hole) {
        if (hole == _hole) return;
        _hole = hole;
        _disc = QRegion();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::QPainterCanvas canvas(painter);
        canvas.save();
        // The rings lean with a drag; the round avatar needs no turning.
        const Look &tilted = _area->look();
        canvas.translate(kBox / 2.0, kBox / 2.0);
        canvas.rotate(tilted.tilt);
        canvas.translate(-kBox / 2.0, -kBox / 2.0);
        canvas.scale(kSceneScale, kSceneScale);
        paintRouletteOrbit(canvas, QSizeF(kScene, kScene), _params);
        canvas.restore();
        const QPointF c(kBox / 2.0, kBox / 2.0);
        const double scale = 1 + 0.04 * std::sin(ui::kPi * _params.photoBump);
        const double radius = kAvatar / 2.0 * kSceneScale * scale;
        const Look &look = _area->look();
        canvas.drawCircle(c, radius + 1.5, ui::Paint::stroke(ui::withOpacity(look.color, look.found ? 0.2 : 0.05), 1));
        if (!look.found && !_area->_searching) {
            canvas.drawCircle(c, radius, ui::Paint::fill(ui::blackAt(0.25)));
            canvas.drawText(c, kFingerprint, ui::Fonts::icons(44), ui::withOpacity(look.color, 0.35));
        }
    }

private:
    // What a turn can change at `params`: the disc of the rings and the
    // glows of the two dots, which reach past it, without the avatar's hole
    // (nothing that turns comes near the avatar).
    QRegion _turnRegion(const RouletteOrbitalPainter &params) const {
        const QPointF c(kBox / 2.0, kBox / 2.0);
        if (_disc.isEmpty()) {
            const int ring = int(std::ceil((kRingRadius + kRingStroke) * kSceneScale)) + 1;
            _disc =
                QRegion(QRect(QPoint(kBox / 2 - ring, kBox / 2 - ring), QSize(2 * ring, 2 * ring)), QRegion::Ellipse) -
                _hole;
        }
        QRegion dots;
        const double a = (params.rotation + 0.15 * params.photoBump) * 2 * ui::kPi;
        const int glow = int(std::ceil(kDotGlowReach * kSceneScale)) + 2;
        for (const auto &[angle, radius] : {std::pair{a, 104.0}, std::pair{-a + 1.1 * ui::kPi, 86.0}}) {
            const QPoint dot = ui::pointOnCircle(c, radius * kSceneScale, angle).toPoint();
            dots += QRect(dot - QPoint(glow, glow), QSize(2 * glow, 2 * glow));
        }
        return _disc + (dots - _hole);
    }

    RouletteOrbitArea *_area;
    RouletteOrbitalPainter _params;
    QRegion _hole;
    // The rings' disc without the hole (made once).
    mutable QRegion _disc;
};

RouletteOrbitArea::RouletteOrbitArea(ui::AnimationController *rotation, ui::AnimationController *ripple,
                                     ui::AnimationController *photoBump, QWidget *parent)
    : QWidget(parent), _rotation(rotation), _ripple(ripple), _bump(photoBump), _box(new Box(this)),
      _photo(new ui::ZemiImage(QString(), ui::ZemiImage::Shape::circle, Qt::white, this)) {
    setObjectName(QStringLiteral("rouletteOrbitArea"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _photo->setAttribute(Qt::WA_TransparentForMouseEvents);
    const auto refresh = [this] { _box->setParams(painterParams()); };
    for (ui::AnimationController *animation : {rotation, ripple})
        if (animation) connect(animation, &ui::AnimationController::valueChanged, this, refresh);
    if (photoBump)
        connect(photoBump, &ui::AnimationController::valueChanged, this, [this, refresh] {
            refresh();
            _placeAvatar();
        });
    _syncAvatar();
    refresh();
}

void RouletteOrbitArea::setLook(const Look &look) {
    const bool dotsChanged = look.found != _look.found;
    _look = look;
    _syncAvatar();
    _box->setParams(painterParams());
    _box->update();
    if (dotsChanged) {
        updateGeometry();
        resize(sizeHint());
    }
    update();
}

void RouletteOrbitArea::setPhotoBuilder(PhotoBuilder builder) {
    _builder = std::move(builder);
    _builtIndex = -1;
    _syncAvatar();
}

void RouletteOrbitArea::setSearchingContent(QWidget *content) {
    // Hidden at once: the old content may be gone only after this frame.
    if (_searching) {
        _searching->hide();
        _searching->deleteLater();
    }
    _searching = content;
    if (content) {
        content->setParent(this);
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    _syncAvatar();
}

QWidget *RouletteOrbitArea::orbitBox() const { return _box; }

bool RouletteOrbitArea::hitsOrbit(QPoint point) const { return _box->geometry().contains(point); }

int RouletteOrbitArea::dotCount() const { return _look.imageUrls.size() >= 2 ? int(_look.imageUrls.size()) : 1; }

int RouletteOrbitArea::shownImageIndex() const {
    const int n = _builder ? dotCount() : int(_look.imageUrls.size());
    if (n <= 0) return 0;
    return ((_look.imageIndex % n) + n) % n;
}

RouletteOrbitalPainter RouletteOrbitArea::painterParams() const {
    return {.rotation = (_rotation ? _rotation->value() : 0) + _look.spin,
            .photoBump = _bump ? _bump->value() : 0,
            .color = _look.color,
            .found = _look.found,
            .ripple = _ripple ? _ripple->value() : 0,
            .mutual = _look.mutual};
}

QSize RouletteOrbitArea::sizeHint() const { return {kBox, kBox + (_look.found ? kDotsHeight : 0)}; }

void RouletteOrbitArea::_syncAvatar() {
    const bool found = _look.found;
    if (found && _builder) {
        const int index = shownImageIndex();
        if (!_built || index != _builtIndex) {
            if (_built) {
                _built->hide();
                _built->deleteLater();
            }
            _built = _builder(index, this);
            _builtIndex = index;
            if (_built) {
                _built->setAttribute(Qt::WA_TransparentForMouseEvents);
                _built->show();
            }
        }
    } else if (_built) {
        _built->hide();
        _built->deleteLater();
        _built = nullptr;
        _builtIndex = -1;
    }
    const bool showPhoto = found && !_builder;
    if (showPhoto) {
        _photo->setColour(_look.color);
        _photo->setUrl(_look.imageUrls.isEmpty() ? QString() : _look.imageUrls.at(shownImageIndex()));
    }
    _photo->setVisible(showPhoto);
    if (_searching) _searching->setVisible(!found);
    _placeAvatar();
}

void RouletteOrbitArea::_placeAvatar() {
    const double scale = 1 + 0.04 * std::sin(ui::kPi * (_bump ? _bump->value() : 0));
    const int side = int(std::round(kAvatar * kSceneScale * scale));
    const QRect box = _box->geometry();
    const QRect avatar(box.center().x() - side / 2 + 1, box.center().y() - side / 2 + 1, side, side);
    // Other content larger than the avatar (the tutorial's mascots) keeps its
    // own size, centred on the avatar: the orbit leaves room around it.
    for (QWidget *w : {static_cast<QWidget *>(_photo), _built.data(), _searching.data()})
        if (w) {
            const QSize wanted = w == _photo ? avatar.size() : w->sizeHint().expandedTo(avatar.size());
            w->setGeometry(
                QRect(QPoint(0, 0), wanted).translated(avatar.center() - QRect(QPoint(0, 0), wanted).center()));
            w->raise();
        }
    // The photo is round: masked to its circle, it is not repainted when the
    // rings around it turn. Other content (the tutorial's) may be any shape.
    _photo->setMask(QRegion(avatarRound(QRect(QPoint(0, 0), avatar.size())), QRegion::Ellipse));
    const bool otherContent = (_built && !_built->isHidden()) || (_searching && !_searching->isHidden());
    _box->setAvatarHole(otherContent ? QRegion()
                                     : QRegion(avatarRound(avatar.translated(-box.topLeft())), QRegion::Ellipse));
}

void RouletteOrbitArea::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _box->move((width() - kBox) / 2, _look.found ? kDotsHeight : 0);
    _placeAvatar();
}

void RouletteOrbitArea::paintEvent(QPaintEvent *) {
    if (!_look.found) return;
    // The photo dots: the current one long in the colour, the others short and dim.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int n = dotCount();
    const int current = n > 0 ? ((_look.imageIndex % n) + n) % n : 0;
    constexpr double kGap = 4, kShort = 3, kLong = 10, kThick = 3;
    const double total = (n - 1) * (kShort + kGap) + kLong;
    double x = (width() - total) / 2;
    const double y = (kDotsHeight - kThick) / 2.0 - 2;
    for (int i = 0; i < n; ++i) {
        const bool on = i == current;
        painter.setBrush(on ? _look.color : ui::whiteAt(0.25));
        const double w = on ? kLong : kShort;
        painter.drawRoundedRect(QRectF(x, y, w, kThick), kThick / 2, kThick / 2);
        x += w + kGap;
    }
}

} // namespace cv::roulette
