/*
 * Plays the mascot's scenes one after another over the dashboard. Two flags decide the stage; a
 * scene's callback sets the next flag and calls _rebuild, which drops the earlier scenes and
 * creates the one now due. The scenes are handed the scope as parent, not the director, so the
 * director has to remove them itself, both when the scope turns inactive and when it is destroyed.
 */
#include "ui/dashboard/dashboard_tutorial_director.h"

#include "tutorial/tutorial_scope.h"
#include "ui/tour/scenes/mascot_arrival_intro.h"
#include "ui/tour/scenes/mascot_coach_overlay.h"
#include "ui/tour/scenes/mascot_farewell.h"
#include "ui/tour/scenes/scope_anchor.h"

namespace cv::dashboard {

DashboardTutorialDirector::DashboardTutorialDirector(QColor color, tutorial::TutorialScope *scope, QWidget *parent)
    : QWidget(parent), _color(std::move(color)), _scope(scope) {
    setObjectName(QStringLiteral("dashboardTutorialDirector"));
    // The scenes lie beside the director in the scope and take their own input.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (_scope)
        connect(_scope, &tutorial::TutorialScope::activeChanged, this, [this](bool active) {
            if (!active) _clearScenes();
        });
    _rebuild();
}

DashboardTutorialDirector::~DashboardTutorialDirector() { _clearScenes(); }

// _scope is a QPointer, so this is also false once the scope has been destroyed.
bool DashboardTutorialDirector::_onScreen() const { return _scope && _scope->overlay() == this; }

template <typename Scene> void DashboardTutorialDirector::_drop(QPointer<Scene> &scene) {
    if (!scene) return;
    scene->hide();
    // The scene may be the one calling back right now.
    scene->deleteLater();
    // Cleared at once, because the deferred delete would leave the pointer set until the event
    // loop runs, and _rebuild takes a set pointer for a scene still showing.
    scene = nullptr;
}

void DashboardTutorialDirector::_dismiss() {
    if (_onScreen()) _scope->dismiss();
}

// Can be called again at the same stage: a scene that already exists makes it return early.
void DashboardTutorialDirector::_rebuild() {
    if (!_scope) return;
    QWidget *scene = nullptr;
    switch (stage()) {
    case DashboardTourStage::arrival:
        if (_arrival) return;
        scene = _arrival = new ui::MascotArrivalIntro(
            _color, ui::scopeAnchorKey(_scope, QStringLiteral("identity")),
            [this] {
                // A callback that comes twice, or after another overlay took over the scope, must
                // not move the tour on.
                if (!_onScreen() || _coaching) return;
                _coaching = true;
                _rebuild();
            },
            _scope);
        break;
    case DashboardTourStage::coach:
        if (_coach) return;
        _drop(_arrival);
        scene = _coach = new ui::MascotCoachOverlay(
            dashboardCoachSteps([scope = _scope](const QString &id) { return ui::scopeAnchorKey(scope, id); }), _color,
            ui::scopeAnchorKey(_scope, QStringLiteral("identity")),
            [this] {
                if (!_onScreen() || _farewell) return;
                _farewell = true;
                _rebuild();
            },
            [this] { _dismiss(); }, true, _scope);
        break;
    case DashboardTourStage::farewell:
        if (_farewellScene) return;
        _drop(_arrival);
        _drop(_coach);
        scene = _farewellScene = new ui::MascotFarewell(
            _color, ui::scopeAnchorKey(_scope, QStringLiteral("safe")), [this] { _dismiss(); }, _scope);
        break;
    }
    // Reached only with a new scene, as every other path has returned; raising puts it above its
    // siblings in the scope.
    scene->setGeometry(_scope->rect());
    scene->show();
    scene->raise();
}

void DashboardTutorialDirector::_clearScenes() {
    _drop(_arrival);
    _drop(_coach);
    _drop(_farewellScene);
}

} // namespace cv::dashboard
