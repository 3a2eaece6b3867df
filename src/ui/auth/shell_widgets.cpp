/*
 * Builds the controls and texts the shell pages share. Both buttons paint themselves and leave
 * label placement to drawLabel; the gradient button takes its colours, height and icon from its
 * Look, and its shadow sits in a separate layer because a widget cannot paint outside its own
 * rectangle. The text helpers return widgets without a parent, which the caller must put into a
 * layout or otherwise own.
 */
#include "ui/auth/shell_widgets.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/kit/themes/app_styles.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/overflow_layer.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {

// The face is the frame's box shrunk by the inset, with its own corner radius. Changing the inset
// or AppRadius::lg calls for a matching face radius, or the rim gets uneven at the corners.
constexpr double kFrameInset = 1.5;
constexpr double kFaceRadius = 18.5;

BoxShadow buttonShadow(const QColor &colour) {
    return BoxShadow{.color = withOpacity(colour, 0.28), .blurRadius = 24, .spread = 0, .offset = QPointF(0, 8)};
}

// Centres icon, gap and text as one group. The letter spacing is set before measuring so that the
// width includes it. An icon of 48 x 24 is drawn 40 x 20, so iconWidth is 54 with the gap of 14
// and the text starts 54 to the right of the group's left edge.
void drawLabel(QPainter &painter, const QRectF &box, const QString &text, const TextStyle &style, const QPixmap &icon) {
    QFont font = style.font;
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(text);
    const double iconWidth = icon.isNull() ? 0 : 20.0 * icon.width() / std::max(1, icon.height()) + 14;
    double x = box.center().x() - (textWidth + iconWidth) / 2;
    if (!icon.isNull()) {
        const QRectF iconBox(x, box.center().y() - 10, iconWidth - 14, 20);
        painter.drawPixmap(iconBox, icon, QRectF(icon.rect()));
        x += iconWidth;
    }
    painter.setFont(font);
    painter.setPen(style.color);
    // The 2 extra give slack over the measured width; left alignment keeps them from shifting the
    // text.
    painter.drawText(QRectF(x, box.top(), textWidth + 2, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace

GradientButton::GradientButton(const QString &text, Look look, QWidget *parent)
    : QAbstractButton(parent), _look(std::move(look)) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The reach is worked out once, here. That holds for later looks because just the shadow's
    // colour depends on the look, not its blur or offset; the callback reads _look anew at each
    // paint.
    const BoxShadow shadow = buttonShadow(_look.from);
    _shadow = new OverflowLayer(this, shadowReach(shadow), [this](QPainter &painter, const QRectF &box) {
        QPainterCanvas canvas(painter);
        canvas.drawBoxShadow(box, AppRadius::lg, buttonShadow(_look.from));
    });
}

// The shadow is a widget of its own, so it needs its own refresh besides update().
void GradientButton::setLook(Look look) {
    _look = std::move(look);
    if (_shadow) _shadow->refresh();
    update();
}

QSize GradientButton::sizeHint() const { return {320, _look.height}; }
QSize GradientButton::minimumSizeHint() const { return {120, _look.height}; }

void GradientButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect());
    QLinearGradient gradient(frame.topLeft(), frame.topRight());
    gradient.setColorAt(0, _look.from);
    gradient.setColorAt(1, _look.to);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(frame, AppRadius::lg, AppRadius::lg);
    // Painted over the filled frame, so what stays visible of the gradient is a rim 1.5 wide.
    const QRectF face = frame.adjusted(kFrameInset, kFrameInset, -kFrameInset, -kFrameInset);
    QColor faceColour = _look.face;
    if (isDown()) faceColour = faceColour.lighter(130);
    painter.setBrush(faceColour);
    painter.drawRoundedRect(face, kFaceRadius, kFaceRadius);
    drawLabel(painter, face, text(), _look.label, _look.icon);
}

SignOutButton::SignOutButton(QWidget *parent) : QAbstractButton(parent) {
    setText(QStringLiteral("SIGN OUT"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Disabling the button is what blocks further clicks. The flag itself serves isBusy() and the
// paint, where it dims the label from 0.55 to 0.3.
void SignOutButton::setBusy(bool busy) {
    _busy = busy;
    setText(busy ? QStringLiteral("SIGNING OUT...") : QStringLiteral("SIGN OUT"));
    setEnabled(!busy);
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

QSize SignOutButton::sizeHint() const { return {320, 52}; }
QSize SignOutButton::minimumSizeHint() const { return {120, 52}; }

void SignOutButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 0.8 pen width, so the whole outline falls inside the widget instead of
    // being cut at its edge.
    const QRectF box = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
    painter.setPen(QPen(QColor(255, 255, 255, 24), 0.8));
    painter.setBrush(QColor(255, 255, 255, 15));
    painter.drawRoundedRect(box, AppRadius::lg, AppRadius::lg);
    const TextStyle style{.font = Fonts::text(13, QFont::Bold),
                          .color = whiteAt(_busy ? 0.3 : 0.55),
                          .letterSpacing = 2,
                          .lineHeight = 0};
    drawLabel(painter, box, text(), style, {});
}

void addStatusLogo(QVBoxLayout *column, double lineOpacity) {
    auto *logo = centredText(QStringLiteral("CORVANTIS"),
                             {.font = Fonts::text(28, QFont::Black), .color = Qt::white, .letterSpacing = 10});
    logo->setObjectName(QStringLiteral("logo"));
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto *line = new QWidget;
    line->setFixedSize(50, 1);
    // A bare QWidget paints no background of its own; with auto fill it takes the palette's Window
    // colour, which makes the line visible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, whiteAt(lineOpacity));
    line->setPalette(palette);
    column->addWidget(line, 0, Qt::AlignHCenter);
}

StyledText *smallLogo() {
    auto *logo = new StyledText(QStringLiteral("CORVANTIS"),
                                {.font = Fonts::text(24, QFont::Black), .color = Qt::white, .letterSpacing = 4});
    logo->setObjectName(QStringLiteral("logo"));
    return logo;
}

StyledText *centredText(const QString &text, TextStyle style, bool wrap) {
    auto *label = new StyledText(text, std::move(style));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setWordWrap(wrap);
    return label;
}

// One label per line, so each is centred by itself. Empty parts are kept: "a", a blank line and
// "b" give three labels, and an empty text gives one.
QWidget *centredLines(const QString &text, const TextStyle &style) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const QString &line : text.split(QLatin1Char('\n')))
        layout->addWidget(centredText(line, style));
    return box;
}

// The icon stays null, so drawLabel centres the text alone.
GradientButton::Look statusButtonLook(const QColor &from, const QColor &to, const QColor &face) {
    return {.height = 58,
            .from = from,
            .to = to,
            .face = face,
            .label = {.font = Fonts::text(13, QFont::Black), .color = Qt::white, .letterSpacing = 2, .lineHeight = 0},
            .icon = {}};
}

} // namespace cv::ui
