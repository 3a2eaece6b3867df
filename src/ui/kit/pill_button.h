#pragma once
// A small rounded button with an icon and a spaced label in one colour: a
// header's reset, an error view's retry.

#include <QWidget>
#include <functional>

namespace cv::ui {

class PillButton : public QWidget {
    Q_OBJECT
public:
    PillButton(const QString &glyph, const QString &label, QColor color, std::function<void()> onTap,
               QWidget *parent = nullptr);
    void click();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _glyph, _label;
    QColor _color;
    std::function<void()> _onTap;
    bool _pressed = false;
};

// Where a list could not be read: an icon, a title, a line saying that
// nothing was changed, and "RETRY".
QWidget *buildLoadFailedView(const QColor &accent, const QString &title, const QString &note,
                             std::function<void()> onRetry);

} // namespace cv::ui
