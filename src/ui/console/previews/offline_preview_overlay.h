#pragma once
// A layer over every page that shows the no-signal page while the console's
// offline preview is on. The page never retries; a tap anywhere on it ends
// the preview. While off it is hidden: it draws nothing, lets every input
// through and is not repainted with the animations beneath it.

#include <QPointer>
#include <QWidget>

#include <functional>

#include "data/services/debug/offline_preview_service.h"

namespace cv::console {

class OfflinePreviewOverlay : public QWidget {
    Q_OBJECT
public:
    // Builds the no-signal page (without retry) as a child of the given parent.
    using ViewBuilder = std::function<QWidget *(QWidget *parent)>;

    explicit OfflinePreviewOverlay(ViewBuilder buildView,
                                   debug::OfflinePreviewService &service = debug::OfflinePreviewService::instance(),
                                   QWidget *parent = nullptr);

    QWidget *view() const { return _view; }

    // Showing takes effect only while the preview is on.
    void setVisible(bool visible) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _sync();

    ViewBuilder _buildView;
    debug::OfflinePreviewService &_service;
    QPointer<QWidget> _view;
};

} // namespace cv::console
