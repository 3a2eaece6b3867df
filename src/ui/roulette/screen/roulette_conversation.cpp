#include "ui/roulette/screen/roulette_conversation.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/kit/edge_fade_effect.h"
#include "ui/roulette/screen/roulette_details.h"

namespace cv::roulette {

namespace {
// The share of the list's height that fades out at its top and at its bottom.
constexpr double kListEdgeFade = 0.05;
} // namespace

RouletteConversationView::RouletteConversationView(QWidget *parent)
    : QWidget(parent), _column(new QVBoxLayout(this)), _details(new RouletteMatchDetails(this)),
      _fade(new QGraphicsOpacityEffect(_details)) {
    setObjectName(QStringLiteral("rouletteConversation"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(14);
    _column->addWidget(_details);
    _column->addStretch(1);
    _fade->setOpacity(1);
    _fade->setEnabled(false);
    _details->setGraphicsEffect(_fade);
}

void RouletteConversationView::setDetails(const Identity &partner, bool compact, bool online,
                                          const std::optional<DateTime> &lastSeen) {
    _details->setInput(partner, compact, online, lastSeen);
}

void RouletteConversationView::setDragProgress(double progress) {
    const double opacity = std::clamp(1.15 - progress, 0.0, 1.0);
    if (opacity == _detailsOpacity) return;
    _detailsOpacity = opacity;
    // The effect costs a layer; it is on only while the details are faded.
    _fade->setEnabled(opacity < 1);
    _fade->setOpacity(opacity);
}

void RouletteConversationView::setList(QWidget *list) {
    if (_list == list) return;
    if (_list) _list->deleteLater();
    _list = list;
    // The stretch holds the place of the list until there is one.
    if (QLayoutItem *item = _column->itemAt(1); item && item->spacerItem()) delete _column->takeAt(1);
    if (list) {
        // The list ends softly under the details and above the composer.
        list->setGraphicsEffect(new ui::EdgeFadeEffect(kListEdgeFade, list));
        _column->insertWidget(1, list, 1);
    } else {
        _column->addStretch(1);
    }
}

} // namespace cv::roulette
