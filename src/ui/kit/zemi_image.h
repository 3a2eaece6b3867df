#pragma once
// The photo of a person (identity photos, avatars): loaded through the shared
// image loader, which adds the account's token for the backend's pictures,
// faded in over 250 ms, and covering a circle or a square-cornered box. Until
// a picture can be shown (no address, no token, loading, failed) a zemi
// placeholder in the identity's colour stands in.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/runtime/animation_controller.h"
#include "util/lifetime_guard.h"

namespace cv::ui {

// The placeholder: a radial wash of `colour` and three arcs about a dot.
void paintZemiPlaceholder(QPainter &painter, const QRectF &box, const QColor &colour);

class ZemiImage : public QWidget {
public:
    enum class Shape { circle, rectangle };
    static constexpr qint64 kFadeMs = 250;

    explicit ZemiImage(const QString &url = {}, Shape shape = Shape::circle, QColor colour = QColor(0xFF7C4DFF),
                       QWidget *parent = nullptr);
    ~ZemiImage() override;

    QString url() const { return _url; }
    // The old picture stays until the new one has loaded.
    void setUrl(const QString &url);
    void setColour(const QColor &colour);
    bool showsPicture() const { return !_picture.isNull(); }

    // Starts loading every non-empty address into the cache; returns at once.
    static void precacheUrls(const QStringList &urls);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _load();
    void _loaded(const QString &url, const QImage &image);
    friend struct ZemiImageLoad;

    QString _url;
    Shape _shape;
    QColor _colour;
    QImage _picture;
    AnimationController _fade{kFadeMs, this};
    LifetimeGuard _lifetime;
};

} // namespace cv::ui
