#pragma once
// Watches the main window's close requests. While closing is prevented, a
// request (the title bar's close button, the window manager, close()) is
// refused and reported to the handler instead, once per request.

#include <QObject>
#include <functional>

namespace cv::runner {

class CloseRequestFilter final : public QObject {
public:
    bool preventClose = false;
    // Set while a close must go through regardless (destroying the window).
    bool bypass = false;
    std::function<void()> handler;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace cv::runner
