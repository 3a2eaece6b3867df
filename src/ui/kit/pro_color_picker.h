#pragma once
// The identity's colour: automatic (none) or one of twelve swatches, given
// as "#" and six lower-case hex digits. A row of circles that scrolls
// sideways; the host owns the value and calls setValue() again.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QScrollArea;

namespace cv::ui {

class ProColorPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCircle = 36;
    static constexpr int kGap = 10;
    static constexpr qint64 kSelectMs = 150;

    explicit ProColorPicker(std::optional<QString> value = std::nullopt, QWidget *parent = nullptr);

    // The twelve swatches in their order.
    static const QList<QColor> &swatches();

    void setValue(const std::optional<QString> &value);
    std::optional<QString> value() const { return _value; }
    // Which circle is selected: 0 the automatic one, 1..12 the swatches;
    // none when the value matches neither (wrong case, not in the palette).
    std::optional<int> selectedCircle() const;

    // Test geometry, in row() coordinates: circle 0 is automatic.
    QWidget *row() const;
    QRect circleRect(int index) const;
    QScrollArea *scrollArea() const { return _scroll; }
    QSize sizeHint() const override;

signals:
    // None for automatic, else the swatch's "#rrggbb".
    void changed(const std::optional<QString> &value);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Row;
    std::optional<QString> _value;
    QScrollArea *_scroll;
    Row *_row;
};

} // namespace cv::ui
