#pragma once
// A keyed cross-fade: giving it a child under a new key fades (and
// optionally slides) the previous child out while the new one comes in; the
// same key changes nothing. Outgoing children lie under the current one.

#include <QPointer>
#include <QWidget>
#include <vector>

#include "ui/runtime/animation_controller.h"

namespace cv::ui {

class AnimatedSwitcher : public QWidget {
    Q_OBJECT
public:
    struct Options {
        qint64 durationMs = 280;
        Curve switchInCurve = curves::easeOut();
        Curve switchOutCurve = curves::easeIn();
        Qt::Alignment alignment = Qt::AlignTop | Qt::AlignHCenter;
        // Children take the whole area (true) or their size hint (false).
        bool fill = true;
        // Entering and leaving children slide from this fraction of their own
        // height below their place.
        double slideFraction = 0.0;
    };

    explicit AnimatedSwitcher(Options options, QWidget *parent = nullptr);
    ~AnimatedSwitcher() override;

    // Takes ownership of `child` (nullptr: nothing is shown under `key`).
    // When `key` equals the current key the new child is discarded.
    void setChild(const QString &key, QWidget *child);
    QString currentKey() const;
    QWidget *currentChild() const;
    // Children on screen, the leaving ones included.
    int liveChildren() const { return static_cast<int>(_entries.size()); }
    // Opacity of the current child (0..1), for tests.
    double currentOpacity() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Entry;
    void _place(Entry &entry);
    void update(Entry &entry);
    void _removeEntry(Entry *entry);

    Options _options;
    std::vector<std::unique_ptr<Entry>> _entries;
};

} // namespace cv::ui
