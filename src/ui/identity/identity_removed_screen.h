#pragma once
// The page of "/identity-removed": moderation deleted the identity. Exactly
// two ways on: "CREATE NEW IDENTITY" (the onboarding) or "SIGN OUT"; the
// page has nothing beneath it and no back action.

#include <memory>

#include "ui/auth/status_page.h"
#include "ui/identity/identity_removed_controller.h"

namespace cv::ui {

class IdentityRemovedScreen : public StatusPage {
    Q_OBJECT
public:
    static constexpr qint64 kPulseMs = 2800;
    explicit IdentityRemovedScreen(ShellServices services, QWidget *parent = nullptr);
    ~IdentityRemovedScreen() override;

    IdentityRemovedController &controller() { return *_controller; }
    GradientButton *createButton() const { return _create; }
    SignOutButton *signOutButton() const { return _signOut; }

private:
    std::shared_ptr<IdentityRemovedController> _controller;
    PainterView<RemovedOrbitPainter> *_emblem;
    GradientButton *_create;
    SignOutButton *_signOut;
};

} // namespace cv::ui
