#pragma once
// The console's log: one monospace line per log line on a darker ground,
// selectable and copyable, coloured by consoleLineLook, at most
// kConsoleLineLimit lines (the oldest drop out first).

#include <QPlainTextEdit>
#include <QStringList>

namespace cv::console {

class ConsoleLogView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ConsoleLogView(QWidget *parent = nullptr);

    void setLines(const QStringList &lines);
    void appendLine(const QString &line);
    // The lines shown, oldest first.
    QStringList lines() const;
    void scrollToEnd();

private:
    void _insert(const QString &line);

    bool _hasLine = false;
};

} // namespace cv::console
