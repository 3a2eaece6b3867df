#pragma once
// The one top-level window of the program. It hosts the application's view
// (a child filling the whole window) and reports when a close request went
// through, which ends the program. Whether a close request goes through is
// decided before closeEvent, by the window manager plugin's event filter.

#include <QWidget>

namespace cv::runner {

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Logical pixels; Qt scales them by the screen's device pixel ratio.
    static constexpr int kX = 10;
    static constexpr int kY = 10;
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    MainWindow();

    // Where the application builds its user interface.
    QWidget *view() const { return _view; }

    // Creates the native window without showing it. False when the
    // windowing system refuses.
    bool open();

    // Shows the window the first time the application reports a painted
    // frame; later calls do nothing, so the application keeps control of
    // visibility afterwards (hide to tray, etc.).
    void revealOnFirstFrame();

signals:
    // A close request was accepted: the window is going away.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *_view = nullptr;
    bool _revealed = false;
};

} // namespace cv::runner
