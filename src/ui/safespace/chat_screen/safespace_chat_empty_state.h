#pragma once
// The empty state of a Safespace conversation without messages: a lock and
// "Your SafeSpace connection" over "Send the first message".

#include <QColor>
#include <QWidget>

namespace cv::safespace {

class SafespaceChatEmptyState : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kTitle = "Your SafeSpace connection";
    static constexpr const char *kSubtitle = "Send the first message";
    explicit SafespaceChatEmptyState(QColor accent, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {320, 180}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _accent;
};

} // namespace cv::safespace
