/*
 * Cross-fades one child for another while keeping each at its proper size. setChild() wraps the
 * child in an AlignedSlot and hands that to the switcher under a key; the switcher fills this
 * widget and fades the slots, and a slot sizes and aligns its child. A slot places its child again
 * when it is resized or when a LayoutRequest reaches it or the child.
 */
#include "ui/kit/fade_switcher.h"

#include <QEvent>
#include <QStyle>
#include <algorithm>

namespace cv::ui {

namespace {
// Fills the switcher's area and lays its one child out in it by alignment:
// the switcher fades the slot, the slot places the child.
class AlignedSlot : public QWidget {
public:
    AlignedSlot(QWidget *child, Qt::Alignment alignment) : _child(child), _alignment(alignment) {
        setAttribute(Qt::WA_TranslucentBackground);
        // setParent() hides a widget, so show() must follow. From here on the slot deletes the
        // child along with itself.
        child->setParent(this);
        child->show();
        child->installEventFilter(this);
    }
    QWidget *child() const { return _child; }
    QSize sizeHint() const override { return _child->sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *) override { _place(); }
    // The child's updateGeometry() lands here.
    bool event(QEvent *event) override {
        if (event->type() == QEvent::LayoutRequest) _place();
        return QWidget::event(event);
    }
    // Sees the requests of a layout inside the child; returning false lets the child handle them
    // too.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _child && event->type() == QEvent::LayoutRequest) _place();
        return false;
    }

private:
    void _place() {
        const QSize hint = _child->sizeHint();
        const QSizePolicy policy = _child->sizePolicy();
        // Without a size of its own, or when it may grow, the child takes the room there is.
        auto extent = [](int wanted, int room, bool grows) {
            // With room 300, a hint of 40 gives 40, a hint of 400 gives 300, and -1 (no hint)
            // gives 300.
            return wanted < 0 || grows ? room : std::min(wanted, room);
        };
        int w = extent(hint.width(), width(), policy.horizontalPolicy() & QSizePolicy::ExpandFlag);
        // Width is settled first because heightForWidth() needs it. The inner max keeps the upper
        // bound from falling below the lower one, which std::clamp requires.
        w = std::clamp(w, _child->minimumWidth(), std::max(_child->minimumWidth(), _child->maximumWidth()));
        const bool growsDown = policy.verticalPolicy() & QSizePolicy::ExpandFlag;
        int h = _child->hasHeightForWidth() && !growsDown ? std::min(_child->heightForWidth(w), height())
                                                          : extent(hint.height(), height(), growsDown);
        h = std::clamp(h, _child->minimumHeight(), std::max(_child->minimumHeight(), _child->maximumHeight()));
        _child->setGeometry(QStyle::alignedRect(layoutDirection(), _alignment, QSize(w, h), rect()));
    }

    QWidget *_child;
    Qt::Alignment _alignment;
};
} // namespace

FadeSwitcher::FadeSwitcher(qint64 durationMs, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), _alignment(alignment),
      _switcher(new AnimatedSwitcher(
          AnimatedSwitcher::Options{durationMs, curves::easeOut(), curves::easeIn(), alignment, true, 0.0}, this)) {}

void FadeSwitcher::setChild(const QString &key, QWidget *child) {
    _switcher->setChild(key, child ? new AlignedSlot(child, _alignment) : nullptr);
}

QWidget *FadeSwitcher::currentChild() const {
    // AlignedSlot has no Q_OBJECT macro, so qobject_cast could not pick it out. A null current
    // child gives null here.
    auto *slot = dynamic_cast<AlignedSlot *>(_switcher->currentChild());
    return slot ? slot->child() : nullptr;
}

void FadeSwitcher::resizeEvent(QResizeEvent *) { _switcher->setGeometry(rect()); }

} // namespace cv::ui
