#pragma once
// The beats and poses of the entrance, arrival and farewell scenes as pure
// functions of their animation values, so each frame is decided (and tested)
// without a widget.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <array>
#include <optional>

#include "ui/tour/mascot/mascot_look.h"

namespace cv::ui {

// Local progress of the interval a..b within an overall progress v, 0..1.
double sceneSegment(double v, double a, double b);
// Scrims of these scenes: black at this opacity at the vignette's rim.
double entranceScrimOpacity(double progress);
inline constexpr double kSceneScrimOpacity = 0.70;
// Bubbles of the arrival and farewell: 24 px of margin each side, at most 320.
double sceneBubbleWidth(double screenWidth);

// --- entrance -------------------------------------------------------------

inline constexpr qint64 kEntranceMs = 2200;
inline constexpr double kEntranceMascotSize = 150;

// Everything the entrance shows at progress p (0..1 over its 2.2 s).
struct EntranceFrame {
    double orbitCollapse = 0;
    double orbitSpinTurns = 0;
    // coalesce: the motes' gathering (0..1) and the white flash.
    double coalesce = 0;
    double flashOpacity = 0;
    // coalesce: the orbit's symbol fading and shrinking away.
    double iconOpacity = 0;
    double iconScale = 1;
    // rise: strength of the beam.
    double beam = 0;
    double mascotOpacity = 0;
    double mascotScale = 1;
    // rise: how far below its place the mascot is, as a share of the stage.
    double mascotDrop = 0;
    bool operator==(const EntranceFrame &) const = default;
};
EntranceFrame entranceFrame(MascotEntrance entrance, double p);

// --- arrival --------------------------------------------------------------

inline constexpr qint64 kArrivalIdleMs = 1800;
inline constexpr qint64 kArrivalFlingMs = 1100;
inline constexpr double kArrivalMascotSize = 120;
inline constexpr qint64 kSceneBubbleFadeMs = 300;

struct ArrivalBeat {
    std::optional<QString> text;
    MascotState state = MascotState::idle;
    bool bob = false;
    qint64 durationMs = 0;
};
const std::array<ArrivalBeat, 3> &arrivalBeats();

// Where the mascot lands: the anchor's centre, else (width/2, 0.4 · height).
QPointF arrivalLandPoint(const std::optional<QRectF> &anchor, QSizeF screen);

struct ScenePose {
    // The mascot's box, before scaling and turning.
    QPointF topLeft;
    double scale = 1;
    // Clockwise radians about `pivot`, given in the box's own coordinates.
    double rotation = 0;
    QPointF pivot;
    double opacity = 1;
    QPointF gaze;
};

// fling: the fall (0..1); idle: the repeating idle clock (0..1).
ScenePose arrivalPose(QPointF land, double fling, bool bob, double idle);
// The bubble's top edge below the land point.
inline constexpr double kArrivalBubbleGap = 64;

// --- farewell -------------------------------------------------------------

inline constexpr qint64 kFarewellIdleMs = 1800;
inline constexpr qint64 kFarewellGatherMs = 850;
inline constexpr qint64 kFarewellExitMs = 1000;
inline constexpr qint64 kFarewellScrimMs = 650;
inline constexpr qint64 kFarewellWaitMs = 2800;
inline constexpr double kFarewellMascotSize = 130;
inline constexpr double kFarewellBubbleGap = 69;

struct FarewellInput {
    QSizeF screen;
    // The anchor's centre; without it the mascot is not drawn.
    std::optional<QPointF> start;
    double gather = 0; // raw controller value
    bool gathered = false;
    double exit = 0; // raw controller value
    bool exitStarted = false;
    bool exiting = false;
    double idle = 0;
    double scrimFade = 0;
};

struct FarewellFrame {
    bool showMascot = false;
    MascotState state = MascotState::happy;
    ScenePose pose;
    double scrimOpacity = 0;
    bool showBubble = false;
};
// The middle of the screen the mascot glides to.
QPointF farewellTarget(QSizeF screen);
FarewellFrame farewellFrame(const FarewellInput &in);

} // namespace cv::ui
