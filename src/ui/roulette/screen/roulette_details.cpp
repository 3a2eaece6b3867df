/*
 * Builds the two text blocks of the roulette: the details of a shown partner and the caption with
 * loader shown while searching. The details are pushed in whole through setInput(), which
 * refreshes the texts and decides what is visible. The searching block instead follows a shared
 * rotation animation and repaints its loader on each value.
 */
#include "ui/roulette/screen/roulette_details.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "domain/models/zemi_type.h"
#include "ui/kit/zemi_chip.h"
#include "ui/roulette/screen/roulette_meta_line.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"
#include "util/format_utils.h"

namespace cv::roulette {

// Being online outranks any last-seen time, which is used only for an offline partner.
QString presenceLabel(bool online, const std::optional<DateTime> &lastSeen) {
    if (online) return QStringLiteral("ONLINE");
    if (!lastSeen) return QStringLiteral("OFFLINE");
    return FormatUtils::relativeLastSeen(*lastSeen).toUpper();
}

namespace {
ui::TextStyle nicknameStyle(bool compact) {
    return {.font = ui::Fonts::text(compact ? 18 : 26, QFont::Black),
            .color = Qt::white,
            .letterSpacing = compact ? 2.0 : 3.0,
            .lineHeight = 0};
}
} // namespace

RouletteMatchDetails::RouletteMatchDetails(QWidget *parent)
    : QWidget(parent), _nickname(new ui::StyledText(QString(), nicknameStyle(false), this)),
      _presence(new ui::StyledText(
          QString(),
          {.font = ui::Fonts::text(11, QFont::Bold), .color = Qt::white, .letterSpacing = 2, .lineHeight = 0}, this)),
      _meta(new RouletteMetaLine({}, this)), _zemis(new QWidget(this)), _zemiRow(new QHBoxLayout(_zemis)) {
    setObjectName(QStringLiteral("rouletteMatchDetails"));
    // Clicks and drags pass through to what lies behind the text.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _nickname->setObjectName(QStringLiteral("roulettePartnerName"));
    _nickname->setAlignment(Qt::AlignHCenter);
    _nickname->setElideMode(Qt::ElideRight);
    _presence->setObjectName(QStringLiteral("roulettePresence"));
    _presence->setAlignment(Qt::AlignHCenter);
    _zemiRow->setContentsMargins(0, 4, 0, 0);
    _zemiRow->setSpacing(8);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(_nickname);
    column->addWidget(_presence);
    column->addWidget(_meta, 0, Qt::AlignHCenter);
    column->addWidget(_zemis, 0, Qt::AlignHCenter);
}

void RouletteMatchDetails::setInput(const Identity &partner, bool compact, bool online,
                                    const std::optional<DateTime> &lastSeen) {
    _nickname->setText(partner.nickname.toUpper());
    _nickname->setStyle(nicknameStyle(compact));
    _presence->setText(presenceLabel(online, lastSeen));
    _presence->setColor(online ? ui::argb(kOnlineGreen) : ui::whiteAt(0.75));
    _meta->setIdentity(partner);
    // Chips are rebuilt only when the list differs, so a mere presence change leaves them alone.
    // _hasZemis marks the first call, when there is no earlier list to compare with.
    if (!_hasZemis || _shownZemis != partner.zemis) {
        _hasZemis = true;
        _shownZemis = partner.zemis;
        // takeAt() only detaches an item from the layout, so the chip and its layout item must
        // both be deleted here.
        while (QLayoutItem *item = _zemiRow->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (ZemiType type : partner.zemis)
            _zemiRow->addWidget(new ui::ZemiChip(zemi::color(type), zemi::label(type), true, _zemis));
    }
    // The compact form shows the nickname alone. In the full form an empty meta line or chip row
    // is hidden too, so it takes no spacing; isEmpty() is asked after setIdentity() to reflect the
    // new partner.
    _presence->setVisible(!compact);
    _meta->setVisible(!compact && !_meta->isEmpty());
    _zemis->setVisible(!compact && !partner.zemis.isEmpty());
}

// Counts layout items, which equals the chips because nothing else is added to the row.
int RouletteMatchDetails::zemiCount() const { return _zemiRow->count(); }

RouletteSearchingInfo::RouletteSearchingInfo(ui::AnimationController *rotation, QColor color, QWidget *parent)
    : QWidget(parent), _rotation(rotation), _color(color),
      _loader(new ui::PainterView<RouletteSearchLoaderPainter>(paintRouletteSearchLoader, {0, color}, this)) {
    setObjectName(QStringLiteral("rouletteSearchingInfo"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *caption = new ui::StyledText(
        QString::fromLatin1(kCaption),
        {.font = ui::Fonts::text(11, QFont::Bold), .color = ui::whiteAt(0.45), .letterSpacing = 3, .lineHeight = 0},
        this);
    caption->setAlignment(Qt::AlignHCenter);
    _loader->setFixedSize(38, 38);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(caption);
    column->addWidget(_loader, 0, Qt::AlignHCenter);
    // The rotation may be null; the loader then stays at its starting value of 0.
    if (rotation)
        connect(rotation, &ui::AnimationController::valueChanged, this, [this](double value) {
            _loader->setParams({value, _color});
        });
}

void RouletteSearchingInfo::setColor(QColor color) {
    // Stored as well as painted, because the next rotation tick reads _color. The current angle is
    // passed along so the loader does not jump: at 0.25 it is redrawn at 0.25 in the new colour.
    _color = color;
    _loader->setParams({_rotation ? _rotation->value() : 0, color});
}

} // namespace cv::roulette
