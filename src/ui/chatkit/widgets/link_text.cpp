/*
 * Shows a message from a QTextDocument in which each found URL is an anchor, so the same layout
 * serves painting and hit-testing. setText() rebuilds that document and drops the cached
 * measurements. Size queries measure on separate documents, which leaves the displayed layout
 * alone, while resizeEvent() wraps the displayed one to the real width.
 */
#include "ui/chatkit/widgets/link_text.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

#include "ui/chatkit/widgets/message_content_type.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"

namespace cv::ui::chat {

LinkText::LinkText(const QString &text, const QColor &accent, QWidget *parent) : QWidget(parent), _accent(accent) {
    // Without tracking, move events come only while a button is held, and hovering a link would
    // not change the cursor.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _document.setDocumentMargin(0);
    _document.setDefaultFont(Fonts::text(kFontPx));
    setText(text);
}

void LinkText::setText(const QString &text) {
    _text = text;
    _rebuild();
    updateGeometry();
    update();
}

void LinkText::_rebuild() {
    _heightsForWidth.clear();
    _idealWidth.reset();
    _document.clear();
    QTextCursor cursor(&_document);
    QTextBlockFormat block;
    block.setLineHeight(kLineHeight * 100, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat plain;
    plain.setForeground(Qt::white);
    QTextCharFormat link;
    link.setForeground(withOpacity(_accent, 0.9));
    link.setFontUnderline(true);
    link.setUnderlineColor(withOpacity(_accent, 0.45));
    // Plain text always: a message is never markup.
    qsizetype at = 0;
    for (const QString &url : extractUrls(_text)) {
        const qsizetype found = _text.indexOf(url, at);
        cursor.insertText(_text.mid(at, found - at), plain);
        link.setAnchor(true);
        link.setAnchorHref(url);
        cursor.insertText(url, link);
        at = found + url.size();
    }
    cursor.insertText(_text.mid(at), plain);
    // Before the widget has a width, -1 turns wrapping off.
    _document.setTextWidth(width() > 0 ? width() : -1);
}

// Needs no mapping, since the document is painted from the widget's origin; empty where there is
// no anchor.
QString LinkText::linkAt(QPoint point) const { return _document.documentLayout()->anchorAt(point); }

QSize LinkText::sizeHint() const {
    if (!_idealWidth) {
        QTextDocument probe;
        probe.setDocumentMargin(0);
        probe.setDefaultFont(_document.defaultFont());
        probe.setPlainText(_text);
        _idealWidth = static_cast<int>(std::ceil(probe.idealWidth()));
    }
    return QSize(*_idealWidth + 1, heightForWidth(width() > 0 ? width() : 240));
}

QSize LinkText::minimumSizeHint() const { return QSize(40, heightForWidth(240)); }

int LinkText::heightForWidth(int width) const {
    for (const auto &[known, height] : _heightsForWidth)
        if (known == width) return height;
    // Measured on a clone, because setting a trial width on _document would rewrap what is on
    // screen.
    std::unique_ptr<QTextDocument> copy(_document.clone());
    copy->setTextWidth(width);
    const int height = static_cast<int>(std::ceil(copy->size().height()));
    // The oldest answer goes first once four are kept.
    if (_heightsForWidth.size() == kKeptHeights) _heightsForWidth.removeFirst();
    _heightsForWidth.append({width, height});
    return height;
}

void LinkText::resizeEvent(QResizeEvent *) { _document.setTextWidth(width()); }

void LinkText::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    _document.drawContents(&painter, QRectF(rect()));
}

void LinkText::mouseMoveEvent(QMouseEvent *event) {
    setCursor(linkAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void LinkText::mouseReleaseEvent(QMouseEvent *event) {
    const QString link = linkAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && !link.isEmpty() && _onLink) _onLink(link);
}

} // namespace cv::ui::chat
