/*
 * Builds an emoji panel from a painted tab bar and a scrolling grid widget. The panel paints and
 * hit-tests the tabs itself, while the nested Grid does the same for the cells and emits the
 * panel's emojiSelected() signal. A tap on a tab goes through showCategory(), which animates the
 * tab highlights, swaps the grid's list and scrolls to the top. Resizing the panel sets the grid's
 * width, and from that follow its columns, cell size and height.
 */
#include "ui/kit/emoji_picker_panel.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "ui/kit/emoji_table.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {
constexpr int kGrabTop = 8;
constexpr int kGrabHeight = 3;
// The vertical layout adds up from here: the tab bar starts at 8 + 3 + 4 = 15 and ends at 67, one
// pixel is left for the hairline, and the grid starts at 68.
constexpr int kTabBarTop = kGrabTop + kGrabHeight + 4;
constexpr int kTabBarHeight = 52;
constexpr double kHairline = 0.5;
constexpr int kGridTop = kTabBarTop + kTabBarHeight + 1;
constexpr int kSpacing = 2;
constexpr double kTabEmojiSize = 22;
constexpr double kTabPadding = 6;
constexpr double kCellEmojiSize = 24;
constexpr qint64 kTabMs = 200;

// Leaves its font and pen set on the painter, so a caller that draws text afterwards must set its
// own or save and restore around the call.
void drawEmoji(QPainter &painter, const QRectF &box, const QString &emoji, double size) {
    painter.setFont(Fonts::emoji(size));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, emojiForDrawing(emoji));
}
} // namespace

// The cells of the shown category, each 1.1 times as wide as high.
class EmojiPickerPanel::Grid : public QWidget {
public:
    Grid(EmojiPickerPanel *panel, QWidget *parent) : QWidget(parent), _panel(panel) {
        setAttribute(Qt::WA_TranslucentBackground);
        // Without tracking, moves arrive only while a button is held, and the hover highlight
        // would not follow the pointer.
        setMouseTracking(true);
    }

    void setEmoji(const QStringList &emoji) {
        _emoji = emoji;
        // Both are indices into the old list. A press kept across the swap could pick a wrong
        // emoji or point past the end of a shorter list.
        _pressed = _hovered = -1;
        _relayout();
    }
    const QStringList &emoji() const { return _emoji; }

    int columns() const { return columnsFor(width()); }

    // Works in fractions and rounds at the end, so rounding errors don't add up along a row. At a
    // width of 360 there are 7 columns and a cell is (360 - 12) / 7 = 49.7 wide and 45.2 high;
    // index 8 is column 1, row 1, with its corner at (52, 47).
    QRect cellRect(int index) const {
        const int columns = this->columns();
        const double cellWidth = (width() - (columns - 1) * kSpacing) / static_cast<double>(columns);
        const double cellHeight = cellWidth / 1.1;
        const int column = index % columns, row = index / columns;
        return QRectF(column * (cellWidth + kSpacing), row * (cellHeight + kSpacing), cellWidth, cellHeight).toRect();
    }

    // A new width can change both the column count and the cell height, so the grid's own height
    // has to be worked out again.
    void fitWidth(int width) {
        if (width == this->width()) return;
        resize(width, height());
        _relayout();
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterCanvas canvas(painter);
        for (int i = 0; i < _emoji.size(); ++i) {
            const QRect cell = cellRect(i);
            // Cells outside the exposed area are skipped, which matters because the grid is as
            // high as its whole list and mostly scrolled out of sight when that list is long.
            if (!event->rect().intersects(cell)) continue;
            if (i == _pressed)
                canvas.drawRoundedRect(cell, 10, Paint::fill(withOpacity(_panel->_accent, 0.15)));
            else if (i == _hovered)
                canvas.drawRoundedRect(cell, 10, Paint::fill(withOpacity(_panel->_accent, 0.08)));
            drawEmoji(painter, cell, _emoji.at(i), kCellEmojiSize);
        }
    }
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return;
        _pressed = _cellAt(event->position().toPoint());
        update();
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        const int hovered = _cellAt(event->position().toPoint());
        if (hovered == _hovered) return;
        _hovered = hovered;
        update();
    }
    void leaveEvent(QEvent *) override {
        _hovered = -1;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The press is cleared on whatever release comes first, before the checks that may return.
        // A tap counts when the left button goes up on the cell it went down on, so dragging to a
        // neighbour cancels it.
        const int pressed = std::exchange(_pressed, -1);
        update();
        if (event->button() != Qt::LeftButton || pressed < 0) return;
        if (_cellAt(event->position().toPoint()) != pressed) return;
        emit _panel->emojiSelected(_emoji.at(pressed));
    }

