/*
 * Draws the scrim, top bar, avatar, nickname field and submit bar of the identity pages, and turns
 * typing and taps into form calls or signals. The avatar field works both ways: typing and the
 * photo picker go to an IdentityNameForm, and sync() copies the form's state back into the
 * widgets. It watches the form through a QPointer, so a destroyed form turns those calls into
 * no-ops. The submit bar knows no form: its owner passes enabled, submitting and accent to
 * setState() and listens for tapped(). The pulse and orbit animations may be null and merely drive
 * repaints here.
 */
#include "ui/identity/identity_page_elements.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "tutorial/tutorial_scope.h"
#include "ui/identity/identity_form_controller.h"
#include "ui/identity/paint_text.h"
#include "ui/kit/app_back_button.h"
#include "ui/kit/hairline.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/overflow_layer.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/runtime/styled_text.h"

namespace cv::identity {

using ui::whiteAt;
using ui::withOpacity;

namespace {
constexpr int kBlack = 900;
const QString kAddAPhotoGlyph = QString(QChar(0xe439));
const QString kLockGlyph = QString(QChar(0xe897));
} // namespace

// ---- page -----------------------------------------------------------------

void IdentityScrimPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QLinearGradient scrim(0, 0, 0, height());
    scrim.setColorAt(0, ui::blackAt(0.6));
    scrim.setColorAt(0.5, ui::blackAt(0.7));
    scrim.setColorAt(1, ui::blackAt(0.85));
    painter.fillRect(rect(), scrim);
}

// ---- top bar --------------------------------------------------------------

IdentityTopNav::IdentityTopNav(const QString &title, QWidget *parent) : QWidget(parent), _title(title) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 52, 20, 16);
    auto *back = new ui::AppBackButton(nullptr, this);
    back->setObjectName(QStringLiteral("identityBackButton"));
    row->addWidget(back);
    row->addStretch(1);
    auto *text = new ui::StyledText(title, {.font = ui::Fonts::text(14, QFont::Black, 5), .color = Qt::white}, this);
    row->addWidget(text);
    row->addStretch(1);
    // Stands opposite the back button. Without it the two stretches would centre the title in the
    // space the button leaves, to the right of the bar's middle.
    row->addSpacing(40);
}

void IdentityTopNav::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(QRectF(20, height() - 4.5, width() - 40, 0.5), whiteAt(0.07));
}

// ---- avatar ---------------------------------------------------------------

IdentityAvatarCircle::IdentityAvatarCircle(std::shared_ptr<ui::PhotoSource> source, QWidget *parent)
    : QWidget(parent), _source(std::move(source)) {
    // Other numbers count on this size: the 38 px add mark sits at 31 because (100 - 38) / 2 = 31,
    // photos are decoded for twice the side, and the name field gives the shadow a radius of 50.
    setFixedSize(100, 100);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("identityAvatar"));
}

// An unchanged photo returns early, so repeated sync() calls don't decode or load it again.
// Otherwise the old image goes first, and the add mark shows until a new one is there. A picked
// file is read before this returns and emits nothing, so the caller has to ask hasPhoto(); a
// stored one arrives later with photoChanged().
void IdentityAvatarCircle::setPhoto(const std::optional<ui::GalleryPhoto> &photo) {
    if (photo == _shown) return;
    _shown = photo;
    _photo = {};
    if (photo && photo->kind == ui::GalleryPhoto::Kind::picked) {
        QImageReader reader(photo->location);
        // Turns the image by its stored orientation. size() is the size before that turn, but the
        // target is square, so swapped sides still cover it: 4000 x 3000 is decoded at 266 x 200.
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Decoded at the size shown, so a large photo costs little.
        if (size.isValid()) reader.setScaledSize(size.scaled(200, 200, Qt::KeepAspectRatioByExpanding));
        _photo = reader.read();
    } else if (photo && _source) {
        startDetached(_loadStored(photo->location), QStringLiteral("Load avatar"));
    }
    update();
}

