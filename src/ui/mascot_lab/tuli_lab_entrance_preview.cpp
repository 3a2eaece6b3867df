/*
 * Covers its parent with a layer that runs one entrance scene towards a box kept at the centre.
 * The scene finds that box through a shared anchor key, and its completion and a mouse press both
 * lead to the same end callback.
 */
#include "ui/mascot_lab/tuli_lab_entrance_preview.h"

#include <QMouseEvent>

#include "ui/tour/scenes/mascot_entrance_animation.h"

namespace cv::ui {

namespace {
const QString kAirIcon = QString(QChar(0xefd8));
} // namespace

TuliLabEntrancePreview::TuliLabEntrancePreview(MascotEntrance entrance, QColor color, std::function<void()> onEnd,
                                               QWidget *parent)
    : QWidget(parent), _entrance(entrance), _onEnd(std::move(onEnd)) {
    setObjectName(QStringLiteral("tuliLabEntrancePreview"));
    setAttribute(Qt::WA_TranslucentBackground);
    _target = new QWidget(this);
    _target->setObjectName(QStringLiteral("tuliLabEntranceTarget"));
    _target->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The box keeps this size; resizing the layer only moves it.
    _target->resize(kTargetSide, kTargetSide);
    _targetKey = std::make_shared<tutorial::TutorialAnchorKey>();
    _targetKey->debugLabel = QStringLiteral("tuliLabEntranceTarget");
    _targetKey->widget = _target;
    if (parent) setGeometry(parent->rect());
    _scene = new MascotEntranceAnimation(entrance, color, color, kAirIcon, _targetKey,
                                         _lifetime.guard([this] { _end(); }), this);
    // The scene takes no input: every tap reaches this layer.
    _scene->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The scene is a child and is deleted by QWidget's destructor, after this class's members are
// gone, so its guarded callback is expired first.
TuliLabEntrancePreview::~TuliLabEntrancePreview() { _lifetime.expire(); }

void TuliLabEntrancePreview::resizeEvent(QResizeEvent *) {
    // Centres the box: a layer of 800 × 600 puts it at (290, 190).
    _target->move((width() - kTargetSide) / 2, (height() - kTargetSide) / 2);
}

void TuliLabEntrancePreview::mousePressEvent(QMouseEvent *event) {
    // Accepting the press keeps it from passing on to the lab underneath.
    event->accept();
    _end();
}

void TuliLabEntrancePreview::_end() {
    // Once, however many taps arrive before the layer is gone.
    if (auto onEnd = std::exchange(_onEnd, nullptr)) onEnd();
}

} // namespace cv::ui
