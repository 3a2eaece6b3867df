#pragma once
// A glyph that runs an action when clicked (the composer's small buttons).

#include <QColor>
#include <QWidget>
#include <functional>

namespace cv::ui {

class ChatIconButton : public QWidget {
    Q_OBJECT
public:
    ChatIconButton(const QString &glyph, double glyphSize, QColor color, std::function<void()> onTap,
                   QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QColor color() const { return _color; }
    void click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _glyph;
    double _glyphSize;
    QColor _color;
    std::function<void()> _onTap;
};

} // namespace cv::ui