// `url` is taken by value and the source is held in a local, because both must outlast the wait,
// whatever becomes of the caller's photo or this widget.
QCoro::Task<void> IdentityAvatarCircle::_loadStored(QString url) {
    // Taken before the wait and tested first after it: if the widget is gone by then, even reading
    // _shown would touch freed memory.
    const LifetimeToken lifetime = _lifetime.token();
    const std::shared_ptr<ui::PhotoSource> source = _source;
    const QImage image = co_await source->loadUrl(url);
    // A newer photo may have taken its place meanwhile.
    if (!lifetime.alive() || !_shown || _shown->location != url) co_return;
    _photo = image;
    emit photoChanged();
    update();
}

void IdentityAvatarCircle::setAccent(const QColor &accent) {
    _accent = accent;
    update();
}

void IdentityAvatarCircle::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::blackAt(0.55));
    painter.drawEllipse(circle);
    if (!_photo.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.save();
        painter.setClipPath(clip);
        // Covers the circle without stretching, the overflow split evenly and clipped: a 266 x 200
        // image becomes about 131 x 98.5 around the centre.
        const QSizeF scaled = QSizeF(_photo.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), _photo);
        painter.restore();
    } else {
        ui::QPainterCanvas canvas(painter);
        canvas.save();
        canvas.translate(31, 31);
        paintIdentityAddPhoto(canvas, QSizeF(38, 38), {.color = _accent});
        canvas.restore();
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(_accent, 0.28), 1.5));
    painter.drawEllipse(circle);
}

void IdentityAvatarCircle::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
}

namespace {
// The small round badge over a photo that adds more.
class AddPhotoBadge : public QWidget {
public:
    explicit AddPhotoBadge(QWidget *parent) : QWidget(parent) {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("identityAddPhotoBadge"));
    }
    QColor accent;
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(ui::blackAt(0.72));
        painter.setPen(QPen(withOpacity(accent, 0.35), 1));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setFont(ui::Fonts::icons(12));
        painter.setPen(withOpacity(accent, 0.85));
        painter.drawText(rect(), Qt::AlignCenter, kAddAPhotoGlyph);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && onTap) onTap();
    }
};
} // namespace

