/*
 * Builds the card as one column of styled texts and two custom-painted buttons, then freezes its
 * size at the height that column needs for the given width. The card paints only its rounded body;
 * the glow comes from a separate overflow layer, whose callback reads the card's accent and which
 * is refreshed on each resize. Clicks go straight to the two callbacks handed over at
 * construction, either of which may be empty.
 */
#include "ui/roulette/screen/roulette_tutorial_ready_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/overflow_layer.h"
#include "ui/runtime/styled_text.h"

namespace cv::roulette {

namespace {
constexpr double kCardRadius = 24;
constexpr double kButtonRadius = 16;
} // namespace

TutorialCardButton::TutorialCardButton(const QString &label, QColor color, bool filled, int height, QWidget *parent)
    : QAbstractButton(parent), _color(color), _filled(filled), _height(height) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // Only the height is fixed; the width is left to the card's column, which stretches the
    // button, so the 200 in sizeHint() is just a starting wish.
    setFixedHeight(height);
    // Tab can reach the button, but a click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
}

void TutorialCardButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 1.5 px outline, which is centred on its path, so the whole stroke
    // stays inside the widget instead of being clipped. The filled style uses the same box, which
    // keeps both buttons equal in shape.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const double pressed = isDown() ? 0.85 : 1.0;
    if (_filled) {
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, ui::withOpacity(_color, pressed));
        fill.setColorAt(1, ui::withOpacity(_color.lighter(135), pressed));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
    } else {
        painter.setPen(QPen(ui::withOpacity(_color, 0.55 * pressed), 1.5));
        painter.setBrush(ui::whiteAt(isDown() ? 0.06 : 0.02));
    }
    painter.drawRoundedRect(box, kButtonRadius, kButtonRadius);
    // Dark letters on the bright fill, light ones on the outline.
    painter.setPen(_filled ? ui::blackAt(0.85) : ui::whiteAt(0.85));
    painter.setFont(ui::Fonts::text(13, QFont::Black, 3));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

RouletteTutorialReadyCard::RouletteTutorialReadyCard(double width, const QString &title, const QString &text,
                                                     QColor color, std::function<void()> onStartForReal,
                                                     std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), _color(color) {
    setObjectName(QStringLiteral("tutorialReadyCard"));
    // The card paints a rounded body only, so the corners outside it must stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    // The gaps are set one by one with addSpacing() below; a default spacing would be added on top
    // of them.
    column->setSpacing(0);
    _title = new ui::StyledText(
        title, {.font = ui::Fonts::text(16, QFont::Black), .color = color, .letterSpacing = 3, .lineHeight = 0}, this);
    _title->setAlignment(Qt::AlignHCenter);
    column->addWidget(_title);
    column->addSpacing(10);
    _text = new ui::StyledText(
        text, {.font = ui::Fonts::text(14), .color = ui::whiteAt(0.8), .letterSpacing = 0, .lineHeight = 1.4}, this);
    _text->setWordWrap(true);
    _text->setAlignment(Qt::AlignHCenter);
    column->addWidget(_text);
    column->addSpacing(20);
    _start = new TutorialCardButton(QStringLiteral("START FOR REAL"), color, true, 52, this);
    _start->setObjectName(QStringLiteral("tutorialStartForReal"));
    column->addWidget(_start);
    column->addSpacing(10);
    _back = new TutorialCardButton(QStringLiteral("BACK TO DASHBOARD"), color, false, 48, this);
    _back->setObjectName(QStringLiteral("tutorialBackToDashboard"));
    column->addWidget(_back);
    // The lambda keeps its own copy of the callback. It is tested first because calling an empty
    // std::function throws.
    connect(_start, &QAbstractButton::clicked, this, [onStartForReal] {
        if (onStartForReal) onStartForReal();
    });
    connect(_back, &QAbstractButton::clicked, this, [onBack] {
        if (onBack) onBack();
    });
    // The width is rounded once and the same integer serves both the height query and the fixed
    // size, so the text wraps as it was measured. Padding (2 x 22), gaps (10 + 20 + 10) and
    // buttons (52 + 48) come to 184 px, to which the heights of the two texts are added.
    const int w = int(std::round(width));
    setFixedSize(w, column->totalHeightForWidth(w));
    // Without a parent no glow is made and _glow stays null, which is why resizeEvent() checks it.
    if (parent) {
        _glow = new ui::OverflowLayer(this, QMargins(kGlowReach, kGlowReach, kGlowReach, kGlowReach),
                                      [this](QPainter &painter, const QRectF &box) {
                                          painter.setRenderHint(QPainter::Antialiasing);
                                          painter.setPen(Qt::NoPen);
                                          // Soft rings of the accent fading outwards.
                                          for (int i = 6; i >= 1; --i) {
                                              // The rings grow by 24 px at i = 6 down to 4 px at i
                                              // = 1, and their faint fills add up: all six overlap
                                              // next to the card, only one at the outer rim. The
                                              // largest must stay within kGlowReach (28). The
                                              // radius grows along with the ring, keeping the
                                              // corners concentric.
                                              const double grow = i * 4.0;
                                              painter.setBrush(ui::withOpacity(_color, 0.035));
                                              painter.drawRoundedRect(box.adjusted(-grow, -grow, grow, grow),
                                                                      kCardRadius + grow, kCardRadius + grow);
                                          }
                                      });
    }
}

void RouletteTutorialReadyCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setPen(QPen(ui::withOpacity(_color, 0.55), 1.5));
    // An alpha of 242 out of 255 lets about 5% of the page show through.
    painter.setBrush(QColor(12, 12, 18, 242));
    painter.drawRoundedRect(box, kCardRadius, kCardRadius);
}

void RouletteTutorialReadyCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (_glow) _glow->refresh();
}

} // namespace cv::roulette
