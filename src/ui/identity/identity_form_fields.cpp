/*
 * Draws the form controls by hand with QPainter and turns left-button releases into signals. A
 * release only proposes a value: no control changes its own choice, so the picture moves on when
 * the owner calls the setter, and the setters emit nothing, which keeps that round trip from
 * looping. Typed ages take a longer path: the stepper opens a sheet in the window's modal host,
 * and the sheet's callbacks close it, parse the text and emit through the stepper if it still
 * exists. The switches and the settings card keep an animated value whose change signal drives
 * repainting and, for the card, its height.
 */
#include "ui/identity/identity_form_fields.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/identity/paint_text.h"
#include "ui/runtime/curves.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/styled_text.h"
#include "util/async.h"

namespace cv::identity {

using ui::whiteAt;
using ui::withOpacity;

namespace {
// Font weight for the paintText calls, on the same scale as the plain 400 used for captions below.
constexpr int kBlack = 900;
const QColor kPermanentAccent = ui::argb(0xFF6366F1);
// These two strings must stay equal to the constants of the same names in IdentityController,
// since the selector emits them and compares its value with them.
const QString kOneNight = QStringLiteral("ONE_NIGHT");
const QString kLifetime = QStringLiteral("LIFETIME");

// Fills and outlines a rounded box. QPainter centres a stroke on its path, so the rectangle is
// first shrunk by half the border: a 0.6 border moves each side in by 0.3 and the whole stroke
// stays inside `rect`. The painter's pen and brush are restored for the caller.
void paintBox(QPainter &painter, const QRectF &rect, double radius, const QColor &fill, const QColor &border,
              double borderWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(fill);
    painter.setPen(borderWidth > 0 ? QPen(border, borderWidth) : Qt::NoPen);
    const double inset = borderWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}
} // namespace

// ---- duration -------------------------------------------------------------

IdentityDurationSelector::IdentityDurationSelector(QString value, QColor accent, QWidget *parent)
    : QWidget(parent), _value(std::move(value)), _accent(std::move(accent)) {
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
}

// Setting the value already shown does nothing, so the owner can answer every `changed` with a
// call here, even for a tap on the selected half.
void IdentityDurationSelector::setValue(const QString &value) {
    if (value == _value) return;
    _value = value;
    update();
}

void IdentityDurationSelector::setAccent(const QColor &accent) {
    if (accent == _accent) return;
    _accent = accent;
    update();
}

// Used by both painting and hit testing, so what is drawn is what can be tapped. The top 26 pixels
// belong to the heading; the box below is inset by 6 and halved. At width 320 the inner width is
// 308, so half 0 starts at x = 6 and half 1 at x = 160, each 154 wide and 60 high.
QRectF IdentityDurationSelector::optionRect(int index) const {
    const QRectF box(0, 26, width(), kHeight - 26);
    const QRectF inner = box.adjusted(6, 6, -6, -6);
    const double half = inner.width() / 2;
    return {inner.left() + index * half, inner.top(), half, inner.height()};
}

void IdentityDurationSelector::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintText(painter, QRectF(0, 0, width(), 14), QStringLiteral("DURATION"), {10, kBlack, 2.5, whiteAt(0.5)},
              Qt::AlignLeft | Qt::AlignVCenter);
    paintBox(painter, QRectF(0, 26, width(), kHeight - 26), 16, whiteAt(0.06), whiteAt(0.14), 0.6);
    struct Option {
        QString label, caption;
        bool selected;
        QColor accent;
    };
    // Only the exact lifetime string selects the right half; any other value, an empty one
    // included, shows the left half as chosen.
    const bool permanent = _value == kLifetime;
    const Option options[2] = {{QStringLiteral("12 HOURS"), QStringLiteral("Temporary"), !permanent, _accent},
                               {QStringLiteral("LIFETIME"), QStringLiteral("Forever"), permanent, kPermanentAccent}};
    for (int i = 0; i < 2; ++i) {
        const Option &o = options[i];
        const QRectF r = optionRect(i);
        if (o.selected) paintBox(painter, r, 10, withOpacity(o.accent, 0.12), withOpacity(o.accent, 0.35), 1);
        // Label and caption are placed as a pair around the middle of the half: with the centre at
        // y = 62 the label spans 48 to 64 and the caption 66 to 78.
        const QRectF labelRect(r.left(), r.center().y() - 14, r.width(), 16);
        paintText(painter, labelRect, o.label,
                  {11, kBlack, 1.5, o.selected ? withOpacity(o.accent, 0.9) : whiteAt(0.45)});
        paintText(painter, QRectF(r.left(), labelRect.bottom() + 2, r.width(), 12), o.caption,
                  {9, 400, 0, o.selected ? whiteAt(0.4) : whiteAt(0.18)});
    }
}

