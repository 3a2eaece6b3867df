#pragma once
// The cross-fade of screen bodies (list, empty state, spinner): every screen
// uses 280 ms and top centre; ease-out in, ease-in out. A child that can grow
// (an expanding list) fills the area; one of its own size (a spinner, an
// empty state) keeps that size and is placed by the alignment.

#include <QWidget>

#include "ui/runtime/animated_switcher.h"

namespace cv::ui {

class FadeSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit FadeSwitcher(qint64 durationMs = 280, Qt::Alignment alignment = Qt::AlignTop | Qt::AlignHCenter,
                          QWidget *parent = nullptr);

    // Takes ownership of `child`; a new key cross-fades, the same key changes
    // nothing (the new child is discarded).
    void setChild(const QString &key, QWidget *child);
    QString currentKey() const { return _switcher->currentKey(); }
    QWidget *currentChild() const;
    int liveChildren() const { return _switcher->liveChildren(); }
    double currentOpacity() const { return _switcher->currentOpacity(); }

    QSize sizeHint() const override { return _switcher->sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Qt::Alignment _alignment;
    AnimatedSwitcher *_switcher;
};

} // namespace cv::ui
