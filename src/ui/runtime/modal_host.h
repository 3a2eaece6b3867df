#pragma once
// In-window modal dialogs. The host covers the pages (the title bar stays
// above it and usable); each dialog sits centred on a barrier that swallows
// input to the pages. Focus stays inside the top dialog, Escape and a click on
// the barrier close it without a result when the dialog allows that.

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "util/deferred.h"

namespace cv::ui {

struct ModalOptions {
    QColor barrierColor = QColor(0, 0, 0, 184); // black at 72 %
    bool barrierDismissible = true;
    // The page (or any widget inside it) the dialog belongs to: the dialog
    // closes, without a result, when the navigator removes that page. With
    // no owner it closes only when the whole page stack is replaced.
    QPointer<const QWidget> owner = nullptr;
};

class ModalHost : public QWidget {
    Q_OBJECT
public:
    explicit ModalHost(QWidget *parent = nullptr);
    ~ModalHost() override;

    // The host of the window that holds `widget` (nullptr when none).
    static ModalHost *of(const QWidget *widget);

    // Shows `dialog` (the host takes it) and completes with the result it is
    // closed with; a null QVariant when dismissed.
    QCoro::Task<QVariant> show(QWidget *dialog, ModalOptions options = {});
    // Closes the dialog `dialog` (or the top one) with `result`.
    void close(QWidget *dialog, const QVariant &result = {});
    void closeTop(const QVariant &result = {});
    // Closes every dialog without a result.
    void closeAll();
    // Closes, without a result, the dialogs owned by `page` or a widget
    // inside it; with `alsoOwnerless`, the dialogs without a living owner too
    // (an owner outside `page` keeps its dialog).
    void closeOwnedBy(const QWidget *page, bool alsoOwnerless = false);

    int openCount() const { return static_cast<int>(_modals.size()); }
    QWidget *topDialog() const;
    // Like a click on the barrier of the top dialog.
    void tapBarrier();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Barrier;
    struct Modal;
    void _onFocusChanged(QWidget *old, QWidget *now);
    void _focusTop();
    static QCoro::Task<QVariant> _awaitResult(Deferred<QVariant> result);

    std::vector<std::unique_ptr<Modal>> _modals;
};

} // namespace cv::ui
