#pragma once
// What the engine is started with: the folder "data" beside the executable
// (assets, ICU data, the application logic "app.so") and the arguments for
// the application's entry point.

#include <string>
#include <vector>

#include "runner/win32/engine_api.h"

namespace cv::runner::win32 {

struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring applicationLibraryPath;
    std::vector<std::string> entrypointArguments;
};

// Paths under `dataFolder`, relative as given, joined with a backslash.
EngineProject makeEngineProject(const std::wstring &dataFolder, std::vector<std::string> arguments);

// A view of `project` for the C interface; valid while `project` and
// `argumentPointers` live unchanged.
CvEngineProject engineProjectView(const EngineProject &project, std::vector<const char *> &argumentPointers);

} // namespace cv::runner::win32
