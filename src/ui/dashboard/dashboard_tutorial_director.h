#pragma once
// The dashboard part of the guided tour, laid over the dashboard by its
// tutorial scope: the mascot lands on the identity module, presents the
// roulette, the chats, the purge and the Safespace, then leaves from the
// "SAFE" chip. The tour stays on for the screens that follow.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "ui/dashboard/dashboard_tour_steps.h"
#include "ui/tour/scenes/mascot_arrival_intro.h"
#include "ui/tour/scenes/mascot_coach_overlay.h"
#include "ui/tour/scenes/mascot_farewell.h"

namespace cv::tutorial {
class TutorialScope;
}

namespace cv::dashboard {

class DashboardTutorialDirector : public QWidget {
    Q_OBJECT
public:
    DashboardTutorialDirector(QColor color, tutorial::TutorialScope *scope, QWidget *parent = nullptr);
    ~DashboardTutorialDirector() override;

    DashboardTourStage stage() const { return dashboardTourStage(_coaching, _farewell); }
    ui::MascotArrivalIntro *arrival() const { return _arrival; }
    ui::MascotCoachOverlay *coach() const { return _coach; }
    ui::MascotFarewell *farewell() const { return _farewellScene; }

private:
    bool _onScreen() const;
    void _rebuild();
    void _dismiss();
    void _clearScenes();
    template <typename Scene> static void _drop(QPointer<Scene> &scene);

    QColor _color;
    QPointer<tutorial::TutorialScope> _scope;
    bool _coaching = false;
    bool _farewell = false;
    QPointer<ui::MascotArrivalIntro> _arrival;
    QPointer<ui::MascotCoachOverlay> _coach;
    QPointer<ui::MascotFarewell> _farewellScene;
};

} // namespace cv::dashboard
