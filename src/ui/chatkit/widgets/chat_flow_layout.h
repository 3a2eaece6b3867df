#pragma once
// Lays its items out left to right in lines that wrap at the layout's width,
// with fixed gaps between items and between lines; lines align to the start
// or the end.

#include <QLayout>
#include <QList>

namespace cv::ui {

class ChatFlowLayout : public QLayout {
public:
    ChatFlowLayout(double spacing, Qt::Alignment lineAlignment = Qt::AlignLeft, QWidget *parent = nullptr);
    ~ChatFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return static_cast<int>(_items.size()); }
    QLayoutItem *itemAt(int index) const override { return _items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int _place(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> _items;
    int _gap;
    Qt::Alignment _lineAlignment;
};

} // namespace cv::ui
