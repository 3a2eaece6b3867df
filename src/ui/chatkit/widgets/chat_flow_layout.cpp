/*
 * Arranges items in wrapping lines, with one routine, _place, serving both measuring and
 * positioning. heightForWidth runs it without applying anything, while setGeometry runs it again
 * to move the items, so the reported height matches the final arrangement. Both passes read the
 * items' size hints afresh, and the layout owns its items until takeAt hands them out.
 */
#include "ui/chatkit/widgets/chat_flow_layout.h"

#include <QWidget>
#include <cmath>

namespace cv::ui {

ChatFlowLayout::ChatFlowLayout(double spacing, Qt::Alignment lineAlignment, QWidget *parent)
    : QLayout(parent), _gap(static_cast<int>(std::lround(spacing))), _lineAlignment(lineAlignment) {
    setContentsMargins(0, 0, 0, 0);
}

// takeAt returns null once the list is empty, which ends the loop.
ChatFlowLayout::~ChatFlowLayout() {
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ChatFlowLayout::addItem(QLayoutItem *item) { _items.append(item); }

QLayoutItem *ChatFlowLayout::takeAt(int index) {
    if (index < 0 || index >= _items.size()) return nullptr;
    return _items.takeAt(index);
}

int ChatFlowLayout::heightForWidth(int width) const { return _place(QRect(0, 0, width, 0), false); }

QSize ChatFlowLayout::sizeHint() const {
    // One line when there is room for it.
    int width = 0;
    int height = 0;
    for (QLayoutItem *item : _items) {
        const QSize hint = item->sizeHint();
        width += hint.width() + (width > 0 ? _gap : 0);
        height = std::max(height, hint.height());
    }
    return {width, height};
}

// The widest and tallest minimum among the items, since each item can end up on a line of its own.
QSize ChatFlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem *item : _items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void ChatFlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    _place(rect, true);
}

int ChatFlowLayout::_place(const QRect &rect, bool apply) const {
    int y = rect.y();
    int index = 0;
    while (index < _items.size()) {
        // Gather one line.
        int lineWidth = 0;
        int lineHeight = 0;
        int end = index;
        while (end < _items.size()) {
            const QSize hint = _items[end]->sizeHint();
            const int next = lineWidth + (end > index ? _gap : 0) + hint.width();
            // The first item of a line is accepted even when it is wider than the rect; otherwise
            // end would stay at index and the outer loop would never finish.
            if (end > index && next > rect.width()) break;
            lineWidth = next;
            lineHeight = std::max(lineHeight, hint.height());
            ++end;
        }
        if (apply) {
            // QRect::right() is x + width - 1, hence the + 1: in a rect at 0 of width 100, a line
            // of 60 starts at 40.
            int x = (_lineAlignment & Qt::AlignRight) ? rect.right() + 1 - lineWidth : rect.x();
            for (int i = index; i < end; ++i) {
                const QSize hint = _items[i]->sizeHint();
                _items[i]->setGeometry(QRect(QPoint(x, y + (lineHeight - hint.height()) / 2), hint));
                x += hint.width() + _gap;
            }
        }
        y += lineHeight + _gap;
        index = end;
    }
    // Drops the gap added after the last line: two lines of 20 with a gap of 6 give 52 - 6 = 46.
    return _items.isEmpty() ? 0 : y - _gap - rect.y();
}

} // namespace cv::ui
