/*
 * Builds the lab's page and keeps it in step with its controller. Controls do not change each
 * other: a tap goes to the controller, which notifies the screen, and a single sync then writes
 * the whole state back into the stage, chips, swatches, hue bar, cycle button and preview. The
 * controls therefore have to exist before the first sync. The header, stage and panel share a
 * centred column of limited width, while the glow and the entrance preview cover the whole screen.
 */
#include "ui/mascot_lab/tuli_lab_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/kit/app_back_button.h"
#include "ui/kit/app_snackbar.h"
#include "ui/mascot_lab/tuli_lab_controls.h"
#include "ui/mascot_lab/tuli_lab_entrance_preview.h"
#include "ui/mascot_lab/tuli_lab_stage.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"

namespace cv::ui {

namespace {

const QString kLoopIcon = QString(QChar(0xe028));
const QString kPlayIcon = QString(QChar(0xe037));
const QString kSparkleIcon = QString(QChar(0xe65f)); // auto_awesome
const QColor kSheet = argb(0xFF0D0D14);
constexpr double kSheetRadius = 28;

// The dark sheet under the controls, its top corners rounded.
class TuliLabPanel : public QWidget {
public:
    explicit TuliLabPanel(QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("tuliLabPanel"));
    }

protected:
    // Traces the sheet from the bottom left up and round to the bottom right. Each top corner is a
    // quadratic curve with the box's corner as its control point, starting and ending one radius
    // away from it. The same path is then filled and outlined, so the hairline follows the
    // rounding.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QPainterPath sheet;
        sheet.moveTo(box.left(), box.bottom());
        sheet.lineTo(box.left(), box.top() + kSheetRadius);
        sheet.quadTo(box.topLeft(), QPointF(box.left() + kSheetRadius, box.top()));
        sheet.lineTo(box.right() - kSheetRadius, box.top());
        sheet.quadTo(box.topRight(), QPointF(box.right(), box.top() + kSheetRadius));
        sheet.lineTo(box.bottomRight());
        sheet.closeSubpath();
        painter.fillPath(sheet, kSheet);
        painter.setPen(QPen(whiteAt(0.06), 1));
        painter.drawPath(sheet);
    }
};

StyledText *caption(const QString &text, QWidget *parent) {
    auto *label = new StyledText(
        text,
        TextStyle{
            .font = Fonts::text(10, QFont::ExtraBold), .color = whiteAt(0.35), .letterSpacing = 2, .lineHeight = 0},
        parent);
    return label;
}

} // namespace

TuliLabScreen::TuliLabScreen(TuliLabPorts ports, QWidget *parent)
    : QWidget(parent), _controller(chat::makeController<TuliLabController>(std::move(ports))) {
    setObjectName(QStringLiteral("tuliLabScreen"));
    // Has to come before the controls are built, because a chip fixes its size from its label's
    // font metrics in its constructor.
    Fonts::ensureLoaded();
    _column = new QWidget(this);
    auto *column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    _stage = new TuliLabStage(_controller->stateOption().state, _controller->color(), _controller->stateOption().label,
                              _column);
    // The stage alone has a stretch factor, so it takes the height the header and panel leave
    // over.
    column->addWidget(_stage, 1);
    column->addWidget(_buildPanel());

    // Notices and change notifications are both wrapped in the screen's lifetime guard, which the
    // destructor expires.
    _controller->setNoticeHandler(_lifetime.guard([this](QString message) { AppSnackbar::show(this, message); }));
    _controller->addListener(_lifetime.guard([this] { _sync(); }));
    // Brings the fresh controls to the controller's starting state, such as the selected mood chip
    // and the ring on a swatch that matches the starting colour.
    _sync();
}

// The guard expires first, so nothing the controller does while being disposed calls back into a
// screen that is going away. Disposing also stops the auto-cycle timer.
TuliLabScreen::~TuliLabScreen() {
    _lifetime.expire();
    _controller->dispose();
}