// The initialisers follow the order of the members in the class: _avatarArea must exist before its
// three children, and _nameBox before _field. That order also stacks the ring under the photo and
// the badge on top. If `form` is no QObject, the cast gives null and the field neither reads nor
// writes it.
IdentityAvatarNameField::IdentityAvatarNameField(IdentityNameForm *form, ui::AnimationController *orbit, QColor accent,
                                                 QWidget *parent, std::shared_ptr<ui::PhotoSource> photos)
    : QWidget(parent), _nameForm(form), _owner(dynamic_cast<QObject *>(form)), _accent(std::move(accent)),
      _avatarArea(new QWidget(this)),
      _ring(new ui::PainterView<IdentityAvatarRingPainter>(paintIdentityAvatarRing, {}, _avatarArea)),
      _circle(new IdentityAvatarCircle(std::move(photos), _avatarArea)), _badge(new AddPhotoBadge(_avatarArea)),
      _nameBox(new QWidget(this)), _field(new QLineEdit(_nameBox)), _counter(new ui::StyledText({}, {}, this)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _avatarArea->setFixedSize(140, 140);
    tutorial::TutorialAnchor::place(_avatarArea, QStringLiteral("avatar"));
    _ring->setGeometry(0, 0, 140, 140);
    _circle->move(20, 20);
    // 140 - 4 - 28 = 108, so the badge spans 108 to 136, 4 px in from the area's corner, and
    // overlaps the photo, which ends at 120.
    _badge->move(140 - 4 - 28, 140 - 4 - 28);
    column->addWidget(_avatarArea, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    _nameBox->setFixedHeight(50);
    _nameBox->setObjectName(QStringLiteral("identityNameBox"));
    tutorial::TutorialAnchor::place(_nameBox, QStringLiteral("name"));
    auto *boxLayout = new QHBoxLayout(_nameBox);
    boxLayout->setContentsMargins(20, 6, 20, 6);
    boxLayout->addWidget(_field);
    _field->setObjectName(QStringLiteral("identityNicknameField"));
    _field->setMaxLength(IdentityController::kMaxNicknameLength);
    _field->setAlignment(Qt::AlignCenter);
    _field->setFrame(false);
    _field->setPlaceholderText(QStringLiteral("YOUR NAME"));
    _field->setFont(ui::Fonts::text(16, QFont::Black, 2));
    _field->installEventFilter(this);
    column->addWidget(_nameBox);
    column->addSpacing(6);
    _counter->setObjectName(QStringLiteral("identityNicknameCounter"));
    _counter->setAlignment(Qt::AlignCenter);
    column->addWidget(_counter);

    if (orbit) {
        connect(orbit, &ui::AnimationController::valueChanged, _ring,
                [this](double value) { _ring->setParams({.progress = value, .color = _accent}); });
    }
    if (_owner) {
        // The form is the context object, so Qt drops this connection when it is destroyed. A new
        // nickname written by sync() also fires textChanged and is handed back to the form.
        connect(_field, &QLineEdit::textChanged, _owner, [this](const QString &text) {
            if (IdentityNameForm *form = _form()) form->setNickname(text);
        });
        // Starts the picker without waiting for it. Nothing here handles its result, so new photos
        // appear at the next sync().
        auto pick = [this] {
            if (IdentityNameForm *form = _form()) startDetached(form->pickImages(), QStringLiteral("Pick photos"));
        };
        connect(_circle, &IdentityAvatarCircle::tapped, this, pick);
        static_cast<AddPhotoBadge *>(_badge)->onTap = pick;
    }
    connect(_circle, &IdentityAvatarCircle::photoChanged, this, [this] {
        _badge->setVisible(_circle->hasPhoto());
        update();
    });
    setAccent(_accent);
    sync();
}

void IdentityAvatarNameField::setAccent(const QColor &accent) {
    _accent = accent;
    // Passes the current progress along, since the ring's parameters are replaced as a whole and
    // it would otherwise jump until the next tick.
    _ring->setParams({.progress = _ring->params().progress, .color = accent});
    _circle->setAccent(accent);
    static_cast<AddPhotoBadge *>(_badge)->accent = accent;
    _badge->update();
    QPalette palette = _field->palette();
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::PlaceholderText, whiteAt(0.35));
    palette.setColor(QPalette::Highlight, withOpacity(accent, 0.4));
    _field->setPalette(palette);
    _counter->setColor(counterColor());
    update();
}

// An empty nickname shows the plain count, and 1 to 3 characters show the hint: 0 gives "0 / 16",
// 2 the hint, 4 "4 / 16". The 16 is written out here and in counterColor(), so a change to
// kMaxNicknameLength has to be carried over by hand.
QString IdentityAvatarNameField::counterText() const {
    const IdentityNameForm *form = _form();
    const int n = form ? form->trimmedNicknameLength() : 0;
    if (n >= 1 && n <= 3) return QStringLiteral("At least 4 characters");
    return QStringLiteral("%1 / 16").arg(n);
}

QColor IdentityAvatarNameField::counterColor() const {
    const IdentityNameForm *form = _form();
    const int n = form ? form->trimmedNicknameLength() : 0;
    if (n >= 1 && n <= 3) return withOpacity(ui::argb(0xFFEF4444), 0.75);
    if (n >= 16) return withOpacity(_accent, 0.6);
    return whiteAt(0.4);
}

