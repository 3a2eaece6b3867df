/*
 * Stacks the root view's widgets by hand, without a Qt layout. The setters go through _place,
 * which swaps the widget held in a slot, and the layout pass then runs again, as it does on a
 * resize or when the console is switched. That pass sets geometry and stacking order together, so
 * new layers belong there.
 */
#include "app/root_layers.h"

#include <QResizeEvent>

namespace cv {

RootLayers::RootLayers(QWidget *parent) : QWidget(parent) {}

// Passing the widget already held keeps it, and null empties the slot. A replaced widget is
// deleted from the event loop, so code still running inside it can finish.
void RootLayers::_place(QPointer<QWidget> &slot, QWidget *widget) {
    if (slot && slot != widget) slot->deleteLater();
    slot = widget;
    if (widget) {
        widget->setParent(this);
        // setParent hides a widget, so it must be shown again.
        widget->show();
    }
    _layoutLayers();
}

void RootLayers::setPage(QWidget *page) { _place(_page, page); }
void RootLayers::setMatchPreviewOverlay(QWidget *overlay) { _place(_matchOverlay, overlay); }
void RootLayers::setOfflinePreviewOverlay(QWidget *overlay) { _place(_offlineOverlay, overlay); }
void RootLayers::setTitleBar(QWidget *titleBar) { _place(_titleBar, titleBar); }

void RootLayers::setDockedConsole(QWidget *console) {
    _place(_console, console);
    // _place has just shown the console, so the remembered choice is applied again.
    if (_console) _console->setVisible(_consoleVisible);
}

void RootLayers::setDockedConsoleVisible(bool visible) {
    _consoleVisible = visible;
    if (_console) _console->setVisible(visible);
    _layoutLayers();
}

void RootLayers::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _layoutLayers();
}

void RootLayers::_layoutLayers() {
    const QRect full = rect();
    // Each raise puts a layer above those before it, so this order is the stacking order.
    for (QWidget *layer : {_page.data(), _matchOverlay.data(), _offlineOverlay.data()}) {
        if (!layer) continue;
        layer->setGeometry(full);
        layer->raise();
    }
    if (_titleBar) {
        _titleBar->setGeometry(0, 0, full.width(), kTitleBarHeight);
        _titleBar->raise();
    }
    if (_console && _consoleVisible) {
        // The height is cut to whole pixels: a 720-pixel window gives 302, with the top edge at
        // 418.
        const int height = static_cast<int>(full.height() * kConsoleHeightShare);
        _console->setGeometry(0, full.height() - height, full.width(), height);
        _console->raise();
    }
}

} // namespace cv
