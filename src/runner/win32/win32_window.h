#pragma once
// A top-level window of the runner: its window class, its DPI handling, its
// title-bar theme and its lifetime. Subclasses put content into it.

#include <windows.h>

namespace cv::runner::win32 {

struct Point {
    int x = 0;
    int y = 0;
};

struct Size {
    int width = 0;
    int height = 0;
};

class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window, hidden, at `origin` with outer `size`, both in
    // logical pixels scaled by the DPI of the monitor nearest to `origin`.
    // False when the window or its content cannot be created.
    bool open(const wchar_t *title, Point origin, Size size);
    // Destroys the window; the class goes once no window object is left.
    void close();
    // Shows the window.
    void reveal();

    HWND handle() const { return _window; }
    RECT clientRect() const;
    // Makes `content` the child that fills the client area and has the focus.
    void attachContent(HWND content);
    // Ends the message loop when the window is destroyed.
    void setQuitWhenClosed(bool quit) { _quitWhenClosed = quit; }

    static LRESULT CALLBACK staticWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // The runner's window class name.
    static const wchar_t *className();
    // Window objects alive in the process.
    static int liveWindowCount();

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Called once the window exists; false fails open().
    virtual bool onOpened() { return true; }
    // Called when the window is going away.
    virtual void onClosing() {}

private:
    void _unregisterClassWhenUnused();

    HWND _window = nullptr;
    HWND _content = nullptr;
    bool _quitWhenClosed = false;
};

} // namespace cv::runner::win32
