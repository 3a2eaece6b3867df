/*
 * Builds the docked console as a column of header, log and the rows of a ConsolePanel, which hands
 * entered lines back through a callback. A submitted line goes through the console's own command
 * runner, and the reply lands in the panel's feedback. Reconnecting is the one asynchronous path:
 * it runs as a detached coroutine that may outlive the console, so it carries a lifetime token.
 */
#include "ui/console/screen/debug_console.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "data/services/core/logger.h"
#include "ui/console/debug_command_runner.h"
#include "ui/console/screen/console_feedback_view.h"
#include "ui/console/screen/console_header.h"
#include "ui/console/screen/console_header_button.h"
#include "ui/console/screen/console_input_row.h"
#include "ui/console/screen/console_log_view.h"
#include "ui/console/screen/console_look.h"
#include "ui/console/screen/console_panel.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"
#include "util/async.h"

namespace cv::console {

namespace {
// Also how far the painted box runs past the bottom edge; paintEvent() relies on the two being
// equal.
constexpr double kCornerRadius = 12;
} // namespace

DebugConsole::DebugConsole(DebugConsolePorts ports, QWidget *parent) : QWidget(parent), _ports(std::move(ports)) {
    setObjectName(QStringLiteral("DebugConsole"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    // Room for the border on the left, top and right.
    layout->setContentsMargins(1, 1, 1, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    QHBoxLayout *row = makeConsoleHeader(header, kHeaderHeight);
    row->addStretch(1);
    row->addWidget(makeFaintText(QStringLiteral("F3 / ESC"), 10, header, false));
    row->addSpacing(6);
    _openInWindow =
        new ConsoleHeaderButton(console_icons::openInNew, QStringLiteral("Open in separate window"), header);
    _close = new ConsoleHeaderButton(console_icons::close, QStringLiteral("Close"), header);
    row->addWidget(_openInWindow);
    row->addWidget(_close);
    layout->addWidget(header);
    // Ports may be left unset, and calling an empty std::function throws, hence the check here and
    // for the other ports.
    connect(_openInWindow, &QAbstractButton::clicked, this, [this] {
        if (_ports.openInWindow) _ports.openInWindow();
    });
    connect(_close, &QAbstractButton::clicked, this, [this] {
        if (_ports.close) _ports.close();
    });

    auto *log = new ConsoleLogView(this);
    layout->addWidget(log, 1);
    _panel = std::make_unique<ConsolePanel>(
        this, layout, log, [this](const QString &line) { _submit(line); },
        [this] {
            if (_ports.close) _ports.close();
        });

    // The buffered lines go in first because setLines() sets the whole list, while later lines are
    // appended to it.
    _panel->setLines(Logger::buffer());
    connect(Logger::stream(), &LogStream::line, this, [this](const QString &line) { _panel->appendLine(line); });
}

// Defined here because the header only forward-declares the types held by unique_ptr, and deleting
// them needs their full definitions.
DebugConsole::~DebugConsole() = default;

QStringList DebugConsole::lines() const { return _panel->lines(); }
QString DebugConsole::feedback() const { return _panel->feedback(); }
ConsoleLogView *DebugConsole::logView() const { return _panel->log(); }
ConsoleInputRow *DebugConsole::inputRow() const { return _panel->input(); }
ConsoleFeedbackView *DebugConsole::feedbackLine() const { return _panel->feedbackLine(); }

void DebugConsole::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _panel->shown();
}

void DebugConsole::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel insets keep the 1 px border on whole pixels. The bottom is pushed out by the
    // radius: in a 300 px high console the box ends at 312, so its lower corners start to curve at
    // 300, out of view, and the console meets the window's edge squarely.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, kCornerRadius);
    QPainterPath panel;
    panel.addRoundedRect(box, kCornerRadius, kCornerRadius);
    painter.fillPath(panel, ui::argb(kConsoleBackground));
    painter.setPen(QPen(ui::whiteAt(0.1), 1));
    painter.drawPath(panel);
}

DebugCommandRunner &DebugConsole::_runner() {
    if (!_runnerInstance) {
        _runnerInstance =
            std::make_unique<DebugCommandRunner>([this] { _reconnect(this, _lifetime.token()); },
                                                 std::function<void(QString)>(), [this] { _clear(); }, _ports.commands);
    }
    return *_runnerInstance;
}

QCoro::Task<void> DebugConsole::_reconnect(DebugConsole *self, LifetimeToken lifetime) {
    if (!self->_ports.reconnect) co_return;
    // A local copy keeps the callable and its captures alive across the wait even if the console
    // and its ports are destroyed.
    auto reconnect = self->_ports.reconnect;
    try {
        co_await reconnect();
    } catch (...) {
        // A failed connect leaves the command's reply in place.
        reportDetachedFailure(QStringLiteral("Console reconnect"), currentExceptionText());
        co_return;
    }
    // After the wait `self` may dangle, so nothing of it is read before this check.
    if (!lifetime.alive()) co_return;
    const QString host = self->_ports.commands.currentHost ? self->_ports.commands.currentHost() : QString();
    self->_panel->setFeedback(QStringLiteral("Reconnected to ") + host);
}

void DebugConsole::_submit(const QString &line) {
    _panel->input()->remember(line);
    // The reply is set after run() returns, so a _clear() called during the run cannot wipe it. An
    // empty reply leaves the feedback as it is.
    const QString reply = _runner().run(line);
    if (!reply.isEmpty()) _panel->setFeedback(reply);
}

void DebugConsole::_clear() {
    _panel->setLines({});
    _panel->setFeedback(QString());
}

} // namespace cv::console
