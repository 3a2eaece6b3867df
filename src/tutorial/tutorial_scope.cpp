/*
 * Lays one content widget and, while active, one overlay over the same rectangle, and finds marked
 * controls by id. The constructor, open() and dismiss() lead into _setActive, which builds or
 * drops the overlay, lays out both children and then signals. Anchors are searched on demand and
 * remembered per id in the registry.
 */
#include "tutorial/tutorial_scope.h"

#include <QResizeEvent>

#include "tutorial/tutorial.h"

namespace cv::tutorial {

std::shared_ptr<TutorialAnchorKey> TutorialAnchorRegistry::keyFor(const QString &id) {
    // For an unknown id, operator[] inserts a null pointer, which the check below fills; later
    // calls share that same key.
    auto &key = _keys[id];
    if (!key) {
        key = std::make_shared<TutorialAnchorKey>();
        key->debugLabel = QStringLiteral("tutorialAnchor:") + id;
    }
    return key;
}

TutorialScope::TutorialScope(QString id, OverlayBuilder overlayBuilder, QWidget *content, std::optional<bool> active,
                             QWidget *parent)
    : QWidget(parent), _tutorialId(std::move(id)), _overlayBuilder(std::move(overlayBuilder)), _content(content) {
    if (_content) _content->setParent(this);
    // Decided once, when the screen is built; later only open and dismiss
    // change it.
    if (active) {
        _setActive(*active);
    } else if (Tutorial::shouldShow(_tutorialId)) {
        // Marked before the overlay is built, so another scope with the same id stays closed, even
        // one created during the build.
        Tutorial::complete(_tutorialId);
        _setActive(true);
    }
}

void TutorialScope::open() {
    if (!_active) _setActive(true);
}

void TutorialScope::dismiss() {
    if (_active) _setActive(false);
}

void TutorialScope::_setActive(bool active) {
    _active = active;
    if (active && !_overlay && _overlayBuilder) {
        _overlay = _overlayBuilder(this);
        if (_overlay) {
            _overlay->setParent(this);
            _overlay->show();
            _overlay->raise();
        }
    } else if (!active && _overlay) {
        // Deletion waits for the event loop, so the overlay may call dismiss() from its own
        // handler; clearing the pointer lets open() build a new one.
        _overlay->deleteLater();
        _overlay = nullptr;
    }
    _layoutChildren();
    emit activeChanged(active);
}

QWidget *TutorialScope::anchor(const QString &id) {
    auto key = _registry.keyFor(id);
    // A remembered control counts only while it still lies inside this scope. A deleted one reads
    // as null through QPointer; either way the search runs again.
    if (key->widget && isAncestorOf(key->widget)) return key->widget;
    key->widget = nullptr;
    if (!_content) return nullptr;
    // A key is attached to one control at a time: the first marked one.
    const auto candidates = _content->findChildren<QWidget *>();
    for (QWidget *candidate : candidates) {
        // The maybeOf check leaves out controls whose nearest scope is another one nested in the
        // content.
        if (candidate->property(TutorialAnchor::kProperty).toString() == id && maybeOf(candidate) == this) {
            key->widget = candidate;
            break;
        }
    }
    return key->widget;
}

TutorialScope *TutorialScope::maybeOf(const QWidget *widget) {
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *scope = qobject_cast<TutorialScope *>(w)) return scope;
    }
    return nullptr;
}

bool TutorialScope::isActive(const QWidget *widget) {
    const TutorialScope *scope = maybeOf(widget);
    return scope && scope->active();
}

void TutorialScope::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _layoutChildren();
}

void TutorialScope::_layoutChildren() {
    if (_content) _content->setGeometry(rect());
    if (_overlay) {
        _overlay->setGeometry(rect());
        _overlay->raise();
    }
}

void TutorialAnchor::place(QWidget *control, const QString &id) {
    if (control) control->setProperty(kProperty, id);
}

} // namespace cv::tutorial
