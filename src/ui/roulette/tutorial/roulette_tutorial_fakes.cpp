/*
 * Supplies the tutorial's made-up identities and maps roulette state to mascot parameters. The
 * look functions do the mapping, and the mascot functions only wrap their result in a new widget.
 * Nothing is kept between calls, so a look reflects the controller at the moment of the call and a
 * later like or photo switch needs a fresh one.
 */
#include "ui/roulette/tutorial/roulette_tutorial_fakes.h"

#include "domain/models/identity_ui.h"
#include "ui/roulette/roulette_controller.h"

namespace cv::roulette {

namespace {

Identity fake(const QString &id, const QString &nickname, const QString &gender, qint64 age, const QString &color) {
    Identity person;
    person.id = id;
    person.nickname = nickname;
    person.gender = gender;
    person.age = age;
    person.shareLocation = false;
    person.ghostMode = false;
    person.duration = QString::fromLatin1(Identity::kLifetime);
    // Three entries, matching the three variants partnerLook() cycles through.
    person.imageUrls = {QStringLiteral("tuli-look-0"), QStringLiteral("tuli-look-1"), QStringLiteral("tuli-look-2")};
    person.userUuid = id;
    person.customColor = color;
    return person;
}

} // namespace

// The nickname "NOVA" is also what partnerLook() compares with, so it has to be changed in both
// places together.
QList<Identity> RouletteTutorialFakes::build() {
    return {fake(QStringLiteral("tutorial-aurora"), QStringLiteral("AURORA"), QStringLiteral("W"), 24,
                 QStringLiteral("#FF5C9E")),
            fake(QStringLiteral("tutorial-nova"), QStringLiteral("NOVA"), QStringLiteral("D"), 27,
                 QStringLiteral("#42E8C0"))};
}

ui::MascotParams RouletteTutorialFakes::searchingLook(QColor color) {
    return {.state = ui::MascotState::thinking,
            .variant = 0,
            .color = color,
            .size = kSearchingSize,
            .flavor = std::nullopt,
            .eye = std::nullopt,
            .motion = std::nullopt,
            .gaze = QPointF(0, 0),
            .interactive = false,
            .onFling = {}};
}

ui::Mascot *RouletteTutorialFakes::searchingMascot(QColor color, QWidget *parent) {
    // With a null parent the caller owns the widget and must delete it.
    return new ui::Mascot(searchingLook(color), parent);
}

ui::MascotParams RouletteTutorialFakes::partnerLook(const chat::RouletteController &controller, int photoIndex,
                                                    QColor fallback) {
    const auto &partner = controller.partner();
    const bool liked = controller.likedByMe();
    // A like from the partner alone does not count: the mascot stays idle until the user likes
    // too.
    const bool mutual = liked && controller.likedByPartner();
    const ui::MascotState state =
        mutual ? ui::MascotState::celebrating : (liked ? ui::MascotState::happy : ui::MascotState::idle);
    // False also while there is no partner, so the fallback colour goes with the aurora flavour
    // and the floaty motion.
    const bool nova = partner && partner->nickname == QStringLiteral("NOVA");
    // The double modulo keeps the variant within 0..2 for negative indexes too: 4 gives 1, and -1
    // gives 2.
    return {.state = state,
            .variant = ((photoIndex % 3) + 3) % 3,
            .color = partner ? IdentityUI::uniqueColor(*partner) : fallback,
            .size = kPartnerSize,
            .flavor = nova ? ui::ZemiFlavor::gem : ui::ZemiFlavor::aurora,
            .eye = ui::ZemiEye::twin,
            .motion = nova ? ui::MascotMotion::bouncy : ui::MascotMotion::floaty,
            .gaze = QPointF(0, 0.5),
            .interactive = false,
            .onFling = {}};
}

ui::Mascot *RouletteTutorialFakes::partnerMascot(const chat::RouletteController &controller, int photoIndex,
                                                 QColor fallback, QWidget *parent) {
    return new ui::Mascot(partnerLook(controller, photoIndex, fallback), parent);
}

} // namespace cv::roulette
