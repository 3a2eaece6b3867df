#pragma once
// Test-only exports of the stub engine: what the runner asked of it.
//
// The stub is steered by environment variables read at each call:
//   CV_STUB_ENGINE_DPI=<n>        the DPI every monitor reports (default 96)
//   CV_STUB_ENGINE_FAIL=view      the view controller has no view
//   CV_STUB_ENGINE_FAIL=create    no view controller at all
//   CV_STUB_ENGINE_QUIT_AFTER_FIRST_FRAME=1
//                                 closes the top-level window after the first frame
//   CV_STUB_ENGINE_LOG=<path>     also appends every event line to this file
// The top-level message CV_STUB_HANDLED_MESSAGE is handled by the engine
// with the result CV_STUB_HANDLED_RESULT.

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef CV_ENGINE_BUILD
#define CV_STUB_API __declspec(dllexport)
#else
#define CV_STUB_API __declspec(dllimport)
#endif

#define CV_STUB_HANDLED_MESSAGE (WM_APP + 7)
#define CV_STUB_HANDLED_RESULT 4242

// Event lines so far, each ending in '\n'; valid until the next call.
CV_STUB_API const char *CvStubEngineEvents(void);
CV_STUB_API void CvStubEngineClearEvents(void);

#ifdef __cplusplus
}
#endif
