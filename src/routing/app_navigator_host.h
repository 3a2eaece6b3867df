#pragma once
// The page layer of the root: the application navigator with the in-window
// dialog host and the snackbar host above it. The root lays it under its
// overlays and the title bar, so dialog barriers stay under the title bar.

#include <QWidget>
#include <memory>

#include "routing/route_names.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/navigator.h"
#include "ui/runtime/snackbar_host.h"

namespace cv {

class NavigationService;

class AppNavigatorHost : public QWidget {
    Q_OBJECT
public:
    // Builds the navigator over AppRouter, hands it to `service` (when
    // given) and shows `initialRoute`. The service is held weakly: it may be
    // torn down before the widget tree at exit.
    explicit AppNavigatorHost(std::shared_ptr<NavigationService> service = nullptr,
                              const QString &initialRoute = routes::kRoot, QWidget *parent = nullptr);
    ~AppNavigatorHost() override;

    ui::Navigator *navigator() const { return _navigator; }
    ui::ModalHost *modalHost() const { return _modals; }
    ui::SnackbarHost *snackbarHost() const { return _snackbars; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::weak_ptr<NavigationService> _service;
    ui::Navigator *_navigator;
    ui::ModalHost *_modals;
    ui::SnackbarHost *_snackbars;
};

} // namespace cv
