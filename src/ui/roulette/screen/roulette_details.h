#pragma once
// The partner's details under the orbit (name, presence, meta line, zemis)
// and the caption with its loader shown while the roulette searches.

#include <QDateTime>
#include <QWidget>
#include <optional>

#include "domain/models/identity.h"
#include "ui/roulette/screen/roulette_painters.h"
#include "ui/runtime/painter_view.h"
#include "util/date_time.h"

class QHBoxLayout;

namespace cv::ui {
class AnimationController;
class StyledText;
} // namespace cv::ui

namespace cv::roulette {

class RouletteMetaLine;

inline constexpr QRgb kOnlineGreen = 0xFF35D07F;

// "ONLINE"; offline: "OFFLINE" without a last-seen time, else the relative
// last-seen text in capitals.
QString presenceLabel(bool online, const std::optional<DateTime> &lastSeen);

class RouletteMatchDetails : public QWidget {
    Q_OBJECT
public:
    explicit RouletteMatchDetails(QWidget *parent = nullptr);
    // `compact`: little room (the nickname shrinks, the rest is hidden).
    void setInput(const Identity &partner, bool compact, bool online, const std::optional<DateTime> &lastSeen);

    ui::StyledText *nickname() const { return _nickname; }
    ui::StyledText *presence() const { return _presence; }
    RouletteMetaLine *metaLine() const { return _meta; }
    int zemiCount() const;

private:
    ui::StyledText *_nickname;
    ui::StyledText *_presence;
    RouletteMetaLine *_meta;
    QWidget *_zemis;
    QHBoxLayout *_zemiRow;
    QList<ZemiType> _shownZemis;
    bool _hasZemis = false;
};

class RouletteSearchingInfo : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kCaption = "SEARCHING FOR A MATCH";
    RouletteSearchingInfo(ui::AnimationController *rotation, QColor color, QWidget *parent = nullptr);
    void setColor(QColor color);
    ui::PainterView<RouletteSearchLoaderPainter> *loader() const { return _loader; }

private:
    ui::AnimationController *_rotation;
    QColor _color;
    ui::PainterView<RouletteSearchLoaderPainter> *_loader;
};

} // namespace cv::roulette
