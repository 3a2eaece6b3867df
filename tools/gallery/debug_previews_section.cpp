// The console's two previews over a real screen, as the root stacks them:
// the match celebration mid-play (centred with the default colours, and
// over a registered orbit) and the still no-signal page.

#include <QResizeEvent>

#include "data/services/debug/match_preview_service.h"
#include "data/services/debug/offline_preview_service.h"
#include "gallery.h"
#include "gallery_screens.h"
#include "ui/auth/server_offline_view.h"
#include "ui/console/previews/match_preview_overlay.h"
#include "ui/console/previews/offline_preview_overlay.h"
#include "ui/kit/orbit_widgets.h"

using namespace cv;
using namespace cv::gallery;

namespace {

QWidget *page() { return blockedUsersPage({QStringLiteral("Nightowl"), QStringLiteral("Quasar")}); }

// The page with the overlays above it, each filling the window.
class PreviewStack : public QWidget {
public:
    explicit PreviewStack(QList<QWidget *> layers) {
        for (QWidget *layer : layers) {
            layer->setParent(this);
            layer->raise();
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        for (QObject *child : children())
            if (auto *layer = qobject_cast<QWidget *>(child); layer && !layer->property("orbit").toBool())
                layer->setGeometry(rect());
    }
};

} // namespace

CV_GALLERY_SECTION(debug_previews) {
    auto &matches = debug::MatchPreviewService::instance();
    {
        auto *overlay = new console::MatchPreviewOverlay(matches);
        auto *stack = new PreviewStack({page(), overlay});
        matches.runDebugCommand({"like", "1"});
        shootScreenInWindow(stack, QStringLiteral("debug_preview_match_default"), 1900);
    }
    {
        auto *overlay = new console::MatchPreviewOverlay(matches);
        auto *stack = new PreviewStack({page(), overlay});
        // A chat screen's orbit stands in the middle of the page.
        auto *orbit = new ui::OrbitSpinner(QColor::fromRgba(0xFF22D3EE), 144, stack);
        orbit->setProperty("orbit", true);
        orbit->setGeometry(kScreenSize.width() / 2 - 72, 220, 144, 144);
        overlay->raise();
        matches.registerOrbit(QColor::fromRgba(0xFF22D3EE), QColor::fromRgba(0xFFF59E0B), orbit, 72);
        matches.runDebugCommand({"like", "2"});
        shootScreenInWindow(stack, QStringLiteral("debug_preview_match_orbit"), 1900);
        matches.unregisterOrbit(orbit);
    }
    {
        auto &offline = debug::OfflinePreviewService::instance();
        auto *overlay = new console::OfflinePreviewOverlay(
            [](QWidget *parent) { return new ui::ServerOfflineView({}, false, parent); }, offline);
        auto *stack = new PreviewStack({page(), overlay});
        offline.runDebugCommand({"offline", "on"});
        shootScreenInWindow(stack, QStringLiteral("debug_preview_offline"));
        offline.hide();
    }
}
