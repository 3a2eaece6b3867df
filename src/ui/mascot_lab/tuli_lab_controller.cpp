/*
 * Holds the lab's selections and notifies its listeners when they change, so one refresh can read
 * everything back. Colour and hue move as a pair: picking a swatch derives the hue, and moving the
 * hue derives the colour. The auto-cycle writes the same mood index as a tapped chip, from a
 * repeating timer that is cancelled on dispose and on destruction.
 */
#include "ui/mascot_lab/tuli_lab_controller.h"

#include <cmath>

namespace cv::ui {

namespace {
QString glyph(char16_t code) { return QString(QChar(code)); }
} // namespace

// Built on the first call and kept from then on, so callers can hold the returned reference.
const std::array<TuliLabStateOption, 6> &tuliLabStateOptions() {
    static const std::array<TuliLabStateOption, 6> options = {{
        {QStringLiteral("Idle"), MascotState::idle, glyph(0xefd8)},               // air
        {QStringLiteral("Talking"), MascotState::talking, glyph(0xe1b8)},         // graphic_eq
        {QStringLiteral("Happy"), MascotState::happy, glyph(0xe815)},             // sentiment_very_satisfied
        {QStringLiteral("Thinking"), MascotState::thinking, glyph(0xea4a)},       // psychology
        {QStringLiteral("Celebrating"), MascotState::celebrating, glyph(0xea65)}, // celebration
        {QStringLiteral("Sad"), MascotState::sad, glyph(0xe811)},                 // sentiment_dissatisfied
    }};
    return options;
}

const std::array<TuliLabEntranceOption, 3> &tuliLabEntranceOptions() {
    static const std::array<TuliLabEntranceOption, 3> options = {{
        {QStringLiteral("Coalesce"), MascotEntrance::coalesce},
        {QStringLiteral("Rise"), MascotEntrance::rise},
        {QStringLiteral("Portal"), MascotEntrance::portal},
    }};
    return options;
}

const std::array<QColor, 7> &tuliLabSwatches() {
    static const std::array<QColor, 7> swatches = {
        QColor::fromRgba(0xFF6366F1), QColor::fromRgba(0xFF8B5CF6), QColor::fromRgba(0xFFE91E63),
        QColor::fromRgba(0xFF00BCD4), QColor::fromRgba(0xFF4CAF50), QColor::fromRgba(0xFFFFC107),
        QColor::fromRgba(0xFFFF5722),
    };
    return swatches;
}

// fmod keeps the sign of its argument, so a negative hue is moved up by one turn: -30 becomes 330,
// while 360 becomes 0.
QColor tuliLabHueColor(double hue) {
    double wrapped = std::fmod(hue, 360.0);
    if (wrapped < 0) wrapped += 360.0;
    // Back to plain 8-bit RGB, so it compares equal to a swatch of the same value.
    return QColor::fromRgba(QColor::fromHslF(float(wrapped / 360.0), 0.7f, 0.58f).rgba());
}

// Qt reports a negative hue for a grey, which the lower bound turns into 0.
double tuliLabHueOf(const QColor &color) { return std::max(0.0, double(color.hslHueF()) * 360.0); }

// An absent or invalid identity colour falls back to the default, whose hue works out at about 239
// degrees.
TuliLabController::TuliLabController(TuliLabPorts ports) : _ports(std::move(ports)) {
    _color = QColor::fromRgba(_ports.identityColor && _ports.identityColor->isValid() ? _ports.identityColor->rgba()
                                                                                      : kDefaultColor);
    _hue = tuliLabHueOf(_color);
}

TuliLabController::~TuliLabController() { _stopCycle(); }

void TuliLabController::selectState(int index) {
    if (index < 0 || index >= int(tuliLabStateOptions().size()) || index == _stateIndex) return;
    _stateIndex = index;
    notifyListeners();
}

void TuliLabController::selectSwatch(const QColor &color) {
    _color = QColor::fromRgba(color.rgba());
    _hue = tuliLabHueOf(_color);
    notifyListeners();
}

// The hue is not reduced here, so 360 stays distinct from 0 and the bar's thumb can rest at its
// right end, although both give the same colour.
void TuliLabController::setHue(double hue) {
    _hue = hue;
    _color = tuliLabHueColor(hue);
    notifyListeners();
}

void TuliLabController::toggleCycle() {
    if (cycling()) {
        _stopCycle();
    } else if (!isDisposed()) {
        _cycleClock = &Clock::instance();
        // The next mood follows whichever is shown, so a chip tapped meanwhile
        // moves the cycle on from there.
        _cycleTimer = Clock::instance().scheduleRepeating(kCycleMs, guarded([this] {
                                                              // The remainder wraps the last mood to the first:
                                                              // with six moods, index 5 goes to 0.
                                                              _stateIndex =
                                                                  (_stateIndex + 1) % int(tuliLabStateOptions().size());
                                                              notifyListeners();
                                                          }));
    }
    notifyListeners();
}

void TuliLabController::selectEntrance(MascotEntrance entrance) {
    _entrance = entrance;
    // Counts up even when the same entrance is picked again; the screen compares this number to
    // decide whether to replace a running preview.
    ++_entranceSerial;
    notifyListeners();
}

void TuliLabController::endEntrance() {
    if (!_entrance) return;
    _entrance.reset();
    notifyListeners();
}

void TuliLabController::playTour() {
    // A port without hasSession counts as having no session.
    if (!_ports.hasSession || !_ports.hasSession()) {
        if (_notice) _notice(kNoSession);
        return;
    }
    if (_ports.replayTour) _ports.replayTour();
}

void TuliLabController::dispose() {
    _stopCycle();
    SafeController::dispose();
}

// Clears the id that cycling() reads, so a second call, as from the destructor after dispose(),
// has nothing left to cancel.
void TuliLabController::_stopCycle() {
    if (_cycleTimer && _cycleClock == &Clock::instance()) Clock::instance().cancel(_cycleTimer);
    _cycleTimer = 0;
    _cycleClock = nullptr;
}

} // namespace cv::ui
