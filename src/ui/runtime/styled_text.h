#pragma once
// The kit's one text primitive: a string in a style (font, colour, letter
// spacing, line height), wrapped or on one line, elided when it does not fit.
// Painted directly, with no style sheet, so colour and spacing follow the
// theme the widget is given and line height works as designers specify it.

#include <QColor>
#include <QFont>
#include <QWidget>

namespace cv::ui {

struct TextStyle {
    QFont font;
    QColor color = Qt::white;
    // Pixels added after every letter (may be negative).
    double letterSpacing = 0;
    // Height of a line as a multiple of the font's pixel size (0: the
    // font's own line spacing). Extra room is shared above and below.
    double lineHeight = 0;
    bool operator==(const TextStyle &) const = default;
};

class StyledText : public QWidget {
public:
    explicit StyledText(const QString &text = {}, TextStyle style = {}, QWidget *parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString &text);
    const TextStyle &style() const { return _style; }
    void setStyle(const TextStyle &style);
    void setColor(const QColor &color);

    // Wraps at word boundaries to the widget's width (default: one line).
    void setWordWrap(bool wrap);
    bool wordWrap() const { return _wrap; }
    // At most this many lines (0: no limit); the last one shown is elided.
    void setMaxLines(int lines);
    // How text that does not fit is cut (Qt::ElideNone: clipped).
    void setElideMode(Qt::TextElideMode mode);
    void setAlignment(Qt::Alignment alignment);

    // The lines as shown at `width`, elision included.
    QStringList lines(int width) const;
    // The pixel height of one line.
    double lineHeightPx() const;
    // The font with the style's letter spacing applied.
    QFont effectiveFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return _wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _changed();

    QString _text;
    TextStyle _style;
    bool _wrap = false;
    int _maxLines = 0;
    Qt::TextElideMode _elide = Qt::ElideRight;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QStringList _shownLines; // lines(_shownWidth), as last painted
    int _shownWidth = -1;    // -1: due
};

} // namespace cv::ui