void IdentityAvatarNameField::sync() {
    const IdentityNameForm *form = _form();
    if (!form) return;
    // setText() moves the cursor to the end, so it is skipped when the text already matches;
    // otherwise a sync() during typing in mid-word would lose the user's place.
    if (_field->text() != form->nickname()) _field->setText(form->nickname());
    _circle->setPhoto(form->avatarPhoto());
    // Needed here as well as on photoChanged(), because a picked or removed photo changes
    // hasPhoto() without a signal.
    _badge->setVisible(_circle->hasPhoto());
    _counter->setStyle({.font = ui::Fonts::text(10, QFont::Bold, 1.5), .color = counterColor()});
    _counter->setText(counterText());
    update();
}

bool IdentityAvatarNameField::eventFilter(QObject *watched, QEvent *event) {
    // The frame around the field is painted by this widget, so a focus change in the child has to
    // repaint it here. The event still goes on to the field.
    if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(watched, event);
}

void IdentityAvatarNameField::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(_nameBox->geometry());
    const bool focused = _field->hasFocus();
    const double width = focused ? 1 : 0.6;
    painter.setBrush(whiteAt(0.06));
    painter.setPen(QPen(focused ? withOpacity(_accent, 0.45) : whiteAt(0.14), width));
    painter.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), 16, 16);
    // The avatar's soft shadow in the accent.
    const QRectF circle = QRectF(_circle->geometry()).translated(_avatarArea->pos());
    ui::QPainterCanvas canvas(painter);
    // Painted here and not by the circle, whose 100 px square would cut off the blur. Children
    // paint later, so the photo covers the middle.
    canvas.drawBoxShadow(circle, 50,
                         {.color = withOpacity(_accent, _circle->hasPhoto() ? 0.2 : 0.1),
                          .blurRadius = 28,
                          .spread = 0,
                          .offset = {0, 0}});
}

// ---- submit ---------------------------------------------------------------

namespace {
// The glow of the enabled button at the pulse's sine `s` (0 at rest).
ui::BoxShadow submitGlow(const QColor &accent, double s) {
    // At rest the alpha is 0.28 and the blur 24; at the peak (s = 1) they reach 0.42 and 34, which
    // is why the layer's margins are measured there.
    return {.color = withOpacity(accent, 0.28 + 0.14 * s), .blurRadius = 24 + 10 * s, .spread = 0, .offset = {0, 6}};
}
// The box the button draws, inside its rect.
QRectF submitBox(const QRectF &rect) { return rect.adjusted(2, 0, -2, 0); }
} // namespace

IdentitySubmitButton::IdentitySubmitButton(ui::AnimationController *pulse, ui::AnimationController *orbit,
                                           QWidget *parent, QString label)
    : QWidget(parent), _pulse(pulse), _orbit(orbit), _label(std::move(label)) {
    setObjectName(QStringLiteral("identitySubmitButton"));
    setFixedHeight(65);
    setCursor(Qt::PointingHandCursor);
    tutorial::TutorialAnchor::place(this, QStringLiteral("submit"));
    // The glow reaches past the button: its layer paints it, as large as it
    // gets at the top of a pulse, scaled with the button.
    const QMargins reach = ui::shadowReach(submitGlow(Qt::black, 1)) + QMargins(10, 10, 10, 10);
    // Scales about the centre just as paintEvent() does, so glow and button grow together; a
    // change to one scale has to be made in the other. A disabled button has no glow.
    _glow = new ui::OverflowLayer(this, reach, [this](QPainter &painter, const QRectF &box) {
        if (!_enabled) return;
        const double s = _pulseSine();
        painter.translate(box.center());
        painter.scale(1 + 0.018 * s, 1 + 0.018 * s);
        painter.translate(-box.center());
        ui::QPainterCanvas canvas(painter);
        canvas.drawBoxShadow(submitBox(box), 20, submitGlow(_accent, s));
    });
    if (pulse) {
        connect(pulse, &ui::AnimationController::valueChanged, this, [this] {
            update();
            if (_glow) _glow->refresh();
        });
    }
    if (orbit) {
        connect(orbit, &ui::AnimationController::valueChanged, this, [this] {
            if (_submitting) update();
        });
    }
}

