#pragma once
// The C interface through which the Windows runner reaches the UI engine
// (the library "corvantis_engine.dll" beside the executable). Plain C so the
// engine can be built by any compiler; the runner owns nothing of the engine
// but the view controller it creates.

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef CV_ENGINE_BUILD
#define CV_ENGINE_API __declspec(dllexport)
#else
#define CV_ENGINE_API __declspec(dllimport)
#endif

typedef struct CvEngine CvEngine;
typedef struct CvViewController CvViewController;
typedef struct CvPluginRegistrar CvPluginRegistrar;

// Where the engine finds its assets, its ICU data and the application logic,
// and the arguments handed to the application's entry point (UTF-8).
typedef struct CvEngineProject {
    const wchar_t *assetsPath;
    const wchar_t *icuDataPath;
    const wchar_t *applicationLibraryPath;
    const char *const *entrypointArguments;
    int entrypointArgumentCount;
} CvEngineProject;

typedef void (*CvFrameCallback)(void *userData);

// Starts an engine on the project, which runs the application logic, and a
// view of the given physical size on it. The controller owns the engine.
// Null when nothing could be created.
CV_ENGINE_API CvViewController *CvViewControllerCreate(int width, int height, const CvEngineProject *project);
// Shuts the view and its engine down.
CV_ENGINE_API void CvViewControllerDestroy(CvViewController *controller);
// Null when the engine or the view could not be started.
CV_ENGINE_API CvEngine *CvViewControllerGetEngine(CvViewController *controller);
CV_ENGINE_API HWND CvViewControllerGetView(CvViewController *controller);
// Offers a message of the top-level window to the engine; true when the
// engine handled it, with its answer in *result.
CV_ENGINE_API BOOL CvViewControllerHandleTopLevelMessage(CvViewController *controller, HWND window, UINT message,
                                                         WPARAM wparam, LPARAM lparam, LRESULT *result);
CV_ENGINE_API void CvViewControllerForceRedraw(CvViewController *controller);

CV_ENGINE_API void CvEngineReloadSystemFonts(CvEngine *engine);
// Called once, after the next frame has been rendered.
CV_ENGINE_API void CvEngineSetNextFrameCallback(CvEngine *engine, CvFrameCallback callback, void *userData);
// The registrar a plugin registers itself with, by its registration name.
CV_ENGINE_API CvPluginRegistrar *CvEngineGetRegistrarForPlugin(CvEngine *engine, const char *pluginName);
// Registration of a plugin that has no implementation on this platform yet:
// the application sees the name but no implementation.
CV_ENGINE_API void CvPluginRegistrarRegisterUnavailable(CvPluginRegistrar *registrar);

CV_ENGINE_API UINT CvEngineGetDpiForMonitor(HMONITOR monitor);
// Makes the engine's output follow the process's reopened standard streams.
CV_ENGINE_API void CvEngineResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif
