#pragma once
// Under the orbit while a partner is shown: the partner's details, then the
// conversation list taking the rest (newest at the bottom), faded out at its
// top and bottom edges. The details fade while the orbit is dragged.

#include <QPointer>
#include <QWidget>

#include "domain/models/identity.h"
#include "util/date_time.h"

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace cv::roulette {

class RouletteMatchDetails;

class RouletteConversationView : public QWidget {
    Q_OBJECT
public:
    explicit RouletteConversationView(QWidget *parent = nullptr);

    void setDetails(const Identity &partner, bool compact, bool online, const std::optional<DateTime> &lastSeen);
    // 0 .. 1: how far the orbit is dragged (the details fade from 0.15 on).
    void setDragProgress(double progress);
    // The message list (the view takes it).
    void setList(QWidget *list);
    QWidget *list() const { return _list; }
    RouletteMatchDetails *details() const { return _details; }
    double detailsOpacity() const { return _detailsOpacity; }

private:
    QVBoxLayout *_column;
    RouletteMatchDetails *_details;
    QGraphicsOpacityEffect *_fade;
    QPointer<QWidget> _list;
    double _detailsOpacity = 1;
};

} // namespace cv::roulette