// Equal values return at once, so repeated calls cost no repaint. A new state refreshes the layer
// too, since the glow depends on the enabled flag and the accent and update() covers the button
// alone.
void IdentitySubmitButton::setState(bool enabled, bool submitting, const QColor &accent) {
    if (enabled == _enabled && submitting == _submitting && accent == _accent) return;
    _enabled = enabled;
    _submitting = submitting;
    _accent = accent;
    update();
    if (_glow) _glow->refresh();
}

// A missing or destroyed pulse counts as 0, which leaves the button at its normal size with its
// glow at rest.
double IdentitySubmitButton::_pulseSine() const { return std::sin(ui::kPi * (_pulse ? _pulse->value() : 0)); }

void IdentitySubmitButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = 1 + 0.018 * _pulseSine();
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    painter.translate(-width() / 2.0, -height() / 2.0);
    const QRectF outer = submitBox(QRectF(rect()));
    ui::QPainterCanvas canvas(painter);
    if (_enabled) {
        QLinearGradient gradient(outer.topLeft(), outer.topRight());
        gradient.setColorAt(0, _accent);
        gradient.setColorAt(1, withOpacity(_accent, 0.65));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(outer, 20, 20);
        painter.setBrush(ui::argb(0xFF08080E));
        // Covers all but a 1.5 px rim of the gradient. The radius shrinks by the same 1.5, from 20
        // to 18.5, to keep the rim even round the corners.
        painter.drawRoundedRect(outer.adjusted(1.5, 1.5, -1.5, -1.5), 18.5, 18.5);
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(whiteAt(0.07), 0.6));
        painter.drawRoundedRect(outer.adjusted(0.3, 0.3, -0.3, -0.3), 20, 20);
    }
    if (_submitting) {
        canvas.save();
        canvas.translate(outer.center().x() - 24, outer.center().y() - 24);
        // Takes the label's place, with the 48 px box centred by stepping back 24. Without an
        // orbit it stands still at progress 0.
        paintIdentitySubmitLoader(canvas, QSizeF(48, 48), {.progress = _orbit ? _orbit->value() : 0, .color = _accent});
        canvas.restore();
    } else {
        paintText(painter, outer, _label, {14, kBlack, 2.5, _enabled ? QColor(Qt::white) : whiteAt(0.16)});
    }
}

void IdentitySubmitButton::mouseReleaseEvent(QMouseEvent *event) {
    // Submitting blocks taps even when _tapsWhenDisabled is set, so a second tap can't start
    // another submission. With that flag set, the receiver has to check isActive(), as the tap may
    // come from a disabled button.
    if (event->button() == Qt::LeftButton && (_enabled || _tapsWhenDisabled) && !_submitting &&
        rect().contains(event->position().toPoint()))
        emit tapped();
}

// ---- consent --------------------------------------------------------------

namespace {
struct Run {
    QString text;
    bool link;
};
// The order matters: termsRect() and privacyRect() take runs 1 and 3 by index, so a run added
// before them would move the links.
const std::vector<Run> &consentRuns() {
    static const std::vector<Run> runs = {{QStringLiteral("You must be 18+. By continuing, you accept our "), false},
                                          {QStringLiteral("Terms"), true},
                                          {QStringLiteral(" and "), false},
                                          {QStringLiteral("Privacy Policy"), true},
                                          {QStringLiteral("."), false}};
    return runs;
}
// Serves both measuring and painting; looks that differed between the two would shift the text
// away from its click areas.
TextLook runLook(const Run &run, const QColor &accent) {
    return run.link ? TextLook{11, QFont::DemiBold, 0, withOpacity(accent, 0.85)} : TextLook{11, 400, 0, whiteAt(0.42)};
}
} // namespace