// Emits the code of the half under the pointer and leaves `_value` as it is. Releases on the
// heading or in the box's 6 pixel margin match neither half and are dropped.
void IdentityDurationSelector::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < 2; ++i) {
        if (optionRect(i).contains(event->position())) emit changed(i == 0 ? kOneNight : kLifetime);
    }
}

// ---- step button ----------------------------------------------------------

IdentityStepButton::IdentityStepButton(QString glyph, QColor accent, QWidget *parent)
    : QWidget(parent), _glyph(std::move(glyph)), _accent(std::move(accent)) {
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
}

void IdentityStepButton::setAccent(const QColor &accent) {
    _accent = accent;
    update();
}

// The colours depend on the enabled state, which changes through QWidget::setEnabled and not
// through a setter of this class, so the repaint is requested from the change event.
void IdentityStepButton::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}

void IdentityStepButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isEnabled();
    painter.setBrush(on ? withOpacity(_accent, 0.12) : whiteAt(0.06));
    painter.setPen(QPen(on ? withOpacity(_accent, 0.3) : whiteAt(0.06), 1));
    // Half a pixel off each side keeps the 1 pixel outline within the widget's 34 × 34 area.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setFont(ui::Fonts::icons(16));
    painter.setPen(on ? withOpacity(_accent, 0.8) : whiteAt(0.15));
    painter.drawText(rect(), Qt::AlignCenter, _glyph);
}

// Qt sends the release to the widget that received the press, so the position has to be checked:
// dragging off the button before letting go cancels the tap.
void IdentityStepButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint())) emit tapped();
}

// ---- age ------------------------------------------------------------------

