#pragma once
// The made-up partners of the swipe tutorial and the mascots drawn in place
// of their photos and of the searching orbit. Their photo addresses are never
// fetched: they only give each partner three photos to flip through.

#include <QColor>
#include <QList>

#include "domain/models/identity.h"
#include "ui/tour/mascot/mascot.h"

class QWidget;

namespace cv::chat {
class RouletteController;
}

namespace cv::roulette {

struct RouletteTutorialFakes {
    static constexpr double kSearchingSize = 132;
    static constexpr double kPartnerSize = 150;

    // "AURORA", then "NOVA"; built fresh on every call.
    static QList<Identity> build();

    // The thinking mascot shown in the orbit while the tutorial searches.
    static ui::MascotParams searchingLook(QColor color);
    static ui::Mascot *searchingMascot(QColor color, QWidget *parent = nullptr);

    // The mascot standing for the partner's photo `photoIndex`: the partner's
    // colour (`fallback` while there is none), idle, happy once liked and
    // celebrating once both like.
    static ui::MascotParams partnerLook(const chat::RouletteController &controller, int photoIndex, QColor fallback);
    static ui::Mascot *partnerMascot(const chat::RouletteController &controller, int photoIndex, QColor fallback,
                                     QWidget *parent = nullptr);
};

} // namespace cv::roulette
