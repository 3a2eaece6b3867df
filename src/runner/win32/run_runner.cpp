#include "runner/win32/run_runner.h"

#include <windows.h>

#include <objbase.h>

#include <memory>

#include "runner/win32/console.h"
#include "runner/win32/engine_window.h"
#include "runner/win32/entrypoint_arguments.h"
#include "runner/win32/system_calls.h"

namespace cv::runner::win32 {

namespace {
constexpr Point kMainWindowOrigin{10, 10};
constexpr Size kMainWindowSize{1280, 720};
} // namespace

int runRunner() {
    attachParentOrDebugConsole();
    // The result is not needed: an apartment that already exists serves too.
    systemCalls().coInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    auto window = std::make_unique<EngineWindow>(makeEngineProject(L"data", collectEntrypointArguments()));
    if (!window->open(L"", kMainWindowOrigin, kMainWindowSize)) return 1;
    window->setQuitWhenClosed(true);

    MSG message;
    // -1 is a failure of the call itself; the loop ends then too instead of
    // spinning on it.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    systemCalls().coUninitialize();
    window.reset();
    return 0;
}

} // namespace cv::runner::win32
