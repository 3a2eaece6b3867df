#pragma once
// The strip of photos the server is still checking or has rejected, each
// with its state and a close button that asks the host to withdraw it. The
// host owns the list and calls setImages() again once the server confirms.

#include <QWidget>
#include <memory>

#include "domain/models/pending_image.h"
#include "ui/kit/photo_source.h"

class QScrollArea;

namespace cv::ui {

struct ReviewLook {
    QString label;
    QString glyph;
    QColor color;
};
ReviewLook reviewLook(PhotoReviewStatus status);

class PhotoReviewSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 124;

    explicit PhotoReviewSection(std::shared_ptr<PhotoSource> source = nullptr, QWidget *parent = nullptr);
    void setImages(const QList<PendingImage> &images);
    const QList<PendingImage> &images() const { return _images; }

    // Test geometry, in strip() coordinates: a tile and its close button's
    // tap area.
    QWidget *strip() const;
    QRect tileRect(int index) const;
    QRect closeRect(int index) const;
    QSize sizeHint() const override;

signals:
    void removeRequested(const cv::PendingImage &image);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Strip;
    class Tile;
    std::shared_ptr<PhotoSource> _source;
    QList<PendingImage> _images;
    QScrollArea *_scroll;
    Strip *_strip;
};

} // namespace cv::ui