namespace {
const QString kAddGlyph = QString(QChar(0xe145));
const QString kRemoveGlyph = QString(QChar(0xe15b));

// The typing sheet: a dark panel with one numeric field.
class AgeSheet : public QWidget {
public:
    // Builds the panel and wires both answers to the callbacks. The sheet neither checks the text
    // nor closes itself; `onOk` receives the raw text and both duties lie with the code that
    // opened it.
    AgeSheet(const QString &start, const QColor &accent, std::function<void(QString)> onOk,
             std::function<void()> onCancel) {
        setObjectName(QStringLiteral("identityAgeSheet"));
        setFixedWidth(420);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 40);
        column->setSpacing(0);
        auto *caption = new ui::StyledText(QStringLiteral("YOUR AGE"),
                                           {.font = ui::Fonts::text(10, QFont::Black, 3.5), .color = whiteAt(0.35)});
        caption->setAlignment(Qt::AlignCenter);
        // Together with the top margin of 20 this starts the caption at y = 51, clear of the small
        // handle that paintEvent draws at y = 20 to 23.
        column->addSpacing(31);
        column->addWidget(caption);
        column->addSpacing(16);
        _field = new QLineEdit(start, this);
        _field->setObjectName(QStringLiteral("identityAgeField"));
        // There is no validator, so letters can be typed and are sorted out by readTypedAge. The
        // two-character limit is also what holds the age to 99, because readTypedAge has no upper
        // bound of its own.
        _field->setMaxLength(2);
        _field->setAlignment(Qt::AlignCenter);
        _field->setPlaceholderText(QStringLiteral("18"));
        _field->setFont(ui::Fonts::text(64, QFont::Black));
        _field->setFrame(false);
        QPalette palette = _field->palette();
        palette.setColor(QPalette::Text, accent);
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::PlaceholderText, whiteAt(0.08));
        _field->setPalette(palette);
        column->addWidget(_field);
        auto *range = new ui::StyledText(QStringLiteral("18 – 99"),
                                         {.font = ui::Fonts::text(11, QFont::Normal, 2), .color = whiteAt(0.4)});
        range->setAlignment(Qt::AlignCenter);
        column->addWidget(range);
        column->addSpacing(28);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *cancel = new QPushButton(QStringLiteral("CANCEL"), this);
        auto *ok = new QPushButton(QStringLiteral("OK"), this);
        cancel->setObjectName(QStringLiteral("identityAgeCancel"));
        ok->setObjectName(QStringLiteral("identityAgeOk"));
        for (QPushButton *button : {cancel, ok}) {
            button->setFixedHeight(54);
            button->setCursor(Qt::PointingHandCursor);
            // Flat buttons draw no frame of their own, which leaves the faces painted by the sheet
            // beneath them visible.
            button->setFlat(true);
        }
        cancel->setFont(ui::Fonts::text(13, QFont::Bold));
        ok->setFont(ui::Fonts::text(13, QFont::Black, 1));
        _accent = accent;
        row->addWidget(cancel, 1);
        row->addWidget(ok, 2);
        column->addLayout(row);
        QObject::connect(cancel, &QPushButton::clicked, this, [onCancel] { onCancel(); });
        QObject::connect(ok, &QPushButton::clicked, this, [this, onOk] { onOk(_field->text()); });
        // Return in the field gives the same answer as the OK button.
        QObject::connect(_field, &QLineEdit::returnPressed, this, [this, onOk] { onOk(_field->text()); });
        _field->setFocus();
        // With the start text selected, the first digit typed replaces it. Unselected, a two-digit
        // start would already fill the field and further typing would be refused.
        _field->selectAll();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(ui::argb(0xFF0D0D14));
        painter.setPen(QPen(whiteAt(0.07), 0.6));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3), 28, 28);
        painter.setBrush(whiteAt(0.35));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(width() / 2.0 - 18, 20, 36, 3), 1.5, 1.5);
        // The two buttons' faces.
        const auto buttons = findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            const QRectF r = QRectF(button->geometry()).adjusted(0.4, 0.4, -0.4, -0.4);
            // The object name set in the constructor decides which button gets the accent face, so
            // renaming it there alone would make both look like CANCEL.
            const bool ok = button->objectName() == QLatin1String("identityAgeOk");
            painter.setBrush(ok ? withOpacity(_accent, 0.12) : Qt::transparent);
            painter.setPen(QPen(ok ? withOpacity(_accent, 0.3) : whiteAt(0.1), 0.8));
            painter.drawRoundedRect(r, 14, 14);
            QPalette palette = button->palette();
            palette.setColor(QPalette::ButtonText, ok ? withOpacity(_accent, 0.85) : whiteAt(0.38));
            button->setPalette(palette);
        }
    }

private:
    QLineEdit *_field = nullptr;
    QColor _accent;
};

// Shows the sheet and stays suspended until the host is done with it. The parameters are taken by
// value so that they live in the coroutine's frame across the wait, and the weak pointers notice a
// host or owner that has been destroyed.
QCoro::Task<void> showSheet(QPointer<ui::ModalHost> host, QWidget *sheet, QPointer<QWidget> owner) {
    if (!host) co_return;
    ui::ModalOptions options;
    options.barrierColor = ui::blackAt(0.55);
    options.owner = owner.data();
    co_await host->show(sheet, options);
}
} // namespace

