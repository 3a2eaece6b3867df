#include "ui/safespace/screen/safespace_tutorial_director.h"

#include "tutorial/tutorial.h"
#include "tutorial/tutorial_scope.h"
#include "ui/tour/scenes/mascot_pointer.h"
#include "ui/tour/scenes/scope_anchor.h"

namespace cv::safespace {

SafespaceTutorialDirector::SafespaceTutorialDirector(QColor color, tutorial::TutorialScope *scope, QWidget *parent)
    : QWidget(parent), _scope(scope) {
    setObjectName(QStringLiteral("safespaceTutorialDirector"));
    // The pointer lies beside the director in the scope and takes its own input.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!_scope) return;
    _pointer = new ui::MascotPointer(
        ui::scopeAnchorKey(_scope, QStringLiteral("header")), color, ui::MascotState::thinking, [this] { _finish(); },
        false, nullptr, _scope);
    _pointer->setGeometry(_scope->rect());
    _pointer->show();
    _pointer->raise();
    connect(_scope, &tutorial::TutorialScope::activeChanged, this, [this](bool active) {
        if (!active) _clearScene();
    });
}

SafespaceTutorialDirector::~SafespaceTutorialDirector() { _clearScene(); }

void SafespaceTutorialDirector::_finish() {
    // Once: a second "SKIP" finds the director gone from its scope.
    if (!_scope || _scope->overlay() != this) return;
    tutorial::Tutorial::end();
    _scope->dismiss();
}

void SafespaceTutorialDirector::_clearScene() {
    if (!_pointer) return;
    _pointer->hide();
    // The pointer may be the one calling back right now.
    _pointer->deleteLater();
    _pointer = nullptr;
}

} // namespace cv::safespace
