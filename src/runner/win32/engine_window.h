#pragma once
// The main window: hosts the engine's view and offers every window message to
// the engine first.

#include <string>
#include <vector>

#include "runner/win32/engine_api.h"
#include "runner/win32/engine_project.h"
#include "runner/win32/win32_window.h"

namespace cv::runner::win32 {

class EngineWindow final : public Win32Window {
public:
    explicit EngineWindow(EngineProject project);
    ~EngineWindow() override;
    EngineWindow(const EngineWindow &) = delete;
    EngineWindow &operator=(const EngineWindow &) = delete;

protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool onOpened() override;
    void onClosing() override;

private:
    void _destroyController();

    EngineProject _project;
    CvViewController *_controller = nullptr;
};

} // namespace cv::runner::win32
