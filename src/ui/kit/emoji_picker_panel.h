#pragma once
// The emoji keyboard shown above a chat composer: a panel 320 high with a
// grab bar, one tab per category and a scrolling grid of at least seven
// columns (a wider panel adds columns instead of growing its cells). A tap
// on a cell reports its emoji; a tap on a tab shows that category. The panel
// never closes itself and keeps only which category is shown (a new panel
// starts on the first).

#include <QColor>
#include <QWidget>

#include "ui/runtime/animated_value.h"

class QScrollArea;

namespace cv::ui {

class EmojiPickerPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 320;
    static constexpr int kMinColumns = 7;
    // Cells grow to this width at most; beyond it the grid takes more columns.
    static constexpr int kMaxCellWidth = 56;
    // The grid's columns at a panel width of `width`.
    static int columnsFor(int width);

    explicit EmojiPickerPanel(const QColor &accent, QWidget *parent = nullptr);

    int category() const { return _category; }
    void showCategory(int index);
    // The whole tap area of tab `index`, in this widget's coordinates.
    QRect tabRect(int index) const;
    // The widget holding the cells (it takes the taps on them) and a cell's
    // area in its coordinates; cells count from 0 in grid order.
    QWidget *grid() const;
    QRect cellRect(int index) const;
    int columns() const;
    QScrollArea *scrollArea() const { return _scroll; }
    QSize sizeHint() const override { return QSize(360, kHeight); }

signals:
    void emojiSelected(const QString &emoji);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Grid;
    int _tabAt(QPoint pos) const;

    QColor _accent;
    int _category = 0;
    int _pressedTab = -1;
    std::vector<std::unique_ptr<AnimatedValue>> _tabSelection;
    QScrollArea *_scroll;
    Grid *_grid;
};

} // namespace cv::ui
