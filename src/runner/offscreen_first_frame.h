#pragma once
// Qt paints nothing inside a hidden window, yet the application learns that
// its first frame exists by painting it, and the window is shown only after
// that. Until the window is revealed, this renders the view offscreen (into
// an image that is thrown away) whenever the application puts content into
// it, the way a UI engine renders its first frames before its window is
// visible. Once the window is shown, Qt paints on its own and this stops.

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace cv::runner {

class MainWindow;

class OffscreenFirstFrame final : public QObject {
public:
    explicit OffscreenFirstFrame(MainWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _render();

    QPointer<MainWindow> _window;
    // Coalesces the many changes of one build into one render.
    QTimer _pending;
};

} // namespace cv::runner
