/*
 * Draws a string by breaking it into lines itself and painting each line in a box of fixed height.
 * lines() does the breaking and eliding, and both heightForWidth() and paintEvent() use it, so the
 * height asked for matches what is painted at that width. Setters that affect the layout mark the
 * painted lines stale by setting _shownWidth to -1, and the next paint lays them out again.
 */
#include "ui/runtime/styled_text.h"

#include "ui/runtime/fonts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace cv::ui {

StyledText::StyledText(const QString &text, TextStyle style, QWidget *parent)
    : QWidget(parent), _text(text), _style(std::move(style)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StyledText::setText(const QString &text) {
    if (text == _text) return;
    _text = text;
    _changed();
}

void StyledText::setStyle(const TextStyle &style) {
    if (style == _style) return;
    _style = style;
    _changed();
}

void StyledText::setColor(const QColor &color) {
    if (color == _style.color) return;
    _style.color = color;
    update(); // colour does not change the size
}

void StyledText::setWordWrap(bool wrap) {
    // Height-for-width has to be set in the size policy as well as reported by
    // hasHeightForWidth(), since layouts read it from the policy through the widget's layout item.
    _wrap = wrap;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    // A layout caps a Fixed item at its hint's height, which holds the lines
    // of the preferred width only; wrapped text takes the height of its width.
    if (wrap && policy.verticalPolicy() == QSizePolicy::Fixed) policy.setVerticalPolicy(QSizePolicy::Minimum);
    setSizePolicy(policy);
    _changed();
}

void StyledText::setMaxLines(int lines) {
    _maxLines = std::max(0, lines);
    _changed();
}

void StyledText::setElideMode(Qt::TextElideMode mode) {
    _elide = mode;
    _shownWidth = -1;
    update();
}

void StyledText::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
    update();
}

void StyledText::_changed() {
    _shownWidth = -1;
    updateGeometry();
    update();
}

QFont StyledText::effectiveFont() const {
    QFont font = _style.font;
    if (_style.letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, _style.letterSpacing);
    return font;
}

double StyledText::lineHeightPx() const {
    const QFontMetricsF metrics(effectiveFont());
    if (_style.lineHeight <= 0) return std::ceil(metrics.lineSpacing());
    // pixelSize() is -1 for a font set in points, so the size is converted at 96 dots per inch: 12
    // pt gives 16 px, and a lineHeight of 1.5 then makes lines of 24 px.
    const double size = _style.font.pixelSize() > 0 ? _style.font.pixelSize() : _style.font.pointSizeF() * 96.0 / 72.0;
    return std::ceil(size * _style.lineHeight);
}

QStringList StyledText::lines(int width) const {
    const QFont font = effectiveFont();
    const QFontMetricsF metrics(font);
    QStringList out;
    if (!_wrap) {
        // On one line a newline would break the text, so it becomes a space; sizeHint() measures
        // the text with the same replacement.
        const QString line = QString(_text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        out << (_elide == Qt::ElideNone ? line : metrics.elidedText(line, _elide, width));
        return out;
    }
    QTextLayout layout(_text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With _maxLines 3 this is true once two lines are out, so the third takes everything from
        // its start onwards. With _maxLines 0 it is never true.
        if (_maxLines > 0 && out.size() == _maxLines - 1) {
            // The last line allowed holds the rest of the text, elided.
            QString rest = _text.mid(line.textStart()).simplified();
            const bool cut = metrics.horizontalAdvance(rest) > width;
            // A cut here falls at the right end whatever mode is set, because the text goes on
            // after this line; ElideNone alone leaves the rest whole. simplified() has already
            // turned newlines into spaces, so the rest is measured as one line.
            out << (cut && _elide != Qt::ElideNone ? metrics.elidedText(rest, Qt::ElideRight, width) : rest);
            break;
        }
        // Trimming drops the space or newline at the break, which would otherwise shift centred or
        // right-aligned lines.
        out << _text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

QSize StyledText::sizeHint() const {
    const QFontMetricsF metrics(effectiveFont());
    const double width = std::ceil(metrics.horizontalAdvance(QString(_text).replace(QLatin1Char('\n'), ' ')));
    // Without wrapping the hint is the full text width; lines() elides when the widget gets less.
    if (!_wrap) return QSize(static_cast<int>(width), static_cast<int>(lineHeightPx()));
    // Wrapped text prefers a readable measure; layouts ask heightForWidth.
    const int preferred = static_cast<int>(std::min(width, 40 * metrics.averageCharWidth()));
    return QSize(preferred, heightForWidth(preferred));
}

QSize StyledText::minimumSizeHint() const {
    // Text that can wrap or elide may shrink to the width of the ellipsis. Text that can do
    // neither needs its full hint.
    if (_wrap || _elide != Qt::ElideNone) {
        const QFontMetricsF metrics(effectiveFont());
        return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("…")))),
                     static_cast<int>(lineHeightPx()));
    }
    return sizeHint();
}

int StyledText::heightForWidth(int width) const {
    if (!_wrap) return static_cast<int>(lineHeightPx());
    return static_cast<int>(lines(width).size() * lineHeightPx());
}

void StyledText::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(effectiveFont());
    painter.setPen(_style.color);
    // Laid out again only when the text, its look or the width changed: a
    // label over an animated background repaints with every step beneath it.
    if (_shownWidth != width()) {
        // The cache is keyed by width alone, so a setter that changes the outcome of lines() has
        // to reset _shownWidth, or the old lines stay on screen.
        _shownLines = lines(width());
        _shownWidth = width();
    }
    const QStringList &shown = _shownLines;
    const double lineHeight = lineHeightPx();
    const double block = shown.size() * lineHeight;
    double y = 0;
    // Three lines of 20 px in a height of 100 start at y = 20. A block taller than the widget gets
    // a negative y and loses the same amount at top and bottom.
    if (_alignment & Qt::AlignVCenter) y = (height() - block) / 2;
    if (_alignment & Qt::AlignBottom) y = height() - block;
    const Qt::Alignment horizontal = _alignment & Qt::AlignHorizontal_Mask;
    for (const QString &line : shown) {
        // The font's own line box centred in the styled line box.
        // Joined emoji stay one picture (see emojiForDrawing).
        painter.drawText(QRectF(0, y, width(), lineHeight), static_cast<int>(horizontal | Qt::AlignVCenter),
                         emojiForDrawing(line));
        y += lineHeight;
    }
}

void StyledText::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) _changed();
}

} // namespace cv::ui
