#pragma once
// The two ways on from the banned page: run the start decision again (the
// server's answers lead back here while the ban holds) or sign out.

#include "ui/auth/status_page_controller.h"

namespace cv::ui {

class BannedController : public StatusPageController {
    Q_OBJECT
public:
    // "TRY AGAIN": clears the stack and shows "/" again.
    void proceed() override;

private:
    template <typename T, typename... A> friend std::shared_ptr<T> chat::makeController(A &&...args);
    explicit BannedController(ShellServices services);
};

} // namespace cv::ui