QWidget *TuliLabScreen::_buildHeader() {
    auto *header = new QWidget(_column);
    header->setObjectName(QStringLiteral("tuliLabHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 8);
    row->setSpacing(0);
    _back = new AppBackButton(nullptr, header);
    _back->setObjectName(QStringLiteral("tuliLabBack"));
    row->addWidget(_back, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    auto *title = new StyledText(
        QStringLiteral("TULI"),
        TextStyle{.font = Fonts::text(16, QFont::Black), .color = Qt::white, .letterSpacing = 6, .lineHeight = 0},
        header);
    row->addWidget(title, 0, Qt::AlignVCenter);
    // The stretch pushes the two buttons that follow to the right edge.
    row->addStretch(1);
    // The button does not light itself up; _sync() sets it active from the controller's cycling().
    _cycleButton = new TuliLabIconButton(
        kLoopIcon, QStringLiteral("Auto-cycle states"), [this] { _toggleCycle(); }, header);
    _cycleButton->setObjectName(QStringLiteral("tuliLabCycle"));
    row->addWidget(_cycleButton, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    _replayButton = new TuliLabIconButton(
        kPlayIcon, QStringLiteral("Open real onboarding (fresh)"), [this] { _playTour(); }, header);
    _replayButton->setObjectName(QStringLiteral("tuliLabReplay"));
    row->addWidget(_replayButton, 0, Qt::AlignVCenter);
    return header;
}

// Chips are appended in the order of the option arrays. _sync() matches them by position, so a
// chip that is skipped or reordered here would show another option's selection.
QWidget *TuliLabScreen::_buildPanel() {
    auto *panel = new TuliLabPanel(_column);
    auto *body = new QVBoxLayout(panel);
    body->setContentsMargins(22, 20, 22, 22);
    body->setSpacing(0);

    body->addWidget(caption(QStringLiteral("STATE"), panel));
    body->addSpacing(8);
    auto *states = new TuliLabWrapRow(8, panel);
    for (int i = 0; i < int(tuliLabStateOptions().size()); ++i) {
        const TuliLabStateOption &option = tuliLabStateOptions()[std::size_t(i)];
        // Created without a parent; the wrap row becomes its parent in add().
        auto *chip = new TuliLabChip(option.icon, option.label, [this, i] { _controller->selectState(i); });
        chip->setObjectName(QStringLiteral("tuliLabState_") + option.label);
        states->add(chip);
        _stateChips << chip;
    }
    body->addWidget(states);
    body->addSpacing(16);

    body->addWidget(caption(QStringLiteral("ENTRANCE"), panel));
    body->addSpacing(8);
    auto *entrances = new TuliLabWrapRow(8, panel);
    for (const TuliLabEntranceOption &option : tuliLabEntranceOptions()) {
        const MascotEntrance entrance = option.entrance;
        auto *chip =
            new TuliLabChip(kSparkleIcon, option.label, [this, entrance] { _controller->selectEntrance(entrance); });
        chip->setObjectName(QStringLiteral("tuliLabEntrance_") + option.label);
        entrances->add(chip);
        _entranceChips << chip;
    }
    body->addWidget(entrances);
    body->addSpacing(16);

    body->addWidget(caption(QStringLiteral("COLOR"), panel));
    body->addSpacing(8);
    auto *swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(10);
    for (const QColor &colour : tuliLabSwatches()) {
        auto *swatch = new TuliLabSwatch(
            colour, [this, colour] { _selectSwatch(colour); }, panel);
        // QColor::name() gives lower-case hex without alpha, so the first swatch is named
        // tuliLabSwatch_#6366f1.
        swatch->setObjectName(QStringLiteral("tuliLabSwatch_") + colour.name());
        swatchRow->addWidget(swatch);
        _swatches << swatch;
    }
    // Takes up the spare width so the swatches stay together on the left.
    swatchRow->addStretch(1);
    body->addLayout(swatchRow);
    body->addSpacing(14);
    _hueBar = new TuliLabHueBar([this](double hue) { _setHue(hue); }, panel);
    _hueBar->setObjectName(QStringLiteral("tuliLabHueBar"));
    body->addWidget(_hueBar);
    return panel;
}

TuliLabEntrancePreview *TuliLabScreen::preview() const { return _preview; }

void TuliLabScreen::_selectSwatch(const QColor &color) { _controller->selectSwatch(color); }
void TuliLabScreen::_setHue(double hue) { _controller->setHue(hue); }
void TuliLabScreen::_toggleCycle() { _controller->toggleCycle(); }
void TuliLabScreen::_playTour() { _controller->playTour(); }

// Writes the complete state each time rather than only what changed, so any controller method can
// be followed by the same call.
void TuliLabScreen::_sync() {
    const TuliLabController &lab = *_controller;
    const QColor colour = lab.color();
    _stage->setColor(colour);
    _stage->setMood(lab.stateOption().state, lab.stateOption().label);
    for (int i = 0; i < _stateChips.size(); ++i)
        _stateChips[i]->setSelected(i == lab.stateIndex(), colour);
    // An empty entrance equals none of the options, so every entrance chip is off when no preview
    // is selected.
    for (int i = 0; i < _entranceChips.size(); ++i)
        _entranceChips[i]->setSelected(lab.entrance() == tuliLabEntranceOptions()[std::size_t(i)].entrance, colour);
    // Compares colour values, not which swatch was tapped, so a hue or identity colour that
    // happens to equal a swatch marks it too. A colour outside the palette leaves all of them
    // unmarked.
    for (TuliLabSwatch *swatch : _swatches)
        swatch->setSelected(swatch->color().rgba() == colour.rgba());
    _hueBar->setHue(lab.hue());
    _cycleButton->setActive(lab.cycling(), colour);
    _syncPreview();
    // The background glow is painted from the controller's colour, so the screen itself needs a
    // repaint as well.
    update();
}

// Each selection starts its preview afresh; none selected, none shown.
void TuliLabScreen::_syncPreview() {
    const std::optional<MascotEntrance> entrance = _controller->entrance();
    // Lets a running preview carry on through unrelated changes, such as a tick of the auto-cycle.
    // A preview started at serial 1 stays while the number is 1; picking an entrance again makes
    // it 2 and the preview is replaced.
    if (entrance && _preview && _previewSerial == _controller->entranceSerial()) return;
    // Gone from view at once; deleted later, since its own tap or its scene's
    // end may be what ended it.
    if (_preview) {
        _preview->hide();
        _preview->deleteLater();
    }
    _preview = nullptr;
    if (!entrance) return;
    _previewSerial = _controller->entranceSerial();
    // The entrance is cleared before syncing; with it still set and the serial unchanged,
    // _syncPreview() would return early and leave the finished preview on screen.
    _preview = new TuliLabEntrancePreview(*entrance, _controller->color(), _lifetime.guard([this] {
        _controller->endEntrance();
        _sync();
    }),
                                          this);
    _preview->setGeometry(rect());
    // A child created after its parent is visible stays hidden until it is shown explicitly.
    _preview->show();
    _preview->raise();
}

void TuliLabScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRectF box(rect());
    // The black base is needed because the glow starts at an opacity of 0.10 and would otherwise
    // let whatever lies behind show through.
    painter.fillRect(box, Qt::black);
    // A glow of the mascot's colour a little above the middle.
    const QPointF centre(box.center().x(), box.center().y() - 0.3 * box.height() / 2);
    QRadialGradient glow(centre, 1.1 * std::min(box.width(), box.height()));
    glow.setColorAt(0, withOpacity(_controller->color(), 0.10));
    glow.setColorAt(1, Qt::black);
    painter.fillRect(box, glow);
}

void TuliLabScreen::resizeEvent(QResizeEvent *) {
    const int width = std::min(this->width(), kMaxWidth);
    // Centres the column once the window is wider than the limit. The height is held at 0 or above
    // for a window shorter than the top inset.
    _column->setGeometry((this->width() - width) / 2, kTopInset, width, std::max(0, height() - kTopInset));
    // The preview is not part of the column's layout, so it has to be resized by hand to keep
    // covering the whole screen.
    if (_preview) _preview->setGeometry(rect());
}

} // namespace cv::ui
