#pragma once
// The composer's text field: grows from one to four lines and then scrolls;
// Enter submits (the main Enter key, without Shift) and never inserts a line
// break; Shift+Enter breaks the line.

#include <QPlainTextEdit>
#include <functional>

namespace cv::ui {

class ComposerTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxVisibleLines = 4;

    explicit ComposerTextField(const QString &hint = {}, QWidget *parent = nullptr);

    // Runs on Enter; the composer decides whether there is anything to send.
    void setOnSubmit(std::function<void()> onSubmit) { _onSubmit = std::move(onSubmit); }
    void setAccent(const QColor &accent);
    // Lines shown without scrolling (1 to 4).
    int visibleLines() const { return _visibleLines; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _fitHeight();
    int _lineHeight() const;

    std::function<void()> _onSubmit;
    int _visibleLines = 1;
};

} // namespace cv::ui
