/*
 * Builds a top-level window around an empty view and runs the engine entry on it, returning the
 * window without showing it, or null when the entry fails. The opener keeps the registry as a
 * plain pointer, so the registry must outlive it.
 */
#include "runner/plugins/engine_window_opener.h"

#include <QVBoxLayout>
#include <QWidget>

namespace cv::runner {

namespace {
QWidget *openEngineWindow(const EngineEntry &entry, platform::PluginRegistry *registry, const QString &id,
                          const QString &argument) {
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("engineWindow") + id);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new QWidget(window);
    view->setObjectName(QStringLiteral("engineView"));
    layout->addWidget(view);

    platform::EngineContext context;
    context.view = view;
    context.windowId = id;
    context.windowArgument = argument;
    context.registrar = registry;
    // Shown when its opener asks, not at the first frame.
    context.firstFrame = [] {};
    // Zero means started. A missing entry and a thrown exception both count as 1, so these
    // failures share the path below, which deletes the window together with its layout and view.
    int started = 1;
    try {
        started = entry ? entry(&context) : 1;
    } catch (...) {
        started = 1;
    }
    if (started != 0) {
        delete window;
        return nullptr;
    }
    return window;
}
} // namespace

platform::InProcessMultiWindow::WindowOpener makeEngineWindowOpener(EngineEntry entry,
                                                                    platform::PluginRegistry *registry) {
    return [entry = std::move(entry), registry](const QString &id, const QString &argument) {
        return openEngineWindow(entry, registry, id, argument);
    };
}

} // namespace cv::runner