IdentityConsentNote::IdentityConsentNote(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("identityConsentNote"));
    setFixedHeight(20);
}

void IdentityConsentNote::setAccent(const QColor &accent) {
    _accent = accent;
    update();
}

// Lays the runs end to end, centred together with the lock, whose 12 px box and 6 px gap make the
// 18. At width 400 with 300 px of text the total is 318, the lock starts at 41 and the first run
// at 59. Painting and hit tests both call this, so they agree after a resize.
std::vector<QRectF> IdentityConsentNote::_runs() const {
    std::vector<QRectF> rects;
    double total = 18;
    for (const Run &run : consentRuns())
        total += textWidth(run.text, runLook(run, _accent));
    double x = (width() - total) / 2 + 18;
    for (const Run &run : consentRuns()) {
        const double w = textWidth(run.text, runLook(run, _accent));
        rects.emplace_back(x, 0, w, height());
        x += w;
    }
    return rects;
}

QRectF IdentityConsentNote::termsRect() const { return _runs()[1]; }
QRectF IdentityConsentNote::privacyRect() const { return _runs()[3]; }

void IdentityConsentNote::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const std::vector<QRectF> rects = _runs();
    painter.setFont(ui::Fonts::icons(12));
    painter.setPen(whiteAt(0.32));
    painter.drawText(QRectF(rects.front().left() - 18, 0, 12, height()), Qt::AlignCenter, kLockGlyph);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Run &run = consentRuns()[i];
        paintText(painter, rects[i].adjusted(0, 0, 2, 0), run.text, runLook(run, _accent),
                  Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void IdentityConsentNote::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    if (termsRect().contains(event->position())) emit termsRequested();
    if (privacyRect().contains(event->position())) emit privacyRequested();
}

namespace {
constexpr int kBarInset = 24;
constexpr int kBarHairlineInset = 20;
} // namespace

IdentitySubmitBar::IdentitySubmitBar(ui::AnimationController *pulse, ui::AnimationController *orbit, int columnMaxWidth,
                                     QWidget *parent)
    : QWidget(parent), _button(new IdentitySubmitButton(pulse, orbit, this)), _consent(new IdentityConsentNote(this)) {
    // The layout below asks for 14 + 20 + 12 + 65 + 16 = 127 px in height, and the fixed vertical
    // policy holds the bar to that.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button and the note are the bar's own children, so the glow's
    // layer (a sibling of the button) may reach past the column.
    const int contentMaxWidth = std::max(0, columnMaxWidth - 2 * kBarInset);
    // The limit leaves out the column's side margins, so a columnMaxWidth of 480 gives 432 here.
    // The max() above keeps a very small column from passing a negative width to Qt.
    _consent->setMaximumWidth(contentMaxWidth);
    _button->setMaximumWidth(contentMaxWidth);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(kBarInset, 14, kBarInset, 16);
    column->setSpacing(12);
    column->addWidget(_consent);
    column->addWidget(_button);
    // The column fills the bar up to its width; the side stretches share the rest.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addLayout(column, 1000);
    row->addStretch(1);
}

void IdentitySubmitBar::setState(bool enabled, bool submitting, const QColor &accent) {
    _button->setState(enabled, submitting, accent);
    _consent->setAccent(accent);
}

void IdentitySubmitBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Over the column: the button's edges lie kBarInset in from it.
    const QRect button = _button->geometry();
    // Worked out from the button, as the column is a layout and paints nothing. A button at 64
    // with width 432 means a column from 40 to 520 and a hairline from 60 to 500. QRect::right()
    // is left + width - 1, hence the + 1 below.
    const double left = button.left() - kBarInset + kBarHairlineInset;
    const double right = button.right() + 1 + kBarInset - kBarHairlineInset;
    ui::paintHairline(painter, QRectF(left, 0, std::max(0.0, right - left), 0.5), whiteAt(0.07));
}

} // namespace cv::identity
