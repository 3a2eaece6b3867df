// The debug console: docked over the bottom 42 % of a real screen, as the
// root stacks it, and in its own window at the facility's default size,
// filled from a main window that answers over the in-process channel.

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>

#include "data/services/core/logger.h"
#include "gallery.h"
#include "gallery_screens.h"
#include "platform/in_process_multi_window.h"
#include "ui/console/screen/console_input_row.h"
#include "ui/console/screen/console_log_json.h"
#include "ui/console/screen/console_window_app.h"
#include "ui/console/screen/debug_console.h"

using namespace cv;
using namespace cv::gallery;

namespace {

// The page with the docked console along the bottom edge.
class DockedStack : public QWidget {
public:
    // Takes both widgets as children and raises the console, so that it covers the page where the
    // two overlap.
    DockedStack(QWidget *page, QWidget *console) : _page(page), _console(console) {
        page->setParent(this);
        console->setParent(this);
        console->raise();
    }

protected:
    // The page keeps the full height and the console lies over its lower part. At 720 high, 302.4
    // is cut to 302 and the console starts at 418; taking the top from the rounded height keeps it
    // flush with the bottom edge.
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        _page->setGeometry(rect());
        const int height = static_cast<int>(this->height() * 0.42);
        _console->setGeometry(0, this->height() - height, width(), height);
    }

private:
    QWidget *_page;
    QWidget *_console;
};

// The logger is shared by the whole process, so it is reset first and the console shows the same
// lines whichever sections ran before.
void logSomeLines() {
    Logger::resetForTests();
    Logger::debug(QStringLiteral("WebSocket connected to wss://localhost/ws"));
    Logger::debug(QStringLiteral("getIdentity: ok, imageUrls=[]"));
    Logger::error(QStringLiteral("Failed to load preferences"), QStringLiteral("Connection refused"));
    Logger::debug(QStringLiteral("Presence: subscribed to 3 topics"));
    Logger::debug(QStringLiteral("=== Session started 2026-12-18T19:00:00.000 ==="));
}

// Plays the main window's side of the channel: the log buffer in its encoded form, or a fixed
// host. Other methods get an empty answer.
QCoro::Task<std::optional<QString>> answerAsMain(platform::WindowMethodCall call) {
    if (call.method == QLatin1String("getLogs")) co_return console::encodeLogLines(Logger::buffer());
    if (call.method == QLatin1String("getHost")) co_return QStringLiteral("localhost:8080");
    co_return std::nullopt;
}

} // namespace

// The log is filled before a console is built. The two docked consoles are shot first, then the
// separate window, which asks for its lines over the channel.
CV_GALLERY_SECTION(debug_console) {
    logSomeLines();
    auto *docked = new console::DebugConsole(
        console::DebugConsolePorts{.close = [] {}, .openInWindow = [] {}, .reconnect = {}, .commands = {}});
    // A partly typed command shows its ghost.
    docked->inputRow()->field()->setText(QStringLiteral("re"));
    shootScreenInWindow(new DockedStack(blockedUsersPage({QStringLiteral("Nightowl")}), docked),
                        QStringLiteral("debug_console_docked"));

    // The help's table of commands, one a line, under the log.
    auto *withHelp = new console::DebugConsole(
        console::DebugConsolePorts{.close = [] {}, .openInWindow = [] {}, .reconnect = {}, .commands = {}});
    withHelp->inputRow()->field()->setText(QStringLiteral("help"));
    // The Return key is sent directly to the field, so the command runs without the window being
    // shown or having focus.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(withHelp->inputRow()->field(), &enter);
    shootScreenInWindow(new DockedStack(blockedUsersPage({QStringLiteral("Nightowl")}), withHelp),
                        QStringLiteral("debug_console_docked_help"));

    // Declared before the facility that holds its address, so it is destroyed after it.
    QWidget mainWindow;
    auto windows = std::make_shared<platform::InProcessMultiWindow>(
        QStringLiteral("0"), &mainWindow, [](const QString &, const QString &) { return new QWidget; });
    // Must be in place before the console window is built, since that window asks window 0 for its
    // content.
    windows->setMethodHandler(QStringLiteral("0"), answerAsMain);
    QString id;
    // The facility and the result pointer come in as parameters because a coroutine keeps these in
    // its own frame across the suspension, unlike a lambda's captures.
    auto create = [](std::shared_ptr<platform::InProcessMultiWindow> facility, QString *out) -> QCoro::Task<void> {
        *out = co_await facility->createWindow(QStringLiteral("cr_debug:0"), true);
    };
    auto creating = create(windows, &id);
    // The id arrives through the event loop, and the controller below needs it.
    while (id.isEmpty())
        QCoreApplication::processEvents();
    auto *app = new console::DebugConsoleWindowApp(platform::WindowController(windows, id), QStringLiteral("0"));
    // Waits for the answers from answerAsMain, so the shot shows the log and not the loading
    // state.
    while (app->screen()->isLoading())
        QCoreApplication::processEvents();
    shootFull(app, platform::InProcessMultiWindow::kNewWindowSize, QStringLiteral("debug_console_window"));
    // Leaves the shared logger reset, so these sample lines do not stay behind for later sections.
    Logger::resetForTests();
}
