#pragma once
// The Safespace page as drawn from a SafespaceViewState: background, header,
// the body that cross-fades between the spinner, the empty state and the
// sections (LIKES, MATCHES, MESSAGES), and the roulette button. It reports
// what the user asks for and keeps only the swipe offsets of the tiles; the
// screen around it owns the controller and the flows.

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "tutorial/tutorial_scope.h"
#include "ui/safespace/screen/safespace_view_state.h"

namespace cv::ui {
class AtmosphereBackground;
class FadeSwitcher;
class RouletteFab;
} // namespace cv::ui

namespace cv::safespace {

class SafespaceAvatar;
class SafespaceHeader;
class SafespaceMatchTile;
class SafespaceMotion;
class SafespaceSections;

// A conversation tile's swipe by its rules (SafespaceMatchTile::kSwipe): the
// page keeps each offset, which stays within the tile's range.
double clampSwipe(double offset);
// Whether letting go at `offset` with `velocity` (px/s) asks to remove the match.
bool swipeAsksRemoval(double offset, double velocity);

class SafespaceView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnMaxWidth = 640;

    SafespaceView(QColor accent, tutorial::TutorialScope::OverlayBuilder director, QWidget *parent = nullptr);
    ~SafespaceView() override;

    void setState(SafespaceViewState state);
    const SafespaceViewState &state() const { return _state; }
    QColor accent() const { return _accent; }

    SafespaceHeader *header() const { return _header; }
    ui::FadeSwitcher *body() const { return _body; }
    tutorial::TutorialScope *tutorialScope() const { return _scope; }
    ui::RouletteFab *rouletteButton() const { return _fab; }
    const SafespaceMotion *motion() const { return _motion; }
    // The sections as shown now (empty while loading or empty).
    QStringList sectionTitles() const;
    QList<SafespaceAvatar *> likeAvatars() const;
    QList<SafespaceAvatar *> connectionAvatars() const;
    QList<SafespaceMatchTile *> tiles() const;
    double dragOffset(const QString &partnerUuid) const { return _dragOffsets.value(partnerUuid, 0); }

signals:
    void likeTapped(const cv::IdentityLike &like);
    void matchTapped(const cv::Match &match);
    void removeRequested(const cv::Match &match);
    void profileRequested();
    void rouletteRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _showBody();
    void _wire(SafespaceMatchTile *tile);
    void _setOffset(const QString &partnerUuid, double offset);

    QColor _accent;
    SafespaceViewState _state;
    SafespaceMotion *_motion;
    ui::AtmosphereBackground *_background;
    SafespaceHeader *_header;
    ui::FadeSwitcher *_body;
    QPointer<SafespaceSections> _sections;
    tutorial::TutorialScope *_scope;
    ui::RouletteFab *_fab;
    QHash<QString, double> _dragOffsets;
};

} // namespace cv::safespace
