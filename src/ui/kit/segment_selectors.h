#pragma once
// The two three-segment bars of the identity forms: zemis (several at a
// time) and gender (one code). Neither keeps a choice of its own: a tap gives
// the selection click and reports the segment; the host decides and sets the
// new selection.

#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <set>

#include "domain/models/zemi_type.h"
#include "ui/runtime/animated_value.h"

namespace cv::ui {

// One segment as drawn: glyph, label, the colour of a selected segment's
// fill and icon.
struct SegmentSpec {
    QString glyph;
    QString label;
    QColor accent;
    double iconSize = 20;
    double gap = 4;
};

// The bar itself: 56 high, three equal segments, each box animating its
// selection over 220 ms.
class SegmentBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    static constexpr qint64 kSelectMs = 220;

    // The segment's area, in this widget's coordinates.
    QRect segmentRect(int index) const;
    // How selected segment `index` is shown now (0..1, animated).
    double shownSelection(int index) const;
    QSize sizeHint() const override { return QSize(300, kHeight); }

protected:
    explicit SegmentBar(QWidget *parent);
    void setSegments(const std::array<SegmentSpec, 3> &segments);
    void setSelected(int index, bool selected);
    virtual void tapped(int index) = 0;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::array<SegmentSpec, 3> _segments;
    std::array<std::unique_ptr<AnimatedValue>, 3> _selection;
    int _pressed = -1;
};

class ZemiSelector : public SegmentBar {
    Q_OBJECT
public:
    explicit ZemiSelector(std::set<ZemiType> selected = {}, QWidget *parent = nullptr);
    void setSelected(const std::set<ZemiType> &selected);
    const std::set<ZemiType> &selected() const { return _selected; }

signals:
    // A segment was tapped (after the selection click); the host toggles.
    void toggled(cv::ZemiType zemi);

protected:
    void tapped(int index) override;

private:
    std::set<ZemiType> _selected;
};

class GenderSelector : public SegmentBar {
    Q_OBJECT
public:
    // The codes of the segments, in order: "M", "W", "D".
    static const std::array<QString, 3> &codes();

    GenderSelector(std::optional<QString> selected, const QColor &accent, QWidget *parent = nullptr);
    void setSelected(const std::optional<QString> &code);
    void setAccent(const QColor &accent);
    std::optional<QString> selected() const { return _selected; }

signals:
    // A segment was tapped, also the one already selected.
    void changed(const QString &code);

protected:
    void tapped(int index) override;

private:
    void _rebuild();
    std::optional<QString> _selected;
    QColor _accent;
};

} // namespace cv::ui
