#pragma once
// Resource ids of the executable, shared by the code and the resource script.

// The program's icon group: the window class's icon and the console window's.
#define CV_APP_ICON_ID 101

#ifdef __cplusplus
namespace cv::runner::win32 {
inline constexpr int kAppIconId = CV_APP_ICON_ID;
} // namespace cv::runner::win32
#endif
