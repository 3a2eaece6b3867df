// A stand-in for the UI engine, for the runner's tests: it creates a child
// window as its view, reports its first frame soon after a redraw was asked
// for and records every call of the runner as an event line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runner/win32/engine_api.h"
#include "runner/win32/stub_engine/stub_engine_control.h"

// Holds the single pending next-frame callback; null means that none is pending.
struct CvEngine {
    CvFrameCallback frameCallback = nullptr;
    void *frameUserData = nullptr;
};

struct CvPluginRegistrar {
    std::string name;
};

// The engine must stay the first member, because CvEngineGetRegistrarForPlugin casts an engine
// pointer back to its controller. The registrars lie in a fixed array, so pointers handed out stay
// valid until the controller is deleted.
struct CvViewController {
    CvEngine engine;
    CvEngine *enginePointer = nullptr;
    HWND view = nullptr;
    CvPluginRegistrar registrars[32];
    int registrarCount = 0;
};

namespace {

constexpr UINT kRenderMessage = WM_APP + 1;
constexpr const wchar_t *kViewClass = L"CV_STUB_ENGINE_VIEW";

// Kept outside the controller, so the lines can still be read after it has been destroyed.
std::string events;

// Unset, empty and too long values all give an empty string. A value of 511 characters still fits;
// for 512 the call returns the needed size of 513 instead of a copied length, and the value is
// refused.
std::string environment(const char *name) {
    char value[512] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

// Keeps the line in memory and appends it to the log file if one is named. Opening and closing the
// file for each line gets it out of the process's buffers at once, so earlier lines survive if the
// process is terminated.
void record(const std::string &line) {
    events += line + "\n";
    const std::string path = environment("CV_STUB_ENGINE_LOG");
    if (path.empty()) return;
    if (FILE *file = std::fopen(path.c_str(), "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

// The size from the first call includes the terminating null: for L"x" it is 2 and the result
// holds 1 byte. The null written by the second call lands on the string's own terminator.
std::string utf8(const wchar_t *text) {
    if (!text) return "(null)";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

// Reports on the top-level window around the view, which is the one the runner shows.
const char *visibility(HWND view) { return IsWindowVisible(GetAncestor(view, GA_ROOT)) ? "visible" : "hidden"; }

// The "rendering" of a frame: the pending next-frame callback runs once.
void renderFrame(CvViewController *controller) {
    CvEngine &engine = controller->engine;
    if (!engine.frameCallback) return;
    const CvFrameCallback callback = engine.frameCallback;
    // Cleared before the call, so that a request for another frame made inside the callback is not
    // lost.
    engine.frameCallback = nullptr;
    // Recorded on both sides of the callback, so a test can tell whether the callback showed the
    // window.
    record(std::string("frame window=") + visibility(controller->view));
    callback(engine.frameUserData);
    record(std::string("after-frame window=") + visibility(controller->view));
    // The close is posted, not sent, so it is handled only after this function has returned and no
    // longer uses the controller.
    if (environment("CV_STUB_ENGINE_QUIT_AFTER_FIRST_FRAME") == "1")
        PostMessageW(GetAncestor(controller->view, GA_ROOT), WM_CLOSE, 0, 0);
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The user data is filled in after the window's creation. Messages that arrive during creation
    // must not need the controller and go to DefWindowProcW.
    if (message == kRenderMessage) {
        renderFrame(reinterpret_cast<CvViewController *>(GetWindowLongPtrW(window, GWLP_USERDATA)));
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Finds the module that contains viewProc, so the class belongs to the library holding its code
// and not to the program that loaded it. The reference count stays as it is, so the handle must
// not be freed.
HINSTANCE ownModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&viewProc), &module);
    return module;
}

void registerViewClass() {
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = &viewProc;
    viewClass.hInstance = ownModule();
    viewClass.lpszClassName = kViewClass;
    RegisterClassW(&viewClass); // fails harmlessly when already registered
}

} // namespace

extern "C" {

// Records the request before looking at the failure switch, so a test can check the arguments of a
// failing start too. Arguments are joined with a bar, as in args=[a|b]. Failure "create" returns
// null, while "view" returns a controller without a window.
CvViewController *CvViewControllerCreate(int width, int height, const CvEngineProject *project) {
    std::string line = "create " + std::to_string(width) + "x" + std::to_string(height) +
                       " assets=" + utf8(project->assetsPath) + " icu=" + utf8(project->icuDataPath) +
                       " app=" + utf8(project->applicationLibraryPath) + " args=[";
    for (int i = 0; i < project->entrypointArgumentCount; ++i)
        line += std::string(i ? "|" : "") + project->entrypointArguments[i];
    record(line + "]");

    const std::string failure = environment("CV_STUB_ENGINE_FAIL");
    if (failure == "create") return nullptr;
    auto *controller = new CvViewController();
    controller->enginePointer = &controller->engine;
    if (failure == "view") return controller;

    registerViewClass();
    // Parked as a message-only child until the runner attaches it to its window.
    controller->view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE,
                                       nullptr, ownModule(), nullptr);
    // Must happen before the first render message is dispatched, as viewProc takes the controller
    // from here.
    SetWindowLongPtrW(controller->view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
    return controller;
}

void CvViewControllerDestroy(CvViewController *controller) {
    record("destroy");
    // Destroying a parent window destroys its children, so the view may already be gone by now.
    if (controller->view && IsWindow(controller->view)) DestroyWindow(controller->view);
    delete controller;
}

CvEngine *CvViewControllerGetEngine(CvViewController *controller) { return controller->enginePointer; }

HWND CvViewControllerGetView(CvViewController *controller) { return controller->view; }

BOOL CvViewControllerHandleTopLevelMessage(CvViewController * /*controller*/, HWND /*window*/, UINT message,
                                           WPARAM /*wparam*/, LPARAM /*lparam*/, LRESULT *result) {
    // For other messages the result stays untouched, so a caller may use it only after TRUE.
    if (message != CV_STUB_HANDLED_MESSAGE) return FALSE;
    record("handled-top-level-message");
    *result = CV_STUB_HANDLED_RESULT;
    return TRUE;
}

// Only asks for a frame: rendering happens when the message loop reaches the posted message, and
// then only if a callback is pending. Without a view nothing is posted.
void CvViewControllerForceRedraw(CvViewController *controller) {
    record("redraw");
    if (controller->view) PostMessageW(controller->view, kRenderMessage, 0, 0);
}

void CvEngineReloadSystemFonts(CvEngine * /*engine*/) { record("reload-fonts"); }

// Replaces a callback that is still pending, so just the latest one runs.
void CvEngineSetNextFrameCallback(CvEngine *engine, CvFrameCallback callback, void *userData) {
    record("next-frame-callback");
    engine->frameCallback = callback;
    engine->frameUserData = userData;
}

CvPluginRegistrar *CvEngineGetRegistrarForPlugin(CvEngine *engine, const char *pluginName) {
    // The engine is the controller's first member.
    auto *controller = reinterpret_cast<CvViewController *>(engine);
    record(std::string("registrar ") + pluginName);
    // Each request takes a new slot, even for a name seen before. Once the 32 slots are used up
    // the result is null, which CvPluginRegistrarRegisterUnavailable accepts.
    if (controller->registrarCount == 32) return nullptr;
    CvPluginRegistrar &registrar = controller->registrars[controller->registrarCount++];
    registrar.name = pluginName;
    return &registrar;
}

void CvPluginRegistrarRegisterUnavailable(CvPluginRegistrar *registrar) {
    record("unavailable " + (registrar ? registrar->name : std::string("(null)")));
}

UINT CvEngineGetDpiForMonitor(HMONITOR /*monitor*/) {
    const std::string dpi = environment("CV_STUB_ENGINE_DPI");
    // Text that does not start with a number gives 0, not the default.
    return dpi.empty() ? 96 : static_cast<UINT>(std::strtoul(dpi.c_str(), nullptr, 10));
}

void CvEngineResyncOutputStreams(void) { record("resync-output-streams"); }

const char *CvStubEngineEvents(void) { return events.c_str(); }

void CvStubEngineClearEvents(void) { events.clear(); }

} // extern "C"
