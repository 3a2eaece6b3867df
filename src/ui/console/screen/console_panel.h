#pragma once
// What the docked console and the console window share under their headers:
// the log's lines (held to kConsoleLineLimit), the feedback view with the
// last reply or the Tab candidates, and the command input. The screen places
// the log view itself; the panel adds the feedback line and the input row
// beneath it.

#include <QStringList>
#include <QVBoxLayout>
#include <functional>

#include "ui/console/screen/console_input_row.h"

namespace cv::console {

class ConsoleFeedbackView;
class ConsoleLogView;

class ConsolePanel {
public:
    ConsolePanel(QWidget *screen, QVBoxLayout *layout, ConsoleLogView *log, std::function<void(QString)> submit,
                 std::function<void()> escape);
    ConsolePanel(const ConsolePanel &) = delete;
    ConsolePanel &operator=(const ConsolePanel &) = delete;

    const QStringList &lines() const { return _lines; }
    const QString &feedback() const { return _feedback; }
    ConsoleLogView *log() const { return _log; }
    ConsoleInputRow *input() const { return _input; }
    ConsoleFeedbackView *feedbackLine() const { return _feedbackLine; }

    void appendLine(const QString &line);
    void setLines(QStringList lines);
    // Empty text hides the feedback line.
    void setFeedback(const QString &text);
    // On show: the newest line in view and the input focused.
    void shown();

private:
    QStringList _lines;
    QString _feedback;
    ConsoleLogView *_log;
    ConsoleFeedbackView *_feedbackLine;
    ConsoleInputRow *_input;
};

} // namespace cv::console
