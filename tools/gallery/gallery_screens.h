#pragma once
// What the screen sections share: the sample identity, screens built over
// stand-in services, and a stage that lays a tour scene over a screen and
// shoots it on the manual clock.

#include <QStringList>
#include <QWidget>
#include <utility>
#include <vector>

#include "domain/models/identity.h"
#include "ui/auth/shell_services.h"

namespace cv::tutorial {
class TutorialScope;
}
namespace cv::identity {
class IdentityScreen;
}

namespace cv::gallery {

// "Nova", 27, into talking and flirting, for `duration`.
Identity sampleIdentity(const QString &duration = QStringLiteral("ONE_NIGHT"));
// The same for one night, with 9 h 12 min left on the gallery's clock.
Identity expiringSampleIdentity();

// The tutorial scope inside `screen`.
tutorial::TutorialScope *scopeOf(QWidget *screen);

// The identity form with every request answering empty.
identity::IdentityScreen *emptyIdentityForm();

// The blocked-users page listing `nicknames`.
QWidget *blockedUsersPage(const QStringList &nicknames);

// Shell services whose answers never come: a screen stays as it first shows.
ui::ShellServices idleShellServices();

// A 1280x720 stage holding `screen`, shown and settled, on which a scene is
// then laid and shot.
class ScreenStage {
public:
    explicit ScreenStage(QWidget *screen);
    QWidget *stage() { return &_stage; }

    // Moves the clock by `ms` in frame-sized steps, then shoots.
    void shoot(qint64 ms, const QString &name);
    // Shoots at each moment (ms since this call, ascending).
    void shootAt(const std::vector<std::pair<qint64, QString>> &frames);

private:
    QWidget _stage;
};

} // namespace cv::gallery
