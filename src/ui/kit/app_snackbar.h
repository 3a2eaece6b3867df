#pragma once
// The floating snackbar in the shared style, shown through the window's
// snackbar host.

#include <QWidget>
#include <functional>
#include <optional>

namespace cv::ui {

class AppSnackbar : public QWidget {
    Q_OBJECT
public:
    AppSnackbar(const QString &message, bool isError, std::optional<QString> actionLabel,
                std::function<void()> onAction, QWidget *parent = nullptr);

    // Shows `message` through the snackbar host of `context`'s window. With
    // an action it stays until the action is taken or it is dismissed (a
    // click on the message); otherwise it leaves after the host's display
    // time. Returns false when the window has no snackbar host.
    static bool show(QWidget *context, const QString &message, bool isError = false,
                     std::optional<QString> actionLabel = std::nullopt, std::function<void()> onAction = nullptr);

    QColor background() const { return _background; }
    QString message() const { return _message; }
    // Like a click on the action.
    void takeAction();

    QSize sizeHint() const override;
    // The message wraps: the bar grows by whole lines from its 48-pixel floor.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _message;
    QColor _background;
    std::optional<QString> _actionLabel;
    std::function<void()> _onAction;
    QRectF _actionRect() const;
    double _actionWidth() const;
    QRectF _messageRect(double width, double height) const;
};

} // namespace cv::ui
