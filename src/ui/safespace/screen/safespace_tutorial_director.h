#pragma once
// The last part of the guided tour, laid over the Safespace list by its
// tutorial scope: the mascot points at the list's header until the user
// presses its "SKIP", which ends the tour.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "ui/tour/scenes/mascot_pointer.h"

namespace cv::tutorial {
class TutorialScope;
}

namespace cv::safespace {

class SafespaceTutorialDirector : public QWidget {
    Q_OBJECT
public:
    SafespaceTutorialDirector(QColor color, tutorial::TutorialScope *scope, QWidget *parent = nullptr);
    ~SafespaceTutorialDirector() override;

    ui::MascotPointer *pointer() const { return _pointer; }

private:
    void _finish();
    void _clearScene();

    QPointer<tutorial::TutorialScope> _scope;
    QPointer<ui::MascotPointer> _pointer;
};

} // namespace cv::safespace
