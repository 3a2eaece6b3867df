#pragma once
// The mascot lab's state: the mood shown, the auto-cycle through the moods on
// the application clock, the mascot's colour (from a swatch or the hue bar),
// the entrance being previewed and the replay of the real onboarding tour.

#include <QColor>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "ui/runtime/safe_controller.h"
#include "ui/tour/mascot/mascot_look.h"
#include "util/clock.h"

namespace cv::ui {

struct TuliLabStateOption {
    QString label;
    MascotState state;
    // A Material Icons glyph.
    QString icon;
};

struct TuliLabEntranceOption {
    QString label;
    MascotEntrance entrance;
};

// The moods in the order the chips and the auto-cycle use.
const std::array<TuliLabStateOption, 6> &tuliLabStateOptions();
const std::array<TuliLabEntranceOption, 3> &tuliLabEntranceOptions();
const std::array<QColor, 7> &tuliLabSwatches();

// The opaque colour of HSL (hue modulo 360, 0.7, 0.58): the hue bar's colour.
QColor tuliLabHueColor(double hue);
// The HSL hue of `color` in degrees (0 for a grey).
double tuliLabHueOf(const QColor &color);

struct TuliLabPorts {
    // The current identity's colour; none without an identity.
    std::optional<QColor> identityColor;
    // Whether the signed-in account holds an unexpired access token.
    std::function<bool()> hasSession;
    // Ends the running tour and opens the onboarding with the tour from its
    // start over the lab.
    std::function<void()> replayTour;
};

class TuliLabController : public chat::SafeController {
public:
    static constexpr qint64 kCycleMs = 1600;
    static constexpr quint32 kDefaultColor = 0xFF6366F1;
    static inline const QString kNoSession = QStringLiteral("No active session — log in first");

    ~TuliLabController() override;

    int stateIndex() const { return _stateIndex; }
    const TuliLabStateOption &stateOption() const { return tuliLabStateOptions()[std::size_t(_stateIndex)]; }
    QColor color() const { return _color; }
    double hue() const { return _hue; }
    bool cycling() const { return _cycleTimer != 0; }
    std::optional<MascotEntrance> entrance() const { return _entrance; }
    // Bumped by every entrance selection, so each one starts its preview afresh.
    int entranceSerial() const { return _entranceSerial; }

    // Told what the lab reports (the replay without a session).
    void setNoticeHandler(std::function<void(QString)> handler) { _notice = std::move(handler); }

    // Out-of-range indexes are ignored.
    void selectState(int index);
    void selectSwatch(const QColor &color);
    // `hue` is kept as given; the colour takes it modulo 360.
    void setHue(double hue);
    void toggleCycle();
    void selectEntrance(MascotEntrance entrance);
    // The preview ended (it completed or was tapped away).
    void endEntrance();
    void playTour();

    void dispose() override;

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    explicit TuliLabController(TuliLabPorts ports);

    void _stopCycle();

    TuliLabPorts _ports;
    int _stateIndex = 0;
    QColor _color;
    double _hue = 0;
    TimerId _cycleTimer = 0;
    // The clock the timer runs on: a clock replaced since then no longer holds it.
    const Clock *_cycleClock = nullptr;
    std::optional<MascotEntrance> _entrance;
    int _entranceSerial = 0;
    std::function<void(QString)> _notice;
};

} // namespace cv::ui
