#pragma once
// The page of "/banned": "ACCOUNT SUSPENDED" in red, laid out like the
// server-offline view, with "TRY AGAIN" and "SIGN OUT".

#include <memory>

#include "ui/auth/status_page.h"
#include "ui/moderation/banned_controller.h"

namespace cv::ui {

class BannedScreen : public StatusPage {
    Q_OBJECT
public:
    static constexpr qint64 kPulseMs = 2800;
    explicit BannedScreen(ShellServices services, QWidget *parent = nullptr);
    ~BannedScreen() override;

    BannedController &controller() { return *_controller; }
    GradientButton *tryAgainButton() const { return _tryAgain; }
    SignOutButton *signOutButton() const { return _signOut; }

private:
    std::shared_ptr<BannedController> _controller;
    StatusEmblemView *_emblem;
    GradientButton *_tryAgain;
    SignOutButton *_signOut;
};

} // namespace cv::ui
