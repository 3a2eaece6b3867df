#pragma once
// Closes a program's windows from outside, as a window manager's close button
// does: a WM_DELETE_WINDOW message to each of its mapped top-level windows.

#include <QString>

namespace cv::test {

// False when the X client library was not available at build time.
bool canRequestWindowClose();

// Asks every mapped top-level window of process `pid` on X display `display`
// to close; returns how many were asked (0 while none is mapped yet).
int requestWindowClose(const QString &display, qint64 pid);

} // namespace cv::test
