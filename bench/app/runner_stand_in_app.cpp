// The application library of the runner's start benchmark: it puts a label
// into the view, reports the first frame as soon as the event loop runs and
// ends the process once the window is shown, so what is measured is the
// runner's own start (process, shared libraries, Qt, window, library load).
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "platform/engine_context.h"

extern "C" Q_DECL_EXPORT int corvantis_app_main(cv::platform::EngineContext *context) {
    new QLabel(QStringLiteral("stand-in application"), context->view);
    QWidget *window = context->view->window();
    QTimer::singleShot(0, window, [context, window] {
        context->firstFrame();
        // The reveal is queued behind the report; end once it ran.
        QTimer::singleShot(0, window, [window] {
            if (window->isVisible())
                QCoreApplication::exit(0);
            else
                QCoreApplication::exit(3);
        });
    });
    return 0;
}
