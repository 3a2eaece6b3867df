/*
 * Builds the row once and afterwards only changes which widgets are visible and what the flame
 * shows. The constructor creates and lays out the widgets and applies a default input; later
 * setInput() calls map search and like state onto them. Presses leave through the stored actions,
 * and the like state itself is not changed here.
 */
#include "ui/roulette/screen/roulette_header.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/chatkit/widgets/chat_icon_button.h"
#include "ui/kit/app_back_button.h"
#include "ui/kit/control_widgets.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"

namespace cv::roulette {

namespace {
const QString kTuneGlyph = QString(QChar(0xe429));
} // namespace

// _actions is declared before the buttons, so it is already filled when they take their callbacks
// from it.
RouletteHeader::RouletteHeader(Actions actions, QWidget *parent)
    : QWidget(parent), _actions(std::move(actions)), _back(new ui::AppBackButton(_actions.onBack, this)),
      _spacer(new QWidget(this)),
      _filter(new ui::ChatIconButton(kTuneGlyph, 22, ui::whiteAt(0.7), _actions.onFilter, this)),
      _flame(new ui::ZemiFlameButton(std::nullopt, 0, false, nullptr, this)) {
    setObjectName(QStringLiteral("rouletteHeader"));
    setFixedHeight(kHeight);
    _back->setObjectName(QStringLiteral("rouletteBackButton"));
    _spacer->setFixedSize(ui::AppBackButton::kSize, ui::AppBackButton::kSize);
    _filter->setObjectName(QStringLiteral("rouletteFilterButton"));
    _filter->setToolTip(QStringLiteral("Filter"));
    _filter->setFixedSize(ui::ZemiFlameButton::kArea, ui::ZemiFlameButton::kArea);
    _flame->setObjectName(QStringLiteral("rouletteFlameButton"));
    auto *title = new ui::StyledText(
        QStringLiteral("ZEMI ROULETTE"),
        {.font = ui::Fonts::text(14, QFont::Black), .color = ui::whiteAt(0.92), .letterSpacing = 3.5, .lineHeight = 0},
        this);
    title->setAlignment(Qt::AlignCenter);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the widgets off the pixel row in which paintEvent() draws the
    // hairline.
    row->setContentsMargins(12, 0, 12, 1);
    row->setSpacing(8);
    row->addWidget(_back);
    row->addWidget(_spacer);
    // The right slot is wider than the back button; the title stays centred.
    row->addSpacing(ui::ZemiFlameButton::kArea - ui::AppBackButton::kSize);
    row->addWidget(title, 1);
    row->addWidget(_filter);
    row->addWidget(_flame);
    // _hasInput is still false, so this call passes the equality check although the default input
    // equals the stored one. Without it, back button and spacer would show together, as would
    // filter and flame.
    setInput({});
}

void RouletteHeader::setInput(const Input &input) {
    if (_hasInput && input == _input) return;
    _hasInput = true;
    _input = input;
    _back->setVisible(!input.tutorial);
    _spacer->setVisible(input.tutorial);
    _filter->setVisible(!input.found);
    _flame->setVisible(input.found);
    const bool mutual = input.likedByMe && input.likedByPartner;
    if (mutual) {
        // A match cannot be undone here.
        _flame->setState(ui::lerpColor(input.own, input.partner, 0.5), 1, true, nullptr);
    } else if (input.likedByMe) {
        _flame->setState(input.own, 0.5, false, _actions.onToggleLike);
    } else {
        // A like from the partner alone also ends here, so the flame does not reveal it.
        _flame->setState(std::nullopt, 0, false, _actions.onToggleLike);
    }
}

void RouletteHeader::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), ui::whiteAt(0.06));
}

} // namespace cv::roulette