// The step buttons are given the member `_accent`, because the parameter `accent` has been moved
// from by then. This relies on `_accent` being declared before `_minus` and `_plus`.
IdentityAgeStepper::IdentityAgeStepper(std::optional<int> age, QColor accent, QString sheetStartText, QWidget *parent)
    : QWidget(parent), _age(age), _accent(std::move(accent)), _sheetStartText(std::move(sheetStartText)),
      _minus(new IdentityStepButton(kRemoveGlyph, _accent, this)),
      _plus(new IdentityStepButton(kAddGlyph, _accent, this)) {
    _minus->setObjectName(QStringLiteral("identityAgeMinus"));
    _plus->setObjectName(QStringLiteral("identityAgePlus"));
    setFixedHeight(66);
    connect(_minus, &IdentityStepButton::tapped, this, [this] {
        // The limits are tested again here, independently of the buttons' enabled state, so no
        // step can leave 18 to 99 from inside it.
        if (_age && *_age > 18) emit changed(*_age - 1);
    });
    connect(_plus, &IdentityStepButton::tapped, this, [this] {
        if (!_age) {
            // Without an age there is nothing to count from, so the first plus proposes the
            // minimum.
            emit changed(18);
        } else if (*_age < 99) {
            emit changed(*_age + 1);
        }
    });
    _sync();
}

// Brings the buttons in line with the age and has to run after each change of `_age`. No age
// leaves only plus enabled, 18 disables minus, 99 disables plus, and anything between enables
// both.
void IdentityAgeStepper::_sync() {
    _minus->setEnabled(_age && *_age > 18);
    _plus->setEnabled(!_age || *_age < 99);
    update();
}

void IdentityAgeStepper::setAge(std::optional<int> age) {
    _age = age;
    _sync();
}

void IdentityAgeStepper::setAccent(const QColor &accent) {
    _accent = accent;
    _minus->setAccent(accent);
    _plus->setAccent(accent);
    update();
}

// The area that shows the age and opens the sheet. Each side gives up 70 pixels: 16 margin, 34
// button and 20 gap, so a width of 320 leaves x = 70 with a width of 180. Below a width of 140 it
// is clamped to empty instead of turning negative.
QRect IdentityAgeStepper::valueRect() const { return QRect(70, 0, std::max(0, width() - 140), height()); }

void IdentityAgeStepper::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The 34 here is the step button's fixed size and the 16 is the margin counted in valueRect;
    // changing either means changing all of these places.
    _minus->move(16, (height() - 34) / 2);
    _plus->move(width() - 16 - 34, (height() - 34) / 2);
}

void IdentityAgeStepper::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintBox(painter, rect(), 16, whiteAt(0.06), whiteAt(0.14), 0.6);
    if (_age) {
        paintText(painter, valueRect(), QString::number(*_age), {28, kBlack, 1, withOpacity(_accent, 0.9)});
    } else {
        paintText(painter, valueRect(), QStringLiteral("SET AGE"), {13, QFont::Bold, 2, whiteAt(0.4)});
    }
}

void IdentityAgeStepper::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && valueRect().contains(event->position().toPoint())) openTypingSheet();
}

// Gives at most one of value and error. The `ok` flag matters because toInt returns 0 on failure,
// which would otherwise read as too young. So "" and "1a" give neither, "17" gives the error, and
// " 18 " is trimmed and gives 18.
IdentityAgeStepper::TypedAge IdentityAgeStepper::readTypedAge(const QString &text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (text.trimmed().isEmpty() || !ok) return {};
    if (value < 18) return {std::nullopt, QString::fromLatin1(kTooYoungMessage)};
    return {value, std::nullopt};
}

// The field starts with the current age, or with the text given at construction while no age is
// set. The stepper may be destroyed while the sheet is open, so the callbacks hold only weak
// pointers to it, the host and the sheet.
void IdentityAgeStepper::openTypingSheet() {
    QPointer<ui::ModalHost> host = ui::ModalHost::of(this);
    if (!host) return;
    QPointer<IdentityAgeStepper> self(this);
    const QString start = _age ? QString::number(*_age) : _sheetStartText;
    // Filled once the sheet exists; the buttons close the sheet through it.
    auto sheetRef = std::make_shared<QPointer<QWidget>>();
    auto *sheet = new AgeSheet(
        start, _accent,
        [self, host, sheetRef](const QString &text) {
            // Closing comes before the check of the stepper, so the sheet goes away even when
            // nobody is left to receive the answer. It also closes on a rejected age; the message
            // then reaches the user through the `error` signal.
            if (host && *sheetRef) host->close(*sheetRef);
            if (!self) return;
            const TypedAge typed = readTypedAge(text);
            if (typed.error) emit self->error(*typed.error);
            if (typed.value) emit self->changed(*typed.value);
        },
        [host, sheetRef] {
            if (host && *sheetRef) host->close(*sheetRef);
        });
    *sheetRef = sheet;
    // Nothing here waits for the sheet: this call returns and the answer arrives later through the
    // callbacks.
    startDetached(showSheet(host, sheet, QPointer<QWidget>(this)), QStringLiteral("Age sheet"));
}

