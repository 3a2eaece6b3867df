#include "runner/main_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace cv::runner {

MainWindow::MainWindow() {
    setWindowTitle(QString());
    // move() places the outer frame; resize() sets the content size. The
    // application hides the system title bar at start, so both agree then.
    move(kX, kY);
    resize(kWidth, kHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _view = new QWidget(this);
    _view->setObjectName(QStringLiteral("engineView"));
    layout->addWidget(_view);
}

bool MainWindow::open() {
    winId(); // creates the native window; it stays hidden
    return windowHandle() != nullptr;
}

void MainWindow::revealOnFirstFrame() {
    if (_revealed) return;
    _revealed = true;
    show();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    event->accept();
    emit closed();
}

} // namespace cv::runner
