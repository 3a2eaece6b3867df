#include "ui/tour/scenes/scope_anchor.h"

namespace cv::ui {

AnchorKey scopeAnchorKey(tutorial::TutorialScope *scope, const QString &id) {
    if (!scope) return nullptr;
    // Resolves the marked control into the key before handing it out.
    scope->anchor(id);
    return scope->registry().keyFor(id);
}

} // namespace cv::ui
