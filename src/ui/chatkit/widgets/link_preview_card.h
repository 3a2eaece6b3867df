#pragma once
// The card of a link of a known platform: its picture (or a placeholder in
// the platform's colour), the platform badge and a strip with title and
// description. A tap asks to open the link. The card fetches its preview
// once; another address needs another card.

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/chatkit/widgets/link_preview_fetcher.h"
#include "ui/runtime/animation_controller.h"
#include "util/lifetime_guard.h"

namespace cv::ui::chat {

// Where a card gets its preview; the process-wide fetcher unless given.
using PreviewSource = std::function<QCoro::Task<LinkPreview>(QString url, LinkPlatform platform)>;
// The installed source, else the process-wide fetcher.
PreviewSource sharedPreviewSource();
// Installs the source of every card made without one (gallery, tests); empty restores the fetcher.
void setSharedPreviewSource(PreviewSource source);

// A thin arc turning with `phase` (0..1).
void paintThinSpinner(QPainter &painter, QPointF centre, double radius, const QColor &colour, double phase);
// The two decorative arcs of the placeholder.
void paintThumbArcs(QPainter &painter, const QRectF &box, const QColor &colour);

class LinkPreviewCard : public QWidget {
public:
    static constexpr int kHeight = 130;
    static constexpr int kStandaloneWidth = 220;

    LinkPreviewCard(QString url, LinkPlatform platform, bool embedded, PreviewSource source = sharedPreviewSource(),
                    QWidget *parent = nullptr);
    ~LinkPreviewCard() override;

    QString url() const { return _url; }
    bool isFetching() const { return !_preview.has_value(); }
    const std::optional<LinkPreview> &preview() const { return _preview; }
    bool showsThumbnail() const { return !_thumbnail.isNull(); }
    // Called on a tap; by default asks and opens the link.
    void setTapHandler(std::function<void(const QString &)> handler) { _onTap = std::move(handler); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    friend struct LinkPreviewCardLoad;
    void _previewArrived(const LinkPreview &preview);
    void _thumbnailArrived(const QImage &image, bool failed);
    void _paintBackground(QPainter &painter, const QRectF &box);
    void _paintBadge(QPainter &painter);
    void _paintStrip(QPainter &painter, const QRectF &box);

    QString _url;
    LinkPlatform _platform;
    bool _embedded;
    std::optional<LinkPreview> _preview;
    QImage _thumbnail;
    bool _thumbnailLoading = false;
    AnimationController _fade{220, this};
    AnimationController _spin{1000, this};
    std::function<void(const QString &)> _onTap;
    LifetimeGuard _lifetime;
};

} // namespace cv::ui::chat
