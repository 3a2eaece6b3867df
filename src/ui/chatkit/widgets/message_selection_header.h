#pragma once
// Takes the place of the chat header while messages are selected: close,
// "<n> selected", copy (only when a selected message has text) and delete.

#include <QWidget>
#include <functional>

namespace cv::ui {

class ChatIconButton;
class StyledText;

class MessageSelectionHeader : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onClear;
        std::function<void()> onCopy;
        std::function<void()> onDelete;
    };
    MessageSelectionHeader(int count, bool hasSelectedText, QColor accent, Actions actions, QWidget *parent = nullptr);

    void setSelection(int count, bool hasSelectedText);
    QString title() const;
    ChatIconButton *clearButton() const { return _clear; }
    ChatIconButton *copyButton() const { return _copy; }
    ChatIconButton *deleteButton() const { return _delete; }
    QSize sizeHint() const override { return {480, 57}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _accent;
    Actions _actions;
    ChatIconButton *_clear;
    StyledText *_title;
    ChatIconButton *_copy;
    ChatIconButton *_delete;
};

} // namespace cv::ui
