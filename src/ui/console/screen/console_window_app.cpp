/*
 * Runs the console in its own window, which exchanges named method calls with the main window. The
 * screen installs its handler, then fetches the log buffer and the host while a spinner stands in
 * for the log. Later lines and host changes arrive through the handler; typed commands go out as
 * calls whose replies land in the feedback view. Coroutines that touch the screen may outlast it,
 * so they carry a lifetime token and check it after each wait.
 */
#include "ui/console/screen/console_window_app.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/console/debug_command_runner.h"
#include "ui/console/screen/console_header.h"
#include "ui/console/screen/console_header_button.h"
#include "ui/console/screen/console_input_row.h"
#include "ui/console/screen/console_log_json.h"
#include "ui/console/screen/console_log_view.h"
#include "ui/console/screen/console_look.h"
#include "ui/console/screen/console_panel.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"
#include "util/async.h"

namespace cv::console {

namespace {
constexpr const char *kUnreachable = "Error: main window unreachable";

// The small ring shown while the first data are on their way.
class ProgressRing : public QWidget {
public:
    explicit ProgressRing(QWidget *parent) : QWidget(parent) {
        setFixedSize(18, 18);
        _turn.setVisibleWith(this);
        _turn.repeat();
        connect(&_turn, &ui::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::argb(0xFF2196F3), 1.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign
        // turns the ring clockwise: a value of 0.25 gives -1440, a quarter turn.
        const int start = static_cast<int>(-_turn.value() * 360 * 16);
        // The arc spans three quarters of the circle, and the 1 px inset keeps the 1.5 px stroke
        // inside the widget.
        painter.drawArc(QRectF(rect()).adjusted(1, 1, -1, -1), start, 270 * 16);
    }

private:
    ui::AnimationController _turn{900, this};
};

// Calls whose failure changes nothing for this window; true when the call
// went through.
QCoro::Task<bool> notifyIgnoringFailure(platform::WindowController target, QString method,
                                        std::optional<QString> argument = std::nullopt) {
    try {
        co_await target.invokeMethod(std::move(method), std::move(argument));
    } catch (...) {
        co_return false;
    }
    co_return true;
}
} // namespace

// The host in a small rounded chip beside the title.
class ConsoleHostChip : public QWidget {
public:
    explicit ConsoleHostChip(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("ConsoleHost"));
        setFont(consoleMonospace(11));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setHost(const QString &host) {
        _host = host;
        // The width depends on the text, so the layout has to ask for the size hint again.
        updateGeometry();
        update();
    }
    // Leaves 8 px on either side: a host 80 px wide gives a chip of 96.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(_host) + 16, 20}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::whiteAt(0.07));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.setPen(ui::whiteAt(0.7));
        painter.drawText(rect(), Qt::AlignCenter, _host);
    }

private:
    QString _host;
};

ConsoleScreen::ConsoleScreen(platform::WindowController window, const QString &mainWindowId, QWidget *parent)
    : QWidget(parent), _window(std::move(window)), _mainWindow(_window.facility(), mainWindowId) {
    setObjectName(QStringLiteral("ConsoleScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    QHBoxLayout *row = makeConsoleHeader(header, kHeaderHeight);
    _hostChip = new ConsoleHostChip(header);
    _hostChip->hide();
    row->addSpacing(6);
    row->addWidget(_hostChip, 0, Qt::AlignVCenter);
    row->addStretch(1);
    _dock = new ConsoleHeaderButton(console_icons::pushPin, QStringLiteral("Dock in app"), header);
    row->addWidget(_dock);
    layout->addWidget(header);
    // Only asks the main window to dock; nothing in this window changes here.
    connect(_dock, &QAbstractButton::clicked, this,
            [this] { startDetached(notifyIgnoringFailure(_mainWindow, QStringLiteral("consoleDock")), QString()); });

    auto *body = new QWidget(this);
    auto *stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *log = new ConsoleLogView(body);
    _spinner = new ProgressRing(body);
    stack->addWidget(log, 1);
    stack->addWidget(_spinner, 0, Qt::AlignCenter);
    // The log and the spinner share the body, and _setLoading swaps which of them is visible.
    log->hide();
    layout->addWidget(body, 1);
    // The empty escape action makes the input row pass Escape on to the field.
    _panel = std::make_unique<ConsolePanel>(
        this, layout, log, [this](const QString &line) { _submit(line); }, std::function<void()>());

    // The handler first, then the buffer: the main window starts forwarding
    // new lines when it hands out the buffer, so none is lost or doubled.
    const LifetimeToken lifetime = _lifetime.token();
    _window.setMethodHandler([self = this, lifetime](platform::WindowMethodCall call) {
        return _handleCall(self, lifetime, std::move(call));
    });
    startDetached(_loadInitial(this, _lifetime.token()), QStringLiteral("Console start"));
}

QStringList ConsoleScreen::lines() const { return _panel->lines(); }
QString ConsoleScreen::feedback() const { return _panel->feedback(); }
ConsoleLogView *ConsoleScreen::logView() const { return _panel->log(); }
ConsoleInputRow *ConsoleScreen::inputRow() const { return _panel->input(); }

ConsoleScreen::~ConsoleScreen() {
    // Taken away first, so that the window no longer hands calls to a screen being destroyed.
    _window.setMethodHandler({});
    // Names itself, so the main window forgets only this window.
    startDetached(notifyIgnoringFailure(_mainWindow, QStringLiteral("consoleClosed"), _window.windowId()), QString());
}

// Works on an explicit self because the call may run after the screen is gone; self may be used
// only once the token has proved alive.
QCoro::Task<std::optional<QString>> ConsoleScreen::_handleCall(ConsoleScreen *self, LifetimeToken lifetime,
                                                               platform::WindowMethodCall call) {
    if (!lifetime.alive()) co_return std::nullopt;
    const QString argument = call.argument.value_or(QString());
    if (call.method == QLatin1String("newLog")) {
        self->_panel->appendLine(argument);
    } else if (call.method == QLatin1String("refreshLogs")) {
        // Decoding throws on malformed input before setLines is reached, so the lines shown so far
        // are kept.
        self->_panel->setLines(decodeLogLines(argument));
    } else if (call.method == QLatin1String("hostChanged")) {
        self->_setHost(argument);
    }
    // A method name not handled above is ignored and gets the same empty reply.
    co_return std::nullopt;
}

QCoro::Task<void> ConsoleScreen::_loadInitial(ConsoleScreen *self, LifetimeToken lifetime) {
    // A copy in the coroutine's own frame, so that the second call does not have to read it from a
    // screen that may have gone.
    const platform::WindowController main = self->_mainWindow;
    try {
        const std::optional<QString> logs = co_await main.invokeMethod(QStringLiteral("getLogs"));
        if (!lifetime.alive()) co_return;
        const std::optional<QString> host = co_await main.invokeMethod(QStringLiteral("getHost"));
        if (!lifetime.alive()) co_return;
        // Lines forwarded while the buffer was on its way are newer than it.
        QStringList lines = decodeLogLines(logs.value_or(QStringLiteral("[]")));
        // If the buffer holds A and B and C was forwarded meanwhile, the result is A, B, C. The
        // panel then trims the joined list to its limit, oldest first.
        lines += self->_panel->lines();
        self->_panel->setLines(std::move(lines));
        self->_setHost(host.value_or(QString()));
        self->_setLoading(false);
    } catch (...) {
        // A failed call or a malformed buffer also ends the loading state, so the log appears with
        // the lines forwarded so far instead of the spinner turning on.
        if (lifetime.alive()) self->_setLoading(false);
    }
}

void ConsoleScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _panel->shown();
}

void ConsoleScreen::_setHost(const QString &host) {
    _host = host;
    _hostChip->setHost(host);
    // An empty host hides the chip, which would otherwise be a blank box.
    _hostChip->setVisible(!host.isEmpty());
}

void ConsoleScreen::_setLoading(bool loading) {
    _loading = loading;
    _spinner->setVisible(loading);
    _panel->log()->setVisible(!loading);
    // The lines were filled in while the log was hidden, so it is scrolled to the newest one again
    // now that it is visible.
    if (!loading) _panel->log()->scrollToEnd();
}

void ConsoleScreen::_submit(const QString &line) {
    // Clearing is this window's own business: nothing is sent or remembered.
    if (line.toLower() == QLatin1String("clear")) {
        _panel->setLines({});
        _panel->setFeedback(QString());
        _panel->input()->clearInput();
        return;
    }
    // Done before sending, so the input empties at once and the line can be recalled even if the
    // call fails.
    _panel->input()->remember(line);
    startDetached(_sendCommand(this, _lifetime.token(), line), QStringLiteral("Console command"));
}

// The line is taken by value, as the caller's string may be gone by the time the reply comes.
QCoro::Task<void> ConsoleScreen::_sendCommand(ConsoleScreen *self, LifetimeToken lifetime, QString line) {
    const platform::WindowController main = self->_mainWindow;
    try {
        const std::optional<QString> reply = co_await main.invokeMethod(QStringLiteral("command"), line);
        // Without a reply the earlier feedback stays; an empty reply hides it.
        if (lifetime.alive() && reply) self->_panel->setFeedback(*reply);
    } catch (...) {
        if (lifetime.alive()) self->_panel->setFeedback(QString::fromLatin1(kUnreachable));
    }
}

DebugConsoleWindowApp::DebugConsoleWindowApp(platform::WindowController window, const QString &mainWindowId,
                                             QWidget *parent)
    : QWidget(parent), _screen(new ConsoleScreen(std::move(window), mainWindowId, this)) {
    setObjectName(QStringLiteral("DebugConsoleWindowApp"));
    setWindowTitle(QString::fromLatin1(kTitle));
    QPalette dark = palette();
    dark.setColor(QPalette::Window, ui::argb(kConsoleBackground));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, ui::argb(0xFF1C1C26));
    dark.setColor(QPalette::ToolTipText, Qt::white);
    // Child widgets inherit these colours unless they set their own.
    setPalette(dark);
    setAutoFillBackground(true);
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_screen);
    // Focus given to the window passes through the screen and the input row to the field.
    setFocusProxy(_screen);
}

} // namespace cv::console
