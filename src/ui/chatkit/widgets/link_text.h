#pragma once
// A message text whose links are underlined in the chat's accent and open on
// a tap (through the caller's handler). Wraps to its width; its height follows.

#include <QColor>
#include <QList>
#include <QTextDocument>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

namespace cv::ui::chat {

class LinkText : public QWidget {
public:
    static constexpr double kFontPx = 14.5;
    static constexpr double kLineHeight = 1.42;

    LinkText(const QString &text, const QColor &accent, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return _text; }
    // Called with the link's address on a tap.
    void setLinkHandler(std::function<void(const QString &)> handler) { _onLink = std::move(handler); }
    // The link under `point`, if any.
    QString linkAt(QPoint point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _rebuild();

    QString _text;
    QColor _accent;
    QTextDocument _document;
    std::function<void(const QString &)> _onLink;
    // Layouts ask the same few widths again and again; each answer is a
    // document laid out anew, so the last answers (width, height) and the
    // text's ideal width are kept.
    static constexpr qsizetype kKeptHeights = 4;
    mutable QList<std::pair<int, int>> _heightsForWidth;
    mutable std::optional<int> _idealWidth;
};

} // namespace cv::ui::chat