// ---- switch ---------------------------------------------------------------

IdentitySwitch::IdentitySwitch(QColor accent, QWidget *parent)
    : QWidget(parent), _accent(std::move(accent)), _position(200, ui::curves::easeInOut(), this) {
    setFixedSize(46, 26);
    setCursor(Qt::PointingHandCursor);
    // QWidget::update has several overloads, so the one without arguments must be picked
    // explicitly. Each animation step then repaints the knob and track.
    connect(&_position, &ui::AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

// Records the state at once and lets the knob glide to it. Between the two, `isOn` already reports
// the new state while the picture is still moving.
void IdentitySwitch::setOn(bool on) {
    _on = on;
    _position.setTarget(on ? 1 : 0);
    update();
}

void IdentitySwitch::setAccent(const QColor &accent) {
    _accent = accent;
    update();
}

void IdentitySwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = _position.value();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::lerpColor(whiteAt(0.08), withOpacity(_accent, 0.55), t));
    painter.drawRoundedRect(QRectF(rect()), 13, 13);
    painter.setBrush(ui::lerpColor(whiteAt(0.28), Qt::white, t));
    // The knob's centre travels from x = 13 to x = 33. With radius 10 in a 46 × 26 track, that
    // leaves 3 pixels free at either end and above and below.
    painter.drawEllipse(QPointF(13 + 20 * t, 13), 10, 10);
}

void IdentitySwitch::mouseReleaseEvent(QMouseEvent *event) {
    // Asks for the opposite state without taking it on, so a switch whose owner declines the
    // change simply stays where it is.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit toggled(!_on);
}

// ---- advanced settings ----------------------------------------------------

namespace {
// The rows start at 80, which is the collapsed height of 58 plus a gap of 22. Two rows of 64 then
// end at 208, equal to kExpandedHeight in the class, so these numbers must change together.
constexpr int kRowTop = 58 + 22;
constexpr int kRowHeight = 64;
} // namespace

IdentityAdvancedSettings::IdentityAdvancedSettings(QColor accent, QWidget *parent)
    : QWidget(parent), _accent(std::move(accent)), _share(new IdentitySwitch(_accent, this)),
      _ghost(new IdentitySwitch(_accent, this)), _openness(kMotionMs, ui::curves::easeOutCubic(), this) {
    _share->setObjectName(QStringLiteral("identityShareLocationSwitch"));
    _ghost->setObjectName(QStringLiteral("identityGhostModeSwitch"));
    setCursor(Qt::PointingHandCursor);
    connect(_share, &IdentitySwitch::toggled, this, &IdentityAdvancedSettings::shareLocationChanged);
    connect(_ghost, &IdentitySwitch::toggled, this, &IdentityAdvancedSettings::ghostModeChanged);
    // Each step of the motion changes the size hint, so the parent layout is told first, then the
    // height limits and switches follow, then the card is repainted.
    connect(&_openness, &ui::AnimatedValue::valueChanged, this, [this] {
        updateGeometry();
        _layoutSwitches();
        update();
    });
    _layoutSwitches();
}

// Takes the whole state in one call. Only the opening is animated by the card itself; the switches
// are laid out again at once because their visibility also depends on `_expanded`.
void IdentityAdvancedSettings::setState(bool expanded, bool shareLocation, bool ghostMode) {
    _expanded = expanded;
    _openness.setTarget(expanded ? 1 : 0);
    _share->setOn(shareLocation);
    _ghost->setOn(ghostMode);
    _layoutSwitches();
}

