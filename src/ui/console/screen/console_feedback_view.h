#pragma once
// The reply of the last command under the log: every line of it (the help
// is a table of one command per line), in the console's monospace face,
// selectable. It grows with the reply up to kMaxVisibleLines and scrolls
// beyond (a tight layout may take it down to one line, never over the input
// row); an empty reply hides it.

#include <QPlainTextEdit>

namespace cv::console {

class ConsoleFeedbackView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxVisibleLines = 8;

    explicit ConsoleFeedbackView(QWidget *parent = nullptr);

    void setFeedback(const QString &text);
    // The lines shown without scrolling when there is room.
    int visibleLines() const { return _visibleLines; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int _heightFor(int lines) const;

    int _visibleLines = 0;
};

} // namespace cv::console
