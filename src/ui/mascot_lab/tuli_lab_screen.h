#pragma once
// The mascot lab, a developer playground reached from the debug console:
// Tuli large on a stage with its speech bubble, chips to switch its mood or
// cycle through the moods, previews of the three entrances, swatches and a
// hue bar to recolour it, and a replay of the real onboarding tour.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "ui/mascot_lab/tuli_lab_controller.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

class TuliLabChip;
class TuliLabEntrancePreview;
class TuliLabHueBar;
class TuliLabIconButton;
class TuliLabStage;
class TuliLabSwatch;
class AppBackButton;

class TuliLabScreen : public QWidget {
    Q_OBJECT
public:
    // The column keeps a phone's width in a wide window.
    static constexpr int kMaxWidth = 680;
    static constexpr int kTopInset = 40;

    explicit TuliLabScreen(TuliLabPorts ports, QWidget *parent = nullptr);
    ~TuliLabScreen() override;

    TuliLabController &controller() const { return *_controller; }
    AppBackButton *backButton() const { return _back; }
    TuliLabIconButton *cycleButton() const { return _cycleButton; }
    TuliLabIconButton *replayButton() const { return _replayButton; }
    TuliLabStage *stage() const { return _stage; }
    const QList<TuliLabChip *> &stateChips() const { return _stateChips; }
    const QList<TuliLabChip *> &entranceChips() const { return _entranceChips; }
    const QList<TuliLabSwatch *> &swatches() const { return _swatches; }
    TuliLabHueBar *hueBar() const { return _hueBar; }
    // The entrance preview while one runs, else nullptr.
    TuliLabEntrancePreview *preview() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_buildHeader();
    QWidget *_buildPanel();
    void _selectSwatch(const QColor &color);
    void _setHue(double hue);
    void _toggleCycle();
    void _playTour();
    void _sync();
    void _syncPreview();

    std::shared_ptr<TuliLabController> _controller;
    QWidget *_column = nullptr;
    AppBackButton *_back = nullptr;
    TuliLabIconButton *_cycleButton = nullptr;
    TuliLabIconButton *_replayButton = nullptr;
    TuliLabStage *_stage = nullptr;
    QList<TuliLabChip *> _stateChips;
    QList<TuliLabChip *> _entranceChips;
    QList<TuliLabSwatch *> _swatches;
    TuliLabHueBar *_hueBar = nullptr;
    QPointer<TuliLabEntrancePreview> _preview;
    int _previewSerial = 0;
    LifetimeGuard _lifetime;
};

} // namespace cv::ui
