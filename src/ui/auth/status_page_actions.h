#pragma once
// The buttons of the status pages a person leaves only forward (banned,
// identity removed): the page's primary button, "SIGN OUT" beneath it and
// the support note, wired to the page's controller. They go straight into
// the page's column, not into a box of their own: the primary button's
// shadow reaches past the column's sides.

#include <QString>

#include "ui/auth/shell_widgets.h"

class QVBoxLayout;

namespace cv::ui {

class StatusPageController;

struct StatusPagePrimary {
    QString label;
    QString objectName;
    GradientButton::Look look;
};

struct StatusPageActions {
    GradientButton *primary;
    SignOutButton *signOut;
};

// The primary button leads on through `controller.proceed()`; "SIGN OUT"
// starts the controller's sign-out and shows it busy while it runs.
StatusPageActions addStatusPageActions(QVBoxLayout *column, StatusPagePrimary primary,
                                       StatusPageController &controller);

} // namespace cv::ui