private:
    // Tests the same rectangles that are painted. The 2 px gaps belong to no cell and give -1, as
    // does the empty end of the last row.
    int _cellAt(QPoint pos) const {
        for (int i = 0; i < _emoji.size(); ++i)
            if (cellRect(i).contains(pos)) return i;
        return -1;
    }
    void _relayout() {
        const int columns = this->columns();
        // Division rounded up: 50 emoji in 7 columns give (50 + 6) / 7 = 8 rows. The height ends
        // at the last row's first cell, with 1 added because QRect::bottom() is the last pixel
        // inside. An empty list gives height 0.
        const int rows = (static_cast<int>(_emoji.size()) + columns - 1) / columns;
        const int h = rows > 0 ? cellRect((rows - 1) * columns).bottom() + 1 : 0;
        if (h != height()) resize(width(), h);
        update();
    }

    EmojiPickerPanel *_panel;
    QStringList _emoji;
    int _pressed = -1;
    int _hovered = -1;
};

EmojiPickerPanel::EmojiPickerPanel(const QColor &accent, QWidget *parent) : QWidget(parent), _accent(accent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (int i = 0; i < emojiCategories().size(); ++i) {
        auto selection = std::make_unique<AnimatedValue>(kTabMs, curves::easeOut(), this);
        // The jump sets the first tab as selected at once. It comes before the connection, so it
        // asks for no repaint.
        selection->jumpTo(i == 0 ? 1.0 : 0.0);
        connect(selection.get(), &AnimatedValue::valueChanged, this,
                [this] { update(0, kTabBarTop, width(), kTabBarHeight); });
        _tabSelection.push_back(std::move(selection));
    }
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No bar beside the grid: the wheel still scrolls it.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel sizes the grid itself through fitWidth() and _relayout(); a resizable widget would
    // have its size set by the scroll area as well.
    _scroll->setWidgetResizable(false);
    _scroll->setAttribute(Qt::WA_TranslucentBackground);
    _scroll->viewport()->setAutoFillBackground(false);
    _grid = new Grid(this, _scroll);
    _scroll->setWidget(_grid);
    _grid->setAutoFillBackground(false); // setWidget() turns it on
    _grid->setEmoji(emojiCategories().first().emoji);
}

// Seven columns reach the widest cell at 404: (404 + 2) / 58 is exactly 7 and a cell is 56 wide.
// At 405 the quotient passes 7, so 8 columns of about 48.9 are used. The minimum also keeps the
// count above zero for the divisions in Grid.
int EmojiPickerPanel::columnsFor(int width) {
    // As many columns as it takes to keep every cell within the widest one.
    const int needed = static_cast<int>(std::ceil((width + kSpacing) / static_cast<double>(kMaxCellWidth + kSpacing)));
    return std::max(kMinColumns, needed);
}

int EmojiPickerPanel::columns() const { return _grid->columns(); }

QWidget *EmojiPickerPanel::grid() const { return _grid; }

QRect EmojiPickerPanel::cellRect(int index) const { return _grid->cellRect(index); }

// Both edges are rounded from the same products, so neighbouring tabs meet without gap or overlap.
// Three tabs on a width of 100 start at 0, 33 and 67 and are 33, 34 and 33 wide.
QRect EmojiPickerPanel::tabRect(int index) const {
    const double w = width() / static_cast<double>(_tabSelection.size());
    const int left = qRound(index * w);
    return QRect(left, kTabBarTop, qRound((index + 1) * w) - left, kTabBarHeight);
}

