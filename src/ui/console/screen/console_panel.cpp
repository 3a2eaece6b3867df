/*
 * Joins the log, feedback and input views under one object that also keeps the lines and the reply
 * as plain data. Its setters change that data and the view together, so updates should go through
 * the panel and not straight to the views. The new widgets belong to the screen, not to the panel.
 */
#include "ui/console/screen/console_panel.h"

#include "ui/console/screen/console_feedback_view.h"
#include "ui/console/screen/console_log_view.h"
#include "ui/console/screen/console_look.h"

namespace cv::console {

ConsolePanel::ConsolePanel(QWidget *screen, QVBoxLayout *layout, ConsoleLogView *log,
                           std::function<void(QString)> submit, std::function<void()> escape)
    : _log(log), _feedbackLine(new ConsoleFeedbackView(screen)) {
    layout->addWidget(_feedbackLine);

    _input = new ConsoleInputRow(
        ConsoleInputRow::Actions{
            .submit = std::move(submit),
            .showCandidates = [this](const QString &candidates) { setFeedback(candidates); },
            .escape = std::move(escape),
        },
        screen);
    layout->addWidget(_input);
    screen->setFocusProxy(_input);
}

void ConsolePanel::appendLine(const QString &line) {
    _lines.push_back(line);
    // The same limit as the log view's, so both drop the same old lines.
    while (_lines.size() > kConsoleLineLimit)
        _lines.pop_front();
    _log->appendLine(line);
}

void ConsolePanel::setLines(QStringList lines) {
    while (lines.size() > kConsoleLineLimit)
        lines.pop_front();
    _lines = std::move(lines);
    _log->setLines(_lines);
}

void ConsolePanel::setFeedback(const QString &text) {
    _feedback = text;
    _feedbackLine->setFeedback(text);
}

void ConsolePanel::shown() {
    _log->scrollToEnd();
    _input->focusInput();
}

} // namespace cv::console
