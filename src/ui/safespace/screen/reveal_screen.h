#pragma once
// The one-time reveal of a match: over 3200 ms the photo sharpens out of a
// blur, the name is typed out, then the age and the caption fade in. At the
// end a light haptic, the reveal is marked seen (once per screen), and a tap
// anywhere closes the page; taps before the end do nothing.

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "domain/models/match.h"
#include "ui/runtime/animation_controller.h"
#include "ui/safespace/screen/reveal_timeline.h"
#include "util/lifetime_guard.h"

namespace cv::ui {
class PhotoSource;
}

namespace cv::safespace {

struct RevealScreenPorts {
    QColor accent;
    // Tells the server the reveal was seen; failures are the service's.
    std::function<QCoro::Task<void>(QString partnerUuid)> markRevealSeen;
    // Loads the photo (none: the placeholder stays).
    std::shared_ptr<ui::PhotoSource> photos;
    std::function<void()> lightHaptic;
};

class RevealScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPhoto = 220;
    static constexpr qint64 kHintFadeMs = 400;
    static inline const QString kCaption = QStringLiteral("THE PERSON BEHIND THE ZEMI");
    static inline const QString kHint = QStringLiteral("TAP TO CONTINUE");

    RevealScreen(Match match, RevealScreenPorts ports, QWidget *parent = nullptr);
    ~RevealScreen() override;

    const RevealSubject &subject() const { return _subject; }
    double progress() const { return _timeline.value(); }
    bool revealed() const { return _revealed; }
    bool seenMarked() const { return _seenMarked; }
    double hintOpacity() const { return _hint.value(); }
    // What is drawn now (the cursor included while typing).
    RevealLook look() const;
    QString shownName() const;
    bool hasPhoto() const { return !_photo.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _onStatus(ui::AnimationStatus status);
    void _continue();
    void _loadPhoto();
    // The photo (or the placeholder) cut to the circle, blurred by `sigma`.
    const QImage &_blurredFace(double sigma);

    Match _match;
    RevealScreenPorts _ports;
    RevealSubject _subject;
    ui::AnimationController _timeline{kRevealMs, this};
    ui::AnimationController _hint{kHintFadeMs, this};
    bool _started = false;
    bool _revealed = false;
    bool _seenMarked = false;
    QImage _photo;
    QImage _face;
    double _blurKey = -1;
    QImage _blurred;
    LifetimeGuard _lifetime;
};

// `image` blurred with a Gaussian of `sigma`, on a canvas grown by the
// blur's reach so nothing is cut (edges fade to transparent).
QImage gaussianBlurred(const QImage &image, double sigma);

} // namespace cv::safespace
