/*
 * Stacks dialogs over a window's pages, each as the child of its own full-size barrier, and hands
 * the caller a task that waits for the dialog's result. The last entry of _modals is the top
 * dialog, which alone takes barrier clicks, Escape and focus. Every way of closing ends in
 * close(), which removes the entry, moves focus to the next dialog and only then resolves the
 * result.
 */
#include "ui/runtime/modal_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace cv::ui {

class ModalHost::Barrier : public QWidget {
public:
    Barrier(ModalHost *host, QColor color) : QWidget(host), _host(host), _color(color) {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    QPointer<QWidget> dialog;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), _color); }
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        // A press the dialog ignores is passed up to its parent, this barrier, so one inside the
        // dialog's area must not count as a tap outside it.
        if (dialog && dialog->geometry().contains(event->position().toPoint())) return;
        _host->tapBarrier();
    }
    void resizeEvent(QResizeEvent *) override {
        if (!dialog) return;
        // A dialog that asks for more room than the barrier has is cut to the barrier's size.
        const QSize hint = dialog->sizeHint().boundedTo(size());
        dialog->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, hint, rect()));
    }

private:
    ModalHost *_host;
    QColor _color;
};

struct ModalHost::Modal {
    Barrier *barrier = nullptr;
    QPointer<QWidget> dialog;
    ModalOptions options;
    Deferred<QVariant> result;
};

ModalHost::ModalHost(QWidget *parent) : QWidget(parent) {
    // of() finds the host by this name, so the two strings must stay equal.
    setObjectName(QStringLiteral("cvModalHost"));
    hide();
    connect(qApp, &QApplication::focusChanged, this, &ModalHost::_onFocusChanged);
}

ModalHost::~ModalHost() {
    // The list is emptied before the results are resolved, so code that runs on a result finds no
    // open dialogs here.
    auto modals = std::move(_modals);
    for (auto &modal : modals)
        modal->result.resolve(QVariant());
}

ModalHost *ModalHost::of(const QWidget *widget) {
    if (!widget) return nullptr;
    return widget->window()->findChild<ModalHost *>(QStringLiteral("cvModalHost"));
}

QCoro::Task<QVariant> ModalHost::_awaitResult(Deferred<QVariant> result) { co_return co_await result; }

// Not a coroutine itself: the dialog is already up when the task is returned, whether or not the
// caller awaits it.
QCoro::Task<QVariant> ModalHost::show(QWidget *dialog, ModalOptions options) {
    auto modal = std::make_unique<Modal>();
    modal->options = options;
    modal->dialog = dialog;
    modal->barrier = new Barrier(this, options.barrierColor);
    modal->barrier->dialog = dialog;
    dialog->setParent(modal->barrier);
    dialog->installEventFilter(this);
    modal->barrier->setGeometry(rect());
    // The task waits on this copy while close() resolves the one in the modal, so copies of a
    // Deferred have to share their state.
    auto result = modal->result;
    _modals.push_back(std::move(modal));
    QWidget::show();
    raise();
    // Keep siblings marked as staying on top (the title bar) above the host.
    if (parentWidget())
        for (auto *sibling : parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (sibling->property("cvAboveModals").toBool()) sibling->raise();
    _modals.back()->barrier->show();
    _modals.back()->barrier->raise();
    dialog->show();
    // The barrier places its dialog only in resizeEvent, so one is sent by hand to centre the
    // dialog now that it is shown.
    QResizeEvent resize(_modals.back()->barrier->size(), _modals.back()->barrier->size());
    QApplication::sendEvent(_modals.back()->barrier, &resize);
    _focusTop();
    return _awaitResult(result);
}

QWidget *ModalHost::topDialog() const { return _modals.empty() ? nullptr : _modals.back()->dialog.data(); }

void ModalHost::close(QWidget *dialog, const QVariant &result) {
    for (auto it = _modals.begin(); it != _modals.end(); ++it) {
        if ((*it)->dialog != dialog) continue;
        // Taken off the list first, so that topDialog() already names the next dialog when
        // _focusTop() runs.
        std::unique_ptr<Modal> modal = std::move(*it);
        _modals.erase(it);
        modal->barrier->hide();
        // Takes the dialog, its child, with it. Deletion is deferred because a click gets here
        // from inside the barrier's own mousePressEvent.
        modal->barrier->deleteLater();
        if (_modals.empty())
            hide();
        else
            _focusTop();
        modal->result.resolve(result);
        return;
    }
}

void ModalHost::closeTop(const QVariant &result) {
    if (!_modals.empty()) close(_modals.back()->dialog, result);
}

void ModalHost::closeAll() {
    while (!_modals.empty())
        closeTop();
}

void ModalHost::closeOwnedBy(const QWidget *page, bool alsoOwnerless) {
    // Collected first because close() erases from _modals, which would break a loop over it. The
    // QPointers turn null if a dialog is destroyed in the meantime.
    std::vector<QPointer<QWidget>> doomed;
    for (const auto &modal : _modals) {
        const QWidget *owner = modal->options.owner;
        const bool owned = owner && page && (owner == page || page->isAncestorOf(owner));
        if (owned || (alsoOwnerless && !owner)) doomed.push_back(modal->dialog);
    }
    // Top first, as a user would close them.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        if (*it) close(*it);
}

void ModalHost::tapBarrier() {
    if (_modals.empty() || !_modals.back()->options.barrierDismissible) return;
    closeTop();
}

void ModalHost::_focusTop() {
    QWidget *dialog = topDialog();
    if (!dialog) return;
    QWidget *target = dialog->focusPolicy() != Qt::NoFocus ? dialog : nullptr;
    if (!target) {
        for (auto *child : dialog->findChildren<QWidget *>())
            if (child->focusPolicy() & Qt::TabFocus && child->isEnabled()) {
                target = child;
                break;
            }
    }
    if (!target) {
        // With no child to focus, the dialog takes focus itself; otherwise the keyboard would stay
        // with the page and Escape would not reach eventFilter.
        dialog->setFocusPolicy(Qt::StrongFocus);
        target = dialog;
    }
    target->setFocus(Qt::OtherFocusReason);
}

void ModalHost::_onFocusChanged(QWidget *, QWidget *now) {
    QWidget *dialog = topDialog();
    // A null widget means that focus left the application, and other windows may take focus
    // freely.
    if (!dialog || !now || now->window() != window()) return;
    if (dialog == now || dialog->isAncestorOf(now)) return;
    // Focus may not leave the top dialog for the pages underneath.
    if (!now->property("cvAboveModals").toBool()) _focusTop();
}

bool ModalHost::eventFilter(QObject *watched, QEvent *event) {
    // A key pressed in a child gets to the dialog, and so to this filter, only if the child
    // ignores it.
    if (event->type() == QEvent::KeyPress && watched == topDialog()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            if (_modals.back()->options.barrierDismissible) closeTop();
            // Escape is swallowed even when the dialog may not be dismissed.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ModalHost::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The new size sends each barrier a resizeEvent, which centres its dialog again.
    for (auto &modal : _modals)
        modal->barrier->setGeometry(rect());
}

} // namespace cv::ui
