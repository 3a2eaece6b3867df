// Stand-in application library for the runner's process tests. It prints one
// "key: value" line per observation on standard output, reports its first
// frame a little late (so a window shown too early would be caught) or, with
// "--first-frame-from-paint", from its first paint of the hidden window, then
// closes the window through the window manager plugin with closing
// prevented, so the close handler has to destroy it.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "platform/engine_context.h"
#include "platform/window_manager_plugin.h"

#ifndef CV_FAKE_APP_WITHOUT_ENTRY
namespace {

using cv::platform::EngineContext;
using cv::platform::WindowManagerPlugin;

void report(const QString &key, const QString &value) {
    std::printf("%s: %s\n", qUtf8Printable(key), qUtf8Printable(value));
    std::fflush(stdout);
}

QString rect(const QRect &r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void closeThroughWindowManager(const std::shared_ptr<WindowManagerPlugin> &windowManager) {
    std::weak_ptr<WindowManagerPlugin> weak = windowManager;
    windowManager->setPreventClose(true);
    windowManager->setCloseHandler([weak] {
        report(QStringLiteral("close-handler"), QStringLiteral("called"));
        if (auto manager = weak.lock()) manager->destroy();
    });
    windowManager->close();
    report(QStringLiteral("visible-after-prevented-close"), windowManager->isVisible() ? "yes" : "no");
}

void reportOnceExposed(QWidget *window, std::shared_ptr<WindowManagerPlugin> windowManager) {
    auto *poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [window, poll, windowManager] {
        if (!window->windowHandle() || !window->windowHandle()->isExposed()) return;
        poll->stop();
        report(QStringLiteral("shown-geometry"), rect(window->geometry()));
        report(QStringLiteral("shown-frame"), rect(window->frameGeometry()));
        if (qApp->property("stayOpen").toBool()) return;
        if (windowManager)
            closeThroughWindowManager(windowManager);
        else
            window->close();
    });
    poll->start(20);
}

// Reports the first frame from its first paint, as the real application
// does: this only works if something paints the view while it is hidden.
class FirstPaintReporter : public QWidget {
public:
    FirstPaintReporter(EngineContext *context, std::shared_ptr<WindowManagerPlugin> windowManager)
        : QWidget(context->view), _context(context), _windowManager(std::move(windowManager)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        if (_painted) return;
        _painted = true;
        QWidget *top = window();
        report(QStringLiteral("visible-before-first-frame"), top->isVisible() ? "yes" : "no");
        QTimer::singleShot(0, this, [this, top] {
            _context->firstFrame();
            reportOnceExposed(top, _windowManager);
        });
    }

private:
    EngineContext *_context;
    std::shared_ptr<WindowManagerPlugin> _windowManager;
    bool _painted = false;
};

} // namespace

extern "C" Q_DECL_EXPORT int corvantis_app_main(EngineContext *context) {
    for (const QString &argument : context->arguments)
        report(QStringLiteral("argument"), argument);
    report(QStringLiteral("argument-count"), QString::number(context->arguments.size()));
    if (context->arguments.contains(QStringLiteral("--refuse-start"))) return 7;
    if (context->arguments.contains(QStringLiteral("--throw-at-start"))) throw std::runtime_error("stand-in failure");
    // Stays open until the process is told to end.
    qApp->setProperty("stayOpen", context->arguments.contains(QStringLiteral("--stay-open")));

    report(QStringLiteral("plugins"), context->registrar->names().join(','));
    QStringList available;
    for (const QString &name : context->registrar->names())
        if (context->registrar->byName(name)->isAvailable()) available << name;
    report(QStringLiteral("available"), available.join(','));
    report(QStringLiteral("window-id"), context->windowId);
    report(QStringLiteral("window-argument"), context->windowArgument);

    auto windowManager = context->registrar->find<WindowManagerPlugin>();
    report(QStringLiteral("window-manager"), windowManager ? "found" : "missing");

    QWidget *window = context->view->window();
    new QLabel(QStringLiteral("stand-in application"), context->view);
    report(QStringLiteral("visible-at-entry"), window->isVisible() ? "yes" : "no");

    if (context->arguments.contains(QStringLiteral("--first-frame-from-paint"))) {
        // Built a moment later, like a root view that awaits its services first.
        QTimer::singleShot(50, context->view, [context, windowManager] {
            auto *layout = new QVBoxLayout(context->view);
            auto *reporter = new FirstPaintReporter(context, windowManager);
            layout->addWidget(reporter);
            reporter->show();
        });
        return 0;
    }

    QTimer::singleShot(200, window, [context, window, windowManager] {
        report(QStringLiteral("visible-before-first-frame"), window->isVisible() ? "yes" : "no");
        context->firstFrame();
        reportOnceExposed(window, windowManager);
    });
    return 0;
}
#endif
