/*
 * Builds the engine's start settings in two steps: an owning EngineProject, then a C struct of raw
 * pointers into it. The second copies no text, so the owner and the pointer table have to stay in
 * place while the struct is used.
 */
#include "runner/win32/engine_project.h"

namespace cv::runner::win32 {

namespace {
// The engine's own name for its assets folder.
constexpr const wchar_t *kAssetsFolder = L"assets";
} // namespace

// With L"data" the assets path becomes data\assets and the library path data\app.so.
EngineProject makeEngineProject(const std::wstring &dataFolder, std::vector<std::string> arguments) {
    return EngineProject{
        .assetsPath = dataFolder + L"\\" + kAssetsFolder,
        .icuDataPath = dataFolder + L"\\icudtl.dat",
        .applicationLibraryPath = dataFolder + L"\\app.so",
        .entrypointArguments = std::move(arguments),
    };
}

CvEngineProject engineProjectView(const EngineProject &project, std::vector<const char *> &argumentPointers) {
    // A reused vector would otherwise keep pointers from an earlier project.
    argumentPointers.clear();
    for (const std::string &argument : project.entrypointArguments)
        argumentPointers.push_back(argument.c_str());
    // Taken only after the last push_back, since growing the vector may move the table that data()
    // points to.
    return CvEngineProject{
        .assetsPath = project.assetsPath.c_str(),
        .icuDataPath = project.icuDataPath.c_str(),
        .applicationLibraryPath = project.applicationLibraryPath.c_str(),
        .entrypointArguments = argumentPointers.data(),
        .entrypointArgumentCount = static_cast<int>(argumentPointers.size()),
    };
}

} // namespace cv::runner::win32
