/*
 * Keeps a list of entries, newest last, each pairing a child with its own animation controller.
 * setChild() sends the earlier entries into reverse and appends the new one. Each value change
 * goes through update(), which derives opacity and position, and a leaving entry that reaches
 * dismissed is taken out by _removeEntry().
 */
#include "ui/runtime/animated_switcher.h"

#include <QGraphicsOpacityEffect>
#include <QResizeEvent>
#include <QStyle>

namespace cv::ui {

struct AnimatedSwitcher::Entry {
    QString key;
    QPointer<QWidget> widget;
    std::unique_ptr<AnimationController> controller;
    bool leaving = false;
    double opacity = 0.0;
};

AnimatedSwitcher::AnimatedSwitcher(Options options, QWidget *parent) : QWidget(parent), _options(std::move(options)) {}

AnimatedSwitcher::~AnimatedSwitcher() {
    for (auto &entry : _entries)
        entry->controller->stop();
}

void AnimatedSwitcher::setChild(const QString &key, QWidget *child) {
    // The rejected child is deleted right here, so the caller must not use its pointer after the
    // call.
    if (!_entries.empty() && _entries.back()->key == key && !_entries.back()->leaving) {
        delete child;
        return;
    }
    const bool first = _entries.empty();
    for (auto &entry : _entries) {
        // Entries already on their way out keep their own progress, so quick changes can leave
        // several children fading at once.
        if (entry->leaving) continue;
        entry->leaving = true;
        entry->controller->reverse();
    }
    auto entry = std::make_unique<Entry>();
    entry->key = key;
    entry->widget = child;
    entry->controller = std::make_unique<AnimationController>(_options.durationMs);
    // The slots may hold this raw pointer because the entry lives on the heap: when the vector
    // grows, only the owning pointers move.
    Entry *raw = entry.get();
    connect(raw->controller.get(), &AnimationController::valueChanged, this, [this, raw] { update(*raw); });
    connect(raw->controller.get(), &AnimationController::statusChanged, this, [this, raw](AnimationStatus status) {
        if (status == AnimationStatus::dismissed && raw->leaving) _removeEntry(raw);
    });
    if (child) {
        child->setParent(this);
        auto *effect = new QGraphicsOpacityEffect(child);
        child->setGraphicsEffect(effect);
        child->show();
        child->raise();
    }
    _entries.push_back(std::move(entry));
    // The very first child appears at once, as there is nothing to fade from.
    if (first)
        raw->controller->setValue(1.0);
    else
        raw->controller->forward(0.0);
    // Applies opacity and geometry at once, without relying on the controller to report a change.
    // This overload hides QWidget::update().
    this->update(*raw);
    updateGeometry();
}

void AnimatedSwitcher::_removeEntry(Entry *entry) {
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
        if (it->get() != entry) continue;
        // Takes ownership before the erase, so the entry survives until the end of this block.
        std::unique_ptr<Entry> doomed = std::move(*it);
        _entries.erase(it);
        if (doomed->widget) doomed->widget->deleteLater();
        doomed->controller->stop();
        // The controller's own statusChanged signal leads here, so deleting it directly would
        // destroy the sender in the middle of its emit. It is released from the unique_ptr and
        // left to the event loop.
        doomed->controller.release()->deleteLater();
        return;
    }
}

QString AnimatedSwitcher::currentKey() const { return _entries.empty() ? QString() : _entries.back()->key; }

QWidget *AnimatedSwitcher::currentChild() const { return _entries.empty() ? nullptr : _entries.back()->widget.data(); }

double AnimatedSwitcher::currentOpacity() const { return _entries.empty() ? 0.0 : _entries.back()->opacity; }

void AnimatedSwitcher::update(Entry &entry) {
    const double v = entry.controller->value();
    entry.opacity = entry.leaving ? _options.switchOutCurve.transform(v) : _options.switchInCurve.transform(v);
    if (!entry.widget) return;
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(entry.widget->graphicsEffect()))
        effect->setOpacity(entry.opacity);
    _place(entry);
}

void AnimatedSwitcher::_place(Entry &entry) {
    if (!entry.widget) return;
    QRect area = rect();
    QSize size = area.size();
    if (!_options.fill) {
        const QSize hint = entry.widget->sizeHint();
        size = QSize(std::min(hint.width(), area.width()), std::min(hint.height(), area.height()));
        // A child whose policy wants to expand gets the full width even when its hint is narrower.
        if (entry.widget->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) size.setWidth(area.width());
    }
    QRect target = QStyle::alignedRect(Qt::LeftToRight, _options.alignment, size, area);
    if (_options.slideFraction != 0.0) {
        // The slide follows the eased opacity: with a fraction of 0.1, a height of 200 and an
        // opacity of 0.25 the child sits 15 px below its place.
        const double progress = 1.0 - entry.opacity;
        target.translate(0, qRound(_options.slideFraction * size.height() * progress));
    }
    entry.widget->setGeometry(target);
}

QSize AnimatedSwitcher::sizeHint() const {
    QSize hint(0, 0);
    // Leaving children count too, so the hint covers both sides of a cross-fade.
    for (const auto &entry : _entries)
        if (entry->widget) hint = hint.expandedTo(entry->widget->sizeHint());
    return hint;
}

void AnimatedSwitcher::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    for (auto &entry : _entries)
        _place(*entry);
}

} // namespace cv::ui