void IdentityAdvancedSettings::setAccent(const QColor &accent) {
    _accent = accent;
    _share->setAccent(accent);
    _ghost->setAccent(accent);
    update();
}

// The height follows the animation between the two fixed heights: halfway open it is 58 + 150 ×
// 0.5 = 133.
QSize IdentityAdvancedSettings::sizeHint() const {
    const double open = _openness.value();
    return {320, static_cast<int>(std::lround(kCollapsedHeight + (kExpandedHeight - kCollapsedHeight) * open))};
}

void IdentityAdvancedSettings::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _layoutSwitches();
}

void IdentityAdvancedSettings::_layoutSwitches() {
    // Equal minimum and maximum pin the card to its current animated height, so a surrounding
    // layout can neither stretch nor squeeze it.
    setMinimumHeight(sizeHint().height());
    setMaximumHeight(sizeHint().height());
    // While opening, the switches may appear as soon as the card has begun to move; while closing,
    // they are dropped once it is half shut.
    const bool visible = _openness.value() > 0.5 || (_expanded && _openness.value() > 0);
    int index = 0;
    for (IdentitySwitch *s : {_share, _ghost}) {
        s->move(width() - 20 - s->width(), kRowTop + index * kRowHeight + (kRowHeight - s->height()) / 2);
        // A switch is shown only when its row fits, with 4 pixels of tolerance: the first needs a
        // height of 140, the second 204. As child widgets they are not held back by the clip used
        // in paintEvent.
        s->setVisible(visible && kRowTop + (index + 1) * kRowHeight <= height() + 4);
        ++index;
    }
}

void IdentityAdvancedSettings::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, rect(), 22, whiteAt(0.06), whiteAt(0.14), 0.6);
    paintText(painter, QRectF(20, 20, width() - 60, 18), QStringLiteral("ADVANCED SETTINGS"),
              {10, kBlack, 2.5, whiteAt(0.5)}, Qt::AlignLeft | Qt::AlignVCenter);
    painter.save();
    // Moving the origin to the arrow's centre makes it turn in place, by half a turn when fully
    // open. The restore below keeps the row texts from being rotated too.
    painter.translate(width() - 30, 29);
    painter.rotate(180 * _openness.value());
    painter.setFont(ui::Fonts::icons(20));
    painter.setPen(whiteAt(0.5));
    painter.drawText(QRectF(-10, -10, 20, 20), Qt::AlignCenter, QString(QChar(0xe313)));
    painter.restore();
    if (_openness.value() <= 0) return;
    // The rows are drawn at their final positions and uncovered as the card grows. The clip, one
    // pixel inside the edge, keeps their text off the border.
    painter.setClipRect(rect().adjusted(1, 1, -1, -1));
    const char *titles[2] = {"SHARE LOCATION", "GHOST MODE"};
    const char *subtitles[2] = {"show people near you", "browse without being seen"};
    for (int i = 0; i < 2; ++i) {
        const double top = kRowTop + i * kRowHeight;
        // The text ends 80 pixels before the right edge and the switch starts 66 before it, which
        // leaves a gap of 14.
        paintText(painter, QRectF(20, top + 14, width() - 100, 16), QString::fromLatin1(titles[i]),
                  {12, kBlack, 1, whiteAt(0.7)}, Qt::AlignLeft | Qt::AlignVCenter);
        paintText(painter, QRectF(20, top + 32, width() - 100, 14), QString::fromLatin1(subtitles[i]),
                  {10, 400, 0, whiteAt(0.5)}, Qt::AlignLeft | Qt::AlignVCenter);
    }
}

// The whole card is the target, so a tap on a row's text also asks to fold an open card. The card
// moves only when the owner answers with setState.
void IdentityAdvancedSettings::mouseReleaseEvent(QMouseEvent *event) {
    // Taps on the switches never reach here: they take their own.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit toggleRequested();
}

} // namespace cv::identity