void EmojiPickerPanel::showCategory(int index) {
    // Choosing the category already shown does nothing, so a tap on its tab keeps the scroll
    // position.
    if (index < 0 || index >= emojiCategories().size() || index == _category) return;
    _category = index;
    for (int i = 0; i < static_cast<int>(_tabSelection.size()); ++i)
        _tabSelection.at(i)->setTarget(i == index ? 1.0 : 0.0);
    _grid->setEmoji(emojiCategories().at(index).emoji);
    _scroll->verticalScrollBar()->setValue(0);
    update();
}

// With no frame and no scroll bars the viewport is as wide as the panel, so the grid can take the
// full width. Its visible height is 320 - 68 = 252.
void EmojiPickerPanel::resizeEvent(QResizeEvent *) {
    _scroll->setGeometry(0, kGridTop, width(), height() - kGridTop);
    _grid->fitWidth(width());
}

int EmojiPickerPanel::_tabAt(QPoint pos) const {
    for (int i = 0; i < static_cast<int>(_tabSelection.size()); ++i)
        if (tabRect(i).contains(pos)) return i;
    return -1;
}

void EmojiPickerPanel::mousePressEvent(QMouseEvent *event) {
    // A press with another button, or outside the tabs, stores -1 and so drops a tab press still
    // pending.
    _pressedTab = event->button() == Qt::LeftButton ? _tabAt(event->position().toPoint()) : -1;
}

void EmojiPickerPanel::mouseReleaseEvent(QMouseEvent *event) {
    const int pressed = std::exchange(_pressedTab, -1);
    if (event->button() == Qt::LeftButton && pressed >= 0 && _tabAt(event->position().toPoint()) == pressed)
        showCategory(pressed);
}

void EmojiPickerPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterCanvas canvas(painter);
    const double w = width();
    canvas.drawRect(QRectF(rect()), Paint::fill(argb(0xF009090F)));
    canvas.drawRect(QRectF(0, 0, w, 0.8), Paint::fill(whiteAt(0.10)));
    canvas.drawRoundedRect(QRectF((w - 32) / 2, kGrabTop, 32, kGrabHeight), 2, Paint::fill(whiteAt(0.15)));
    canvas.drawRect(QRectF(0, kTabBarTop, w, kTabBarHeight), Paint::fill(argb(0xFF07070D)));
    const QFont tabFont = Fonts::emoji(kTabEmojiSize);
    // The highlight is a square of the font's height plus 6 on either side, centred in the tab;
    // the tap area remains the whole of tabRect().
    const double boxSide = std::ceil(QFontMetricsF(tabFont).height()) + 2 * kTabPadding;
    for (int i = 0; i < static_cast<int>(_tabSelection.size()); ++i) {
        const double s = _tabSelection.at(i)->value();
        const QRectF tab = tabRect(i);
        const QRectF box(tab.center().x() - boxSide / 2, tab.center().y() - boxSide / 2, boxSide, boxSide);
        if (s > 0) canvas.drawRoundedRect(box, 10, Paint::fill(withOpacity(_accent, 0.12 * s)));
        // Colour glyphs ignore the pen; a dim tab is drawn at the text colour's opacity instead.
        painter.save();
        // Runs from 0.3 for an unselected tab to 1 for the selected one; halfway through the
        // change it is 0.65. The restore resets it before the next highlight is drawn.
        painter.setOpacity(0.3 + 0.7 * s);
        drawEmoji(painter, box, emojiCategories().at(i).tab, kTabEmojiSize);
        painter.restore();
    }
    // The hairline lies at y = 67, in the pixel row kept free between the tab bar and the grid, so
    // the scroll area doesn't cover it.
    canvas.drawRect(QRectF(0, kTabBarTop + kTabBarHeight, w, kHairline), Paint::fill(whiteAt(0.05)));
}

} // namespace cv::ui
